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

// The one bit writer of section streams, for the encoder (writeStream) and
// the assembler (quarnel/command_stream.h). Fields go into a forward buffer
// in the order the decoder reads them, most significant bit first, after
// padding zero bits that make the stream end on a byte boundary;
// turnStreamAround then gives the decoder's order. The caller sizes the
// buffer: the writer does not check it.
struct BitWriter {
  std::uint8_t* bytes;
  std::size_t size = 0;       // whole bytes written
  std::uint64_t pending = 0;  // the last pendingBits bits written, not yet a byte
  int pendingBits = 0;
  std::uint64_t written = 0;  // bits written, padding included

  // The low `width` bits of value (width at most 32).
  void put(std::uint32_t value, int width) {
    pending = (pending << width) | (value & ((std::uint64_t{1} << width) - 1));
    pendingBits += width;
    written += static_cast<std::uint64_t>(width);
    while (pendingBits >= 8) {
      pendingBits -= 8;
      bytes[size++] = static_cast<std::uint8_t>(pending >> pendingBits);
    }
  }
};

// Turns the length bytes a BitWriter wrote, starting with `padding` zero
// bits (0 to 8), into the data bytes in file order, in place: the byte order
// reversed, then the bits of each byte, and the last byte shifted down so
// that its stream bits start at bit 0.
void turnStreamAround(std::uint8_t* bytes, std::size_t length, int padding);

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
