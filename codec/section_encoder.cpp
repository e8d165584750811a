// The section encoder: the data is taken from its last byte to its first,
// the order in which the decoder produces it, then matched, parsed and
// written; the header records the stream's ch, checksum and both sizes.
#include "codec/section_encoder.h"

#include "codec/match_finder.h"
#include "codec/optimal_parse.h"
#include "codec/section_header.h"
#include "codec/stream_writer.h"

namespace quarnel {

EncodedSection encodeSection(const std::uint8_t* data, std::size_t size) {
  if (data == nullptr || size == 0) {
    return {EncodeStatus::emptyInput, {}};
  }
  if (size > maxSectionBytes) {
    return {EncodeStatus::inputTooLarge, {}};
  }
  const std::vector<std::uint8_t> backwards(std::make_reverse_iterator(data + size),
                                            std::make_reverse_iterator(data));
  const ParsedStream parsed = parseOptimal(findMatches(backwards.data(), size));
  const std::uint64_t sectionBytes = sectionHeaderSize + (parsed.bits + 7) / 8;
  if (sectionBytes > maxSectionBytes) {
    return {EncodeStatus::sectionTooLarge, {}};
  }
  const WrittenStream stream = writeStream(parsed.commands, backwards.data());

  std::uint8_t checksum = 0;
  for (const std::uint8_t b : stream.bytes) {
    checksum ^= b;
  }
  const auto total = static_cast<std::uint32_t>(sectionHeaderSize + stream.bytes.size());
  const auto decompressed = static_cast<std::uint32_t>(size);
  EncodedSection section{EncodeStatus::ok, {}};
  section.bytes = {stream.ch,
                   checksum,
                   0,
                   0,
                   static_cast<std::uint8_t>(decompressed >> 8),
                   static_cast<std::uint8_t>(decompressed & 0xFFu),
                   0,
                   0,
                   static_cast<std::uint8_t>(total >> 8),
                   static_cast<std::uint8_t>(total & 0xFFu)};
  section.bytes.insert(section.bytes.end(), stream.bytes.begin(), stream.bytes.end());
  return section;
}

}  // namespace quarnel
