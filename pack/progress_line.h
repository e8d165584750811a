// The progress line of a long `create` on a terminal: sections done, bytes
// read and the rate, redrawn in place on standard error with a carriage
// return and wiped before any other message and at the end. It shows only
// when asked for (standard error is a terminal and no -q) and only once the
// run has taken more than a moment, so quick runs never flicker.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace quarnel::pack {

struct ProgressLine {
  bool enabled = false;
  std::chrono::steady_clock::time_point start;
  std::chrono::steady_clock::time_point lastDrawn;
  std::size_t shownLength = 0;  // characters of the line now on the screen; 0 when none
};

// No line before this much time has passed, and at most one redraw per
// redrawInterval.
inline constexpr std::chrono::milliseconds progressDelay{500};
inline constexpr std::chrono::milliseconds redrawInterval{100};

// enabled: whether a line may be shown at all.
ProgressLine startProgress(bool enabled);

// True when standard error is a terminal.
bool standardErrorIsTerminal();

// Redraws the line when it is due.
void updateProgress(ProgressLine& line, std::uint64_t sectionsDone, std::uint64_t sectionsTotal,
                    std::uint64_t bytesDone);

// Wipes the line, if one is shown, leaving the cursor at the start of the row.
void clearProgress(ProgressLine& line);

// "quarnel-pack: 12/400 sections, 3.1 MiB, 2.4 MiB/s"; the rate is left
// out while seconds is 0.
std::string progressText(std::uint64_t sectionsDone, std::uint64_t sectionsTotal,
                         std::uint64_t bytesDone, double seconds);

}  // namespace quarnel::pack
