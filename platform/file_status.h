// What a name or an open file is: its kind, permission bits, size and
// identity. The identity is the pair the system keeps unique for a file
// while it exists (device and inode on POSIX, volume serial number and file
// index on Windows), so two names or descriptors can be told to be one file.
#pragma once

#include <cstdint>

namespace quarnel::platform {

enum class FileKind {
  regular,
  directory,
  symbolicLink,
  fifo,
  socket,
  characterDevice,
  blockDevice,
  other,
};

struct FileIdentity {
  bool known = false;
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
};

struct FileStatus {
  FileKind kind = FileKind::other;
  unsigned permissions = 0;  // the 07777 bits; Windows gives 0666, or 0444 when read-only
  std::uint64_t size = 0;    // of a regular file
  FileIdentity identity;
};

// The file at path (UTF-8); a symbolic link itself unless followLinks. On
// Windows a reserved device name (NUL, CON, COM1, ... with any extension, in
// any folder) is a character device.
// False with errno set when there is none or it cannot be looked at.
bool statusOfPath(const char* path, bool followLinks, FileStatus& status);

// The file open on fd; false with errno set.
bool statusOfDescriptor(int fd, FileStatus& status);

// Whether this process may open the file at path for reading; false with
// errno set when not.
bool mayRead(const char* path);

inline bool sameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.known && b.known && a.volume == b.volume && a.index == b.index;
}

}  // namespace quarnel::platform
