// The scan: a filter on the header's sizes, then a full check.
#include "quarnel/section_scan.h"

#include "quarnel/section_check.h"

namespace quarnel {
namespace {

std::uint32_t sizeAt(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0] << 8 | bytes[1]);
}

}  // namespace

bool plausibleSectionAt(std::span<const std::uint8_t> buffer, std::uint64_t offset) noexcept {
  if (offset > buffer.size() || buffer.size() - offset <= sectionHeaderSize) {
    return false;
  }
  const std::uint8_t* header = buffer.data() + offset;
  const std::uint32_t compressed = sizeAt(header + 8);
  // A compressedSize of 10 or less leaves no data (or wraps past the
  // largest section), and a stream of data decodes to at least one byte.
  return compressed > sectionHeaderSize && compressed <= buffer.size() - offset &&
         sizeAt(header + 4) != 0;
}

std::uint32_t soundSectionAt(std::span<const std::uint8_t> buffer, std::uint64_t offset,
                             std::span<std::uint8_t> scratch) noexcept {
  if (!plausibleSectionAt(buffer, offset) || scratch.size() < scanScratchBytes) {
    return 0;
  }
  const auto headerBytes = buffer.subspan(offset).first<sectionHeaderSize>();
  const SectionHeader header = headerFromBytes(headerBytes);
  const auto data = buffer.subspan(offset + sectionHeaderSize, dataLength(header));
  const SectionVerdict verdict = checkSection(header, data, 0, scratch);
  // A sound stream fetches every byte it is given: data it leaves unread
  // belongs to no section.
  if (verdict.status != SectionStatus::ok || verdict.unreadBytes != 0) {
    return 0;
  }
  return header.compressedSize;
}

SectionRun runAt(std::span<const std::uint8_t> buffer, std::uint64_t offset,
                 std::span<std::uint8_t> scratch) noexcept {
  SectionRun run{offset, 0, 0, 0};
  while (const std::uint32_t size = soundSectionAt(buffer, offset + run.length, scratch)) {
    run.decodedBytes += sizeAt(buffer.data() + offset + run.length + 4);
    run.length += size;
    ++run.sections;
  }
  return run;
}

SectionRun nextSectionRun(std::span<const std::uint8_t> buffer, std::uint64_t from,
                          std::uint64_t minSections, std::span<std::uint8_t> scratch) noexcept {
  for (std::uint64_t offset = from; offset + sectionHeaderSize < buffer.size(); ++offset) {
    if (!plausibleSectionAt(buffer, offset)) {
      continue;
    }
    const SectionRun run = runAt(buffer, offset, scratch);
    if (run.sections != 0 &&
        (run.sections >= minSections || run.offset + run.length == buffer.size())) {
      return run;
    }
  }
  return SectionRun{buffer.size(), 0, 0, 0};
}

}  // namespace quarnel
