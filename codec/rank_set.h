// A set of ranks below 65536 with constant-time insert, erase, predecessor
// and successor: three levels of 64-bit words, each bit of a level telling
// whether the word below it holds any rank. Inline, since the match
// finder calls them four times a position.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

namespace quarnel {

inline constexpr std::uint32_t rankSetCapacity = 65536;

struct RankSet {
  std::array<std::uint64_t, 1024> leaves{};
  std::array<std::uint64_t, 16> middle{};
  std::uint64_t top = 0;
};

namespace rank_set_detail {

inline constexpr std::uint64_t bit(std::uint32_t i) {
  return std::uint64_t{1} << (i & 63u);
}
// Bits strictly below position i of a word.
inline constexpr std::uint64_t below(std::uint32_t i) {
  return bit(i) - 1;
}
// Bits strictly above position i of a word.
inline constexpr std::uint64_t above(std::uint32_t i) {
  return ~std::uint64_t{0} << (i & 63u) << 1;
}
inline std::uint32_t highest(std::uint64_t word) {
  return 63u - static_cast<std::uint32_t>(std::countl_zero(word));
}
inline std::uint32_t lowest(std::uint64_t word) {
  return static_cast<std::uint32_t>(std::countr_zero(word));
}

}  // namespace rank_set_detail

inline void insertRank(RankSet& set, std::uint32_t rank) {
  using namespace rank_set_detail;
  const std::uint32_t leaf = rank >> 6;
  set.leaves[leaf] |= bit(rank);
  set.middle[leaf >> 6] |= bit(leaf);
  set.top |= bit(leaf >> 6);
}

inline void eraseRank(RankSet& set, std::uint32_t rank) {
  using namespace rank_set_detail;
  const std::uint32_t leaf = rank >> 6;
  set.leaves[leaf] &= ~bit(rank);
  if (set.leaves[leaf] == 0) {
    set.middle[leaf >> 6] &= ~bit(leaf);
    if (set.middle[leaf >> 6] == 0) {
      set.top &= ~bit(leaf >> 6);
    }
  }
}

// The largest member below rank, or -1 when there is none.
inline std::int32_t predecessorRank(const RankSet& set, std::uint32_t rank) {
  using namespace rank_set_detail;
  std::uint32_t leaf = rank >> 6;
  std::uint64_t bits = set.leaves[leaf] & below(rank);
  if (bits == 0) {
    std::uint32_t mid = leaf >> 6;
    bits = set.middle[mid] & below(leaf);
    if (bits == 0) {
      bits = set.top & below(mid);
      if (bits == 0) {
        return -1;
      }
      mid = highest(bits);
      bits = set.middle[mid];
    }
    leaf = mid * 64 + highest(bits);
    bits = set.leaves[leaf];
  }
  return static_cast<std::int32_t>(leaf * 64 + highest(bits));
}

// The smallest member above rank, or -1 when there is none.
inline std::int32_t successorRank(const RankSet& set, std::uint32_t rank) {
  using namespace rank_set_detail;
  std::uint32_t leaf = rank >> 6;
  std::uint64_t bits = set.leaves[leaf] & above(rank);
  if (bits == 0) {
    std::uint32_t mid = leaf >> 6;
    bits = set.middle[mid] & above(leaf);
    if (bits == 0) {
      bits = set.top & above(mid);
      if (bits == 0) {
        return -1;
      }
      mid = lowest(bits);
      bits = set.middle[mid];
    }
    leaf = mid * 64 + lowest(bits);
    bits = set.leaves[leaf];
  }
  return static_cast<std::int32_t>(leaf * 64 + lowest(bits));
}

}  // namespace quarnel
