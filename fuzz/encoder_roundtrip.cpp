// Property: round trip equals input, in no more stream bits than all literals.
//
// Any byte string is encoded as one section; the section must decode with
// the reference decoder to the same bytes, using up its stream with the
// header's checksum, and its stream bits must not exceed those of the
// cheapest all-literal encoding (an upper bound on the optimum).
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "codec/command_cost_model.h"
#include "codec/section_decoder.h"
#include "quarnel/encode.h"
#include "quarnel/section_header.h"

namespace {

void check(bool condition, const char* property) {
  if (!condition) {
    std::fprintf(stderr, "encoder_roundtrip: property broken: %s\n", property);
    std::abort();
  }
}

// Bits of the cheapest stream made of literal runs only.
std::uint64_t allLiteralBits(std::size_t size) {
  const std::size_t fullRuns = size / quarnel::maxLongLiterals;
  const std::size_t rest = size % quarnel::maxLongLiterals;
  std::uint64_t bits =
      fullRuns * static_cast<std::uint64_t>(quarnel::commandBits(quarnel::CommandKind::longLiterals,
                                                                 quarnel::maxLongLiterals));
  if (rest > 0) {
    const auto kind = rest <= quarnel::maxShortLiterals ? quarnel::CommandKind::shortLiterals
                                                        : quarnel::CommandKind::longLiterals;
    bits += static_cast<std::uint64_t>(quarnel::commandBits(kind, static_cast<int>(rest)));
  }
  return bits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const quarnel::EncodedSection section = quarnel::encodeSection({data, size});
  if (size == 0) {
    check(section.status == quarnel::EncodeStatus::emptyInput, "empty input is refused");
    return 0;
  }
  if (size > quarnel::maxSectionBytes) {
    check(section.status == quarnel::EncodeStatus::inputTooLarge, "oversized input is refused");
    return 0;
  }
  const std::uint64_t boundBytes = quarnel::sectionHeaderSize + (allLiteralBits(size) + 7) / 8;
  if (section.status == quarnel::EncodeStatus::sectionTooLarge) {
    check(boundBytes > quarnel::maxSectionBytes, "a refused section has no all-literal encoding");
    return 0;
  }
  check(section.status == quarnel::EncodeStatus::ok, "status is ok");
  check(section.bytes.size() >= quarnel::sectionHeaderSize + 1, "section holds a stream");
  check(section.bytes.size() <= boundBytes, "section no longer than all literals");

  const quarnel::SectionHeader header =
      quarnel::headerFromBytes(std::span(section.bytes).first<quarnel::sectionHeaderSize>());
  check(header.decompressedSize == size, "header states the input size");
  check(header.compressedSize == section.bytes.size(), "header states the section size");
  check(header.ch >= 1 && header.ch <= 8, "ch is 1 to 8");
  check(header.unusedBytes == std::array<std::uint8_t, 4>{}, "unused header bytes are 0");

  const auto dataLength = static_cast<std::int32_t>(quarnel::dataLength(header));
  std::vector<std::uint8_t> stream(section.bytes.begin() + quarnel::sectionHeaderSize,
                                   section.bytes.end());
  std::vector<std::uint8_t> output(size);
  const quarnel::DecodeResult result = quarnel::decodeSectionChecked(
      stream.data(), output.data(), header.ch, dataLength, static_cast<std::int32_t>(size));
  check(result.fault == quarnel::DecodeFault::none, "stream decodes without a fault");
  check(result.unreadBytes == 0, "stream is used up");
  check((result.checksum & 0xFFu) == header.checksum, "checksum matches");
  check(std::memcmp(output.data(), data, size) == 0, "decoded bytes equal the input");
  return 0;
}
