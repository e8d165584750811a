// The scan of a stream in blocks: the runs scanNextRun would report in the
// whole stream, found block by block and handed on section by section as
// they are found, so that only the blocks in hand are held. Each block is
// searched on its own (by several threads with -T), with the carry-over of
// two sections after it, and the runs are put together in stream order on
// the calling thread, so the result is the same for any thread count and
// any block size.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>

#include "pack/walk/scan_window.h"
#include "quarnel/section_scan.h"

namespace quarnel::pack {

// What the scan hands on, in stream order: a run's start, each of its
// sections' bytes, and the run as a whole once it ends.
struct RunSink {
  std::function<void(std::uint64_t offset)> runStarts;
  std::function<void(std::span<const std::uint8_t> section)> section;
  std::function<void(const SectionRun& run)> runEnds;
};

struct BlockScan {
  std::size_t blockBytes = defaultScanBlock;
  unsigned threads = 1;
  ScanStrength strength = ScanStrength::sure;
};

// Scans file from where it stands to its end; false, with error, on a read
// error (the runs that ended before it handed on, the one under way not).
// Memory running out, on any thread, is std::bad_alloc, which ends the run
// as it ends every command's.
bool scanBlocks(std::FILE* file, const BlockScan& how, const RunSink& sink, std::string& error);

// The size of the sound section at offset in the window, 0 when none
// starts there; offset must be judgeable.
std::uint32_t soundSectionIn(const ScanWindow& window, std::uint64_t offset,
                             std::span<std::uint8_t> scratch);

// The first offset in [from, until) where a sound section starts, until
// when none does; until is at most the window's end.
std::uint64_t nextSoundSectionIn(const ScanWindow& window, std::uint64_t from, std::uint64_t until,
                                 std::span<std::uint8_t> scratch);

}  // namespace quarnel::pack
