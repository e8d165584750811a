// The section encoder: the data is taken from its last byte to its first,
// the order in which the decoder produces it, then matched, parsed and
// written; the header records the stream's ch, checksum and both sizes.
#include "quarnel/encode.h"

#include "codec/match_finder.h"
#include "codec/optimal_parse.h"
#include "codec/section_split.h"
#include "codec/stream_writer.h"

#include <utility>

namespace quarnel {

EncodedSection encodeSection(std::span<const std::uint8_t> data) {
  return tryEncodeSection(data).section;
}

EncodeAttempt tryEncodeSection(std::span<const std::uint8_t> data) {
  if (data.empty()) {
    return {{EncodeStatus::emptyInput, {}}, 0};
  }
  if (data.size() > maxSectionBytes) {
    return {{EncodeStatus::inputTooLarge, {}}, 0};
  }
  const std::vector<std::uint8_t> backwards(data.rbegin(), data.rend());
  const ParsedStream parsed = parseOptimal(findMatches(backwards.data(), backwards.size()));
  const std::uint64_t sectionBytes = sectionHeaderSize + (parsed.bits + 7) / 8;
  if (sectionBytes > maxSectionBytes) {
    return {{EncodeStatus::sectionTooLarge, {}}, parsed.bits};
  }
  const WrittenStream stream = writeStream(parsed.commands, backwards.data());

  SectionHeader header;
  header.ch = stream.ch;
  for (const std::uint8_t b : stream.bytes) {
    header.checksum ^= b;
  }
  header.decompressedSize = static_cast<std::uint16_t>(data.size());
  header.compressedSize = static_cast<std::uint16_t>(sectionHeaderSize + stream.bytes.size());
  const HeaderBytes headerBytes = headerToBytes(header);

  EncodedSection section{EncodeStatus::ok, {}};
  section.bytes.reserve(header.compressedSize);
  section.bytes.assign(headerBytes.begin(), headerBytes.end());
  section.bytes.insert(section.bytes.end(), stream.bytes.begin(), stream.bytes.end());
  return {std::move(section), parsed.bits};
}

}  // namespace quarnel
