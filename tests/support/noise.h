// Reproducible noise for tests: the same bytes for the same seed on every
// machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

namespace quarnel::test {

inline std::string noiseBytes(std::size_t size, std::uint32_t seed) {
  std::mt19937 generator(seed);
  std::string s(size, '\0');
  for (char& c : s) {
    c = static_cast<char>(generator() & 0xFF);
  }
  return s;
}

}  // namespace quarnel::test
