/*
 * Converts the process's UTF-16 command line to UTF-8 arguments and puts the three standard
 * streams in binary mode.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <shellapi.h>

#include <cstdio>

#include "platform/program_arguments.h"
#include "platform/wide_names.h"

namespace quarnel::platform {

std::vector<std::string> programArguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) {
    // Without the wide list, argv's strings are passed on unconverted.
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
  }
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) {
    arguments.push_back(narrowed(wide[i]));
  }
  // The pointers and the strings share one block, so this single call frees both, once the copies
  // are made.
  LocalFree(wide);
  return arguments;
}

void useBinaryStandardStreams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

}  // namespace quarnel::platform
