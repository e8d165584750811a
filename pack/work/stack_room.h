// Room for the calling thread's stack, taken before the run can use it up.
// Under a limit on address space (ulimit -v) that thread's stack grows only
// while the limit leaves room, and a stack that cannot grow ends the
// process with SIGSEGV, which no handler turns into a message or a clean
// exit. Worker threads' stacks are mapped whole when they start, so only
// the calling thread needs this.
#pragma once

namespace quarnel::pack {

// Grows this thread's stack by the most any command needs, when the stack
// limit allows that much; the system never takes the room back. Call it
// first thing in main.
void takeStackRoom();

}  // namespace quarnel::pack
