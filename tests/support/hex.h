// Hex strings such as "05 38 0a" as bytes, for readable test tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quarnel::test {

// Turns test text into bytes, either by pairing its hex digits or by taking its characters as they
// are.
inline std::vector<std::uint8_t> fromHex(const std::string& text) {
  std::vector<std::uint8_t> bytes;
  // The digit waiting for its partner, or -1; one left over at the end is dropped.
  int high = -1;
  for (char c : text) {
    int nibble = -1;
    if (c >= '0' && c <= '9')
      nibble = c - '0';
    if (c >= 'a' && c <= 'f')
      nibble = c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
      nibble = c - 'A' + 10;
    if (nibble < 0)
      continue;
    if (high < 0) {
      high = nibble;
    } else {
      // For "38", 3 << 4 | 8 gives 56.
      bytes.push_back(static_cast<std::uint8_t>(high << 4 | nibble));
      high = -1;
    }
  }
  return bytes;
}

inline std::vector<std::uint8_t> fromText(const std::string& text) {
  return {text.begin(), text.end()};
}

}  // namespace quarnel::test
