// Decoding one section and naming what is wrong with it.
#include "pack/section_check.h"

#include <cstdio>
#include <span>

#include "pack/messages.h"

namespace quarnel::pack {

SectionVerdict checkSection(const SectionRecord& record, std::vector<std::uint8_t>& output) {
  const std::uint32_t size = record.header.decompressedSize;
  const std::uint32_t length = dataLength(record.header);
  output.assign(size, 0);

  SectionVerdict verdict;
  if (size != 0 && length != 0) {
    const DecodeResult result = decodeSectionData(std::span(record.data).first(length),
                                                  record.header.ch, std::span(output));
    verdict.decoded = true;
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
  return "?";
}

std::string describeProblem(const SectionRecord& record, const SectionVerdict& verdict) {
  char text[160];
  switch (verdict.status) {
    case SectionStatus::ok:
      return "";
    case SectionStatus::checksumMismatch:
      std::snprintf(text, sizeof text, "checksum mismatch (stored 0x%02x, computed 0x%02x)",
                    record.header.checksum, verdict.computedChecksum);
      return text;
    case SectionStatus::damaged:
      std::snprintf(text, sizeof text, "damaged (%s)", faultName(verdict.fault));
      return text;
    case SectionStatus::truncated:
      std::snprintf(text, sizeof text, "truncated (%u data bytes missing at the end of the file)",
                    record.missingBytes);
      return text;
    case SectionStatus::empty:
      return record.header.decompressedSize == 0 ? "empty (unpacked size 0)"
                                                 : "empty (no data bytes)";
  }
  return "";
}

std::string describeTrailing(std::uint32_t trailingBytes) {
  return plural(trailingBytes, "trailing byte", "trailing bytes") +
         " after the last section, too few for a header";
}

}  // namespace quarnel::pack
