// Exact match information for the optimal parse. The data is given in the
// order the parse walks it (the section's bytes from the last to the first),
// so every match looks back to lower indexes: a match at j of length L and
// distance D means data[j + t] == data[j + t - D] for every t < L, with
// 1 <= D <= j. The source may overlap the bytes being matched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quarnel {

struct MatchInfo {
  // The longest match within copyLongReach, at most maxCopyLength bytes
  // (0 when there is none), and one distance that gives it.
  std::uint16_t longestLength;
  std::uint16_t longestDistance;
  // The nearest distance of a match of at least 2, 3 and 4 bytes, or 0 when
  // it lies beyond copy2Reach, copy3Reach and copy4Reach respectively.
  std::uint16_t distance2;
  std::uint16_t distance3;
  std::uint16_t distance4;
};

// One record per position of data; size is at most 65535. Exact on every
// input, in O(size * log(maxCopyLength)) time whatever the input's shape.
std::vector<MatchInfo> findMatches(const std::uint8_t* data, std::size_t size);

}  // namespace quarnel
