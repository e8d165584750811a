// Re-encoding one section and checking the result.
#include "pack/walk/section_reencoding.h"

#include <algorithm>
#include <span>

#include "quarnel/encode.h"
#include "quarnel/section_check.h"

namespace quarnel::pack {

// Bytes the file lacks are counted in data but not in this length: 100 bytes of data with 10
// missing give the header plus 90.
std::size_t sizeInFile(const SectionRecord& record) {
  return sectionHeaderSize + record.data.size() - record.missingBytes;
}

bool decodesTo(const std::vector<std::uint8_t>& section, const std::vector<std::uint8_t>& expected,
               std::vector<std::uint8_t>& scratch) {
  // The fixed-extent span below needs at least this many bytes.
  if (section.size() < sectionHeaderSize) {
    return false;
  }
  const SectionHeader h = headerFromBytes(
      std::span<const std::uint8_t, sectionHeaderSize>(section.data(), sectionHeaderSize));
  const std::uint32_t length = dataLength(h);
  // Trailing bytes after the data fail here, as does an empty expectation.
  if (section.size() != sectionHeaderSize + length || h.decompressedSize != expected.size() ||
      length == 0 || expected.empty()) {
    return false;
  }
  scratch.assign(expected.size(), 0);
  const std::span<const std::uint8_t> data(section.data() + sectionHeaderSize, length);
  return checkSection(h, data, 0, scratch).status == SectionStatus::ok && scratch == expected;
}

void reencodeSection(const CheckedSection& s, ReencodedSection& result,
                     std::vector<std::uint8_t>& scratch) {
  result.bytes.clear();
  if (s.verdict.status != SectionStatus::ok) {
    result.outcome = Reencoding::unsound;
    return;
  }
  EncodedSection e = encodeSection(s.output);
  // A tie keeps the original: 500 bytes against 500 is notSmaller.
  if (e.status != EncodeStatus::ok || e.bytes.size() >= sizeInFile(s.record)) {
    result.outcome = Reencoding::notSmaller;
    return;
  }
  // This views e.bytes, so the kept field is written in place while the new encoding's sizes stay.
  const std::span<std::uint8_t, sectionHeaderSize> headerBytes(e.bytes.data(), sectionHeaderSize);
  SectionHeader header = headerFromBytes(headerBytes);
  header.unusedBytes = s.record.header.unusedBytes;
  const HeaderBytes kept = headerToBytes(header);
  std::copy(kept.begin(), kept.end(), headerBytes.begin());
  // Checked after the header is patched, so the bytes verified are the bytes handed on; a mismatch
  // hands them on too, and only outcome tells the two apart.
  result.outcome =
      decodesTo(e.bytes, s.output, scratch) ? Reencoding::smaller : Reencoding::mismatch;
  result.bytes = std::move(e.bytes);
}

}  // namespace quarnel::pack
