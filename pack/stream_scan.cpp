// The scan block by block. The search for a run's first section stops a
// carry-over before the window's end, so that the section after it, the
// evidence that decides whether a lone short section is shown, is held
// too; a run's later sections are followed across as many blocks as they
// cover.
#include "pack/stream_scan.h"

#include <algorithm>

namespace quarnel::pack {
namespace {

std::uint32_t decodedSizeOf(std::span<const std::uint8_t> section) {
  return static_cast<std::uint32_t>(section[4] << 8 | section[5]);
}

// Follows the run that starts at offset to its end, handing on each
// section; false, with error, on a read error.
bool followRun(ScanWindow& window, std::uint64_t offset, std::span<std::uint8_t> scratch,
               const RunSink& sink, SectionRun& run, std::string& error) {
  run = SectionRun{offset, 0, 0, 0};
  sink.runStarts(offset);
  for (std::uint64_t at = offset;;) {
    if (!window.judgeable(at) && !window.moveTo(at, error)) {
      return false;
    }
    const std::uint32_t size = soundSectionIn(window, at, scratch);
    if (size == 0) {
      sink.runEnds(run);
      return true;
    }
    const std::span<const std::uint8_t> section = window.at(at, size);
    sink.section(section);
    run.length += size;
    run.decodedBytes += decodedSizeOf(section);
    ++run.sections;
    at += size;
  }
}

}  // namespace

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

bool scanStream(ScanWindow& window, ScanStrength strength, std::span<std::uint8_t> scratch,
                const RunSink& sink, std::string& error) {
  if (!window.start(error)) {
    return false;
  }
  for (std::uint64_t at = 0;;) {
    const std::uint64_t until = window.searchEnd();
    const std::uint64_t found = nextSoundSectionIn(window, at, until, scratch);
    if (found == until) {
      if (window.atStreamEnd()) {
        return true;
      }
      at = std::max(at, until);
      if (!window.moveTo(at, error)) {
        return false;
      }
      continue;
    }
    // A section found before the search's end leaves the one after it
    // judgeable in the window.
    const std::uint32_t size = soundSectionIn(window, found, scratch);
    if (strength == ScanStrength::sure && size < loneSectionMinBytes &&
        soundSectionIn(window, found + size, scratch) == 0) {
      at = found + 1;
      continue;
    }
    SectionRun run;
    if (!followRun(window, found, scratch, sink, run, error)) {
      return false;
    }
    at = run.offset + run.length;
  }
}

}  // namespace quarnel::pack
