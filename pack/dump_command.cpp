// `dump`: the listing of a file on standard output, a section at a time as
// the file is read (listing_writer.h). With -s, only the chosen sections;
// without, everything, so that `assemble` gives the file back byte for
// byte. A file that is damaged is listed as it is: the exit status speaks
// only of whether the whole file could be read and listed.
#include <string>
#include <vector>

#include "pack/commands.h"
#include "pack/file_access.h"
#include "pack/listing_writer.h"
#include "pack/messages.h"
#include "pack/section_reader.h"
#include "pack/standard_streams.h"

namespace quarnel::pack {
namespace {

// Writes and empties text; false when standard output cannot take it
// (said, unless its reader just went away).
bool flush(std::string& text) {
  std::string error;
  const StreamWrite written =
      writeToStandardOutput(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), error);
  text.clear();
  if (written == StreamWrite::failed) {
    reportAboutFile(standardOutputShown, error);
  }
  return written == StreamWrite::written;
}

}  // namespace

int runDump(const PackOptions& options) {
  const std::string& given = options.operands[0];
  const std::string name = shownInputName(given);
  std::string error;
  FilePtr file = openInput(given, error);
  if (file == nullptr) {
    reportAboutFile(name, error);
    return exitProblem;
  }
  const SectionList* chosen = options.sections ? &*options.sections : nullptr;
  const std::uint64_t last = chosen ? lastSelected(*chosen) : 0;
  std::string text = listingPreamble(name);
  std::vector<std::uint8_t> output;
  SectionReader reader = startReading(file.get());
  SectionRecord record;
  ReadStep step = ReadStep::section;
  while (chosen == nullptr || reader.sectionsRead < last) {
    step = readNextSection(reader, record);
    if (step != ReadStep::section) {
      break;
    }
    if (chosen == nullptr || selects(*chosen, record.number)) {
      listSection(record, text, output);
    }
    if (!flush(text)) {
      return exitProblem;
    }
  }
  if (step == ReadStep::trailing && chosen == nullptr) {
    listTrailing(reader.trailing.data(), reader.trailingBytes, reader.offset - reader.trailingBytes,
                 text);
  }
  if (!flush(text)) {
    return exitProblem;
  }
  if (step == ReadStep::failed) {
    reportAboutFile(name, systemError(reader.error));
    return exitProblem;
  }
  if (chosen != nullptr) {
    if (const std::uint64_t missing = firstMissing(*chosen, reader.sectionsRead); missing != 0) {
      reportAboutFile(name, describeMissingSection(missing, reader.sectionsRead));
      return exitProblem;
    }
  }
  return exitSuccess;
}

}  // namespace quarnel::pack
