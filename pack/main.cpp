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

// The command's row of the table says what runs it.
int runCommand(const quarnel::pack::PackOptions& options) {
  return quarnel::pack::commandRule(options.command).run(options);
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
