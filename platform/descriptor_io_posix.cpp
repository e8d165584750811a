/*
 * Wraps POSIX calls on descriptors and streams, passing failure on through errno or, for writeAll,
 * in the outcome it returns.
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
  // Only this one flag is cleared; others, such as O_APPEND, stay as opened.
  if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) < 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

int openToRead(const char* path) {
  int fd = -1;
  do {
    fd = ::open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int duplicateDescriptor(int fd) {
  // The duplicate shares its file position with fd, so a seek on either moves both.
  return ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

bool seeksToStart(int fd) {
  // The end is tried first, so that success leaves the position at the start.
  return ::lseek(fd, 0, SEEK_END) >= 0 && ::lseek(fd, 0, SEEK_SET) >= 0;
}

std::int64_t positionOf(int fd) {
  return ::lseek(fd, 0, SEEK_CUR);
}

std::int64_t measureBySeeking(std::FILE* file) {
  if (fseeko(file, 0, SEEK_END) != 0) {
    return -1;
  }
  const off_t size = ftello(file);
  if (size < 0 || fseeko(file, 0, SEEK_SET) != 0) {
    return -1;
  }
  return static_cast<std::int64_t>(size);
}

bool syncFile(int fd) {
  return ::fsync(fd) == 0;
}

bool truncateFile(int fd) {
  // The position does not move, so a later write lands where it stood unless the caller seeks
  // back.
  return ::ftruncate(fd, 0) == 0;
}

WriteOutcome writeAll(int fd, const std::uint8_t* bytes, std::size_t size) {
  WriteOutcome outcome;
  while (outcome.written < size) {
    // After a short write of 4 bytes out of 10, the next call offers the remaining 6.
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
