// The fields are first written most significant bit first into a forward
// buffer, preceded by 8 - ch zero bits so that the stream ends on a byte
// boundary. Reversing the byte order and the bits of each byte then gives the
// decoder's order; the first byte of the buffer, now the last, is shifted
// down so that its ch stream bits sit at bits 0 to ch - 1.
#include "codec/stream_writer.h"

#include <array>
#include <cstddef>

namespace quarnel {

namespace {

struct BitWriter {
  std::vector<std::uint8_t> bytes;
  std::uint64_t pending = 0;  // the last pendingBits bits written, not yet a byte
  int pendingBits = 0;
  std::uint64_t written = 0;

  void put(std::uint32_t value, int width) {
    pending = (pending << width) | (value & ((std::uint64_t{1} << width) - 1));
    pendingBits += width;
    written += static_cast<std::uint64_t>(width);
    while (pendingBits >= 8) {
      pendingBits -= 8;
      bytes.push_back(static_cast<std::uint8_t>(pending >> pendingBits));
    }
  }
};

constexpr std::array<std::uint8_t, 256> reversedBits = [] {
  std::array<std::uint8_t, 256> table{};
  for (int b = 0; b < 256; ++b) {
    int r = 0;
    for (int i = 0; i < 8; ++i) {
      r |= ((b >> i) & 1) << (7 - i);
    }
    table[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(r);
  }
  return table;
}();

}  // namespace

WrittenStream writeStream(const std::vector<Command>& commands, const std::uint8_t* data) {
  std::uint64_t total = 0;
  for (const Command& c : commands) {
    total += static_cast<std::uint64_t>(commandBits(c.kind, c.length));
  }
  WrittenStream out;
  out.ch = static_cast<std::uint8_t>(total % 8 == 0 ? 8 : total % 8);
  const int padding = 8 - out.ch;

  BitWriter writer;
  writer.bytes.reserve(static_cast<std::size_t>((total + 7) / 8));
  writer.put(0, padding);
  std::size_t position = 0;
  for (const Command& c : commands) {
    const CommandFields f = commandFields(c.kind, c.length, c.distance);
    writer.put(f.prefix, f.prefixWidth);
    if (f.countWidth > 0) {
      writer.put(f.count, f.countWidth);
    }
    if (f.offsetWidth > 0) {
      writer.put(f.offset, f.offsetWidth);
    }
    for (int i = 0; i < f.literalBytes; ++i) {
      writer.put(data[position + static_cast<std::size_t>(i)], 8);
    }
    position += c.length;
  }
  out.bits = writer.written - static_cast<std::uint64_t>(padding);

  const std::size_t length = writer.bytes.size();
  out.bytes.resize(length);
  for (std::size_t k = 0; k < length; ++k) {
    out.bytes[length - 1 - k] = reversedBits[writer.bytes[k]];
  }
  if (length > 0) {
    out.bytes[length - 1] = static_cast<std::uint8_t>(out.bytes[length - 1] >> padding);
  }
  return out;
}

}  // namespace quarnel
