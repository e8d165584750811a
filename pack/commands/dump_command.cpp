// `dump`: the listing of each file on standard output, one after another,
// a section at a time as the file is read (listing_writer.h). With -s,
// only the chosen sections of each; without, everything, so that
// `assemble` gives the file back byte for byte (and the files joined, for a
// listing of several). A file that is damaged is listed as it is, and its
// problems show in the listing; as for `list`, they make the exit status 1.
// A file that cannot be listed is named on standard error and the run goes
// on with the next one. Standard output that is one of the files is refused
// before anything is written, since the listing appended to it would be
// listed in turn; it is checked again as each file is opened.
#include <string>
#include <vector>

#include "pack/commands/commands.h"
#include "pack/io/file_access.h"
#include "pack/io/input_names.h"
#include "pack/io/standard_streams.h"
#include "pack/listing/listing_writer.h"
#include "pack/text/messages.h"
#include "pack/walk/section_reader.h"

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

enum class Dumped : std::uint8_t {
  sound,
  problem,     // said on standard error, or shown in the listing
  outputLost,  // standard output cannot be written: the run ends
};

Dumped dumpFile(const PackOptions& options, const std::string& given) {
  const std::string name = shownInputName(given);
  std::string error;
  FilePtr file = openInput(given, error);
  if (file == nullptr) {
    reportAboutFile(name, error);
    return Dumped::problem;
  }
  if (sameFile(identityOf(file.get()), standardOutputFile())) {
    reportAboutFile(standardOutputShown, outputIsAnInput);
    return Dumped::problem;
  }
  const SectionList* chosen = options.sections ? &*options.sections : nullptr;
  const std::uint64_t last = chosen ? lastSelected(*chosen) : 0;
  std::string text = listingPreamble(name);
  std::vector<std::uint8_t> output;
  SectionReader reader = startReading(file.get());
  SectionRecord record;
  bool sound = true;
  while (chosen == nullptr || reader.sectionsRead < last) {
    if (readNextSection(reader, record) != ReadStep::section) {
      break;
    }
    if (chosen == nullptr || selects(*chosen, record.number)) {
      sound = listSection(record, text, output) == SectionStatus::ok && sound;
    }
    if (!flush(text)) {
      return Dumped::outputLost;
    }
  }
  // With -s only the chosen sections are looked at: what follows them is
  // neither listed nor a problem, but a failed read still is.
  const WalkEnd end = walkEnd(reader);
  if (end == WalkEnd::trailingBytes && chosen == nullptr) {
    listTrailing(reader.trailing.data(), reader.trailingBytes, reader.offset - reader.trailingBytes,
                 text);
  } else if (end == WalkEnd::noSections && chosen == nullptr) {
    listNoSections(text);
  }
  if (!flush(text)) {
    return Dumped::outputLost;
  }
  if (end == WalkEnd::readFailed) {
    reportAboutFile(name, describeWalkEnd(reader, end));
    return Dumped::problem;
  }
  if (chosen != nullptr) {
    if (const std::uint64_t missing = firstMissing(*chosen, reader.sectionsRead); missing != 0) {
      reportAboutFile(name, describeMissingSection(missing, reader.sectionsRead));
      return Dumped::problem;
    }
  } else if (end != WalkEnd::sound) {
    sound = false;
  }
  return sound ? Dumped::sound : Dumped::problem;
}

}  // namespace

int runDump(const PackOptions& options) {
  std::vector<std::string> names;
  if (!gatherInputNames(options, 0, names)) {
    return exitProblem;
  }
  // Before anything is written, so that the input is left as it was.
  if (standardOutputIsAnInput(names)) {
    reportAboutFile(standardOutputShown, outputIsAnInput);
    return exitProblem;
  }
  bool allWell = true;
  for (const std::string& given : names) {
    const Dumped dumped = dumpFile(options, given);
    if (dumped == Dumped::outputLost) {
      return exitProblem;
    }
    allWell = allWell && dumped == Dumped::sound;
  }
  return allWell ? exitSuccess : exitProblem;
}

}  // namespace quarnel::pack
