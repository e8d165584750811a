// `create`: one section per input FILE, in order, or with --split as many
// consecutive sections as a FILE needs (none for an empty one, which is
// refused without --split). They are written to a temporary
// file beside OUT and put in place only when every FILE has been encoded
// and written (see output_file.h). Any refusal, failure or clean-up signal
// removes the temporary file, so OUT is either the complete new file or
// exactly what it was before. An OUT of "-" is standard output, which gets
// each section as it is made and nothing after a failure. FILEs are read
// in order, a piece at a time, and encoded on several threads; sections are
// written and messages given in FILE order, so the result is the same for
// any -T.
#include <atomic>
#include <cerrno>
#include <new>
#include <utility>
#include <vector>

#include "pack/commands/commands.h"
#include "pack/io/file_access.h"
#include "pack/io/input_names.h"
#include "pack/io/output_sink.h"
#include "pack/io/split_stream.h"
#include "pack/io/standard_streams.h"
#include "pack/text/command_progress.h"
#include "pack/text/messages.h"
#include "pack/work/ordered_work.h"
#include "quarnel/encode.h"
#include "quarnel/payload.h"

namespace quarnel::pack {
namespace {

// One FILE on its way to becoming a section, or with --split one piece of
// it.
struct CreateSlot {
  std::size_t fileNumber = 0;  // 1-based position among the FILEs
  const std::string* name = nullptr;
  bool placeholder = false;  // --split: nothing to do; the FILE's last pieces are in flight
  bool empty = false;        // the FILE has no bytes
  std::string readError;     // "" when job.bytes holds what was read
  SplitPieceJob job;         // without --split, the whole FILE and one byte more
  PrefixSection piece{0, {EncodeStatus::ok, {}}};
};

// The FILEs as the calling thread reads them, strictly forward.
struct InputCursor {
  const std::vector<std::string>& names;
  std::size_t next = 0;        // index of the next name to open
  std::size_t fileNumber = 0;  // of the FILE being split
  SplitStream split{};         // --split: the FILE being split, while it lasts
};

struct Creation {
  const PackOptions& options;
  OutputSink out;
  FileIdentity existing;  // of an OUT that already exists
  ProgressLine progress;
  std::uint64_t bytesDone = 0;
  std::uint64_t sectionsWritten = 0;
  bool allWell = true;
  bool writing = true;   // false after a write failure
  bool stopped = false;  // nothing more is read: standard output went away
  // --split: the generation of the pieces being written, for the workers to
  // pass over pieces already known to be stale.
  std::atomic<std::uint64_t> generation{0};
};

// Reads the whole FILE, up to one byte more than a section holds, which is
// enough to tell that it is too large.
void readWhole(std::FILE* file, CreateSlot& slot) {
  std::vector<std::uint8_t>& bytes = slot.job.bytes;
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
    slot.readError = systemError(errno != 0 ? errno : EIO);
  }
  bytes.resize(got);
  slot.empty = got == 0 && slot.readError.empty();
}

// Opens the next FILE into slot's name; nullptr, with slot.readError set,
// when it cannot be used.
FilePtr openNext(const Creation& c, InputCursor& cursor, CreateSlot& slot) {
  cursor.fileNumber = cursor.next + 1;
  slot.fileNumber = cursor.fileNumber;
  slot.name = &cursor.names[cursor.next++];
  FilePtr file = openInput(*slot.name, slot.readError);
  if (file != nullptr && sameFile(identityOf(file.get()), c.existing)) {
    slot.readError = inputIsOutput;
    file.reset();
  }
  return file;
}

// --split: the next piece of the FILE being split, or of the next FILE.
bool fillSplitSlot(const Creation& c, InputCursor& cursor, CreateSlot& slot) {
  for (;;) {
    if (cursor.split.file == nullptr) {
      if (cursor.next == cursor.names.size()) {
        return false;
      }
      // Generations count on from FILE to FILE, so an older one is always stale.
      const std::uint64_t generation = cursor.split.generation;
      cursor.split = SplitStream{};
      cursor.split.generation = generation;
      cursor.split.file = openNext(c, cursor, slot);
      if (cursor.split.file == nullptr) {
        return true;
      }
    }
    slot.fileNumber = cursor.fileNumber;
    slot.name = &cursor.names[cursor.fileNumber - 1];
    SplitStream& split = cursor.split;
    switch (nextSplitPiece(split, slot.job)) {
      case SplitStep::piece:
        return true;
      case SplitStep::failed:
        slot.readError = split.readError;
        split.file.reset();
        return true;
      case SplitStep::waiting:
        break;
    }
    if (split.ended && split.windowStart + split.window.size() == 0) {
      slot.empty = true;
      split.file.reset();
      return true;
    }
    if (!split.finished) {
      slot.placeholder = true;
      return true;
    }
    split.file.reset();  // every piece written: on to the next FILE
  }
}

// Runs on the calling thread, in order: the next FILE, or the next piece
// of the FILE being split.
bool fillSlot(const Creation& c, InputCursor& cursor, CreateSlot& slot) {
  if (c.stopped) {
    return false;
  }
  slot.readError.clear();
  slot.placeholder = false;
  slot.empty = false;
  slot.job.bytes.clear();
  slot.piece = PrefixSection{0, {EncodeStatus::ok, {}}};
  if (c.options.split) {
    return fillSplitSlot(c, cursor, slot);
  }
  if (cursor.next == cursor.names.size()) {
    return false;
  }
  FilePtr file = openNext(c, cursor, slot);
  if (file != nullptr) {
    readWhole(file.get(), slot);
  }
  return true;
}

// Any thread: the encoding, a pure function of the bytes.
void encodeSlot(const Creation& c, CreateSlot& slot) {
  const PackOptions& options = c.options;
  if (slot.placeholder || !slot.readError.empty() || slot.empty ||
      (options.split && slot.job.generation != c.generation.load(std::memory_order_relaxed))) {
    return;
  }
  const std::vector<std::uint8_t>& bytes = slot.job.bytes;
  slot.piece =
      options.split ? encodePrefix(bytes) : PrefixSection{bytes.size(), encodeSection(bytes)};
  // encodePrefix says so where encodeSection throws; either way running out
  // of memory ends the run, as it does anywhere else, not just this FILE.
  if (slot.piece.section.status == EncodeStatus::outOfMemory) {
    throw std::bad_alloc();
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
  c.writing = c.writing && !c.out.toStandardOutput;
}

void writeSection(Creation& c, const std::string& name, const PrefixSection& piece) {
  const std::vector<std::uint8_t>& bytes = piece.section.bytes;
  if (c.writing && !writeToSink(c.out, bytes.data(), bytes.size())) {
    c.allWell = false;
    c.writing = false;
    // Standard output that failed, or whose reader went away, takes no
    // more: nothing more is read.
    c.stopped = c.out.toStandardOutput;
    if (c.stopped) {
      return;
    }
  }
  c.bytesDone += piece.consumed;
  ++c.sectionsWritten;
  if (c.options.verbosity > 0) {
    report(c, name, describePacked(c.sectionsWritten, piece.consumed, bytes.size()));
  }
}

// The calling thread, in FILE order: writes the section or says why not.
void addSlot(Creation& c, InputCursor& cursor, const CreateSlot& slot) {
  if (slot.placeholder) {
    return;
  }
  const std::string name = shownInputName(*slot.name);
  if (!slot.readError.empty()) {
    fail(c, name, slot.readError);
    return;
  }
  if (slot.empty && c.options.split) {
    // No bytes, no section: the joined sections are still the FILEs' bytes.
    if (c.options.verbosity > 0) {
      report(c, name, emptyFileNoSection);
    }
    return;
  }
  if (slot.empty) {
    fail(c, name, describeRefusal(EncodeStatus::emptyInput));
    return;
  }
  if (c.options.split) {
    // A piece cut on a guess that turned out wrong is passed over.
    if (slot.fileNumber == cursor.fileNumber && isCurrentPiece(cursor.split, slot.job)) {
      if (slot.piece.section.status != EncodeStatus::ok) {
        // Cannot happen: a one-byte piece always fits. Stop the FILE all the same.
        fail(c, name, describeRefusal(slot.piece.section.status));
        cursor.split.finished = true;
        return;
      }
      writeSection(c, name, slot.piece);
      pieceWritten(cursor.split, slot.job, slot.piece.consumed);
      c.generation.store(cursor.split.generation, std::memory_order_relaxed);
    }
    return;
  }
  if (slot.piece.section.status != EncodeStatus::ok) {
    c.bytesDone += slot.job.bytes.size();
    fail(c, name, describeRefusal(slot.piece.section.status));
    return;
  }
  writeSection(c, name, slot.piece);
}

// Before anything goes to standard output, where nothing can be taken
// back: every FILE must be there to be read. True when they all are.
bool inputsOpen(const std::vector<std::string>& names) {
  bool allOpen = true;
  for (const std::string& name : names) {
    // Looked at, not opened: opening a FIFO would wait for its writer.
    platform::FileStatus info;
    if (namesStandardStream(name)) {
      continue;
    }
    if (!platform::statusOfPath(name.c_str(), true, info) || !platform::mayRead(name.c_str())) {
      reportAboutFile(name, systemError(errno));
      allOpen = false;
    } else if (info.kind == platform::FileKind::directory) {
      reportAboutFile(name, systemError(EISDIR));
      allOpen = false;
    }
  }
  return allOpen;
}

// Runs the FILEs through the threads into OUT (or standard output).
void packInputs(Creation& c, const std::vector<std::string>& names) {
  // Without --split no more of a FILE is read than a section can hold, and one byte.
  const std::uint64_t eachRead = c.options.split ? UINT64_MAX : maxSectionBytes + 1;
  c.progress =
      startCommandProgress(c.options, c.out.toStandardOutput, namedFilesSize(names, eachRead));
  c.out.progress = &c.progress;
  InputCursor cursor{names};
  runInOrder<CreateSlot>(
      threadsToUse(c.options), [&](CreateSlot& slot) { return fillSlot(c, cursor, slot); },
      [&c](CreateSlot& slot) { encodeSlot(c, slot); },
      [&](const CreateSlot& slot) {
        addSlot(c, cursor, slot);
        updateProgress(c.progress, c.sectionsWritten, c.bytesDone);
      });
  clearProgress(c.progress);
}

}  // namespace

int runCreate(const PackOptions& options) {
  std::vector<std::string> names;
  if (!gatherInputNames(options, 1, names)) {
    return exitProblem;
  }
  Creation c{options, {}, {}, {}};
  SinkChoice choice;
  choice.force = options.force;
  if (!openSink(options.operands[0], choice, c.out, &c.existing)) {
    return exitProblem;
  }
  // Before anything goes to standard output, where nothing can be taken back.
  if (c.out.toStandardOutput && !inputsOpen(names)) {
    return exitProblem;
  }
  packInputs(c, names);
  return c.allWell && commitSink(c.out) ? exitSuccess : exitProblem;
}

}  // namespace quarnel::pack
