// Decoding one section and naming its status.
#include "pack/section_check.h"

#include <algorithm>
#include <span>

namespace quarnel::pack {

// Decodes a section into the caller's buffer, then picks one status from what the reading and the
// decoding left behind. Missing bytes outrank the rest, so a cut-off section may still have been
// decoded, yet is reported as truncated. The decoder's fault is tested before the checksum, and ok
// is what remains when no test matches.
SectionVerdict checkSection(const SectionRecord& record, std::vector<std::uint8_t>& output) {
  const std::uint32_t size = record.header.decompressedSize;
  const std::uint32_t length = dataLength(record.header);
  // A sound stream writes every output byte, so the buffer is cleared only
  // when the decoding stops short, and then decoded again into zeros.
  output.resize(size);

  SectionVerdict verdict;
  // Either size being 0 leaves nothing to decode: size 8 with length 0 gives eight zero bytes and
  // leaves decoded false.
  if (size == 0 || length == 0) {
    std::fill(output.begin(), output.end(), 0);
  } else {
    const auto decode = [&] {
      return decodeSectionData(std::span(record.data).first(length), record.header.ch,
                               std::span(output));
    };
    DecodeResult result = decode();
    if (result.fault != DecodeFault::none) {
      std::fill(output.begin(), output.end(), 0);
      result = decode();
    }
    verdict.decoded = true;
    // Only the low 8 bits count: a result of 0x1234 is compared as 0x34.
    verdict.computedChecksum = static_cast<std::uint8_t>(result.checksum & 0xFFu);
    verdict.fault = result.fault;
    verdict.unreadBytes = result.unreadBytes;
  }

  if (record.missingBytes != 0) {
    verdict.status = SectionStatus::truncated;
  } else if (!verdict.decoded) {
    verdict.status = SectionStatus::empty;
  } else if (verdict.fault != DecodeFault::none) {
    verdict.status = SectionStatus::damaged;
  } else if (verdict.computedChecksum != record.header.checksum) {
    verdict.status = SectionStatus::checksumMismatch;
  }
  return verdict;
}

const char* statusName(SectionStatus status) {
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
  // Reached only by a value that is no enumerator, as a cast can make.
  return "?";
}

}  // namespace quarnel::pack
