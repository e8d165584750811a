// A payload of any length as a file of sections, and back, in memory.
//
// Encoding cuts the payload as `quarnel-pack create --split` does: each
// section holds the longest prefix of what is left whose section fits
// (maxSectionBytes decoded bytes, maxSectionBytes bytes for the section).
// Decoding joins the sections' decoded bytes as `quarnel-pack extract -c`
// does: the first section that is not ok ends the payload, and neither it
// nor anything after it is decoded into it.
//
// None of these calls throws: a failed allocation is a status.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "quarnel/api.h"
#include "quarnel/encode.h"

namespace quarnel {

// How a walk over a file of sections ended. The first five name the
// section that ended it (see SectionStatus); trailingBytes is 1 to 9 bytes
// after the last section, too few for a header.
enum class PayloadStatus : std::uint8_t {
  ok,
  checksumMismatch,
  damaged,
  truncated,
  empty,
  trailingBytes,
  outOfMemory,
};

// "ok", "checksum mismatch", "damaged", "truncated", "empty",
// "trailing bytes", "out of memory".
[[nodiscard]] QUARNEL_API const char* payloadStatusName(PayloadStatus status) noexcept;

// The most bytes encodePayload can give for size payload bytes; reached
// by data in which no two bytes repeat within a copy's reach. Nothing
// when the bound would not fit in an int64_t.
[[nodiscard]] QUARNEL_API std::optional<std::uint64_t> encodedPayloadBound(
    std::uint64_t size) noexcept;

// The section for the longest prefix of payload that fits, as --split
// chooses it: consumed bytes of payload are in it. An empty payload gives
// emptyInput; anything else ok or outOfMemory.
struct [[nodiscard]] PrefixSection {
  std::size_t consumed = 0;
  EncodedSection section;
};
[[nodiscard]] QUARNEL_API PrefixSection
encodePrefix(std::span<const std::uint8_t> payload) noexcept;

// The whole payload as sections (no bytes for an empty payload); status ok
// or outOfMemory.
struct [[nodiscard]] EncodedPayload {
  EncodeStatus status = EncodeStatus::ok;
  std::vector<std::uint8_t> bytes;
};
[[nodiscard]] QUARNEL_API EncodedPayload
encodePayload(std::span<const std::uint8_t> payload) noexcept;

// The sum of the sections' decompressedSize, from the headers alone:
// status ok when the walk ends exactly at the end of the file, else
// truncated or trailingBytes (size then counts the whole sections before).
struct [[nodiscard]] PayloadSize {
  PayloadStatus status = PayloadStatus::ok;
  std::uint64_t size = 0;
};
[[nodiscard]] QUARNEL_API PayloadSize
decodedPayloadSize(std::span<const std::uint8_t> file) noexcept;

// The joined payload of the sections before the first that is not ok;
// status names that section (at stopOffset), or the trailing bytes, or ok
// when every section is ok and the file ends with the last (stopOffset is
// then the file's size). An empty file is an empty payload.
struct [[nodiscard]] DecodedPayload {
  PayloadStatus status = PayloadStatus::ok;
  std::uint64_t stopOffset = 0;
  std::vector<std::uint8_t> bytes;
};
[[nodiscard]] QUARNEL_API DecodedPayload decodePayload(std::span<const std::uint8_t> file) noexcept;

}  // namespace quarnel
