// Encoding a payload one longest fitting prefix after another, the cut of
// create --split (codec/section_split.h).
#include <new>
#include <utility>

#include "codec/section_split.h"
#include "quarnel/payload.h"

namespace quarnel {

PrefixSection encodePrefix(std::span<const std::uint8_t> payload) noexcept {
  try {
    SplitPiece piece = encodeLongestPrefix(payload.data(), payload.size());
    return {piece.length, std::move(piece.section)};
  } catch (const std::bad_alloc&) {
    return {0, {EncodeStatus::outOfMemory, {}}};
  }
}

EncodedPayload encodePayload(std::span<const std::uint8_t> payload) noexcept {
  EncodedPayload encoded;
  try {
    while (!payload.empty()) {
      const SplitPiece piece = encodeLongestPrefix(payload.data(), payload.size());
      if (piece.section.status != EncodeStatus::ok) {
        return {piece.section.status, {}};  // cannot happen: one byte always fits
      }
      encoded.bytes.insert(encoded.bytes.end(), piece.section.bytes.begin(),
                           piece.section.bytes.end());
      payload = payload.subspan(piece.length);
    }
  } catch (const std::bad_alloc&) {
    return {EncodeStatus::outOfMemory, {}};
  }
  return encoded;
}

}  // namespace quarnel
