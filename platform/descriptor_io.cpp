/*
 * Opens a path without blocking and returns the descriptor in blocking mode, and writes a whole
 * buffer by repeated calls, with failures told through errno or the returned outcome.
 */
#include "platform/descriptor_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace quarnel::platform {

int openWithoutWaiting(const char* path, int flags) {
  const int fd = ::open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) {
    return -1;
  }
  const int status = ::fcntl(fd, F_GETFL);
  if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) < 0) {
    // close may overwrite errno, so the fcntl error is held across it for the caller.
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

WriteOutcome writeAll(int fd, const std::uint8_t* bytes, std::size_t size) {
  WriteOutcome outcome;
  while (outcome.written < size) {
    const ssize_t n = ::write(fd, bytes + outcome.written, size - outcome.written);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      outcome.error = n < 0 ? errno : EIO;
      break;
    }
    outcome.written += static_cast<std::size_t>(n);
  }
  return outcome;
}

}  // namespace quarnel::platform
