// What one section amounts to: its status and, when it was decoded, the
// computed checksum, the decoder's fault and the stream bytes left unread.
// checkSection is a pure function of the record (it only fills the output
// buffer it is given), so sections can be checked in any order or in
// parallel. It is the one place where pack decodes, with the fast decoder.
#pragma once

#include <cstdint>
#include <vector>

#include "pack/section_reader.h"
#include "quarnel/decode.h"

namespace quarnel::pack {

enum class SectionStatus : std::uint8_t { ok, checksumMismatch, damaged, truncated, empty };

struct SectionVerdict {
  SectionStatus status = SectionStatus::ok;
  bool decoded = false;  // false for an empty section, which is passed over
  std::uint8_t computedChecksum = 0;
  DecodeFault fault = DecodeFault::none;
  std::int32_t unreadBytes = 0;
};

// Decodes the record as the examiner does (the fast decoder gives the
// reference decoder's results exactly), into output (resized to the
// section's decompressedSize; bytes the decoding never reached are 0).
// Precedence when several things are wrong: truncated, empty, damaged,
// checksum mismatch.
SectionVerdict checkSection(const SectionRecord& record, std::vector<std::uint8_t>& output);

// "ok", "checksum mismatch", "damaged", "truncated", "empty".
const char* statusName(SectionStatus status);

}  // namespace quarnel::pack
