// The header's byte layout, written out once.
#include "quarnel/section_header.h"

namespace quarnel {

// Converts between the ten raw header bytes and SectionHeader, with both sizes stored high byte
// first. The four unused bytes are carried along, so headerToBytes gives back exactly the bytes
// headerFromBytes was given.
SectionHeader headerFromBytes(std::span<const std::uint8_t, sectionHeaderSize> bytes) {
  SectionHeader header;
  header.ch = bytes[0];
  header.checksum = bytes[1];
  header.decompressedSize = static_cast<std::uint16_t>(bytes[4] << 8 | bytes[5]);
  header.compressedSize = static_cast<std::uint16_t>(bytes[8] << 8 | bytes[9]);
  // Keeps offsets 2, 3, 6 and 7 in this order; headerToBytes relies on it.
  header.unusedBytes = {bytes[2], bytes[3], bytes[6], bytes[7]};
  return header;
}

HeaderBytes headerToBytes(const SectionHeader& header) {
  return {header.ch,
          header.checksum,
          header.unusedBytes[0],
          header.unusedBytes[1],
          static_cast<std::uint8_t>(header.decompressedSize >> 8),
          static_cast<std::uint8_t>(header.decompressedSize & 0xFFu),
          header.unusedBytes[2],
          header.unusedBytes[3],
          static_cast<std::uint8_t>(header.compressedSize >> 8),
          static_cast<std::uint8_t>(header.compressedSize & 0xFFu)};
}

std::uint32_t dataLength(const SectionHeader& header) {
  // The mask brings the wrapped 32-bit difference back to 16 bits: 30 gives 20, 10 gives 0 and 4
  // gives 65530.
  return (std::uint32_t{header.compressedSize} - sectionHeaderSize) & 0xFFFFu;
}

}  // namespace quarnel
