// The scan in blocks. A block's search finds every offset in it where a
// sound section starts that the search would take (scanning every offset,
// also inside sections), each with its size and whether a sound section
// follows it: its bytes and the carry-over of two largest sections after
// them hold all of that. Putting the runs together in stream order is
// then a walk over those offsets that skips the ones inside a run, as the
// search over the whole stream does. A run's next section that the search
// would not take (sound, but not as an encoder writes) is judged in that
// walk, from the block that holds its offset.
#include "pack/walk/stream_scan.h"

#include <algorithm>
#include <vector>

#include "pack/text/messages.h"
#include "pack/work/ordered_work.h"
#include "platform/descriptor_io.h"
#include "platform/file_status.h"
#include "platform/positioned_read.h"

namespace quarnel::pack {
namespace {

constexpr std::size_t carryBytes = 2 * maxSectionBytes;

struct Found {
  std::uint64_t offset = 0;
  std::uint32_t size = 0;
  bool chainsOn = false;  // a sound section starts right after it
};

// A block: offsets [start, start + searched) are its own; bytes holds them
// and the carry-over after them (or the stream to its end).
struct BlockSlot {
  std::vector<std::uint8_t> bytes;
  std::uint64_t start = 0;
  std::size_t searched = 0;
  std::vector<Found> found;
  std::vector<std::uint8_t> scratch;
  // Set when the block is read where it is searched (a regular file).
  int readFrom = -1;
  std::uint64_t readAt = 0;  // the file's offset of the block's first byte
  std::size_t wanted = 0;
  std::size_t blockBytes = 0;
  bool endsStream = false;  // nothing after this block is searched
  bool readFailed = false;
};

// Reads the stream block by block, each block's carry-over kept as the
// start of the next. On several threads a regular file is not read here
// but planned: each block is read where it is searched, at its own offset,
// so that the reading is shared out as the searching is (one thread reading
// for all could keep no more than two or three searching). Such a file is
// scanned to the size it had when the scan began.
struct BlockReader {
  std::FILE* file;
  std::size_t blockBytes;
  std::vector<std::uint8_t> pending;
  std::uint64_t next = 0;
  bool ended = false;
  std::string error;
  int positioned = -1;
  std::uint64_t base = 0;  // the file's offset where the scan began
  std::uint64_t size = 0;  // bytes from there to the file's end

  void readInPlaceIfRegular() {
    const int fd = ::fileno(file);
    platform::FileStatus status;
    const std::int64_t at = fd < 0 ? -1 : platform::positionOf(fd);
    if (at >= 0 && platform::statusOfDescriptor(fd, status) &&
        status.kind == platform::FileKind::regular) {
      positioned = fd;
      base = static_cast<std::uint64_t>(at);
      size = status.size > base ? status.size - base : 0;
    }
  }

  bool fill(BlockSlot& slot) {
    if (ended) {
      return false;
    }
    return positioned >= 0 ? plan(slot) : read(slot);
  }

  bool plan(BlockSlot& slot) {
    if (next >= size) {
      ended = true;
      return false;
    }
    slot.readFrom = positioned;
    slot.start = next;
    slot.readAt = base + next;
    slot.wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(blockBytes + carryBytes, size - next));
    slot.blockBytes = blockBytes;
    next += blockBytes;
    return true;
  }

  bool read(BlockSlot& slot) {
    const std::size_t wanted = blockBytes + carryBytes;
    slot.bytes.resize(wanted);
    std::copy(pending.begin(), pending.end(), slot.bytes.begin());
    std::size_t held = pending.size();
    bool atEnd = false;
    while (held < wanted) {
      const std::size_t got = std::fread(slot.bytes.data() + held, 1, wanted - held, file);
      held += got;
      if (got == 0) {
        atEnd = true;
        break;
      }
    }
    slot.bytes.resize(held);
    slot.start = next;
    if (atEnd && std::ferror(file)) {
      error = "read error";
      ended = true;
      return false;
    }
    if (atEnd) {
      ended = true;
      slot.searched = held;
      return held != 0;
    }
    slot.searched = blockBytes;
    pending.assign(slot.bytes.begin() + static_cast<std::ptrdiff_t>(blockBytes), slot.bytes.end());
    next += blockBytes;
    return true;
  }
};

// A planned block's bytes, read on the thread that searches it. The last
// block holds no more than its own bytes (no carry-over), and so does one
// that a file which shrank cut short: either ends the scan.
void readPlannedBlock(BlockSlot& slot) {
  slot.bytes.resize(slot.wanted);
  int error = 0;
  const std::size_t held =
      platform::readFullyAt(slot.readFrom, slot.bytes.data(), slot.wanted, slot.readAt, error);
  slot.bytes.resize(held);
  slot.readFailed = error != 0;
  slot.endsStream = held <= slot.blockBytes || slot.readFailed;
  slot.searched = slot.readFailed ? 0 : slot.endsStream ? held : slot.blockBytes;
}

void searchBlock(BlockSlot& slot) {
  if (slot.readFrom >= 0) {
    readPlannedBlock(slot);
  }
  slot.found.clear();
  slot.scratch.resize(scanScratchBytes);
  const std::span<const std::uint8_t> bytes = slot.bytes;
  // One search over the block: each call takes up where the last stopped.
  SectionSearch search(bytes, slot.scratch);
  for (std::uint64_t from = 0;;) {
    const std::uint64_t at = search.nextSoundSection(from, slot.searched);
    if (at >= slot.searched) {
      break;
    }
    // A sound section is as long as its header says: no second decoding.
    const auto size = static_cast<std::uint32_t>(bytes[at + 8] << 8 | bytes[at + 9]);
    slot.found.push_back({slot.start + at, size, false});
    from = at + 1;
  }
  const std::uint64_t searchedEnd = slot.start + slot.searched;
  for (Found& f : slot.found) {
    const std::uint64_t after = f.offset + f.size;
    if (after < searchedEnd) {
      f.chainsOn =
          std::binary_search(slot.found.begin(), slot.found.end(), Found{after, 0, false},
                             [](const Found& a, const Found& b) { return a.offset < b.offset; });
    } else {
      f.chainsOn = soundSectionAt(bytes, after - slot.start, slot.scratch) != 0;
    }
  }
}

// Puts the runs together from the blocks, in stream order.
class RunWalk {
 public:
  RunWalk(ScanStrength strength, const RunSink& sink) : strength_(strength), sink_(sink) {}

  void consume(BlockSlot& slot) {
    const std::uint64_t searchedEnd = slot.start + slot.searched;
    std::size_t next = 0;
    for (;;) {
      if (inRun_) {
        if (chainAt_ >= searchedEnd) {
          return;
        }
        while (next < slot.found.size() && slot.found[next].offset < chainAt_) {
          ++next;
        }
        if (next < slot.found.size() && slot.found[next].offset == chainAt_) {
          add(slot, slot.found[next++]);
        } else {
          add(slot, judge(slot, chainAt_));
        }
        continue;
      }
      if (next == slot.found.size()) {
        return;
      }
      const Found& f = slot.found[next++];
      if (f.offset < chainAt_ ||
          (strength_ == ScanStrength::sure && f.size < loneSectionMinBytes && !f.chainsOn)) {
        continue;
      }
      inRun_ = true;
      run_ = SectionRun{f.offset, 0, 0, 0};
      sink_.runStarts(f.offset);
      add(slot, f);
    }
  }

  // The end of the stream. A run is under way here only if the file
  // changed while it was scanned (a block read short where the one before
  // saw the run go on): it ends where its sections do.
  void finish() {
    if (inRun_) {
      end();
    }
  }

 private:
  // The section at offset, which the search did not take.
  static Found judge(BlockSlot& slot, std::uint64_t offset) {
    slot.scratch.resize(scanScratchBytes);
    const std::span<const std::uint8_t> bytes = slot.bytes;
    const std::uint64_t at = offset - slot.start;
    const std::uint32_t size = soundSectionAt(bytes, at, slot.scratch);
    return {offset, size, size != 0 && soundSectionAt(bytes, at + size, slot.scratch) != 0};
  }

  void add(const BlockSlot& slot, const Found& f) {
    if (f.size == 0) {  // not reached: the section before said one follows
      end();
      return;
    }
    const auto section =
        std::span<const std::uint8_t>(slot.bytes).subspan(f.offset - slot.start, f.size);
    sink_.section(section);
    run_.length += f.size;
    run_.decodedBytes += static_cast<std::uint32_t>(section[4] << 8 | section[5]);
    ++run_.sections;
    chainAt_ = f.offset + f.size;
    if (!f.chainsOn) {
      end();
    }
  }

  void end() {
    inRun_ = false;
    sink_.runEnds(run_);
  }

  ScanStrength strength_;
  const RunSink& sink_;
  bool inRun_ = false;
  SectionRun run_;
  std::uint64_t chainAt_ = 0;  // where the run goes on, or the search takes up again
};

}  // namespace

bool scanBlocks(std::FILE* file, const BlockScan& how, const RunSink& sink, std::string& error) {
  BlockReader reader{file, how.blockBytes, {}, 0, false, {}};
  // On one thread reading in turn is cheaper: each block's carry-over is
  // copied from the block before rather than read from the file again.
  if (how.threads > 1) {
    reader.readInPlaceIfRegular();
  }
  RunWalk walk(how.strength, sink);
  bool stopped = false;  // a planned block ended the stream or failed to read
  runInOrder<BlockSlot>(
      how.threads, [&](BlockSlot& slot) { return !stopped && reader.fill(slot); }, searchBlock,
      [&](BlockSlot& slot) {
        if (stopped) {
          return;
        }
        if (slot.readFailed) {
          reader.error = "read error";
          stopped = true;
          return;
        }
        walk.consume(slot);
        stopped = slot.endsStream;
      });
  error = reader.error;
  if (error.empty()) {
    walk.finish();
  }
  return error.empty();
}

std::uint32_t soundSectionIn(const ScanWindow& window, std::uint64_t offset,
                             std::span<std::uint8_t> scratch) {
  if (offset >= window.end()) {
    return 0;
  }
  return soundSectionAt(window.bytes(), offset - window.base(), scratch);
}

std::uint64_t nextSoundSectionIn(const ScanWindow& window, std::uint64_t from, std::uint64_t until,
                                 std::span<std::uint8_t> scratch) {
  if (from >= until) {
    return until;
  }
  const std::uint64_t base = window.base();
  return base + nextSoundSection(window.bytes(), from - base, until - base, scratch);
}

}  // namespace quarnel::pack
