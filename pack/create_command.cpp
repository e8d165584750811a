// `create`: one section per input FILE, in order, written to a temporary
// file beside OUT and put in place only when every FILE has been encoded
// and written (see output_file.h). Any refusal, failure or clean-up signal
// removes the temporary file, so OUT is either the complete new file or
// exactly what it was before. FILEs are read in order and encoded on
// several threads; sections are written and messages given in FILE order,
// so the result is the same for any -T.
#include <cerrno>
#include <utility>
#include <vector>

#include "pack/commands.h"
#include "pack/file_access.h"
#include "pack/messages.h"
#include "pack/ordered_work.h"
#include "pack/output_file.h"
#include "pack/progress_line.h"
#include "quarnel/encode.h"

namespace quarnel::pack {
namespace {

const std::string sectionLimit = std::to_string(maxSectionBytes);

// Reads up to one byte more than a section can hold, which is enough to
// tell that a file is too large.
bool readInput(std::FILE* file, std::vector<std::uint8_t>& bytes, std::string& error) {
  bytes.resize(maxSectionBytes + 1);
  std::size_t got = 0;
  while (got < bytes.size()) {
    errno = 0;
    const std::size_t n = std::fread(bytes.data() + got, 1, bytes.size() - got, file);
    got += n;
    if (n == 0) {
      break;
    }
  }
  if (std::ferror(file)) {
    error = systemError(errno != 0 ? errno : EIO);
    return false;
  }
  bytes.resize(got);
  return true;
}

// Why an encoding was refused, naming the limit.
std::string refusal(EncodeStatus status) {
  switch (status) {
    case EncodeStatus::emptyInput:
      return "empty file; a section holds 1 to " + sectionLimit + " bytes";
    case EncodeStatus::inputTooLarge:
      return "more than " + sectionLimit + " bytes, the most a section can hold";
    case EncodeStatus::sectionTooLarge:
      return "its section would be larger than " + sectionLimit +
             " bytes after compression, the most a section can take";
    case EncodeStatus::ok:
      break;
  }
  return "";
}

// One FILE on its way to becoming a section.
struct CreateSlot {
  std::size_t number = 0;  // 1-based position among the FILEs
  const std::string* name = nullptr;
  std::vector<std::uint8_t> bytes;
  std::string readError;  // "" when bytes holds the whole file
  EncodedSection section{EncodeStatus::ok, {}};
};

struct Creation {
  const PackOptions& options;
  const std::string& outName;
  FileIdentity out;  // of an OUT that already exists
  OutputFile temp;
  ProgressLine progress;
  std::uint64_t bytesDone = 0;
  bool allWell = true;
  bool writing = true;  // false after a write failure
};

// Runs on the calling thread, in order: opens and reads the next FILE.
void readSlot(const Creation& c, CreateSlot& slot) {
  slot.readError.clear();
  slot.section = EncodedSection{EncodeStatus::ok, {}};
  FilePtr file = openForReading(*slot.name, slot.readError);
  if (file != nullptr && sameFile(identityOf(file.get()), c.out)) {
    slot.readError = "is also the output file; refusing to replace an input";
    file.reset();
  }
  if (file != nullptr) {
    readInput(file.get(), slot.bytes, slot.readError);
  }
}

// Any thread: the encoding, a pure function of the bytes.
void encodeSlot(CreateSlot& slot) {
  if (slot.readError.empty()) {
    slot.section = encodeSection(slot.bytes);
  }
}

void report(Creation& c, const std::string& name, const std::string& message) {
  clearProgress(c.progress);
  reportAboutFile(name, message);
}

// The calling thread, in FILE order: writes the section or says why not.
void addSection(Creation& c, const CreateSlot& slot) {
  const std::string& name = *slot.name;
  if (!slot.readError.empty()) {
    report(c, name, slot.readError);
    c.allWell = false;
    return;
  }
  c.bytesDone += slot.bytes.size();
  const EncodedSection& section = slot.section;
  if (section.status != EncodeStatus::ok) {
    report(c, name, refusal(section.status));
    c.allWell = false;
    return;
  }
  std::string error;
  if (c.writing && !writeAll(c.temp.fd, section.bytes.data(), section.bytes.size(), error)) {
    report(c, c.outName, error);
    c.allWell = false;
    c.writing = false;
  }
  if (c.options.verbosity > 0) {
    report(c, name,
           "section " + std::to_string(slot.number) + ", " +
               plural(slot.bytes.size(), "byte", "bytes") + " packed into " +
               std::to_string(section.bytes.size()));
  }
}

}  // namespace

int runCreate(const PackOptions& options) {
  const std::string& outName = options.operands[0];
  Creation c{options, outName, {}, {}, {}};
  std::string error = outputProblem(outName, options.force, &c.out);
  if (!error.empty()) {
    reportAboutFile(outName, error);
    return exitProblem;
  }
  if (!startOutput(outName, c.temp, error)) {
    reportAboutFile(outName, error);
    return exitProblem;
  }
  ProgressSettings progress;
  progress.enabled = options.verbosity >= 0 && standardErrorIsTerminal();
  progress.delay = options.progressDelay.value_or(defaultProgressDelay);
  c.progress = startProgress(std::move(progress));
  // Every FILE is looked at, so that one run names all the refusals.
  const std::size_t fileCount = options.operands.size() - 1;
  std::size_t next = 1;
  runInOrder<CreateSlot>(
      threadsToUse(options),
      [&](CreateSlot& slot) {
        if (next > fileCount) {
          return false;
        }
        slot.number = next;
        slot.name = &options.operands[next++];
        readSlot(c, slot);
        return true;
      },
      encodeSlot,
      [&](CreateSlot& slot) {
        addSection(c, slot);
        updateProgress(c.progress, slot.number, fileCount, c.bytesDone);
      });
  clearProgress(c.progress);
  if (!c.allWell) {
    return exitProblem;
  }
  if (!finishOutput(c.temp, options.force, error)) {
    reportAboutFile(outName, error);
    return exitProblem;
  }
  return exitSuccess;
}

}  // namespace quarnel::pack
