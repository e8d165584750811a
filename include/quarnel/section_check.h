// The verdict on one section: whether it is ok, has a wrong checksum, is
// damaged, cut short or empty, with what its decoding found. Every tool and
// the C interface take their verdicts from checkSection, so a section is
// judged the same way wherever it is looked at.
//
// checkSection is a pure function of its inputs (it only writes the output
// it is given), so sections can be checked in any order or in parallel. It
// never allocates, throws or prints.
#pragma once

#include <cstdint>
#include <span>

#include "quarnel/api.h"
#include "quarnel/decode.h"
#include "quarnel/section_header.h"

namespace quarnel {

enum class SectionStatus : std::uint8_t { ok, checksumMismatch, damaged, truncated, empty };

struct SectionVerdict {
  SectionStatus status = SectionStatus::ok;
  bool decoded = false;  // false for an empty section, which is passed over
  std::uint8_t computedChecksum = 0;
  DecodeFault fault = DecodeFault::none;
  std::int32_t unreadBytes = 0;
};

// Decodes the section's data into output and judges it. data holds the
// section's dataLength(header) bytes, of which the last missingBytes were
// not in the file and read as 0 (the caller has set them so); output
// receives header.decompressedSize bytes, and bytes past those are not
// touched. Bytes a damaged stream never reaches are 0, so the output is a
// function of the section alone.
//
// Precedence when several things are wrong: truncated, empty, damaged,
// checksum mismatch. Given a data or output span shorter than the header
// says, nothing is decoded and the verdict is truncated.
[[nodiscard]] QUARNEL_API SectionVerdict checkSection(const SectionHeader& header,
                                                      std::span<const std::uint8_t> data,
                                                      std::uint32_t missingBytes,
                                                      std::span<std::uint8_t> output) noexcept;

// One section for checkSections: what checkSection is given.
struct SectionCheckJob {
  SectionHeader header;
  std::span<const std::uint8_t> data;
  std::uint32_t missingBytes = 0;
  std::span<std::uint8_t> output;
};

// The verdict of checkSection on every job, in verdicts[i], for i below the
// shorter of the two spans; each job's output is written as checkSection
// writes it. The sections are decoded through decodeSections, so several
// may be decoded at once on this core where that is faster.
QUARNEL_API void checkSections(std::span<const SectionCheckJob> jobs,
                               std::span<SectionVerdict> verdicts) noexcept;

// "ok", "checksum mismatch", "damaged", "truncated", "empty".
[[nodiscard]] QUARNEL_API const char* statusName(SectionStatus status) noexcept;

}  // namespace quarnel
