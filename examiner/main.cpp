// quarnel's entry: the standard descriptors made safe, the dialogue on the
// real console and file system, and a check that everything meant for
// standard output got there.
#include <cstdio>

#include "examiner/main_loop.h"
#include "platform/standard_descriptors.h"

int main(int argc, char** argv) {
  if (!quarnel::platform::ensureStandardDescriptors()) {
    return 1;
  }
  const int status = quarnel::runExaminer(argc, argv, quarnel::systemIo());
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fputs("quarnel: standard output: write error\n", stderr);
    return 1;
  }
  return status;
}
