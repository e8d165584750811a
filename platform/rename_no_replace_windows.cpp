// MoveFileEx without MOVEFILE_REPLACE_EXISTING fails on any existing name,
// so it is the rename that cannot replace.
#include <windows.h>

#include <cerrno>

#include "platform/rename_no_replace.h"
#include "platform/wide_names.h"

namespace quarnel::platform {
namespace {

// Two of the renames end here and differ only in flags: with 0 an existing target is an error,
// with MOVEFILE_REPLACE_EXISTING it is replaced.
bool moved(const char* from, const char* to, DWORD flags) {
  const std::wstring source = widened(from);
  const std::wstring target = widened(to);
  if (source.empty() || target.empty()) {
    errno = EINVAL;
    return false;
  }
  // Write-through holds the return back until the move is on the disk. Without
  // MOVEFILE_COPY_ALLOWED, a move to another volume fails.
  if (!MoveFileExW(source.c_str(), target.c_str(), flags | MOVEFILE_WRITE_THROUGH)) {
    errno = errnoOfLastError();
    return false;
  }
  return true;
}

}  // namespace

bool renameByLink(const char* from, const char* to) {
  const std::wstring source = widened(from);
  const std::wstring target = widened(to);
  if (source.empty() || target.empty()) {
    errno = EINVAL;
    return false;
  }
  if (!CreateHardLinkW(target.c_str(), source.c_str(), nullptr)) {
    errno = errnoOfLastError();
    return false;
  }
  // The result is not looked at: the file already has its new name, and if this fails from stays
  // as a second name for it.
  DeleteFileW(source.c_str());
  return true;
}

bool renameNoReplace(const char* from, const char* to) {
  return moved(from, to, 0);
}

bool renameReplacing(const char* from, const char* to) {
  return moved(from, to, MOVEFILE_REPLACE_EXISTING);
}

}  // namespace quarnel::platform
