#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>

#include "platform/positioned_read.h"
#include "platform/wide_names.h"

namespace quarnel::platform {

std::int64_t readAt(int fd, std::uint8_t* bytes, std::size_t size, std::uint64_t offset) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  // A read at an offset moves the position of a handle opened for
  // synchronous use; it is put back for the stream reading at the position.
  LARGE_INTEGER position{};
  const bool positioned = SetFilePointerEx(handle, LARGE_INTEGER{}, &position, FILE_CURRENT) != 0;
  DWORD got = 0;
  const auto asked = static_cast<DWORD>(std::min<std::size_t>(size, 1U << 30));
  const bool read = ReadFile(handle, bytes, asked, &got, &at) != 0;
  const int error = read || GetLastError() == ERROR_HANDLE_EOF ? 0 : errnoOfLastError();
  if (positioned) {
    SetFilePointerEx(handle, position, nullptr, FILE_BEGIN);
  }
  if (error != 0) {
    errno = error;
    return -1;
  }
  return got;
}

}  // namespace quarnel::platform
