// Reading at a position without moving the descriptor's own position
// (pread(2) on POSIX; ReadFile with an offset on Windows, which does move
// it, so no caller mixes these reads with reads at the position).
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace quarnel::platform {

// Up to size bytes of fd's file from offset into bytes. Returns the count
// read, 0 at the end of the file, -1 with errno set on failure; an
// interrupted read is retried.
std::int64_t readAt(int fd, std::uint8_t* bytes, std::size_t size, std::uint64_t offset);

// Up to size bytes of fd's file from offset into bytes, read until all are
// in or the file ends. Returns the count read; sets error to errno when a
// read fails.
inline std::size_t readFullyAt(int fd, std::uint8_t* bytes, std::size_t size, std::uint64_t offset,
                               int& error) {
  std::size_t got = 0;
  while (got < size) {
    const std::int64_t n = readAt(fd, bytes + got, size - got, offset + got);
    if (n < 0) {
      error = errno;
      break;
    }
    if (n == 0) {
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  return got;
}

}  // namespace quarnel::platform
