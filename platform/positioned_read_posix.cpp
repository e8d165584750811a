/*
 * Reads with pread, again for as long as a signal interrupts it; a short count is returned as it
 * is.
 */
#include <unistd.h>

#include <cerrno>

#include "platform/positioned_read.h"

namespace quarnel::platform {

std::int64_t readAt(int fd, std::uint8_t* bytes, std::size_t size, std::uint64_t offset) {
  ssize_t n = -1;
  do {
    n = ::pread(fd, bytes, size, static_cast<off_t>(offset));
  } while (n < 0 && errno == EINTR);
  return n;
}

}  // namespace quarnel::platform
