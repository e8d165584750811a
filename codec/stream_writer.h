// Turning a command sequence into a section's data bytes, laid out so that
// the decoder, reading from the last byte backwards and each byte from bit 0
// up, meets the commands' fields in order and ends exactly at the first
// byte. The last byte holds the first ch bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "codec/command_cost_model.h"

namespace quarnel {

struct WrittenStream {
  std::vector<std::uint8_t> bytes;  // the data bytes in file order
  std::uint8_t ch = 8;              // bits the decoder takes from the last byte, 1-8
  std::uint64_t bits = 0;           // stream bits written, padding excluded
};

// The same, with the bytes in a buffer of the caller's.
struct StreamLayout {
  std::size_t size = 0;  // data bytes written at the start of the buffer
  std::uint8_t ch = 8;
  std::uint64_t bits = 0;
};

// data holds the bytes in the order the commands produce them (the
// section's bytes from the last to the first); the literals come from it.
// The commands must fit their kinds (commandFits) and cover data exactly.
// Writes the stream at the start of out and allocates nothing; when out is
// shorter than the stream, writes nothing and returns a size of 0.
StreamLayout writeStream(std::span<const Command> commands, const std::uint8_t* data,
                         std::span<std::uint8_t> out);

// The same into a buffer of its own.
WrittenStream writeStream(std::span<const Command> commands, const std::uint8_t* data);

}  // namespace quarnel
