// The fields are first written most significant bit first into a forward
// buffer, preceded by 8 - ch zero bits so that the stream ends on a byte
// boundary. Reversing the byte order and the bits of each byte then gives the
// decoder's order; the first byte of the buffer, now the last, is shifted
// down so that its ch stream bits sit at bits 0 to ch - 1.
#include "codec/stream_writer.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace quarnel {

namespace {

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

std::uint64_t streamBits(std::span<const Command> commands) {
  std::uint64_t total = 0;
  for (const Command& c : commands) {
    total += static_cast<std::uint64_t>(commandBits(c.kind, c.length));
  }
  return total;
}

}  // namespace

void turnStreamAround(std::uint8_t* bytes, std::size_t length, int padding) {
  std::reverse(bytes, bytes + length);
  for (std::size_t k = 0; k < length; ++k) {
    bytes[k] = reversedBits[bytes[k]];
  }
  if (length > 0) {
    bytes[length - 1] = static_cast<std::uint8_t>(bytes[length - 1] >> padding);
  }
}

StreamLayout writeStream(std::span<const Command> commands, const std::uint8_t* data,
                         std::span<std::uint8_t> out) {
  const std::uint64_t total = streamBits(commands);
  StreamLayout layout;
  if ((total + 7) / 8 > out.size()) {
    return layout;
  }
  layout.ch = static_cast<std::uint8_t>(total % 8 == 0 ? 8 : total % 8);
  const int padding = 8 - layout.ch;

  BitWriter writer{out.data()};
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
  layout.bits = writer.written - static_cast<std::uint64_t>(padding);

  turnStreamAround(out.data(), writer.size, padding);
  layout.size = writer.size;
  return layout;
}

WrittenStream writeStream(std::span<const Command> commands, const std::uint8_t* data) {
  WrittenStream stream;
  stream.bytes.resize(static_cast<std::size_t>((streamBits(commands) + 7) / 8));
  const StreamLayout layout = writeStream(commands, data, stream.bytes);
  stream.ch = layout.ch;
  stream.bits = layout.bits;
  return stream;
}

}  // namespace quarnel
