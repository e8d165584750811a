// Encoding of up to 65535 bytes into one well-formed section (header and
// compressed data) whose stream is the shortest the format allows. The
// header's unused bytes are 0.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "quarnel/api.h"
#include "quarnel/section_header.h"

namespace quarnel {

enum class EncodeStatus : std::uint8_t {
  ok,
  emptyInput,       // a section holds at least one byte
  inputTooLarge,    // more than maxSectionBytes bytes
  sectionTooLarge,  // header and stream together exceed maxSectionBytes
  outOfMemory,      // the working memory could not be had (the calls that catch it)
};

struct [[nodiscard]] EncodedSection {
  EncodeStatus status;
  std::vector<std::uint8_t> bytes;  // header followed by the stream; empty unless ok
};

// May throw std::bad_alloc, like any allocation; nothing else.
[[nodiscard]] QUARNEL_API EncodedSection encodeSection(std::span<const std::uint8_t> data);

}  // namespace quarnel
