// The reference decoder of one section's compressed data: a direct reading
// of the grammar (codec/command_grammar.h), one small function per step
// (codec/command_loop.h), against which the fast decoder is checked. It
// keeps the safety promise of quarnel/decode.h, for source[0 ..
// dataLength-1] and target[0 .. decompressedSize-1].
//
// Format notes. The data is a bit stream read backwards: bytes from the last
// to the first, bits of each byte from bit 0 upward, the first bit read of a
// field becoming its most significant bit. The last byte yields only `ch`
// bits (bits past its eighth read as 0). The output is produced from its end
// toward its start, so a back-reference copies from higher indexes, one byte
// at a time, and an overlapping copy repeats its pattern.
#pragma once

#include <cstdint>

#include "quarnel/decode.h"

namespace quarnel {

struct DecoderState {
  std::uint8_t bitCount;     // countdown to the next byte fetch
  std::uint8_t currentByte;  // the byte whose bits are being taken, shifted as they go
  const std::uint8_t* source;
  std::int32_t sourceIndex;  // index of the byte held in currentByte
  std::uint8_t* target;
  std::int32_t targetIndex;        // index of the output byte written last
  std::uint32_t computedChecksum;  // XOR of every byte fetched so far
  std::int32_t decompressedSize;
  DecodeFault fault;  // sticky: once set, nothing more is read or written
};

// The state before the first command: the last data byte fetched and its
// ch bits to come. dataLength must be at least 1.
DecoderState startOfStream(const std::uint8_t* source, std::int32_t dataLength, std::uint8_t ch,
                           std::uint8_t* target, std::int32_t decompressedSize);

// Decodes dataLength bytes of source into decompressedSize bytes of target.
// Output bytes that a damaged stream never reaches keep their prior value.
DecodeResult decodeSectionChecked(const std::uint8_t* source, std::uint8_t* target, std::uint8_t ch,
                                  std::int32_t dataLength, std::int32_t decompressedSize);

// The same decoding, giving only the checksum.
[[nodiscard]] std::uint32_t decodeSection(const std::uint8_t* source, std::uint8_t* target,
                                          std::uint8_t ch, std::int32_t dataLength,
                                          std::int32_t decompressedSize);

// Whether the first commands of that decoding (or all, when there are
// fewer) run without a fault: data that holds no section meets one within
// a few, so a caller that would decode it whole learns that for less.
[[nodiscard]] bool firstCommandsSound(const std::uint8_t* source, std::uint8_t* target,
                                      std::uint8_t ch, std::int32_t dataLength,
                                      std::int32_t decompressedSize, int commands);

// The next n bits (n at most 16), the first read becoming the most
// significant. The one place where running out of input is caught: it sets
// state.fault, and once that is set reads nothing and gives 0.
std::uint32_t readBits(int n, DecoderState& state);

}  // namespace quarnel
