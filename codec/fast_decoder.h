// A fast decoder of one section's compressed data, giving exactly the results
// of decodeSectionChecked (codec/section_decoder.h) on every input: the same
// output bytes, the same checksum, the same fault and the same count of
// unread bytes, also for damaged streams, where it stops before the same
// command and leaves the same bytes written.
//
// It keeps the safety promise of quarnel/decode.h, for source[0 ..
// dataLength-1] and target[0 .. decompressedSize-1]; decodeSectionData
// (quarnel/decode.h) is this decoder behind the public interface.
//
// How it goes fast: the stream is read up to 63 bits at a time from a 64-bit
// buffer refilled eight data bytes per step, with every byte's bits mirrored
// on the way in (a window of data at a time), so that a field is the buffer's
// top bits and a literal byte needs no further work. Checks are made once per
// command (and once per seven literal bytes), never per bit. Copies that do
// not overlap themselves move eight bytes at a time. The checksum is the XOR
// of the fetched data bytes, which are always a run at the end of the data,
// so it is computed once from the final read position.
#pragma once

#include <cstdint>

#include "quarnel/decode.h"

namespace quarnel {

DecodeResult decodeSectionFast(const std::uint8_t* source, std::uint8_t* target, std::uint8_t ch,
                               std::int32_t dataLength, std::int32_t decompressedSize);

}  // namespace quarnel
