// Growing the stack by touching every page of a large local array.
#include "pack/work/stack_room.h"

#include <cstddef>

#include "platform/stack_limit.h"

namespace quarnel::pack {
namespace {

// Over twice the deepest stack a command reaches (the fast decoder keeps
// its private areas there).
constexpr std::size_t stackRoom = 512 * 1024;
constexpr std::size_t pageBytes = 4096;

[[gnu::noinline]] void touchStack() {
  unsigned char room[stackRoom];
  for (std::size_t i = 0; i < stackRoom; i += pageBytes) {
    room[i] = 0;
  }
  room[stackRoom - 1] = 0;
  // The stores must happen: nothing reads them, and an optimizer would drop them.
  asm volatile("" : : "r"(room) : "memory");
}

}  // namespace

void takeStackRoom() {
  // Below this the stack could not hold the room and the run on top of it.
  if (platform::stackMayGrowTo(2 * stackRoom)) {
    touchStack();
  }
}

}  // namespace quarnel::pack
