// The progress line of a command: when it shows, what it counts to.
#include "pack/text/command_progress.h"

#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <utility>

#include "pack/io/standard_streams.h"
#include "pack/text/shown_text.h"
#include "platform/descriptor_io.h"
#include "platform/file_status.h"
#include "platform/terminal.h"

namespace quarnel::pack {
namespace {

constexpr std::uint64_t longestTick = 86'400'000;  // milliseconds: a day

// Both standard output and standard error are the same terminal.
bool outputSharesTheTerminal() {
  return platform::sameTerminal(STDOUT_FILENO, STDERR_FILENO);
}

// The columns of the terminal on standard error; 0 when it does not say.
std::size_t terminalWidth() {
  return platform::terminalColumns(STDERR_FILENO);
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
  platform::FileStatus info;
  if (!platform::statusOfDescriptor(fd, info) || info.kind != platform::FileKind::regular) {
    return std::nullopt;
  }
  const std::int64_t at = platform::positionOf(fd);
  return at < 0 || static_cast<std::uint64_t>(at) > info.size
             ? 0
             : info.size - static_cast<std::uint64_t>(at);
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
    platform::FileStatus info;
    if (!platform::statusOfPath(name.c_str(), true, info) ||
        info.kind == platform::FileKind::directory) {
      continue;
    }
    if (info.kind != platform::FileKind::regular) {
      return std::nullopt;
    }
    total += std::min(info.size, eachAtMost);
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
