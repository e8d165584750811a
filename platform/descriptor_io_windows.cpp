// The C runtime's descriptors, in binary mode and not inherited, opened by
// UTF-16 names; a FIFO does not exist here, so no open ever waits.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/descriptor_io.h"
#include "platform/file_status.h"
#include "platform/wide_names.h"

namespace quarnel::platform {

int openWithoutWaiting(const char* path, int flags) {
  const std::wstring name = widened(path);
  if (name.empty()) {
    errno = *path == '\0' ? ENOENT : EINVAL;
    return -1;
  }
  return ::_wopen(name.c_str(), flags | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

// Windows refuses to open a folder as a file (EACCES); it is said to be
// one, as on POSIX.
int openToRead(const char* path) {
  const int fd = openWithoutWaiting(path, _O_RDONLY);
  FileStatus status;
  if (fd < 0 && errno == EACCES && statusOfPath(path, true, status) &&
      status.kind == FileKind::directory) {
    errno = EISDIR;
  }
  return fd;
}

int duplicateDescriptor(int fd) {
  return ::_dup(fd);
}

bool seeksToStart(int fd) {
  return ::_lseeki64(fd, 0, SEEK_END) >= 0 && ::_lseeki64(fd, 0, SEEK_SET) >= 0;
}

std::int64_t positionOf(int fd) {
  return ::_lseeki64(fd, 0, SEEK_CUR);
}

std::int64_t measureBySeeking(std::FILE* file) {
  if (_fseeki64(file, 0, SEEK_END) != 0) {
    return -1;
  }
  const __int64 size = _ftelli64(file);
  if (size < 0 || _fseeki64(file, 0, SEEK_SET) != 0) {
    return -1;
  }
  return static_cast<std::int64_t>(size);
}

bool syncFile(int fd) {
  return ::_commit(fd) == 0;
}

bool truncateFile(int fd) {
  return ::_chsize_s(fd, 0) == 0;
}

WriteOutcome writeAll(int fd, const std::uint8_t* bytes, std::size_t size) {
  WriteOutcome outcome;
  while (outcome.written < size) {
    const std::size_t chunk = std::min<std::size_t>(size - outcome.written, INT_MAX / 2 + 1);
    const int n = ::_write(fd, bytes + outcome.written, static_cast<unsigned>(chunk));
    if (n <= 0) {
      outcome.error = n < 0 ? errno : EIO;
      break;
    }
    outcome.written += static_cast<std::size_t>(n);
  }
  return outcome;
}

}  // namespace quarnel::platform
