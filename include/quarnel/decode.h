// Decoding of one section's compressed data into its decompressed bytes.
//
// Safety promise, kept by every decoder in this library on any input
// whatsoever (any bytes, any ch, any sizes): decoding reads only inside the
// data it is given and writes only inside the output it is given. It never
// allocates, prints, throws or fails; a stream that breaks the format stops
// decoding before the offending command writes anything, and the fault is
// named in the result. Output bytes that a damaged stream never reaches keep
// their prior value. decodeSectionData works in about 144 KB of stack,
// decodeSections in about 420 KB.
#pragma once

#include <cstdint>
#include <span>

#include "quarnel/api.h"

namespace quarnel {

enum class DecodeFault : std::uint8_t {
  none,
  streamExhausted,  // a fetch needed the byte before the data's first
  outputOverflow,   // a command would store more bytes than the output has left
  copyOutOfRange,   // a copy's first source byte lies at or beyond the output's end
  tooLarge,         // data or output longer than a section holds; nothing read or written
};

struct [[nodiscard]] DecodeResult {
  std::uint32_t checksum;    // XOR of the data bytes fetched
  DecodeFault fault;         // none for a well-formed stream
  std::int32_t unreadBytes;  // whole data bytes never fetched (0 when used up)
};

// "none", "stream exhausted", "output overflow", "copy out of range",
// "too large".
[[nodiscard]] QUARNEL_API const char* faultName(DecodeFault fault);

// Decodes the data of one section (dataLength bytes, at most maxSectionBytes)
// into output, whose size is the section's decompressedSize (at most
// maxSectionBytes), filling it from its end toward its start. A sound section
// gives fault none, unreadBytes 0 and a checksum whose low 8 bits equal the
// header's.
[[nodiscard]] QUARNEL_API DecodeResult decodeSectionData(std::span<const std::uint8_t> data,
                                                         std::uint8_t ch,
                                                         std::span<std::uint8_t> output);

// One section for decodeSections: what decodeSectionData is given.
struct SectionJob {
  std::span<const std::uint8_t> data;
  std::uint8_t ch = 0;
  std::span<std::uint8_t> output;
};

// Decodes every job into its output exactly as decodeSectionData does, its
// result in results[i], for i below the shorter of the two spans. Sections
// are independent, so where that is faster (machines without the AVX-512
// instructions the one-section decoder uses) several are decoded at once on
// this core, their commands taken in turn; each one still reads only its
// data and writes only its output, and a fault is its own section's alone.
QUARNEL_API void decodeSections(std::span<const SectionJob> jobs,
                                std::span<DecodeResult> results) noexcept;

}  // namespace quarnel
