// Sorting of every suffix of a short buffer by its first bytes, the index
// the match finder searches. Suffixes that agree on all compared bytes are
// left in an arbitrary but fixed order; a suffix that ends sooner sorts first.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "quarnel/section_header.h"

namespace quarnel {

// The sort's working memory, for up to maxSectionBytes positions; nothing in
// it needs to be set before a sort.
struct PrefixSortMemory {
  std::array<std::int32_t, maxSectionBytes> order;
  std::array<std::int32_t, maxSectionBytes> rank;
  std::array<std::int32_t, maxSectionBytes> newRank;
  std::array<std::int32_t, maxSectionBytes> byShift;
  std::array<std::int32_t, maxSectionBytes + 1> count;
};

// The start positions 0..size-1 ordered by the first prefixLength bytes of
// the suffix starting there, in memory.order. prefixLength is rounded up to
// a power of two; size is at most maxSectionBytes. Runs in
// O(size * log(prefixLength)) time on any input and allocates nothing.
std::span<const std::int32_t> sortSuffixPrefixes(const std::uint8_t* data, std::int32_t size,
                                                 std::int32_t prefixLength,
                                                 PrefixSortMemory& memory);

}  // namespace quarnel
