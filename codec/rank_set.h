// A set of ranks below 65536 with constant-time insert, erase, predecessor
// and successor: three levels of 64-bit words, each bit of a level telling
// whether the word below it holds any rank.
#pragma once

#include <array>
#include <cstdint>

namespace quarnel {

inline constexpr std::uint32_t rankSetCapacity = 65536;

struct RankSet {
  std::array<std::uint64_t, 1024> leaves{};
  std::array<std::uint64_t, 16> middle{};
  std::uint64_t top = 0;
};

void insertRank(RankSet& set, std::uint32_t rank);
void eraseRank(RankSet& set, std::uint32_t rank);

// The largest member below rank, or -1 when there is none.
std::int32_t predecessorRank(const RankSet& set, std::uint32_t rank);
// The smallest member above rank, or -1 when there is none.
std::int32_t successorRank(const RankSet& set, std::uint32_t rank);

}  // namespace quarnel
