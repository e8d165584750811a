// Encoding of up to 65535 bytes into one well-formed section (header and
// compressed data) whose stream is the shortest this format allows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quarnel {

inline constexpr std::size_t maxSectionBytes = 65535;

enum class EncodeStatus : std::uint8_t {
  ok,
  emptyInput,       // a section holds at least one byte
  inputTooLarge,    // more than maxSectionBytes bytes
  sectionTooLarge,  // header and stream together exceed maxSectionBytes
};

struct EncodedSection {
  EncodeStatus status;
  std::vector<std::uint8_t> bytes;  // header followed by the stream; empty unless ok
};

EncodedSection encodeSection(const std::uint8_t* data, std::size_t size);

}  // namespace quarnel
