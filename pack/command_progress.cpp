// The progress line of a command: when it shows, what it counts to.
#include "pack/command_progress.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <utility>

#include "pack/shown_text.h"
#include "pack/standard_streams.h"

namespace quarnel::pack {
namespace {

constexpr std::uint64_t longestTick = 86'400'000;  // milliseconds: a day

// Both standard output and standard error are the same terminal.
bool outputSharesTheTerminal() {
  struct stat out {};
  struct stat err {};
  return ::fstat(STDOUT_FILENO, &out) == 0 && ::fstat(STDERR_FILENO, &err) == 0 &&
         S_ISCHR(out.st_mode) && S_ISCHR(err.st_mode) && out.st_rdev == err.st_rdev;
}

// The columns of the terminal on standard error; 0 when it does not say.
std::size_t terminalWidth() {
  struct winsize size {};
  return ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

// The milliseconds of the test hook's tick, when it is set to one.
std::optional<std::chrono::milliseconds> tickFromEnvironment() {
  const char* text = std::getenv(progressTickVariable);
  if (text == nullptr || *text == '\0') {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') {
      return std::nullopt;
    }
    value = value * 10 + static_cast<std::uint64_t>(*c - '0');
    if (value > longestTick) {
      return std::nullopt;
    }
  }
  if (value == 0) {
    return std::nullopt;
  }
  return std::chrono::milliseconds(value);
}

// A clock that moves on by tick each time it is read, from a fixed start.
ProgressClock tickingClock(std::chrono::milliseconds tick) {
  return [tick, next = std::chrono::steady_clock::time_point{}]() mutable {
    const auto now = next;
    next += tick;
    return now;
  };
}

// The bytes from the position of the regular file open on fd to its end;
// nothing when it is not a regular file.
std::optional<std::uint64_t> sizeAhead(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    return std::nullopt;
  }
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  const off_t ahead = at < 0 || at > info.st_size ? 0 : info.st_size - at;
  return static_cast<std::uint64_t>(ahead);
}

}  // namespace

ProgressLine startCommandProgress(const PackOptions& options, bool writesStandardOutput,
                                  std::optional<std::uint64_t> totalBytes) {
  ProgressSettings settings;
  settings.enabled = options.verbosity >= 0 && standardErrorIsTerminal() &&
                     !(writesStandardOutput && outputSharesTheTerminal());
  settings.delay = options.progressDelay.value_or(defaultProgressDelay);
  if (settings.enabled) {
    settings.width = terminalWidth();
  }
  if (const auto tick = tickFromEnvironment()) {
    settings.now = tickingClock(*tick);
  }
  return startProgress(std::move(settings), totalBytes);
}

std::optional<std::uint64_t> regularFileSize(std::FILE* file) {
  return file == nullptr ? std::nullopt : sizeAhead(::fileno(file));
}

std::optional<std::uint64_t> namedFilesSize(const std::vector<std::string>& names,
                                            std::uint64_t eachAtMost) {
  std::uint64_t total = 0;
  for (const std::string& name : names) {
    if (namesStandardStream(name)) {
      const std::optional<std::uint64_t> size = sizeAhead(STDIN_FILENO);
      if (!size) {
        return std::nullopt;
      }
      total += std::min(*size, eachAtMost);
      continue;
    }
    struct stat info {};
    if (::stat(name.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) {
      continue;
    }
    if (!S_ISREG(info.st_mode)) {
      return std::nullopt;
    }
    total += std::min(static_cast<std::uint64_t>(info.st_size), eachAtMost);
  }
  return total;
}

void startFileCount(ProgressLine& line, const std::string& shownInput, std::FILE* file) {
  startCount(line, shownName(shownInput), regularFileSize(file));
}

void updateProgress(ProgressLine& line, const SectionBatch& batch) {
  if (batch.count == 0) {
    return;
  }
  const SectionRecord& last = batch.sections[batch.count - 1].record;
  const std::uint64_t end =
      last.offset + sectionHeaderSize + dataLength(last.header) - last.missingBytes;
  updateProgress(line, last.number, end);
}

}  // namespace quarnel::pack
