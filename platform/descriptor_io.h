// Descriptor-level calls both tools need: opens that never wait or that
// wait as cat does, a write that delivers everything or says how far it
// got, and the few other calls on a descriptor. Names are UTF-8; on Windows
// every descriptor is in binary mode and none is inherited.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace quarnel::platform {

// open(2) with O_NOCTTY and O_CLOEXEC added. O_NONBLOCK keeps a FIFO without
// a peer from hanging the open; it is cleared at once, since every later
// read or write is meant to block. Returns -1 with errno set on failure.
int openWithoutWaiting(const char* path, int flags);

// Opens path read-only, waiting (as cat does) for a FIFO's writer and
// retrying an interrupted open. -1 with errno set on failure.
int openToRead(const char* path);

// A new descriptor for the file open on fd, not inherited by programs this
// one starts; -1 with errno set.
int duplicateDescriptor(int fd);

// Whether fd's file can be sought in, both to its end and back to its start
// (pipes and terminals cannot). Leaves the position at the start.
bool seeksToStart(int fd);

// The position of fd, or -1.
std::int64_t positionOf(int fd);

// The size of the stream as seeking to its end finds it, the stream then
// back at its start; -1 when it cannot seek (a pipe). 64-bit on every
// system, where a long is 32 bits on Windows.
std::int64_t measureBySeeking(std::FILE* file);

// Makes fd's written bytes durable; false with errno set.
bool syncFile(int fd);

// Empties the regular file open on fd; false with errno set.
bool truncateFile(int fd);

struct WriteOutcome {
  std::size_t written = 0;  // bytes the system accepted
  int error = 0;            // errno of the failed write; 0 when all went out
};

// Writes straight to the descriptor until all size bytes went out or a write
// fails; an interrupted write is retried, a write that accepts nothing ends
// the loop as an I/O error.
WriteOutcome writeAll(int fd, const std::uint8_t* bytes, std::size_t size);

}  // namespace quarnel::platform
