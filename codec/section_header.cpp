#include "codec/section_header.h"

namespace quarnel {

std::uint32_t decompressedSize(const SectionHeader& header) {
  return std::uint32_t{header.decompressedSizeHigh} << 8 | header.decompressedSizeLow;
}

std::uint32_t compressedSize(const SectionHeader& header) {
  return std::uint32_t{header.compressedSizeHigh} << 8 | header.compressedSizeLow;
}

std::uint32_t dataLength(const SectionHeader& header) {
  return (compressedSize(header) - sectionHeaderSize) & 0xFFFFu;
}

}  // namespace quarnel
