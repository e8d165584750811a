// The progress line as the commands use it: whether it may show at all,
// what it counts to, and a count fed from the batches of sections done.
// It shows when standard error is a terminal, no -q was given, and the
// command's own output does not go to that same terminal (list's table,
// extract -c's bytes), where the line would run into it; that output then
// shows the progress itself.
//
// For tests, the environment variable QUARNEL_PACK_PROGRESS_TICK=MS gives
// the line a clock that stands still but for MS milliseconds more each time
// the line reads it, so that what is drawn (when, the rate, the time left)
// is the same on any machine. It is a test hook, documented as such; a value
// that is not a whole number from 1 to 86400000 is ignored.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "pack/cli/pack_options.h"
#include "pack/text/progress_line.h"
#include "pack/walk/section_batch.h"

namespace quarnel::pack {

inline constexpr const char* progressTickVariable = "QUARNEL_PACK_PROGRESS_TICK";

// The line of a command, started now. writesStandardOutput: whether the
// command's output goes to standard output.
ProgressLine startCommandProgress(const PackOptions& options, bool writesStandardOutput,
                                  std::optional<std::uint64_t> totalBytes = std::nullopt);

// The bytes of the open file from where it stands to its end, when it is a
// regular file; nothing for a pipe or a terminal, which have no size to go
// by.
std::optional<std::uint64_t> regularFileSize(std::FILE* file);

// The sizes of the named files added up, each counted as at most
// eachAtMost bytes (all that will be read of it); "-" is standard input,
// from where it stands. Nothing when one of them is a pipe, a FIFO or a
// device; one that cannot be looked at or is a directory counts as 0, since
// it will not be read.
std::optional<std::uint64_t> namedFilesSize(const std::vector<std::string>& names,
                                            std::uint64_t eachAtMost);

// Starts the count of the next input file: its name as the label.
void startFileCount(ProgressLine& line, const std::string& shownInput, std::FILE* file);

// After a batch of sections is done with: the sections and bytes of the
// file up to the end of its last section.
void updateProgress(ProgressLine& line, const SectionBatch& batch);

}  // namespace quarnel::pack
