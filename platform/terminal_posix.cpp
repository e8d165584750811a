/*
 * Answers the terminal questions with isatty, fstat and an ioctl.
 */
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/terminal.h"

namespace quarnel::platform {

bool isTerminal(int fd) {
  return ::isatty(fd) == 1;
}

bool sameTerminal(int a, int b) {
  struct stat first {};
  struct stat second {};
  // st_rdev is the number of the device a node stands for; st_dev would be that of the file system
  // holding the node.
  return ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && S_ISCHR(first.st_mode) &&
         S_ISCHR(second.st_mode) && first.st_rdev == second.st_rdev;
}

std::size_t terminalColumns(int fd) {
  struct winsize size {};
  return ::ioctl(fd, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

}  // namespace quarnel::platform
