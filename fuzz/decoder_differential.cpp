// Property: the decoders agree (both loops of the fast one, the batch
// decoder and the bit-at-a-time reference), on any input.
//
// The input is ch, decompressedSize (two bytes, big-endian), a seed for the
// output's prior content, then the stream itself, whose length is
// dataLength. Each decoder gets its own heap buffers of exactly those sizes,
// so the sanitizers catch a step outside, and both must give the same output
// bytes (what a damaged stream wrote and the untouched rest), checksum,
// fault and count of unread bytes. Sizes of 0 are decoded too, although the
// examiner never asks for that. The batch decoder takes the input beside
// two variants of it (the stream without its first byte, and half the
// output), in one batch at an interleave width the seed picks, so that
// damage in one section sits beside the others.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "codec/fast_decoder.h"
#include "codec/section_decoder.h"
#include "fuzz/fuzz_check.h"

namespace {

using Buffer = std::unique_ptr<std::uint8_t[]>;

constexpr std::size_t prefixBytes = 4;

Buffer copyOf(const std::uint8_t* bytes, std::size_t size) {
  Buffer copy(new std::uint8_t[size]);
  std::copy(bytes, bytes + size, copy.get());
  return copy;
}

// Prior content that differs from byte to byte, so that a byte written back
// from the wrong place shows. Copied from one pattern made once: a loop per
// input would be instrumented and slow every run down.
Buffer filled(std::size_t size, std::uint8_t seed) {
  static const std::vector<std::uint8_t> pattern = [] {
    std::vector<std::uint8_t> bytes(65535 + 256);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      bytes[i] = static_cast<std::uint8_t>(i * 0x9D);
    }
    return bytes;
  }();
  Buffer buffer(new std::uint8_t[size]);
  std::memcpy(buffer.get(), pattern.data() + seed, size);
  return buffer;
}

struct BatchJob {
  const std::uint8_t* source;
  std::int32_t dataLength;
  std::int32_t size;
};

void checkBatch(const std::uint8_t* source, std::uint8_t ch, std::int32_t length,
                std::int32_t outputLength, std::uint8_t fill) {
  const BatchJob variants[] = {{source, length, outputLength},
                               {source + 1, length - 1, outputLength},
                               {source, length, outputLength / 2}};
  constexpr std::size_t count = sizeof variants / sizeof variants[0];
  const int width = 2 + fill % (quarnel::widestInterleave - 1);
  for (const quarnel::FastLoop loop : {quarnel::FastLoop::best, quarnel::FastLoop::portable}) {
    Buffer outputs[count];
    quarnel::FastJob jobs[count];
    quarnel::DecodeResult results[count];
    for (std::size_t k = 0; k < count; ++k) {
      const BatchJob& v = variants[k];
      outputs[k] = filled(static_cast<std::size_t>(v.size), fill);
      jobs[k] = {v.source, outputs[k].get(), ch, v.dataLength, v.size};
    }
    quarnel::decodeSectionsFastUsing(loop, width, jobs, results, count);
    for (std::size_t k = 0; k < count; ++k) {
      const BatchJob& v = variants[k];
      const auto size = static_cast<std::size_t>(v.size);
      const Buffer expectedOutput = filled(size, fill);
      const quarnel::DecodeResult expected =
          quarnel::decodeSectionChecked(v.source, expectedOutput.get(), ch, v.dataLength, v.size);
      FUZZ_CHECK(results[k].checksum == expected.checksum);
      FUZZ_CHECK(results[k].fault == expected.fault);
      FUZZ_CHECK(results[k].unreadBytes == expected.unreadBytes);
      FUZZ_CHECK(std::memcmp(outputs[k].get(), expectedOutput.get(), size) == 0);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size <= prefixBytes || size - prefixBytes > 65535) {
    return 0;
  }
  const std::uint8_t ch = data[0];
  const std::size_t outputSize = static_cast<std::size_t>(data[1]) << 8 | data[2];
  const std::uint8_t fill = data[3];
  const std::size_t dataLength = size - prefixBytes;

  const Buffer source = copyOf(data + prefixBytes, dataLength);
  const Buffer referenceOutput = filled(outputSize, fill);
  const auto length = static_cast<std::int32_t>(dataLength);
  const auto outputLength = static_cast<std::int32_t>(outputSize);

  const quarnel::DecodeResult expected =
      quarnel::decodeSectionChecked(source.get(), referenceOutput.get(), ch, length, outputLength);
  // Both loops of the fast decoder, the one this machine picks and the
  // portable one.
  for (const quarnel::FastLoop loop : {quarnel::FastLoop::best, quarnel::FastLoop::portable}) {
    const Buffer fastOutput = filled(outputSize, fill);
    const quarnel::DecodeResult actual = quarnel::decodeSectionFastUsing(
        loop, source.get(), fastOutput.get(), ch, length, outputLength);
    FUZZ_CHECK(actual.checksum == expected.checksum);
    FUZZ_CHECK(actual.fault == expected.fault);
    FUZZ_CHECK(actual.unreadBytes == expected.unreadBytes);
    FUZZ_CHECK(std::memcmp(fastOutput.get(), referenceOutput.get(), outputSize) == 0);
  }
  checkBatch(source.get(), ch, length, outputLength, fill);
  return 0;
}
