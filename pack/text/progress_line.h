// The progress line of long work on a terminal: how far it has gone, the
// rate and, when the total is known, the percentage done and the time left;
// redrawn in place with a carriage return and wiped before any other message
// and at the end. It shows only when asked for (standard error is a terminal
// and no -q) and only once the run has taken longer than its delay, so quick
// runs never flicker. The delay, the redraw interval, the clock and the
// stream are given to it, so that its drawing can be followed step by step
// with a clock of one's own.
//
// One row of the terminal shows the line, whichever ProgressLine drew it
// last, so the row is kept here once: wipeProgressLine clears it from
// anywhere, and every message on standard error calls it first (see
// messages.cpp).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

namespace quarnel::pack {

using ProgressClock = std::function<std::chrono::steady_clock::time_point()>;

inline constexpr std::chrono::milliseconds defaultProgressDelay{500};
inline constexpr std::chrono::milliseconds defaultRedrawInterval{100};
// The rate must have been measured over this long before the time left is
// worked out from it: over a shorter time it swings too much to be useful.
inline constexpr std::chrono::seconds rateSettlingTime{1};

struct ProgressSettings {
  bool enabled = false;                                    // whether a line may be shown at all
  std::chrono::milliseconds delay = defaultProgressDelay;  // no line before this
  std::chrono::milliseconds redrawInterval = defaultRedrawInterval;  // at most one redraw per
  ProgressClock now = [] { return std::chrono::steady_clock::now(); };
  std::FILE* out = stderr;
  // Columns of the row; 0 when not known. A line that would fill the row
  // drops its label, then its end, since a wrapped line cannot be redrawn
  // in place.
  std::size_t width = 0;
};

struct ProgressLine {
  ProgressSettings settings;
  std::chrono::steady_clock::time_point start;       // of the run: the delay counts from here
  std::chrono::steady_clock::time_point countStart;  // of the count: the rate counts from here
  std::chrono::steady_clock::time_point lastDrawn;
  std::string label;                        // put before the figures, such as a file name
  std::optional<std::uint64_t> totalBytes;  // what the count goes to, when it is known
};

// Starts the clock of a line drawn as settings say, for a count of bytes
// up to totalBytes when that is known.
ProgressLine startProgress(ProgressSettings settings,
                           std::optional<std::uint64_t> totalBytes = std::nullopt);

// Starts a new count on the same line, such as the next file of a run: its
// label ("" for none) and total. The rate counts from now; the delay still
// counts from the start of the run, so a run of many short files shows the
// line too.
void startCount(ProgressLine& line, std::string label, std::optional<std::uint64_t> totalBytes);

// True when standard error is a terminal.
bool standardErrorIsTerminal();

// Redraws the line when it is due, with the sections and bytes done so far
// in the count.
void updateProgress(ProgressLine& line, std::uint64_t sectionsDone, std::uint64_t bytesDone);

// Wipes the line, if one is shown, leaving the cursor at the start of the row.
void clearProgress(ProgressLine& line);

// The same for whichever line is shown, if any.
void wipeProgressLine();

// What a line says.
struct ProgressFigures {
  std::string label;  // "" for none
  std::uint64_t sections = 0;
  std::uint64_t bytes = 0;
  std::optional<std::uint64_t> totalBytes;
  double seconds = 0;  // since the count started
};

// With a known total: "quarnel-pack: run.dat: 42% of 812.4 MiB, 12730
// sections, 61.2 MiB/s, 0:13 left" (no label: "quarnel-pack: 42% of ...").
// The percentage is rounded down, so 100% means all done; the rate is left
// out while seconds is 0, the time left until the rate has settled and
// once everything is done. With the total unknown (a pipe) the bytes lead:
// "quarnel-pack: 812.4 MiB, 12730 sections, 61.2 MiB/s".
std::string progressText(const ProgressFigures& figures);

// "0:07", "12:34", "1:02:03": minutes and seconds, with hours in front
// from an hour on.
std::string timeLeftText(std::uint64_t seconds);

}  // namespace quarnel::pack
