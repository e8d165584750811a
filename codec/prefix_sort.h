// Sorting of every suffix of a short buffer by its first bytes, the index
// the match finder searches. Suffixes that agree on all compared bytes stay
// in the order of their positions; a suffix that ends sooner sorts first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "quarnel/section_header.h"

namespace quarnel {

// The words of working memory the sort takes besides the order it writes:
// the ranks, the sort keys, two lists of the groups still tied and the
// counts of the first sort, and room for a group's sort.
inline constexpr std::size_t prefixSortScratchWords = 4 * maxSectionBytes + 65537;
using PrefixSortScratch = std::span<std::int32_t, prefixSortScratchWords>;

// The start positions 0..size-1 ordered by the first prefixLength bytes of
// the suffix starting there, written to order[0, size). prefixLength is
// rounded up to a power of two; size is at most maxSectionBytes. Runs in
// O(size * log(size) * log(prefixLength)) time on any input, far less
// where few suffixes share long prefixes, and allocates nothing; nothing in
// scratch needs to be set before.
std::span<const std::int32_t> sortSuffixPrefixes(const std::uint8_t* data, std::int32_t size,
                                                 std::int32_t prefixLength, std::int32_t* order,
                                                 PrefixSortScratch scratch);

// The same, but only suffixes that start within reach of each other are
// sure to be in that order: a tied group is split where two of its members
// lie farther apart than reach, and each part is sorted on alone, its
// members left in position order once none is near another. Searches that
// compare only suffixes within reach of each other find the same; on real
// content many groups that still tie after a few bytes are far-apart
// repeats, which the sort then leaves.
std::span<const std::int32_t> sortSuffixPrefixes(const std::uint8_t* data, std::int32_t size,
                                                 std::int32_t prefixLength, std::int32_t reach,
                                                 std::int32_t* order, PrefixSortScratch scratch);

}  // namespace quarnel
