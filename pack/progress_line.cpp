// Drawing and wiping the progress line.
#include "pack/progress_line.h"

#include <unistd.h>

#include <cstdio>
#include <utility>

#include "pack/messages.h"

namespace quarnel::pack {

// Builds, redraws and wipes a one-line progress report on the stream named in its settings. A
// ProgressLine carries the start time, the last drawing time and the width on screen from call to
// call. startProgress must come first, since every delay and rate is measured from the start it
// records. updateProgress then draws what progressText composes, and clearProgress blanks it using
// the stored width.
ProgressLine startProgress(ProgressSettings settings) {
  ProgressLine line;
  line.settings = std::move(settings);
  line.start = line.settings.now();
  return line;
}

bool standardErrorIsTerminal() {
  return ::isatty(STDERR_FILENO) == 1;
}

std::string progressText(std::uint64_t sectionsDone, std::uint64_t sectionsTotal,
                         std::uint64_t bytesDone, double seconds) {
  constexpr double mebibyte = 1024.0 * 1024.0;
  const double mebibytes = static_cast<double>(bytesDone) / mebibyte;
  char text[128];
  const auto done = static_cast<unsigned long long>(sectionsDone);
  const int n =
      sectionsTotal == 0
          ? std::snprintf(text, sizeof text, "%s: %.1f MiB, %llu %s", programName, mebibytes, done,
                          done == 1 ? "section" : "sections")
          : std::snprintf(text, sizeof text, "%s: %llu/%llu sections, %.1f MiB", programName, done,
                          static_cast<unsigned long long>(sectionsTotal), mebibytes);
  // snprintf returns the length it wanted, so this holds only while the text fits the buffer; two
  // 20-digit counts still do.
  std::string result(text, n > 0 ? static_cast<std::size_t>(n) : 0);
  if (seconds > 0) {
    std::snprintf(text, sizeof text, ", %.1f MiB/s", mebibytes / seconds);
    result += text;
  }
  return result;
}

void updateProgress(ProgressLine& line, std::uint64_t sectionsDone, std::uint64_t sectionsTotal,
                    std::uint64_t bytesDone) {
  const ProgressSettings& settings = line.settings;
  if (!settings.enabled) {
    return;
  }
  const auto now = settings.now();
  // A shownLength of 0 skips the interval test, so the first drawing, or one after a wipe, waits
  // only for the delay.
  if (now - line.start < settings.delay ||
      (line.shownLength != 0 && now - line.lastDrawn < settings.redrawInterval)) {
    return;
  }
  const double seconds = std::chrono::duration<double>(now - line.start).count();
  std::string text = progressText(sectionsDone, sectionsTotal, bytesDone, seconds);
  const std::size_t length = text.size();
  // If 50 characters are shown and the new text has 47, three spaces are added, yet 47 is stored.
  if (length < line.shownLength) {
    text.append(line.shownLength - length, ' ');  // cover the end of a longer line
  }
  std::fprintf(settings.out, "\r%s", text.c_str());
  std::fflush(settings.out);
  line.shownLength = length;
  line.lastDrawn = now;
}

void clearProgress(ProgressLine& line) {
  if (line.shownLength == 0) {
    return;
  }
  std::fprintf(line.settings.out, "\r%s\r", std::string(line.shownLength, ' ').c_str());
  std::fflush(line.settings.out);
  line.shownLength = 0;
}

}  // namespace quarnel::pack
