// quarnel-pack's entry: parse the command line, run the command, and make
// sure everything meant for standard output got there.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "pack/commands.h"
#include "pack/messages.h"
#include "pack/standard_streams.h"
#include "platform/standard_descriptors.h"

namespace {

int runCommand(const quarnel::pack::PackOptions& options) {
  using quarnel::pack::Command;
  switch (options.command) {
    case Command::create:
      return quarnel::pack::runCreate(options);
    case Command::extract:
      return quarnel::pack::runExtract(options);
    case Command::list:
      return quarnel::pack::runList(options);
    case Command::test:
      return quarnel::pack::runTest(options);
    case Command::dump:
      return quarnel::pack::runDump(options);
    case Command::assemble:
      return quarnel::pack::runAssemble(options);
    case Command::optimize:
      return quarnel::pack::runOptimize(options);
    case Command::help:
      std::fputs(quarnel::pack::helpText().c_str(), stdout);
      return quarnel::pack::exitSuccess;
    case Command::version:
      std::fputs(quarnel::pack::versionText().c_str(), stdout);
      return quarnel::pack::exitSuccess;
  }
  return quarnel::pack::exitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quarnel::pack;
  if (!quarnel::platform::ensureStandardDescriptors()) {
    return exitProblem;
  }
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const OptionsParse parsed = parseArguments(arguments);
  if (!parsed.usageError.empty()) {
    reportUsageError(parsed.usageError);
    return exitUsage;
  }
  int status = exitProblem;
  try {
    status = runCommand(parsed.options);
  } catch (const std::bad_alloc&) {
    // Input that asks for more memory than there is (an endless
    // --files-from list) ends the run as a problem rather than an abort;
    // the output files under way are removed as the stack unwinds.
    reportProblem(outOfMemory);
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    reportAboutFile(standardOutputShown, writeError);
    status = exitProblem;
  }
  return status;
}
