/*
 * Converts names by calling each Windows converter twice, first without a buffer to learn the size
 * and then to fill a string of that size, and maps Windows error codes to errno values. A failed
 * conversion gives an empty string, just as an empty name does. The mapping reads the thread's
 * last error, so it must run before another Windows call replaces it.
 */
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "platform/wide_names.h"

namespace quarnel::platform {

std::wstring widened(const char* utf8) {
  const int length = static_cast<int>(std::strlen(utf8));
  // The converter counts a length of 0 as an error, so an empty name ends here.
  if (length == 0) {
    return {};
  }
  // MB_ERR_INVALID_CHARS makes malformed UTF-8 fail instead of turning into a different name.
  const int needed = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, length, nullptr, 0);
  if (needed <= 0) {
    return {};
  }
  std::wstring wide(static_cast<std::size_t>(needed), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, length, wide.data(), needed);
  return wide;
}

std::string narrowed(const wchar_t* utf16) {
  const int length = static_cast<int>(std::wcslen(utf16));
  if (length == 0) {
    return {};
  }
  // Without flags an unpaired surrogate becomes U+FFFD, so that name does not survive a round
  // trip.
  const int needed = WideCharToMultiByte(CP_UTF8, 0, utf16, length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) {
    return {};
  }
  std::string text(static_cast<std::size_t>(needed), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16, length, text.data(), needed, nullptr, nullptr);
  return text;
}

int errnoOfLastError() {
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_PARAMETER:
      return EINVAL;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return EPIPE;
    case ERROR_NOT_SUPPORTED:
      return EOPNOTSUPP;
    default:
      // Unlisted codes, even ERROR_SUCCESS, give EIO, so the result is never 0.
      return EIO;
  }
}

}  // namespace quarnel::platform
