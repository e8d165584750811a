// Property: the decoder stays inside exact-size buffers, is deterministic, checksums what it read.
//
// The input is a section as it lies in a file: a 10-byte header, then data.
// ch, decompressedSize and dataLength come from the header as the examiner
// takes them; the data buffer holds dataLength bytes, filled from the rest
// of the input and zero beyond it, as after a short read. Sizes of 0 are
// decoded too, although the examiner never asks for that.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "codec/section_decoder.h"
#include "fuzz/fuzz_check.h"
#include "quarnel/section_header.h"

namespace {

using quarnel::DecodeFault;
using quarnel::DecodeResult;
using Buffer = std::unique_ptr<std::uint8_t[]>;

struct Decoding {
  Buffer output;
  DecodeResult result;
};

Decoding decodeOnce(const std::uint8_t* source, std::uint8_t ch, std::uint32_t length,
                    std::uint32_t size) {
  Buffer output(new std::uint8_t[size]());
  const DecodeResult result = quarnel::decodeSectionChecked(
      source, output.get(), ch, static_cast<std::int32_t>(length), static_cast<std::int32_t>(size));
  return {std::move(output), result};
}

std::uint32_t xorOfRange(const std::uint8_t* bytes, std::uint32_t begin, std::uint32_t end) {
  std::uint32_t x = 0;
  for (std::uint32_t i = begin; i < end; ++i) {
    x ^= bytes[i];
  }
  return x;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quarnel::HeaderBytes raw{};
  const std::size_t headerBytes = std::min(size, raw.size());
  std::copy_n(data, headerBytes, raw.begin());
  const quarnel::SectionHeader header = quarnel::headerFromBytes(raw);
  const std::uint32_t length = quarnel::dataLength(header);
  const std::uint32_t outputSize = header.decompressedSize;

  Buffer source(new std::uint8_t[length]());
  const std::size_t available = std::min<std::size_t>(size - headerBytes, length);
  std::copy_n(data + headerBytes, available, source.get());

  // Decoded twice, the second time through the checksum-only entry, into
  // fresh zeroed buffers: both must give the same bytes and checksum.
  const Decoding first = decodeOnce(source.get(), header.ch, length, outputSize);
  Buffer again(new std::uint8_t[outputSize]());
  const std::uint32_t checksumAgain = quarnel::decodeSection(source.get(), again.get(), header.ch,
                                                             static_cast<std::int32_t>(length),
                                                             static_cast<std::int32_t>(outputSize));
  FUZZ_CHECK(checksumAgain == first.result.checksum);
  FUZZ_CHECK(std::equal(first.output.get(), first.output.get() + outputSize, again.get()));

  const DecodeResult& r = first.result;
  if (length == 0) {
    // Nothing to fetch: the stream is exhausted before it starts.
    FUZZ_CHECK(r.fault == DecodeFault::streamExhausted && r.checksum == 0);
    return 0;
  }
  // Bytes are fetched from the last toward the first; those below
  // unreadBytes were never reached and must not count.
  FUZZ_CHECK(r.unreadBytes >= 0 && static_cast<std::uint32_t>(r.unreadBytes) < length);
  FUZZ_CHECK(r.checksum ==
             xorOfRange(source.get(), static_cast<std::uint32_t>(r.unreadBytes), length));
  if (outputSize == 0) {
    // No room for even the first command.
    FUZZ_CHECK(r.fault != DecodeFault::none);
  }
  return 0;
}
