// The 10-byte header that starts every section of a file, and the sizes it
// encodes. A header is read from the file as one raw block, so the record
// must hold its ten bytes with nothing between them.
#pragma once

#include <cstdint>

namespace quarnel {

inline constexpr int sectionHeaderSize = 10;

struct SectionHeader {
  std::uint8_t ch;        // bits the decoder takes from the last data byte
  std::uint8_t checksum;  // expected low 8 bits of the decoder's checksum
  std::uint8_t unused2;
  std::uint8_t unused3;
  std::uint8_t decompressedSizeHigh;
  std::uint8_t decompressedSizeLow;
  std::uint8_t unused6;
  std::uint8_t unused7;
  std::uint8_t compressedSizeHigh;  // the whole section, header included
  std::uint8_t compressedSizeLow;
};

// True when the record has exactly the layout of the header in the file.
constexpr bool headerLayoutIsPacked() {
  return sizeof(SectionHeader) == sectionHeaderSize;
}

std::uint32_t decompressedSize(const SectionHeader& header);
std::uint32_t compressedSize(const SectionHeader& header);

// Bytes of compressed data after the header: compressedSize - 10 taken
// modulo 65536, so a compressedSize below 10 wraps to 65526..65535.
std::uint32_t dataLength(const SectionHeader& header);

}  // namespace quarnel
