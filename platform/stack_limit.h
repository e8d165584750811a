// How much stack the main thread may grow to.
#pragma once

#include <cstddef>

namespace quarnel::platform {

// Whether the calling (main) thread's stack may grow to at least bytes:
// the soft RLIMIT_STACK on POSIX; on Windows the reserve the linker gives
// the program (2 MiB unless the build says otherwise).
bool stackMayGrowTo(std::size_t bytes);

}  // namespace quarnel::platform
