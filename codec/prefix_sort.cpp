// Prefix doubling: the order by 2h bytes comes from the order by h bytes by
// two stable counting sorts, so each round is linear and the rounds stop
// once the wanted prefix length is reached or every suffix stands alone.
#include "codec/prefix_sort.h"

#include <algorithm>

namespace quarnel {

namespace {

// Ranks of the suffixes in sorted order: equal ranks for suffixes that tie
// on the bytes compared so far. Returns the number of distinct ranks.
std::int32_t rankSorted(const std::vector<std::int32_t>& order,
                        const std::vector<std::int32_t>& rank, std::int32_t h, std::int32_t size,
                        std::vector<std::int32_t>& newRank) {
  auto second = [&](std::int32_t i) {
    return i + h < size ? rank[static_cast<std::size_t>(i + h)] : -1;
  };
  std::int32_t classes = 0;
  newRank[static_cast<std::size_t>(order[0])] = 0;
  for (std::size_t k = 1; k < order.size(); ++k) {
    const std::int32_t a = order[k - 1];
    const std::int32_t b = order[k];
    if (rank[static_cast<std::size_t>(a)] != rank[static_cast<std::size_t>(b)] ||
        second(a) != second(b)) {
      ++classes;
    }
    newRank[static_cast<std::size_t>(b)] = classes;
  }
  return classes + 1;
}

}  // namespace

std::vector<std::int32_t> sortSuffixPrefixes(const std::uint8_t* data, std::int32_t size,
                                             std::int32_t prefixLength) {
  if (size <= 0) {
    return {};
  }
  const auto n = static_cast<std::size_t>(size);
  std::vector<std::int32_t> order(n);
  std::vector<std::int32_t> rank(n);
  std::vector<std::int32_t> byShift(n);
  std::vector<std::int32_t> newRank(n);
  std::vector<std::int32_t> count(std::max<std::size_t>(n, 256) + 1);

  // Round zero: order and rank by the first byte.
  for (std::size_t i = 0; i < n; ++i) {
    ++count[data[i]];
  }
  for (std::size_t c = 1; c < 256; ++c) {
    count[c] += count[c - 1];
  }
  for (std::size_t i = n; i-- > 0;) {
    order[static_cast<std::size_t>(--count[data[i]])] = static_cast<std::int32_t>(i);
  }
  for (std::size_t i = 0; i < n; ++i) {
    rank[i] = data[i];
  }
  std::int32_t classes = rankSorted(order, rank, 0, size, newRank);
  // rankSorted with h 0 compares the byte twice; it only compacts the ranks.
  rank.swap(newRank);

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
    std::fill(count.begin(), count.begin() + classes + 1, 0);
    for (std::size_t i = 0; i < n; ++i) {
      ++count[static_cast<std::size_t>(rank[i])];
    }
    for (std::size_t c = 1; c < static_cast<std::size_t>(classes); ++c) {
      count[c] += count[c - 1];
    }
    for (std::size_t r = n; r-- > 0;) {
      const std::int32_t i = byShift[r];
      order[static_cast<std::size_t>(
          --count[static_cast<std::size_t>(rank[static_cast<std::size_t>(i)])])] = i;
    }
    classes = rankSorted(order, rank, h, size, newRank);
    rank.swap(newRank);
  }
  return order;
}

}  // namespace quarnel
