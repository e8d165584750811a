// Exact match information for the optimal parse. The data is given in the
// order the parse walks it (the section's bytes from the last to the first),
// so every match looks back to lower indexes: a match at j of length L and
// distance D means data[j + t] == data[j + t - D] for every t < L, with
// 1 <= D <= j. The source may overlap the bytes being matched.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "codec/command_cost_model.h"
#include "codec/prefix_sort.h"
#include "codec/rank_set.h"
#include "quarnel/section_header.h"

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

// The match finder's working memory, for up to maxSectionBytes positions;
// nothing in it needs to be set before a search. The stages take the
// scratch words in turn: the sort, then the short matches' groups (the
// most), then the long matches' ranks. After a search they are free.
struct MatchFinderMemory {
  static constexpr int shortKinds = 3;  // matches of 2, 3 and 4 bytes
  static constexpr std::size_t scratchWords = 2 * shortKinds * maxSectionBytes + shortKinds;
  static_assert(scratchWords >= prefixSortScratchWords);
  std::array<MatchInfo, maxSectionBytes> info;
  std::array<std::int32_t, maxSectionBytes> order;
  RankSet window;
  std::array<std::int32_t, scratchWords> scratch;
};

// One record per position of data, in memory.info; size is at most
// maxSectionBytes. Exact on every input, in O(size * log(maxCopyLength))
// time whatever the input's shape, and allocates nothing.
std::span<const MatchInfo> findMatches(const std::uint8_t* data, std::size_t size,
                                       MatchFinderMemory& memory);

// The same in memory of its own, for callers that encode now and then. The
// suffix order the search walks need only hold between positions within
// copyLongReach of each other (see prefix_sort.h); a wider orderedReach
// sorts more of it, for tests that check the answers stay the same.
std::vector<MatchInfo> findMatches(const std::uint8_t* data, std::size_t size,
                                   std::int32_t orderedReach = copyLongReach);

}  // namespace quarnel
