// A payload and its file of sections, a piece at a time, in flat memory:
// the encoder holds back at most maxSectionBytes payload bytes (the most
// the choice of the next section looks at), the decoder at most one
// section. Either gives exactly what the whole-buffer calls of
// quarnel/payload.h give, however the bytes are cut into pushes.
//
// Results are appended to a vector the caller owns, and which the caller
// may empty between pushes; small pushes keep it small. Neither class
// throws: a failed allocation is a status, after which the object is of no
// further use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "quarnel/api.h"
#include "quarnel/encode.h"
#include "quarnel/payload.h"

namespace quarnel {

class QUARNEL_API PayloadEncoder {
 public:
  // Takes the bytes and appends to sections every section whose bytes are
  // now fixed: ok, or outOfMemory.
  [[nodiscard]] EncodeStatus push(std::span<const std::uint8_t> bytes,
                                  std::vector<std::uint8_t>& sections) noexcept;

  // The end of the payload: appends the sections of the bytes held back.
  // The encoder is then empty, ready for another payload.
  [[nodiscard]] EncodeStatus finish(std::vector<std::uint8_t>& sections) noexcept;

  [[nodiscard]] std::size_t heldBytes() const noexcept { return held_.size(); }

 private:
  std::vector<std::uint8_t> held_;
};

class QUARNEL_API PayloadDecoder {
 public:
  // Takes file bytes and appends to payload the decoded bytes of every
  // section they complete. Returns ok while every section so far is ok;
  // else the status of the first that is not (nothing of it is appended),
  // and from then on takes no more bytes and returns that status again.
  [[nodiscard]] PayloadStatus push(std::span<const std::uint8_t> bytes,
                                   std::vector<std::uint8_t>& payload) noexcept;

  // The end of the file: ok when it came right after a section (or before
  // any byte), truncated inside a section, trailingBytes 1 to 9 bytes after
  // one; or the status the decoding stopped at.
  [[nodiscard]] PayloadStatus finish() noexcept;

  // Where the entry being taken, or the one that stopped the decoding,
  // starts in the file.
  [[nodiscard]] std::uint64_t offset() const noexcept { return offset_; }

 private:
  std::vector<std::uint8_t> section_;  // the entry's bytes so far
  std::uint64_t offset_ = 0;
  PayloadStatus status_ = PayloadStatus::ok;
  bool stopped_ = false;
};

}  // namespace quarnel
