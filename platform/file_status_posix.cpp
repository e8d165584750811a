/*
 * Looks files up with stat, lstat, fstat and access. Both status calls pass their struct stat
 * through one conversion, so a path and a descriptor open on the same file give equal identities.
 * On failure errno is what the system call left and the caller's status is untouched.
 */
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_status.h"

namespace quarnel::platform {
namespace {

FileKind kindOf(mode_t mode) {
  return S_ISREG(mode)    ? FileKind::regular
         : S_ISDIR(mode)  ? FileKind::directory
         : S_ISLNK(mode)  ? FileKind::symbolicLink
         : S_ISFIFO(mode) ? FileKind::fifo
         : S_ISSOCK(mode) ? FileKind::socket
         : S_ISCHR(mode)  ? FileKind::characterDevice
         : S_ISBLK(mode)  ? FileKind::blockDevice
                          : FileKind::other;
}

FileStatus statusFrom(const struct stat& info) {
  FileStatus status;
  status.kind = kindOf(info.st_mode);
  status.permissions = static_cast<unsigned>(info.st_mode & 07777);
  // st_size is signed; a negative one would turn into a huge number in the cast, so it counts as
  // 0.
  status.size = info.st_size < 0 ? 0 : static_cast<std::uint64_t>(info.st_size);
  status.identity = {true, static_cast<std::uint64_t>(info.st_dev),
                     static_cast<std::uint64_t>(info.st_ino)};
  return status;
}

}  // namespace

bool statusOfPath(const char* path, bool followLinks, FileStatus& status) {
  struct stat info {};
  if ((followLinks ? ::stat(path, &info) : ::lstat(path, &info)) != 0) {
    return false;
  }
  status = statusFrom(info);
  return true;
}

bool statusOfDescriptor(int fd, FileStatus& status) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    return false;
  }
  status = statusFrom(info);
  return true;
}

bool mayRead(const char* path) {
  // access checks with the real user and group IDs, not the effective ones.
  return ::access(path, R_OK) == 0;
}

}  // namespace quarnel::platform
