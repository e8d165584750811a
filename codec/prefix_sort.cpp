// Prefix doubling over the groups still tied. A radix sort by the first
// four bytes makes the first groups; each round then orders only the members
// of groups that still tie on h bytes, by the rank of the suffix h further
// on, which doubles what a group's members share. A suffix that stands
// alone keeps its place, so on real content the rounds soon touch few
// positions. Within a group the members stay in rising position order (the
// radix sort is stable and each round sorts by key, then position), which
// is the fixed order ties are left in.
#include "codec/prefix_sort.h"

#include <algorithm>
#include <utility>

namespace quarnel {

namespace {

// The scratch words, named. A position's rank is the index in the order of
// its group's first member, so ranks compare as the prefixes do. A tied
// group is its first index and its size. Each member's sort key is packed
// with its position: the key in the upper 16 bits (0 for a suffix that ends
// within h bytes, else 1 + the rank h further on), the position below.
struct SortWords {
  std::int32_t* rank;
  std::uint32_t* packed;
  std::int32_t* groups;      // pairs: first index, size
  std::int32_t* nextGroups;  // the same, as a round splits them
  std::int32_t* count;       // countWords words
};

// The first groups: by the first firstBytes bytes (fewer when fewer are
// asked for), read as a number most significant byte first, by a stable
// counting sort on each half of it, the low half first. A suffix that ends
// within those bytes reads as zeros past its end; since such suffixes
// start out before the others, the shortest first, and each sort is
// stable, one of them still comes before every suffix it is a prefix of.
constexpr std::int32_t firstBytes = 4;
// The counts' words, which serve a large group's counting sort afterwards.
constexpr std::int32_t countWords = 65537;
static_assert(prefixSortScratchWords == 4 * maxSectionBytes + countWords);
static_assert(countWords >= maxSectionBytes);

// A tied group's members, in rising position order at order[first, end),
// split where two neighbours lie more than reach apart: members on either
// side of such a gap are never compared, so each cluster becomes a group of
// its own, its rank its first index, and one of a single member is done.
// Appends the clusters of two or more to list and returns their number.
std::int32_t splitFarApart(const std::int32_t* order, std::int32_t first, std::int32_t end,
                           std::int32_t reach, std::int32_t* rank, std::int32_t* list,
                           std::int32_t listed) {
  std::int32_t cluster = first;
  for (std::int32_t i = first; i < end; ++i) {
    if (i > first && order[i] - order[i - 1] > reach) {
      if (i - cluster > 1) {
        list[2 * listed] = cluster;
        list[2 * listed + 1] = i - cluster;
        ++listed;
      }
      cluster = i;
    }
    rank[order[i]] = cluster;
  }
  if (end - cluster > 1) {
    list[2 * listed] = cluster;
    list[2 * listed + 1] = end - cluster;
    ++listed;
  }
  return listed;
}

std::uint32_t firstKey(const std::uint8_t* data, std::int32_t size, std::int32_t bytes,
                       std::int32_t p) {
  std::uint32_t key = 0;
  const std::int32_t have = std::min(bytes, size - p);
  for (std::int32_t b = 0; b < have; ++b) {
    key |= std::uint32_t{data[p + b]} << (24 - 8 * b);
  }
  return key;
}

// The first order, ranks and tied groups, by the first `bytes` bytes;
// returns the number of groups. Positions rise within a group.
std::int32_t sortByFirstBytes(const std::uint8_t* data, std::int32_t size, std::int32_t bytes,
                              std::int32_t reach, std::int32_t* order, const SortWords& w) {
  // The keys take the group lists' words, free until the rounds.
  auto* const key = reinterpret_cast<std::uint32_t*>(w.nextGroups);
  auto* const other = reinterpret_cast<std::int32_t*>(w.packed);
  const std::int32_t full = std::max(0, size - bytes + 1);  // positions with all the bytes
  for (std::int32_t p = 0; p < size; ++p) {
    key[p] = firstKey(data, size, bytes, p);
  }
  // Two passes end in order: the first writes the other array.
  std::int32_t* from = order;
  std::int32_t* to = other;
  std::int32_t k = 0;
  for (std::int32_t p = size; p-- > full;) {
    from[k++] = p;
  }
  for (std::int32_t p = 0; p < full; ++p) {
    from[k++] = p;
  }
  for (const int shift : {0, 16}) {
    std::fill_n(w.count, countWords, 0);
    for (std::int32_t i = 0; i < size; ++i) {
      ++w.count[((key[from[i]] >> shift) & 0xFFFFu) + 1];
    }
    for (std::int32_t b = 1; b < countWords; ++b) {
      w.count[b] += w.count[b - 1];
    }
    for (std::int32_t i = 0; i < size; ++i) {
      to[w.count[(key[from[i]] >> shift) & 0xFFFFu]++] = from[i];
    }
    std::swap(from, to);
  }
  std::int32_t groups = 0;
  for (std::int32_t start = 0; start < size;) {
    const std::int32_t first = order[start];
    std::int32_t end = start + 1;
    if (first < full) {
      while (end < size && order[end] < full && key[order[end]] == key[first]) {
        ++end;
      }
    }
    groups = splitFarApart(order, start, end, reach, w.rank, w.groups, groups);
    start = end;
  }
  return groups;
}

// Sorts one group's packed words: by insertion when the group is small
// (most are, and many are in order already, their keys all equal), a
// counting sort by the key's two bytes for a large group (stable, and the
// positions rise already), std::sort between.
void sortGroup(std::uint32_t* packed, std::int32_t length, std::uint32_t* spare) {
  constexpr std::int32_t insertionBelow = 16;
  constexpr std::int32_t radixFrom = 128;
  if (length < insertionBelow) {
    for (std::int32_t k = 1; k < length; ++k) {
      const std::uint32_t moving = packed[k];
      std::int32_t t = k;
      for (; t > 0 && packed[t - 1] > moving; --t) {
        packed[t] = packed[t - 1];
      }
      packed[t] = moving;
    }
    return;
  }
  if (length < radixFrom) {
    std::sort(packed, packed + length);
    return;
  }
  std::int32_t count[256];
  for (const int shift : {16, 24}) {
    std::fill_n(count, 256, 0);
    for (std::int32_t k = 0; k < length; ++k) {
      ++count[(packed[k] >> shift) & 255u];
    }
    std::int32_t sum = 0;
    for (std::int32_t& c : count) {
      sum += std::exchange(c, sum);
    }
    for (std::int32_t k = 0; k < length; ++k) {
      spare[count[(packed[k] >> shift) & 255u]++] = packed[k];
    }
    std::copy_n(spare, length, packed);
  }
}

// True when every member of a group has the first one's key, as in a long
// repeat, where the group stays whole.
bool sameKey(const std::uint32_t* packed, std::int32_t length) {
  const std::uint32_t key = packed[0] >> 16;
  for (std::int32_t k = 1; k < length; ++k) {
    if (packed[k] >> 16 != key) {
      return false;
    }
  }
  return true;
}

// One doubling round: every tied group ordered by the rank h further on,
// split where that rank changes. Keys are all taken before any rank moves,
// so after the round a group's members share exactly 2h bytes. Returns the
// number of groups still tied.
std::int32_t refineGroups(std::int32_t size, std::int32_t h, std::int32_t groups,
                          std::int32_t reach, std::int32_t* order, SortWords& w,
                          std::uint32_t* spare) {
  for (std::int32_t g = 0; g < groups; ++g) {
    const std::int32_t start = w.groups[2 * g];
    const std::int32_t end = start + w.groups[2 * g + 1];
    for (std::int32_t k = start; k < end; ++k) {
      const std::int32_t p = order[k];
      const std::uint32_t key = p + h < size ? static_cast<std::uint32_t>(w.rank[p + h]) + 1 : 0;
      w.packed[k] = key << 16 | static_cast<std::uint32_t>(p);
    }
  }
  std::int32_t kept = 0;
  for (std::int32_t g = 0; g < groups; ++g) {
    const std::int32_t start = w.groups[2 * g];
    const std::int32_t length = w.groups[2 * g + 1];
    std::uint32_t* const packed = w.packed + start;
    if (sameKey(packed, length)) {
      // Still tied, in the same order, with the same rank: as it was.
      w.nextGroups[2 * kept] = start;
      w.nextGroups[2 * kept + 1] = length;
      ++kept;
      continue;
    }
    sortGroup(packed, length, spare);
    for (std::int32_t k = 0; k < length;) {
      const std::uint32_t key = packed[k] >> 16;
      std::int32_t end = k + 1;
      while (end < length && packed[end] >> 16 == key) {
        ++end;
      }
      for (std::int32_t t = k; t < end; ++t) {
        order[start + t] = static_cast<std::int32_t>(packed[t] & 0xFFFFu);
      }
      kept = splitFarApart(order, start + k, start + end, reach, w.rank, w.nextGroups, kept);
      k = end;
    }
  }
  std::swap(w.groups, w.nextGroups);
  return kept;
}

}  // namespace

std::span<const std::int32_t> sortSuffixPrefixes(const std::uint8_t* data, std::int32_t size,
                                                 std::int32_t prefixLength, std::int32_t* order,
                                                 PrefixSortScratch scratch) {
  return sortSuffixPrefixes(data, size, prefixLength, maxSectionBytes, order, scratch);
}

std::span<const std::int32_t> sortSuffixPrefixes(const std::uint8_t* data, std::int32_t size,
                                                 std::int32_t prefixLength, std::int32_t reach,
                                                 std::int32_t* order, PrefixSortScratch scratch) {
  if (size <= 0) {
    return {};
  }
  std::int32_t* const words = scratch.data();
  SortWords w{words, reinterpret_cast<std::uint32_t*>(words + maxSectionBytes),
              words + 2 * maxSectionBytes, words + 3 * maxSectionBytes,
              words + 4 * maxSectionBytes};
  // The spare words of a large group's counting sort: the counts' place,
  // free once the first sort is done.
  auto* const spare = reinterpret_cast<std::uint32_t*>(w.count);
  std::int32_t h = 1;
  while (h < prefixLength && h < firstBytes) {
    h *= 2;
  }
  std::int32_t groups = sortByFirstBytes(data, size, h, reach, order, w);
  for (; h < prefixLength && groups > 0; h *= 2) {
    groups = refineGroups(size, h, groups, reach, order, w, spare);
  }
  return {order, static_cast<std::size_t>(size)};
}

}  // namespace quarnel
