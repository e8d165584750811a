// Decoding one section and naming its status.
#include "quarnel/section_check.h"

#include <algorithm>

namespace quarnel {

SectionVerdict checkSection(const SectionHeader& header, std::span<const std::uint8_t> data,
                            std::uint32_t missingBytes, std::span<std::uint8_t> output) noexcept {
  const std::uint32_t size = header.decompressedSize;
  const std::uint32_t length = dataLength(header);
  SectionVerdict verdict;
  if (data.size() < length || output.size() < size) {
    verdict.status = SectionStatus::truncated;
    return verdict;
  }
  data = data.first(length);
  output = output.first(size);
  // A sound stream writes every output byte, so the output is cleared only
  // when the decoding stops short, and then decoded again into zeros.
  if (size == 0 || length == 0) {
    std::fill(output.begin(), output.end(), 0);
  } else {
    DecodeResult result = decodeSectionData(data, header.ch, output);
    if (result.fault != DecodeFault::none) {
      std::fill(output.begin(), output.end(), 0);
      result = decodeSectionData(data, header.ch, output);
    }
    verdict.decoded = true;
    verdict.computedChecksum = static_cast<std::uint8_t>(result.checksum & 0xFFu);
    verdict.fault = result.fault;
    verdict.unreadBytes = result.unreadBytes;
  }

  if (missingBytes != 0) {
    verdict.status = SectionStatus::truncated;
  } else if (!verdict.decoded) {
    verdict.status = SectionStatus::empty;
  } else if (verdict.fault != DecodeFault::none) {
    verdict.status = SectionStatus::damaged;
  } else if (verdict.computedChecksum != header.checksum) {
    verdict.status = SectionStatus::checksumMismatch;
  }
  return verdict;
}

const char* statusName(SectionStatus status) noexcept {
  switch (status) {
    case SectionStatus::ok:
      return "ok";
    case SectionStatus::checksumMismatch:
      return "checksum mismatch";
    case SectionStatus::damaged:
      return "damaged";
    case SectionStatus::truncated:
      return "truncated";
    case SectionStatus::empty:
      return "empty";
  }
  return "?";
}

}  // namespace quarnel
