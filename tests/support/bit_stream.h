// Builds compressed data bit by bit in the order the decoder reads it, so
// that tests can state a stream as commands instead of hand-packed bytes.
#pragma once

#include <cassert>
#include <cstdint>
#include <vector>

namespace quarnel::test {

class BitStream {
 public:
  // Appends value's low width bits, most significant first.
  BitStream& put(std::uint32_t value, int width) {
    for (int i = width - 1; i >= 0; --i)
      bits_.push_back((value >> i) & 1u);
    return *this;
  }
  BitStream& literals(const std::vector<std::uint8_t>& bytes) {
    const auto n = static_cast<std::uint32_t>(bytes.size());
    if (n <= 8) {
      put(0b00, 2).put(n - 1, 3);
    } else {
      put(0b111, 3).put(n - 9, 8);
    }
    for (auto b : bytes)
      put(b, 8);
    return *this;
  }
  // A copy of length bytes from distance (1-based), in its shortest form.
  BitStream& copy(int length, int distance) {
    const auto d = static_cast<std::uint32_t>(distance - 1);
    if (length == 2 && distance <= 256)
      return put(0b01, 2).put(d, 8);
    if (length == 3 && distance <= 512)
      return put(0b100, 3).put(d, 9);
    if (length == 4 && distance <= 1024)
      return put(0b101, 3).put(d, 10);
    return put(0b110, 3).put(static_cast<std::uint32_t>(length - 1), 8).put(d, 12);
  }
  std::size_t size() const { return bits_.size(); }

  // The data bytes in file order for a given ch (0 to 255). The last byte
  // carries the first min(ch, 8) bits; with ch above 8 the bits after the
  // eighth are read as 0, so the stream must hold zeros there. Unused high
  // bits of the first byte are 0; spare adds never-read bytes at the start.
  std::vector<std::uint8_t> bytes(int ch, int spare = 0) const {
    std::vector<std::uint8_t> reversed(1, 0);
    std::size_t i = 0;
    for (; i < bits_.size() && i < static_cast<std::size_t>(ch < 8 ? ch : 8); ++i) {
      reversed[0] = static_cast<std::uint8_t>(reversed[0] | bits_[i] << i);
    }
    for (; i < bits_.size() && i < static_cast<std::size_t>(ch); ++i) {
      assert(bits_[i] == 0 && "bits past the eighth of the last byte read as 0");
    }
    for (int position = 8; i < bits_.size(); ++i, ++position) {
      if (position == 8) {
        reversed.push_back(0);
        position = 0;
      }
      reversed.back() = static_cast<std::uint8_t>(reversed.back() | bits_[i] << position);
    }
    reversed.resize(reversed.size() + static_cast<std::size_t>(spare), 0);
    return {reversed.rbegin(), reversed.rend()};
  }
  // The ch that makes the stream end exactly at its first byte.
  int naturalCh() const {
    const auto rest = static_cast<int>(bits_.size() % 8);
    return rest == 0 ? 8 : rest;
  }

 private:
  std::vector<std::uint32_t> bits_;
};

}  // namespace quarnel::test
