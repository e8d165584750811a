/*
 * Reports an empty mask and accepts any permission bits without applying them.
 */
#include "platform/permissions.h"

namespace quarnel::platform {

unsigned creationMask() {
  return 0;
}

bool setPermissions(int, unsigned) {
  return true;
}

}  // namespace quarnel::platform
