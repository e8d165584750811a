// The suffixes are sorted by their first maxCopyLength bytes. For any set of
// earlier positions, the one sharing the longest prefix with position j is
// j's nearest neighbour in that order on one side or the other, so a sliding
// set of the ranks within copyLongReach answers the longest match exactly.
// Positions that share their first k bytes are contiguous in the order,
// which gives each k-byte group a number and the nearest earlier member of
// the group by one pass over the positions. Only positions within
// copyLongReach of each other are ever compared, so the order need only
// hold between those, which spares the sort most far-apart repeats.
#include "codec/match_finder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include "codec/command_cost_model.h"

namespace quarnel {

namespace {

// The number of equal leading bytes of a and b, at most limit.
std::int32_t commonLength(const std::uint8_t* a, const std::uint8_t* b, std::int32_t limit) {
  std::int32_t n = 0;
  if constexpr (std::endian::native == std::endian::little) {
    while (n + 8 <= limit) {
      std::uint64_t x = 0;
      std::uint64_t y = 0;
      std::memcpy(&x, a + n, 8);
      std::memcpy(&y, b + n, 8);
      if (x != y) {
        return n + std::countr_zero(x ^ y) / 8;
      }
      n += 8;
    }
  }
  while (n < limit && a[n] == b[n]) {
    ++n;
  }
  return n;
}

void findNearestShortMatches(const std::uint8_t* data, std::int32_t size,
                             std::span<const std::int32_t> order, MatchFinderMemory& memory) {
  constexpr int kinds = MatchFinderMemory::shortKinds;  // groups by 2, 3 and 4 leading bytes
  constexpr std::int32_t reach[kinds] = {copy2Reach, copy3Reach, copy4Reach};
  const auto n = static_cast<std::size_t>(size);
  // group[k][pos], then lastSeen[k][group], in the scratch words.
  std::int32_t* group[kinds];
  std::int32_t* lastSeen[kinds];
  for (std::size_t k = 0; k < kinds; ++k) {
    group[k] = memory.scratch.data() + k * maxSectionBytes;
    lastSeen[k] = memory.scratch.data() + kinds * maxSectionBytes + k * (maxSectionBytes + 1);
  }
  std::int32_t groups[kinds] = {0, 0, 0};
  for (std::size_t r = 0; r < n; ++r) {
    const std::int32_t pos = order[r];
    std::int32_t common = 0;
    if (r > 0) {
      const std::int32_t other = order[r - 1];
      common = commonLength(data + other, data + pos, std::min(4, size - std::max(pos, other)));
    }
    for (int k = 0; k < kinds; ++k) {
      if (r > 0 && common < k + 2) {
        ++groups[k];
      }
      group[k][pos] = groups[k];
    }
  }
  for (std::size_t k = 0; k < kinds; ++k) {
    std::fill_n(lastSeen[k], groups[k] + 1, -1);
  }
  for (std::int32_t j = 0; j < size; ++j) {
    const auto at = static_cast<std::size_t>(j);
    MatchInfo& info = memory.info[at];
    std::uint16_t* distance[kinds] = {&info.distance2, &info.distance3, &info.distance4};
    for (int k = 0; k < kinds; ++k) {
      if (size - j < k + 2) {
        continue;  // fewer bytes left than the match needs
      }
      std::int32_t& last = lastSeen[k][group[k][at]];
      if (last >= 0 && j - last <= reach[k]) {
        *distance[k] = static_cast<std::uint16_t>(j - last);
      }
      last = j;
    }
  }
}

void findLongestMatches(const std::uint8_t* data, std::int32_t size,
                        std::span<const std::int32_t> order, MatchFinderMemory& memory) {
  const auto n = static_cast<std::size_t>(size);
  std::int32_t* const rankOf = memory.scratch.data();
  for (std::size_t r = 0; r < n; ++r) {
    rankOf[order[r]] = static_cast<std::int32_t>(r);
  }
  RankSet* const window = &memory.window;
  *window = RankSet{};
  auto& info = memory.info;
  for (std::int32_t j = 1; j < size; ++j) {
    insertRank(*window, static_cast<std::uint32_t>(rankOf[j - 1]));
    if (j - 1 - copyLongReach >= 0) {
      eraseRank(*window, static_cast<std::uint32_t>(rankOf[j - 1 - copyLongReach]));
    }
    const auto rank = static_cast<std::uint32_t>(rankOf[j]);
    const std::int32_t limit = std::min(maxCopyLength, size - j);
    std::int32_t bestLength = 0;
    std::int32_t bestDistance = 0;
    for (const std::int32_t neighbour :
         {predecessorRank(*window, rank), successorRank(*window, rank)}) {
      if (neighbour < 0) {
        continue;
      }
      const std::int32_t pos = order[static_cast<std::size_t>(neighbour)];
      const std::int32_t length = commonLength(data + pos, data + j, limit);
      if (length > bestLength || (length == bestLength && j - pos < bestDistance)) {
        bestLength = length;
        bestDistance = j - pos;
      }
    }
    if (bestLength > 0) {
      info[static_cast<std::size_t>(j)].longestLength = static_cast<std::uint16_t>(bestLength);
      info[static_cast<std::size_t>(j)].longestDistance = static_cast<std::uint16_t>(bestDistance);
    }
  }
}

std::span<const MatchInfo> findMatchesOrdered(const std::uint8_t* data, std::size_t size,
                                              std::int32_t orderedReach,
                                              MatchFinderMemory& memory) {
  std::fill_n(memory.info.begin(), size, MatchInfo{0, 0, 0, 0, 0});
  if (size == 0) {
    return {};
  }
  const auto n = static_cast<std::int32_t>(size);
  const std::span<const std::int32_t> order =
      sortSuffixPrefixes(data, n, maxCopyLength, orderedReach, memory.order.data(),
                         std::span(memory.scratch).first<prefixSortScratchWords>());
  findNearestShortMatches(data, n, order, memory);
  findLongestMatches(data, n, order, memory);
  return {memory.info.data(), size};
}

}  // namespace

std::span<const MatchInfo> findMatches(const std::uint8_t* data, std::size_t size,
                                       MatchFinderMemory& memory) {
  // Only positions within copyLongReach of each other are ever compared.
  return findMatchesOrdered(data, size, copyLongReach, memory);
}

std::vector<MatchInfo> findMatches(const std::uint8_t* data, std::size_t size,
                                   std::int32_t orderedReach) {
  const auto memory = std::make_unique<MatchFinderMemory>();
  const std::span<const MatchInfo> info = findMatchesOrdered(data, size, orderedReach, *memory);
  return {info.begin(), info.end()};
}

}  // namespace quarnel
