// quarnel-pack's entry: parse the command line, run the command, and make
// sure everything meant for standard output got there.
#include <cerrno>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "pack/commands/commands.h"
#include "pack/io/file_access.h"
#include "pack/io/standard_streams.h"
#include "pack/text/messages.h"
#include "pack/work/stack_room.h"
#include "platform/program_arguments.h"
#include "platform/standard_descriptors.h"

namespace {

// The command's row of the table says what runs it.
int runCommand(const quarnel::pack::PackOptions& options) {
  return quarnel::pack::commandRule(options.command).run(options);
}

// The command line parsed, and the command it names run.
int parseAndRun(int argc, char** argv) {
  using namespace quarnel::pack;
  const std::vector<std::string> arguments = quarnel::platform::programArguments(argc, argv);
  const OptionsParse parsed = parseArguments(arguments);
  if (!parsed.usageError.empty()) {
    reportUsageError(parsed.usageError);
    return exitUsage;
  }
  return runCommand(parsed.options);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quarnel::pack;
  if (!quarnel::platform::ensureStandardDescriptors()) {
    return exitProblem;
  }
  quarnel::platform::useBinaryStandardStreams();
  takeStackRoom();
  int status = exitProblem;
  try {
    status = parseAndRun(argc, argv);
  } catch (const std::exception& failure) {
    // Input that asks for more memory than there is (an endless
    // --files-from list), on whichever thread runs out, ends the run as a
    // problem rather than an abort; the output files under way are removed
    // as the stack unwinds.
    reportProblem(describeFailure(failure));
  }
  // A reader that went away (as with `| head`) has all it wanted: the run
  // fails, quietly, as where standard output is written directly.
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    // The system's reason, as direct writes give it, where it is known.
    const int error = errno;
    if (error != EPIPE) {
      reportAboutFile(standardOutputShown, error != 0 ? systemError(error) : writeError);
    }
    status = exitProblem;
  }
  return status;
}
