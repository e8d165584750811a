// Terminals: whether a descriptor is one, and how wide it is. On Windows a
// terminal is a console (the NUL device, a character device too, is not).
#pragma once

#include <cstddef>

namespace quarnel::platform {

bool isTerminal(int fd);

// Both descriptors are open on one terminal.
bool sameTerminal(int a, int b);

// The columns of the terminal on fd; 0 when it does not say.
std::size_t terminalColumns(int fd);

}  // namespace quarnel::platform
