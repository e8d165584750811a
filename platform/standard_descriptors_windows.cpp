// A program started without a console, or with a standard handle closed,
// has descriptors 0, 1 or 2 without a handle; the NUL device takes them.
#include <fcntl.h>
#include <io.h>

#include "platform/standard_descriptors.h"

namespace quarnel::platform {

bool ensureStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (_get_osfhandle(fd) >= 0) {
      continue;
    }
    const int opened = _open("NUL", _O_RDONLY | _O_BINARY);
    if (opened < 0) {
      return false;
    }
    if (opened != fd) {
      const bool placed = _dup2(opened, fd) == 0;
      _close(opened);
      if (!placed) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace quarnel::platform
