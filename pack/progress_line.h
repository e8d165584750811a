// The progress line of a long `create` or `optimize` on a terminal: sections done, bytes
// read and the rate, redrawn in place with a carriage return and wiped
// before any other message and at the end. It shows only when asked for
// (standard error is a terminal and no -q) and only once the run has taken
// longer than its delay, so quick runs never flicker. The delay, the redraw
// interval, the clock and the stream are given to it, so that its drawing
// can be followed step by step with a clock of one's own.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace quarnel::pack {

using ProgressClock = std::function<std::chrono::steady_clock::time_point()>;

inline constexpr std::chrono::milliseconds defaultProgressDelay{500};
inline constexpr std::chrono::milliseconds defaultRedrawInterval{100};

struct ProgressSettings {
  bool enabled = false;                                    // whether a line may be shown at all
  std::chrono::milliseconds delay = defaultProgressDelay;  // no line before this
  std::chrono::milliseconds redrawInterval = defaultRedrawInterval;  // at most one redraw per
  ProgressClock now = [] { return std::chrono::steady_clock::now(); };
  std::FILE* out = stderr;
};

struct ProgressLine {
  ProgressSettings settings;
  std::chrono::steady_clock::time_point start;
  std::chrono::steady_clock::time_point lastDrawn;
  std::size_t shownLength = 0;  // characters of the line now on the screen; 0 when none
};

// Starts the clock of a line drawn as settings say.
ProgressLine startProgress(ProgressSettings settings);

// True when standard error is a terminal.
bool standardErrorIsTerminal();

// Redraws the line when it is due.
void updateProgress(ProgressLine& line, std::uint64_t sectionsDone, std::uint64_t sectionsTotal,
                    std::uint64_t bytesDone);

// Wipes the line, if one is shown, leaving the cursor at the start of the row.
void clearProgress(ProgressLine& line);

// "quarnel-pack: 12/400 sections, 3.1 MiB, 2.4 MiB/s"; the rate is left
// out while seconds is 0. A sectionsTotal of 0 means the total is not
// known (--split, standard input): then the bytes lead, as in
// "quarnel-pack: 3.1 MiB, 12 sections, 2.4 MiB/s".
std::string progressText(std::uint64_t sectionsDone, std::uint64_t sectionsTotal,
                         std::uint64_t bytesDone, double seconds);

}  // namespace quarnel::pack
