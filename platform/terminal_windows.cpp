/*
 * Takes a descriptor for a terminal when GetConsoleMode accepts its handle; the other queries
 * build on that test.
 */
#include <io.h>
#include <windows.h>

#include "platform/terminal.h"

namespace quarnel::platform {
namespace {

HANDLE consoleOf(int fd) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) ? handle : nullptr;
}

}  // namespace

bool isTerminal(int fd) {
  return consoleOf(fd) != nullptr;
}

bool sameTerminal(int a, int b) {
  // A process is attached to at most one console at a time, so the two need no comparing.
  return isTerminal(a) && isTerminal(b);
}

std::size_t terminalColumns(int fd) {
  HANDLE console = consoleOf(fd);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (console == nullptr || !GetConsoleScreenBufferInfo(console, &info)) {
    return 0;
  }
  // Both window edges are inclusive, hence the 1: Left 0 and Right 79 give 80 columns.
  return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
}

}  // namespace quarnel::platform
