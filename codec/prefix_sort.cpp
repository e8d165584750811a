// Prefix doubling: the order by 2h bytes comes from the order by h bytes by
// two stable counting sorts, so each round is linear and the rounds stop
// once the wanted prefix length is reached or every suffix stands alone.
#include "codec/prefix_sort.h"

#include <algorithm>
#include <utility>

namespace quarnel {

namespace {

// Ranks of the suffixes in sorted order: equal ranks for suffixes that tie
// on the bytes compared so far. Returns the number of distinct ranks.
std::int32_t rankSorted(const std::int32_t* order, const std::int32_t* rank, std::int32_t h,
                        std::int32_t size, std::int32_t* newRank) {
  auto second = [&](std::int32_t i) { return i + h < size ? rank[i + h] : -1; };
  std::int32_t classes = 0;
  newRank[order[0]] = 0;
  for (std::int32_t k = 1; k < size; ++k) {
    const std::int32_t a = order[k - 1];
    const std::int32_t b = order[k];
    if (rank[a] != rank[b] || second(a) != second(b)) {
      ++classes;
    }
    newRank[b] = classes;
  }
  return classes + 1;
}

}  // namespace

std::span<const std::int32_t> sortSuffixPrefixes(const std::uint8_t* data, std::int32_t size,
                                                 std::int32_t prefixLength, std::int32_t* order,
                                                 PrefixSortScratch scratch) {
  if (size <= 0) {
    return {};
  }
  const auto n = static_cast<std::size_t>(size);
  std::int32_t* rank = scratch.data();
  std::int32_t* newRank = rank + maxSectionBytes;
  std::int32_t* byShift = newRank + maxSectionBytes;
  std::int32_t* count = byShift + maxSectionBytes;  // maxSectionBytes + 1 words

  // Round zero: order and rank by the first byte.
  std::fill_n(count, 256, 0);
  for (std::size_t i = 0; i < n; ++i) {
    ++count[data[i]];
  }
  for (std::size_t c = 1; c < 256; ++c) {
    count[c] += count[c - 1];
  }
  for (std::size_t i = n; i-- > 0;) {
    order[--count[data[i]]] = static_cast<std::int32_t>(i);
  }
  for (std::size_t i = 0; i < n; ++i) {
    rank[i] = data[i];
  }
  std::int32_t classes = rankSorted(order, rank, 0, size, newRank);
  // rankSorted with h 0 compares the byte twice; it only compacts the ranks.
  std::swap(rank, newRank);

  for (std::int32_t h = 1; h < prefixLength && classes < size; h *= 2) {
    // By the second half: suffixes too short to have one come first (each
    // already differs from all others), then the rest in the order of i + h.
    std::size_t k = 0;
    for (std::int32_t i = size - h; i < size; ++i) {
      if (i >= 0) {
        byShift[k++] = i;
      }
    }
    for (std::size_t r = 0; r < n; ++r) {
      if (order[r] >= h) {
        byShift[k++] = order[r] - h;
      }
    }
    // Then stably by the first half.
    std::fill_n(count, classes + 1, 0);
    for (std::size_t i = 0; i < n; ++i) {
      ++count[rank[i]];
    }
    for (std::size_t c = 1; c < static_cast<std::size_t>(classes); ++c) {
      count[c] += count[c - 1];
    }
    for (std::size_t r = n; r-- > 0;) {
      const std::int32_t i = byShift[r];
      order[--count[rank[i]]] = i;
    }
    classes = rankSorted(order, rank, h, size, newRank);
    std::swap(rank, newRank);
  }
  return {order, n};
}

}  // namespace quarnel
