// The public decoding call: the fast decoder, after the one check that the
// spans are no longer than a section can be, so the sizes fit its counts.
#include "quarnel/decode.h"

#include "codec/fast_decoder.h"
#include "quarnel/section_header.h"

namespace quarnel {

const char* faultName(DecodeFault fault) {
  switch (fault) {
    case DecodeFault::none:
      return "none";
    case DecodeFault::streamExhausted:
      return "stream exhausted";
    case DecodeFault::outputOverflow:
      return "output overflow";
    case DecodeFault::copyOutOfRange:
      return "copy out of range";
    case DecodeFault::tooLarge:
      return "too large";
  }
  return "unknown fault";
}

DecodeResult decodeSectionData(std::span<const std::uint8_t> data, std::uint8_t ch,
                               std::span<std::uint8_t> output) {
  if (data.size() > maxSectionBytes || output.size() > maxSectionBytes) {
    return {0, DecodeFault::tooLarge, static_cast<std::int32_t>(0)};
  }
  return decodeSectionFast(data.data(), output.data(), ch, static_cast<std::int32_t>(data.size()),
                           static_cast<std::int32_t>(output.size()));
}

}  // namespace quarnel
