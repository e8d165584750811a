#include "platform/rename_no_replace.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

namespace quarnel::platform {

bool renameByLink(const char* from, const char* to) {
  if (::link(from, to) != 0) {
    return false;
  }
  // Both names are in one folder the caller may write to, so this hardly
  // fails; if it does, the file is in place all the same and from is one
  // more name for it.
  ::unlink(from);
  return true;
}

bool renameNoReplace(const char* from, const char* to) {
#if defined(QUARNEL_HAVE_RENAMEAT2)
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) {
    return true;
  }
  // Only a file system (or kernel) without the flag falls back to a link.
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
    return false;
  }
#endif
  return renameByLink(from, to);
}

bool renameReplacing(const char* from, const char* to) {
  return ::rename(from, to) == 0;
}

}  // namespace quarnel::platform
