// Entries of a walk over a buffer, and their verdicts.
#include "quarnel/section_walk.h"

#include <algorithm>
#include <array>

namespace quarnel {
namespace {

// A section cut short, with the data it lacks read as 0: decoded from a
// copy, since the decoder reads the data from its end.
[[gnu::noinline]] SectionVerdict checkCutShort(const SectionEntry& entry,
                                               std::span<std::uint8_t> output) noexcept {
  std::array<std::uint8_t, maxSectionBytes> padded;
  const std::uint32_t length = dataLength(entry.header);
  const std::span<std::uint8_t> data(padded.data(), length);
  std::copy(entry.data.begin(), entry.data.end(), data.begin());
  // The decoder starts at the last byte, so the zeros stand exactly where it reads first.
  // entry.data.size() plus missingBytes equals length, so copy and fill together set each byte of
  // data.
  std::fill(data.begin() + static_cast<std::ptrdiff_t>(entry.data.size()), data.end(), 0);
  return checkSection(entry.header, data, entry.missingBytes, output);
}

}  // namespace

// Gives nothing at or past the end of the file. Otherwise the entry has a size of at least 1 that
// stays inside the file, so a walk that adds size to offset moves forward and stops.
std::optional<SectionEntry> entryAt(std::span<const std::uint8_t> file,
                                    std::uint64_t offset) noexcept {
  if (offset >= file.size()) {
    return std::nullopt;
  }
  const std::span<const std::uint8_t> rest = file.subspan(static_cast<std::size_t>(offset));
  SectionEntry entry;
  entry.offset = offset;
  const std::size_t headerBytes = std::min(rest.size(), sectionHeaderSize);
  std::copy_n(rest.begin(), headerBytes, entry.headerBytes.begin());
  entry.header = headerFromBytes(entry.headerBytes);
  if (headerBytes < sectionHeaderSize) {
    entry.kind = EntryKind::trailingBytes;
    entry.size = headerBytes;
    return entry;
  }
  const std::size_t length = dataLength(entry.header);
  // A header that promises 100 data bytes with 40 left after it gives 40 bytes in data,
  // missingBytes 60 and a size of the header plus 40.
  const std::size_t present = std::min(length, rest.size() - sectionHeaderSize);
  entry.data = rest.subspan(sectionHeaderSize, present);
  entry.missingBytes = static_cast<std::uint32_t>(length - present);
  entry.size = sectionHeaderSize + present;
  return entry;
}

// Trailing bytes are settled first, because their header is incomplete and its length must not be
// used.
SectionVerdict checkEntry(const SectionEntry& entry, std::span<std::uint8_t> output) noexcept {
  if (entry.kind == EntryKind::trailingBytes) {
    return {SectionStatus::truncated};
  }
  if (entry.missingBytes != 0) {
    return checkCutShort(entry, output);
  }
  return checkSection(entry.header, entry.data, 0, output);
}

}  // namespace quarnel
