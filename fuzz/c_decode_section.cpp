// Property: quarnel_decode_section stays inside its buffers and returns a known code or the
// reference's bytes.
//
// The first two input bytes are the destination's capacity (big-endian);
// the rest is the section buffer, any bytes at all. Both buffers are heap
// blocks of exactly their sizes. A sound result must be the section's
// decompressedSize, no more than the capacity, with the bytes the reference
// decoder gives and nothing written past them; every other result must be
// one of the codes the call documents.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

#include "codec/section_decoder.h"
#include "fuzz/fuzz_check.h"
#include "quarnel/quarnel.h"
#include "quarnel/section_header.h"

namespace {

using Buffer = std::unique_ptr<std::uint8_t[]>;

constexpr std::uint8_t untouched = 0xA5;

Buffer copyOf(const std::uint8_t* data, std::size_t size) {
  Buffer copy(new std::uint8_t[size]);
  std::copy_n(data, size, copy.get());
  return copy;
}

bool isDecodeError(std::int64_t code) {
  return code == QUARNEL_ERROR_TRUNCATED || code == QUARNEL_ERROR_EMPTY ||
         code == QUARNEL_ERROR_DAMAGED || code == QUARNEL_ERROR_CHECKSUM_MISMATCH ||
         code == QUARNEL_ERROR_CAPACITY_TOO_SMALL;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) {
    return 0;
  }
  const std::size_t capacity = static_cast<std::size_t>(data[0]) << 8 | data[1];
  const std::size_t sectionSize = size - 2;
  const Buffer section = copyOf(data + 2, sectionSize);
  const Buffer output(new std::uint8_t[capacity]);
  std::fill_n(output.get(), capacity, untouched);

  const std::int64_t result =
      quarnel_decode_section(section.get(), sectionSize, output.get(), capacity);
  FUZZ_CHECK(std::memcmp(section.get(), data + 2, sectionSize) == 0);
  if (result < 0) {
    FUZZ_CHECK(isDecodeError(result));
    FUZZ_CHECK(quarnel_error_name(result)[0] != '\0');
    return 0;
  }

  FUZZ_CHECK(sectionSize >= quarnel::sectionHeaderSize);
  const quarnel::SectionHeader header =
      quarnel::headerFromBytes(std::span<const std::uint8_t, quarnel::sectionHeaderSize>(
          section.get(), quarnel::sectionHeaderSize));
  const std::uint32_t length = quarnel::dataLength(header);
  FUZZ_CHECK(result == header.decompressedSize && result > 0);
  FUZZ_CHECK(static_cast<std::size_t>(result) <= capacity);
  FUZZ_CHECK(quarnel::sectionHeaderSize + length <= sectionSize && length > 0);
  FUZZ_CHECK(std::all_of(output.get() + result, output.get() + capacity,
                         [](std::uint8_t b) { return b == untouched; }));

  const Buffer expected(new std::uint8_t[header.decompressedSize]);
  std::fill_n(expected.get(), header.decompressedSize, untouched);
  const quarnel::DecodeResult reference = quarnel::decodeSectionChecked(
      section.get() + quarnel::sectionHeaderSize, expected.get(), header.ch,
      static_cast<std::int32_t>(length), static_cast<std::int32_t>(header.decompressedSize));
  FUZZ_CHECK(reference.fault == quarnel::DecodeFault::none);
  FUZZ_CHECK((reference.checksum & 0xFFu) == header.checksum);
  FUZZ_CHECK(std::memcmp(expected.get(), output.get(), header.decompressedSize) == 0);
  return 0;
}
