/*
 * Compares the soft stack limit with the bytes asked for; a limit that cannot be read counts as
 * too small.
 */
#include <sys/resource.h>

#include "platform/stack_limit.h"

namespace quarnel::platform {

bool stackMayGrowTo(std::size_t bytes) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_STACK, &limit) != 0) {
    return false;
  }
  return limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= bytes;
}

}  // namespace quarnel::platform
