// The scan of a stream held in a ScanWindow: the runs scanNextRun would
// report in the whole stream, found block by block, and handed on section
// by section as they are found, so that nothing but the window is held.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "pack/scan_window.h"
#include "quarnel/section_scan.h"

namespace quarnel::pack {

// What the scan hands on, in stream order: a run's start, each of its
// sections' bytes, and the run as a whole once it ends.
struct RunSink {
  std::function<void(std::uint64_t offset)> runStarts;
  std::function<void(std::span<const std::uint8_t> section)> section;
  std::function<void(const SectionRun& run)> runEnds;
};

// Scans window's stream from its start; false, with error, on a read
// error (the runs found until then handed on). scratch holds
// scanScratchBytes.
bool scanStream(ScanWindow& window, ScanStrength strength, std::span<std::uint8_t> scratch,
                const RunSink& sink, std::string& error);

// The size of the sound section at offset in the window, 0 when none
// starts there; offset must be judgeable.
std::uint32_t soundSectionIn(const ScanWindow& window, std::uint64_t offset,
                             std::span<std::uint8_t> scratch);

// The first offset in [from, until) where a sound section starts, until
// when none does; until is at most the window's end.
std::uint64_t nextSoundSectionIn(const ScanWindow& window, std::uint64_t from, std::uint64_t until,
                                 std::span<std::uint8_t> scratch);

}  // namespace quarnel::pack
