// The commands of quarnel-pack. Each takes a parsed command line,
// reports on standard error as it goes, and returns the exit status. The
// table of pack_options.cpp names each one's word, options and operands.
#pragma once

#include "pack/cli/pack_options.h"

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
int runRecover(const PackOptions& options);
int runScan(const PackOptions& options);
int runHelp(const PackOptions& options);     // the text of --help on standard output
int runVersion(const PackOptions& options);  // the version on standard output

}  // namespace quarnel::pack
