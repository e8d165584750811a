#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/file_names.h"
#include "platform/wide_names.h"

namespace quarnel::platform {
namespace {

constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";  // case-blind names

// Six characters from a value that differs for every try of every process.
void fillName(char* at, std::uint64_t value) {
  for (int i = 0; i < 6; ++i) {
    at[i] = letters[value % (sizeof letters - 1)];
    value /= sizeof letters - 1;
  }
}

}  // namespace

int createUniqueFile(char* pathTemplate) {
  const std::size_t length = std::strlen(pathTemplate);
  if (length < 6 || std::strcmp(pathTemplate + length - 6, "XXXXXX") != 0) {
    errno = EINVAL;
    return -1;
  }
  static std::uint64_t tries = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    const std::uint64_t seed = (static_cast<std::uint64_t>(GetCurrentProcessId()) << 32) ^
                               static_cast<std::uint64_t>(now.QuadPart) ^
                               (++tries * 0x9e3779b97f4a7c15ULL);
    fillName(pathTemplate + length - 6, seed ^ (seed >> 29));
    const std::wstring name = widened(pathTemplate);
    if (name.empty()) {
      errno = EINVAL;
      return -1;
    }
    HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) {
        continue;
      }
      errno = errnoOfLastError();
      return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), 0);
    if (fd < 0) {
      CloseHandle(handle);
      DeleteFileW(name.c_str());
      errno = EMFILE;
      return -1;
    }
    _setmode(fd, _O_BINARY);
    return fd;
  }
  errno = EEXIST;
  return -1;
}

// The C library's tmpfile makes its file in the root of the current drive,
// where a user without administrator rights may not write; this one makes
// it in the user's temporary folder and takes its name away at once (the
// file is open with delete sharing, so it lives on until closed).
std::FILE* openScratchFile() {
  wchar_t folder[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH) {
    errno = ENOENT;
    return nullptr;
  }
  const std::string inFolder = narrowed(folder);
  if (inFolder.empty()) {
    errno = EINVAL;
    return nullptr;
  }
  std::string path = inFolder + "quarnel-XXXXXX";
  const int fd = createUniqueFile(path.data());
  if (fd < 0) {
    return nullptr;
  }
  std::FILE* file = _fdopen(fd, "w+b");
  if (file == nullptr) {
    _close(fd);
  }
  removeFile(path.c_str());
  return file;
}

bool removeFile(const char* path) {
  const std::wstring name = widened(path);
  if (name.empty() || !DeleteFileW(name.c_str())) {
    errno = name.empty() ? EINVAL : errnoOfLastError();
    return false;
  }
  return true;
}

std::intptr_t systemHandleOf(int fd) {
  return _get_osfhandle(fd);
}

void removeOpenFile(std::intptr_t handle, const char* path) {
  // Marked first, then closed: the last handle going takes the name with it.
  // A handle closed already (the file was being put in place) fails here
  // harmlessly; the process ends next.
  removeFile(path);
  CloseHandle(reinterpret_cast<HANDLE>(handle));
}

bool makeFolder(const char* path) {
  const std::wstring name = widened(path);
  if (name.empty()) {
    errno = EINVAL;
    return false;
  }
  return ::_wmkdir(name.c_str()) == 0;
}

void syncFolder(const char*) {}

}  // namespace quarnel::platform
