// Windows has no inode: a file's identity is its volume's serial number and
// its index on the volume, read from a handle. A handle opened with no
// access right looks at a file that another program holds open.
#include <io.h>
#include <windows.h>

#include <cctype>
#include <cerrno>
#include <string>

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
    // Some handles a program is given (wine's for a file redirected to
    // standard input) tell their size but not their identity: a file of
    // unknown identity, which is never taken for another.
    LARGE_INTEGER size{};
    if (type != FILE_TYPE_DISK || !GetFileSizeEx(handle, &size)) {
      errno = errnoOfLastError();
      return false;
    }
    status.kind = FileKind::regular;
    status.permissions = 0666U;
    status.size = static_cast<std::uint64_t>(size.QuadPart);
    return true;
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

// Whether the last step of path is one of the names that mean a device in
// every folder: CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9 (in any case, with
// any extension), CONIN$ and CONOUT$. Such a name is never a file.
bool namesADevice(const char* path) {
  const char* step = path;
  for (const char* at = path; *at != '\0'; ++at) {
    if (*at == '/' || *at == '\\' || *at == ':') {
      step = at + 1;
    }
  }
  std::string stem;
  for (const char* at = step; *at != '\0' && *at != '.' && *at != ':'; ++at) {
    stem.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(*at))));
  }
  while (!stem.empty() && stem.back() == ' ') {
    stem.pop_back();
  }
  if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL" || stem == "CONIN$" ||
      stem == "CONOUT$") {
    return true;
  }
  return stem.size() == 4 && (stem.rfind("COM", 0) == 0 || stem.rfind("LPT", 0) == 0) &&
         stem[3] >= '1' && stem[3] <= '9';
}

}  // namespace

bool statusOfPath(const char* path, bool followLinks, FileStatus& status) {
  if (*path == '\0') {
    errno = ENOENT;
    return false;
  }
  if (namesADevice(path)) {
    status = {};
    status.kind = FileKind::characterDevice;
    return true;
  }
  const std::wstring name = widened(path);
  if (name.empty()) {
    errno = EINVAL;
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
