// Section files for tests: the two-section sample and a builder for
// sections with any header values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "quarnel/section_header.h"
#include "tests/support/hex.h"

namespace quarnel::test {

// "Hello, world!\n", then "abcabcabcabcabcabcabcabc-xyz" three times.
inline std::string sampleFile() {
  const auto bytes = fromHex(
      "03 47 00 00 00 0E 00 00 00 1A 12 A6 36 36 F6 34 04 EE F6 4E 36 26 84 50 A0 07"
      "03 2D 00 00 00 54 00 00 00 18 D8 0E C6 80 05 0E 19 1B 1A D0 7A 79 79 04");
  return {bytes.begin(), bytes.end()};
}

inline std::string sampleFirstSection() {
  return sampleFile().substr(0, 26);
}

inline std::uint8_t xorOf(const std::vector<std::uint8_t>& bytes) {
  std::uint8_t x = 0;
  for (auto b : bytes)
    x ^= b;
  return x;
}

// A header followed by data. compressedSize defaults to the true length.
inline std::string makeSection(int ch, int checksum, int decompressedSize,
                               const std::vector<std::uint8_t>& data, int compressedSize = -1) {
  if (compressedSize < 0)
    compressedSize = static_cast<int>(data.size()) + 10;
  SectionHeader header;
  header.ch = static_cast<std::uint8_t>(ch);
  header.checksum = static_cast<std::uint8_t>(checksum);
  header.decompressedSize = static_cast<std::uint16_t>(decompressedSize);
  header.compressedSize = static_cast<std::uint16_t>(compressedSize);
  const HeaderBytes bytes = headerToBytes(header);
  std::string s(bytes.begin(), bytes.end());
  s.append(data.begin(), data.end());
  return s;
}

}  // namespace quarnel::test
