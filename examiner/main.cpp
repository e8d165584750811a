#include "examiner/main_loop.h"
#include "platform/standard_descriptors.h"

int main(int argc, char** argv) {
  if (!quarnel::platform::ensureStandardDescriptors()) {
    return 1;
  }
  return quarnel::runExaminer(argc, argv, quarnel::systemIo());
}
