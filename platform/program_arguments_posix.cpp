/*
 * Copies argv into strings and leaves the standard streams alone.
 */
#include "platform/program_arguments.h"

namespace quarnel::platform {

std::vector<std::string> programArguments(int argc, char** argv) {
  // With argc 0 there is no program name to skip.
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void useBinaryStandardStreams() {}

}  // namespace quarnel::platform
