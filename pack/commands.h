// The commands of quarnel-pack. Each takes a parsed command line,
// reports on standard error as it goes, and returns the exit status.
#pragma once

#include "pack/pack_options.h"

namespace quarnel::pack {

inline constexpr int exitSuccess = 0;
inline constexpr int exitProblem = 1;  // a file could not be used, or its data is faulty
inline constexpr int exitUsage = 2;

int runCreate(const PackOptions& options);
int runExtract(const PackOptions& options);
int runList(const PackOptions& options);
int runTest(const PackOptions& options);
int runDump(const PackOptions& options);
int runAssemble(const PackOptions& options);
int runOptimize(const PackOptions& options);

}  // namespace quarnel::pack
