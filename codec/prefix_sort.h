// Sorting of every suffix of a short buffer by its first bytes, the index
// the match finder searches. Suffixes that agree on all compared bytes are
// left in an arbitrary but fixed order; a suffix that ends sooner sorts first.
#pragma once

#include <cstdint>
#include <vector>

namespace quarnel {

// The start positions 0..size-1 ordered by the first prefixLength bytes of
// the suffix starting there. prefixLength is rounded up to a power of two.
// Runs in O(size * log(prefixLength)) time on any input.
std::vector<std::int32_t> sortSuffixPrefixes(const std::uint8_t* data, std::int32_t size,
                                             std::int32_t prefixLength);

}  // namespace quarnel
