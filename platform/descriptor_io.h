// Descriptor-level calls both tools need: an open that never waits and a
// write that delivers everything or says how far it got.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quarnel::platform {

// open(2) with O_NOCTTY and O_CLOEXEC added. O_NONBLOCK keeps a FIFO without
// a peer from hanging the open; it is cleared at once, since every later
// read or write is meant to block. Returns -1 with errno set on failure.
int openWithoutWaiting(const char* path, int flags);

struct WriteOutcome {
  std::size_t written = 0;  // bytes the system accepted
  int error = 0;            // errno of the failed write; 0 when all went out
};

// Writes straight to the descriptor until all size bytes went out or a write
// fails; an interrupted write is retried, a write that accepts nothing ends
// the loop as an I/O error.
WriteOutcome writeAll(int fd, const std::uint8_t* bytes, std::size_t size);

}  // namespace quarnel::platform
