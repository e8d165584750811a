// quarnel's entry: the standard descriptors made safe, the dialogue on the
// real console and file system, and a check that everything meant for
// standard output got there.
#include <cstdio>
#include <string>
#include <vector>

#include "examiner/main_loop.h"
#include "platform/program_arguments.h"
#include "platform/standard_descriptors.h"

int main(int argc, char** argv) {
  if (!quarnel::platform::ensureStandardDescriptors()) {
    return 1;
  }
  quarnel::platform::useBinaryStandardStreams();
  // The arguments as UTF-8, in argv's shape, for the dialogue's parser.
  std::vector<std::string> arguments = quarnel::platform::programArguments(argc, argv);
  std::vector<char*> pointers{argc > 0 ? argv[0] : nullptr};
  for (std::string& argument : arguments) {
    pointers.push_back(argument.data());
  }
  pointers.push_back(nullptr);
  const int status = quarnel::runExaminer(static_cast<int>(pointers.size() - 1), pointers.data(),
                                          quarnel::systemIo());
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fputs("quarnel: standard output: write error\n", stderr);
    return 1;
  }
  return status;
}
