/*
 * Wraps umask and fchmod, keeping the mask from the first call.
 */
#include <sys/stat.h>

#include "platform/permissions.h"

namespace quarnel::platform {

unsigned creationMask() {
  static const mode_t mask = [] {
    // Until the next line restores it the mask is 0 for the whole process, other threads included.
    const mode_t read = ::umask(0);
    ::umask(read);
    return read;
  }();
  return mask;
}

bool setPermissions(int fd, unsigned bits) {
  return ::fchmod(fd, static_cast<mode_t>(bits)) == 0;
}

}  // namespace quarnel::platform
