// `create`: one section per input FILE, in order, or with --split as many
// consecutive sections as a FILE needs. They are written to a temporary
// file beside OUT and put in place only when every FILE has been encoded
// and written (see output_file.h). Any refusal, failure or clean-up signal
// removes the temporary file, so OUT is either the complete new file or
// exactly what it was before. An OUT of "-" is standard output, which gets
// each section as it is made and nothing after a failure. FILEs are read in order, a piece at a time, and encoded
// on several threads; sections are written and messages given in FILE
// order, so the result is the same for any -T.
#include <cerrno>
#include <utility>
#include <vector>

#include "codec/section_split.h"
#include "pack/commands.h"
#include "pack/file_access.h"
#include "pack/input_names.h"
#include "pack/messages.h"
#include "pack/ordered_work.h"
#include "pack/output_file.h"
#include "pack/progress_line.h"
#include "pack/standard_streams.h"
#include "quarnel/encode.h"

namespace quarnel::pack {
namespace {

const std::string sectionLimit = std::to_string(maxSectionBytes);

// Why an encoding was refused, naming the limit.
std::string refusal(EncodeStatus status) {
  switch (status) {
    case EncodeStatus::emptyInput:
      return "empty file; a section holds 1 to " + sectionLimit + " bytes";
    case EncodeStatus::inputTooLarge:
      return "more than " + sectionLimit +
             " bytes, the most a section can hold (--split makes several sections)";
    case EncodeStatus::sectionTooLarge:
      return "its section would be larger than " + sectionLimit +
             " bytes after compression, the most a section can take "
             "(--split makes several sections)";
    case EncodeStatus::ok:
      break;
  }
  return "";
}

// One FILE on its way to becoming a section, or with --split up to a
// section's worth of it.
struct CreateSlot {
  std::size_t fileNumber = 0;  // 1-based position among the FILEs
  const std::string* name = nullptr;
  bool firstOfFile = true;
  bool lastOfFile = true;  // an empty slot that is neither marks the end of a FILE
  std::vector<std::uint8_t> bytes;
  std::string readError;  // "" when bytes holds what was read
  SplitPiece piece{0, {EncodeStatus::ok, {}}};
};

// The FILEs as the calling thread reads them, strictly forward.
struct InputCursor {
  const std::vector<std::string>& names;
  std::size_t next = 0;  // index of the next name to open
  FilePtr file{};        // --split: the FILE being read, between its pieces
  std::size_t fileNumber = 0;
};

struct Creation {
  const PackOptions& options;
  const std::string& outName;
  bool toStandardOutput;
  FileIdentity out;  // of an OUT that already exists
  OutputFile temp;
  ProgressLine progress;
  std::uint64_t bytesDone = 0;
  std::uint64_t sectionsWritten = 0;
  bool allWell = true;
  bool writing = true;   // false after a write failure
  bool stopped = false;  // nothing more is read: standard output went away
  // --split: bytes of the current FILE not yet in a section, the first of
  // them right after the last section written.
  std::vector<std::uint8_t> carry{};
};

// Reads up to size bytes; fewer only at the end of the file.
void readChunk(std::FILE* file, std::size_t size, CreateSlot& slot) {
  slot.bytes.resize(size);
  std::size_t got = 0;
  while (got < size) {
    errno = 0;
    const std::size_t n = std::fread(slot.bytes.data() + got, 1, size - got, file);
    got += n;
    if (n == 0) {
      break;
    }
  }
  if (std::ferror(file)) {
    slot.readError = systemError(errno != 0 ? errno : EIO);
  }
  slot.bytes.resize(got);
  slot.lastOfFile = got < size || !slot.readError.empty();
}

// Runs on the calling thread, in order: the next FILE, or the next piece
// of the FILE being split.
bool fillSlot(Creation& c, InputCursor& cursor, CreateSlot& slot) {
  if (c.stopped) {
    return false;
  }
  slot.readError.clear();
  slot.piece = SplitPiece{0, {EncodeStatus::ok, {}}};
  slot.firstOfFile = cursor.file == nullptr;
  if (slot.firstOfFile) {
    if (cursor.next == cursor.names.size()) {
      return false;
    }
    cursor.fileNumber = cursor.next + 1;
    cursor.file = openInput(cursor.names[cursor.next++], slot.readError);
    if (cursor.file != nullptr && sameFile(identityOf(cursor.file.get()), c.out)) {
      slot.readError = "is also the output file; refusing to replace an input";
      cursor.file.reset();
    }
  }
  slot.fileNumber = cursor.fileNumber;
  slot.name = &cursor.names[cursor.fileNumber - 1];
  slot.bytes.clear();
  slot.lastOfFile = true;
  if (cursor.file != nullptr) {
    // Without --split one byte more than a section holds tells a FILE that
    // is too large.
    readChunk(cursor.file.get(), c.options.split ? maxSectionBytes : maxSectionBytes + 1, slot);
  }
  if (slot.lastOfFile || !c.options.split) {
    cursor.file.reset();
  }
  return true;
}

// Any thread: the encoding, a pure function of the bytes. With --split it
// assumes the piece starts the slot's bytes, which holds unless an earlier
// piece of the FILE left bytes over; then the calling thread redoes it.
void encodeSlot(const PackOptions& options, CreateSlot& slot) {
  if (!slot.readError.empty() || slot.bytes.empty()) {
    return;
  }
  if (options.split) {
    slot.piece = encodeLongestPrefix(slot.bytes.data(), slot.bytes.size());
  } else {
    slot.piece = SplitPiece{slot.bytes.size(), encodeSection(slot.bytes)};
  }
}

void report(Creation& c, const std::string& name, const std::string& message) {
  clearProgress(c.progress);
  reportAboutFile(name, message);
}

void fail(Creation& c, const std::string& name, const std::string& message) {
  report(c, name, message);
  c.allWell = false;
  // A file of sections on standard output stays whole up to the failure.
  c.writing = c.writing && !c.toStandardOutput;
}

void writeSection(Creation& c, const std::string& name, const SplitPiece& piece) {
  const std::vector<std::uint8_t>& bytes = piece.section.bytes;
  std::string error;
  if (c.writing && c.toStandardOutput) {
    const StreamWrite written = writeToStandardOutput(bytes.data(), bytes.size(), error);
    if (written != StreamWrite::written) {
      if (written == StreamWrite::failed) {
        report(c, standardOutputShown, error);
      }
      c.allWell = false;
      c.writing = false;
      c.stopped = true;
      return;
    }
  } else if (c.writing && !writeAll(c.temp.fd, bytes.data(), bytes.size(), error)) {
    report(c, c.outName, error);
    c.allWell = false;
    c.writing = false;
  }
  c.bytesDone += piece.length;
  ++c.sectionsWritten;
  if (c.options.verbosity > 0) {
    report(c, name,
           "section " + std::to_string(c.sectionsWritten) + ", " +
               plural(piece.length, "byte", "bytes") + " packed into " +
               std::to_string(bytes.size()));
  }
}

// --split, on the calling thread: the slot's bytes follow whatever the
// FILE's earlier pieces left over. A piece is cut only once a whole
// section's worth of bytes, or the end of the FILE, is in hand, so each
// one is the longest that fits, as if the FILE had been cut in one go.
void addSplitSlot(Creation& c, const std::string& name, CreateSlot& slot) {
  if (c.carry.empty() && !slot.bytes.empty()) {
    writeSection(c, name, slot.piece);
    c.carry.assign(slot.bytes.begin() + static_cast<std::ptrdiff_t>(slot.piece.length),
                   slot.bytes.end());
  } else {
    c.carry.insert(c.carry.end(), slot.bytes.begin(), slot.bytes.end());
  }
  while (!c.stopped &&
         (c.carry.size() >= maxSectionBytes || (slot.lastOfFile && !c.carry.empty()))) {
    const SplitPiece piece = encodeLongestPrefix(c.carry.data(), c.carry.size());
    writeSection(c, name, piece);
    c.carry.erase(c.carry.begin(), c.carry.begin() + static_cast<std::ptrdiff_t>(piece.length));
  }
}

// The calling thread, in FILE order: writes the sections or says why not.
void addSlot(Creation& c, CreateSlot& slot) {
  const std::string name = shownInputName(*slot.name);
  if (!slot.readError.empty()) {
    c.carry.clear();
    fail(c, name, slot.readError);
    return;
  }
  if (slot.firstOfFile && slot.bytes.empty()) {
    fail(c, name, refusal(EncodeStatus::emptyInput));
    return;
  }
  if (c.options.split) {
    addSplitSlot(c, name, slot);
    return;
  }
  if (slot.piece.section.status != EncodeStatus::ok) {
    c.bytesDone += slot.bytes.size();
    fail(c, name, refusal(slot.piece.section.status));
    return;
  }
  writeSection(c, name, slot.piece);
}

// Before anything goes to standard output, where nothing can be taken
// back: every FILE must open. True when they all do.
bool inputsOpen(const std::vector<std::string>& names) {
  bool allOpen = true;
  for (const std::string& name : names) {
    std::string error;
    if (!namesStandardStream(name) && openForReading(name, error) == nullptr) {
      reportAboutFile(name, error);
      allOpen = false;
    }
  }
  return allOpen;
}

// Runs the FILEs through the threads into OUT (or standard output).
void packInputs(Creation& c, const std::vector<std::string>& names) {
  ProgressSettings progress;
  progress.enabled = c.options.verbosity >= 0 && standardErrorIsTerminal();
  progress.delay = c.options.progressDelay.value_or(defaultProgressDelay);
  c.progress = startProgress(std::move(progress));
  // With --split the number of sections is known only at the end.
  const std::uint64_t sectionsTotal = c.options.split ? 0 : names.size();
  InputCursor cursor{names};
  runInOrder<CreateSlot>(
      threadsToUse(c.options), [&](CreateSlot& slot) { return fillSlot(c, cursor, slot); },
      [&c](CreateSlot& slot) { encodeSlot(c.options, slot); },
      [&](CreateSlot& slot) {
        addSlot(c, slot);
        updateProgress(c.progress, c.sectionsWritten, sectionsTotal, c.bytesDone);
      });
  clearProgress(c.progress);
}

int createOnStandardOutput(const PackOptions& options, const std::vector<std::string>& names) {
  if (standardOutputIsTerminal() && !options.force) {
    reportAboutFile(standardOutputShown,
                    "is a terminal, and a file of sections is binary data; "
                    "redirect it, or use -f to write it there anyway");
    return exitProblem;
  }
  if (!inputsOpen(names)) {
    return exitProblem;
  }
  Creation c{options, options.operands[0], true, standardOutputFile(), {}, {}};
  packInputs(c, names);
  return c.allWell ? exitSuccess : exitProblem;
}

}  // namespace

int runCreate(const PackOptions& options) {
  std::vector<std::string> names;
  if (!gatherInputNames(options, 1, names)) {
    return exitProblem;
  }
  if (namesStandardStream(options.operands[0])) {
    return createOnStandardOutput(options, names);
  }
  const std::string& outName = options.operands[0];
  Creation c{options, outName, false, {}, {}, {}};
  std::string error = outputProblem(outName, options.force, &c.out);
  if (!error.empty()) {
    reportAboutFile(outName, error);
    return exitProblem;
  }
  if (!startOutput(outName, c.temp, error)) {
    reportAboutFile(outName, error);
    return exitProblem;
  }
  packInputs(c, names);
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
