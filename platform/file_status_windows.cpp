// Windows has no inode: a file's identity is its volume's serial number and
// its index on the volume, read from a handle. A handle opened with no
// access right looks at a file that another program holds open.
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "platform/file_status.h"
#include "platform/wide_names.h"

namespace quarnel::platform {
namespace {

bool statusOfHandle(HANDLE handle, bool isLinkItself, FileStatus& status) {
  status = {};
  const DWORD type = GetFileType(handle);
  if (type == FILE_TYPE_CHAR) {
    status.kind = FileKind::characterDevice;  // NUL, CON, a console
    return true;
  }
  if (type == FILE_TYPE_PIPE) {
    status.kind = FileKind::fifo;
    return true;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) {
    errno = errnoOfLastError();
    return false;
  }
  const DWORD attributes = info.dwFileAttributes;
  status.kind = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && isLinkItself
                    ? FileKind::symbolicLink
                : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::directory
                                                               : FileKind::regular;
  const bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  status.permissions = status.kind == FileKind::directory ? 0777U : readOnly ? 0444U : 0666U;
  status.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  status.identity = {true, info.dwVolumeSerialNumber,
                     (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  return true;
}

}  // namespace

bool statusOfPath(const char* path, bool followLinks, FileStatus& status) {
  const std::wstring name = widened(path);
  if (name.empty()) {
    errno = *path == '\0' ? ENOENT : EINVAL;
    return false;
  }
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  HANDLE handle =
      CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = errnoOfLastError();
    return false;
  }
  const bool known = statusOfHandle(handle, !followLinks, status);
  const int error = errno;
  CloseHandle(handle);
  errno = error;
  return known;
}

bool statusOfDescriptor(int fd, FileStatus& status) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return false;
  }
  return statusOfHandle(handle, false, status);
}

bool mayRead(const char* path) {
  const std::wstring name = widened(path);
  if (name.empty()) {
    errno = EINVAL;
    return false;
  }
  return _waccess(name.c_str(), 4) == 0;
}

}  // namespace quarnel::platform
