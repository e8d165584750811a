/*
 * Compares the calling thread's whole stack range, the part already in use included, with the
 * bytes asked for.
 */
#include <windows.h>

#include "platform/stack_limit.h"

namespace quarnel::platform {

bool stackMayGrowTo(std::size_t bytes) {
  ULONG_PTR low = 0;
  ULONG_PTR high = 0;
  GetCurrentThreadStackLimits(&low, &high);
  return high - low >= bytes;
}

}  // namespace quarnel::platform
