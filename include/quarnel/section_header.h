// The 10-byte header that starts every section of a file, as a record, and
// its conversion from and to the bytes of the file. These two functions are
// the one place that knows the layout:
//
//   byte  0     ch                 bits the decoder takes from the last data byte
//   byte  1     checksum           expected low 8 bits of the decoder's checksum
//   bytes 4, 5  decompressedSize   big-endian
//   bytes 8, 9  compressedSize     big-endian, the whole section, header included
//   bytes 2, 3, 6, 7               never read by a decoder; kept as they are
//
// Any 10 bytes are a header: nothing is validated, and the conversion is
// exact both ways.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "quarnel/api.h"

namespace quarnel {

inline constexpr std::size_t sectionHeaderSize = 10;

// The largest section, header included, and the largest decoded size.
inline constexpr std::size_t maxSectionBytes = 65535;

using HeaderBytes = std::array<std::uint8_t, sectionHeaderSize>;

struct SectionHeader {
  std::uint8_t ch = 0;
  std::uint8_t checksum = 0;
  std::uint16_t decompressedSize = 0;
  std::uint16_t compressedSize = 0;
  std::array<std::uint8_t, 4> unusedBytes{};  // bytes 2, 3, 6 and 7, in that order
};

[[nodiscard]] QUARNEL_API SectionHeader
headerFromBytes(std::span<const std::uint8_t, sectionHeaderSize> bytes);

[[nodiscard]] QUARNEL_API HeaderBytes headerToBytes(const SectionHeader& header);

// Bytes of compressed data after the header: compressedSize - 10 taken
// modulo 65536, so a compressedSize below 10 wraps to 65526..65535.
[[nodiscard]] QUARNEL_API std::uint32_t dataLength(const SectionHeader& header);

}  // namespace quarnel
