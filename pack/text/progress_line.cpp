// Drawing and wiping the progress line.
#include "pack/text/progress_line.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "pack/text/messages.h"
#include "platform/terminal.h"

namespace quarnel::pack {
namespace {

// The row the line is drawn on, and how many characters of it are taken;
// 0 when no line is shown.
struct ShownRow {
  std::FILE* out = nullptr;
  std::size_t length = 0;
};

ShownRow shownRow;

constexpr double mebibyte = 1024.0 * 1024.0;

// A time left this long says only "very long"; the cap keeps the
// conversion to an integer defined whatever the figures.
constexpr double longestTimeLeft = 99999.0 * 3600.0;

std::string formatted(const char* format, double value) {
  char text[64];
  const int n = std::snprintf(text, sizeof text, format, value);
  return std::string(text, n > 0 ? static_cast<std::size_t>(n) : 0);
}

std::string sectionCount(std::uint64_t sections) {
  return std::to_string(sections) + (sections == 1 ? " section" : " sections");
}

// Rounded down, and below 100 until everything is done, however the
// floating point rounds.
unsigned percentDone(std::uint64_t bytes, std::uint64_t total) {
  if (bytes >= total) {
    return 100;
  }
  const double percent =
      std::floor(100.0 * static_cast<double>(bytes) / static_cast<double>(total));
  return percent >= 99.0 ? 99 : static_cast<unsigned>(percent);
}

// Whole seconds, rounded up, at the rate so far (so never 0 before the
// end); nothing while that rate is not yet a sound guide.
std::optional<std::uint64_t> secondsLeft(const ProgressFigures& f) {
  const double settled = std::chrono::duration<double>(rateSettlingTime).count();
  if (!f.totalBytes || f.bytes == 0 || f.bytes >= *f.totalBytes || f.seconds < settled) {
    return std::nullopt;
  }
  const double left =
      static_cast<double>(*f.totalBytes - f.bytes) * f.seconds / static_cast<double>(f.bytes);
  // The small allowance keeps an exact whole number from rounding up to the next.
  const double seconds = std::ceil(std::min(left, longestTimeLeft) - 1e-6);
  return seconds < 1 ? 1 : static_cast<std::uint64_t>(seconds);
}

// The line's text cut to fit the row (see ProgressSettings::width).
std::string fittedText(ProgressFigures figures, std::size_t width) {
  std::string text = progressText(figures);
  if (width == 0 || text.size() < width) {
    return text;
  }
  figures.label.clear();
  text = progressText(figures);
  if (text.size() >= width) {
    text.resize(width - 1);
  }
  return text;
}

}  // namespace

ProgressLine startProgress(ProgressSettings settings, std::optional<std::uint64_t> totalBytes) {
  ProgressLine line;
  line.settings = std::move(settings);
  line.start = line.settings.now();
  line.countStart = line.start;
  line.totalBytes = totalBytes;
  return line;
}

void startCount(ProgressLine& line, std::string label, std::optional<std::uint64_t> totalBytes) {
  line.label = std::move(label);
  line.totalBytes = totalBytes;
  line.countStart = line.settings.now();
}

bool standardErrorIsTerminal() {
  return platform::isTerminal(STDERR_FILENO);
}

std::string timeLeftText(std::uint64_t seconds) {
  const std::uint64_t hours = seconds / 3600;
  const auto minutes = static_cast<unsigned>(seconds / 60 % 60);
  const auto rest = static_cast<unsigned>(seconds % 60);
  char text[48];
  if (hours == 0) {
    std::snprintf(text, sizeof text, "%u:%02u", minutes, rest);
  } else {
    std::snprintf(text, sizeof text, "%llu:%02u:%02u", static_cast<unsigned long long>(hours),
                  minutes, rest);
  }
  return text;
}

std::string progressText(const ProgressFigures& f) {
  std::string text = std::string(programName) + ": ";
  if (!f.label.empty()) {
    text += f.label + ": ";
  }
  const double mebibytes = static_cast<double>(f.bytes) / mebibyte;
  if (f.totalBytes) {
    text += std::to_string(percentDone(f.bytes, *f.totalBytes)) + "% of " +
            formatted("%.1f MiB", static_cast<double>(*f.totalBytes) / mebibyte);
  } else {
    text += formatted("%.1f MiB", mebibytes);
  }
  text += ", " + sectionCount(f.sections);
  if (f.seconds > 0) {
    text += formatted(", %.1f MiB/s", mebibytes / f.seconds);
  }
  if (const std::optional<std::uint64_t> left = secondsLeft(f)) {
    text += ", " + timeLeftText(*left) + " left";
  }
  return text;
}

void updateProgress(ProgressLine& line, std::uint64_t sectionsDone, std::uint64_t bytesDone) {
  const ProgressSettings& settings = line.settings;
  if (!settings.enabled) {
    return;
  }
  const auto now = settings.now();
  const bool shown = shownRow.length != 0 && shownRow.out == settings.out;
  if (now - line.start < settings.delay ||
      (shown && now - line.lastDrawn < settings.redrawInterval)) {
    return;
  }
  const double seconds = std::chrono::duration<double>(now - line.countStart).count();
  std::string text =
      fittedText({line.label, sectionsDone, bytesDone, line.totalBytes, seconds}, settings.width);
  const std::size_t length = text.size();
  if (shown && length < shownRow.length) {
    text.append(shownRow.length - length, ' ');  // cover the end of a longer line
  }
  if (!shown) {
    wipeProgressLine();  // another stream's line, which cannot be covered from here
  }
  std::fprintf(settings.out, "\r%s", text.c_str());
  std::fflush(settings.out);
  shownRow = {settings.out, length};
  line.lastDrawn = now;
}

void clearProgress(ProgressLine& line) {
  if (shownRow.out == line.settings.out) {
    wipeProgressLine();
  }
}

void wipeProgressLine() {
  if (shownRow.length == 0) {
    return;
  }
  std::fprintf(shownRow.out, "\r%s\r", std::string(shownRow.length, ' ').c_str());
  std::fflush(shownRow.out);
  shownRow = {};
}

}  // namespace quarnel::pack
