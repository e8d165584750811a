// The suffix order against a plain stable sort of the positions by their
// first bytes. The match finder's choice among equally long matches, and so
// the encoder's output, depends on the whole order, ties included, so the
// order is compared in full: on shapes whose groups stay tied through every
// round (one byte repeated, short periods), on shapes where they part at
// every length, on the largest section and at every prefix length.
#include "codec/prefix_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>
#include <string>

#include "tests/codec/encoder_samples.h"

namespace quarnel {
namespace {

using test::Bytes;

// Positions by their first `length` bytes (a suffix that ends sooner first),
// ties kept in position order.
std::vector<std::int32_t> referenceOrder(const Bytes& data, std::int32_t length) {
  const auto size = static_cast<std::int32_t>(data.size());
  std::vector<std::int32_t> order(data.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
    const std::int32_t la = std::min(length, size - a);
    const std::int32_t lb = std::min(length, size - b);
    const int c =
        std::memcmp(data.data() + a, data.data() + b, static_cast<std::size_t>(std::min(la, lb)));
    return c != 0 ? c < 0 : la < lb;
  });
  return order;
}

std::int32_t roundedUp(std::int32_t length) {
  std::int32_t rounded = 1;
  while (rounded < length) {
    rounded *= 2;
  }
  return rounded;
}

struct SortCase {
  const char* name;
  Bytes data;
};

void PrintTo(const SortCase& c, std::ostream* os) {
  *os << c.name << " (" << c.data.size() << " bytes)";
}

std::string asText(const Bytes& bytes) {
  return {bytes.begin(), bytes.end()};
}

Bytes concatenated(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

// A long stretch copied a few times with one byte changed at a growing
// depth, so that groups part after 3, 40, 200 and 300 shared bytes.
Bytes nearCopies() {
  const Bytes unit = test::pseudoText(600, 31);
  Bytes all;
  for (const std::size_t depth : {3u, 40u, 200u, 300u, 599u}) {
    Bytes copy = unit;
    copy[depth] ^= 1;
    all.insert(all.end(), copy.begin(), copy.end());
  }
  return all;
}

const std::vector<SortCase>& sortCases() {
  static const std::vector<SortCase> cases = [] {
    std::vector<SortCase> c;
    c.push_back({"one byte", {7}});
    c.push_back({"two equal bytes", {7, 7}});
    c.push_back({"two bytes falling", {9, 3}});
    c.push_back({"every byte value once", test::randomBytes(256, 1)});
    c.push_back({"all equal, largest section", Bytes(maxSectionBytes, 0)});
    c.push_back({"all 255, largest section", Bytes(maxSectionBytes, 255)});
    c.push_back({"period 2, largest section", test::periodic("ab", maxSectionBytes)});
    c.push_back({"period 3", test::periodic("abc", 10000)});
    c.push_back({"period 255", test::periodic(asText(test::randomBytes(255, 5)), 5000)});
    c.push_back({"period 300", test::periodic(asText(test::pseudoText(300, 6)), 9000)});
    c.push_back({"zero and 255 mixed", test::randomBytes(4000, 2, 2)});
    c.push_back({"runs of varied length", test::variedRuns(20000, 3)});
    c.push_back({"text, largest section", test::pseudoText(maxSectionBytes, 4)});
    c.push_back({"noise, largest section", test::randomBytes(maxSectionBytes, 8)});
    c.push_back({"copies parting at growing depths", nearCopies()});
    c.push_back({"lines repeated near and far", test::repeatedLines(maxSectionBytes, 10)});
    c.push_back({"run then noise then run",
                 concatenated({Bytes(3000, 'x'), test::randomBytes(3000, 9), Bytes(3000, 'x')})});
    return c;
  }();
  return cases;
}

class SortSuffixPrefixes : public testing::TestWithParam<SortCase> {};

TEST_P(SortSuffixPrefixes, GivesThePlainSortsOrderAtEveryPrefixLength) {
  const Bytes& data = GetParam().data;
  const auto size = static_cast<std::int32_t>(data.size());
  const auto order = std::make_unique<std::array<std::int32_t, maxSectionBytes>>();
  const auto scratch = std::make_unique<std::array<std::int32_t, prefixSortScratchWords>>();
  for (const std::int32_t length : {1, 2, 3, 4, 8, 100, 256}) {
    SCOPED_TRACE("prefix length " + std::to_string(length));
    // Left over from the last run: the sort must not read what it did not write.
    std::fill(scratch->begin(), scratch->end(), -7);
    const std::span<const std::int32_t> got =
        sortSuffixPrefixes(data.data(), size, length, order->data(), *scratch);
    const std::vector<std::int32_t> expected = referenceOrder(data, roundedUp(length));
    ASSERT_EQ(got.size(), expected.size());
    const auto mismatch = std::mismatch(got.begin(), got.end(), expected.begin());
    EXPECT_EQ(mismatch.first, got.end())
        << "first difference at index " << (mismatch.first - got.begin()) << ": position "
        << *mismatch.first << " where " << *mismatch.second << " belongs";
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, SortSuffixPrefixes, testing::ValuesIn(sortCases()));

// With a reach, only suffixes that start within it of each other need be
// in the plain order: every such pair is checked, on every shape.
TEST_P(SortSuffixPrefixes, WithAReachOrdersEveryPairWithinIt) {
  const Bytes& data = GetParam().data;
  const auto size = static_cast<std::int32_t>(data.size());
  const auto order = std::make_unique<std::array<std::int32_t, maxSectionBytes>>();
  const auto scratch = std::make_unique<std::array<std::int32_t, prefixSortScratchWords>>();
  const std::vector<std::int32_t> expected = referenceOrder(data, 256);
  std::vector<std::int32_t> expectedRank(data.size());
  for (std::size_t r = 0; r < expected.size(); ++r) {
    expectedRank[static_cast<std::size_t>(expected[r])] = static_cast<std::int32_t>(r);
  }
  for (const std::int32_t reach : {1, 3, 255, 300}) {
    SCOPED_TRACE("reach " + std::to_string(reach));
    std::fill(scratch->begin(), scratch->end(), -7);
    const std::span<const std::int32_t> got =
        sortSuffixPrefixes(data.data(), size, 256, reach, order->data(), *scratch);
    ASSERT_EQ(got.size(), data.size());
    std::vector<std::int32_t> rank(data.size(), -1);
    for (std::size_t r = 0; r < got.size(); ++r) {
      ASSERT_GE(got[r], 0);
      ASSERT_LT(got[r], size);
      ASSERT_EQ(rank[static_cast<std::size_t>(got[r])], -1) << "position " << got[r] << " twice";
      rank[static_cast<std::size_t>(got[r])] = static_cast<std::int32_t>(r);
    }
    for (std::int32_t a = 0; a < size; ++a) {
      for (std::int32_t b = a + 1; b < size && b - a <= reach; ++b) {
        const auto ua = static_cast<std::size_t>(a);
        const auto ub = static_cast<std::size_t>(b);
        ASSERT_EQ(rank[ua] < rank[ub], expectedRank[ua] < expectedRank[ub])
            << "positions " << a << " and " << b;
      }
    }
  }
}

TEST(SortSuffixPrefixesEmpty, GivesNothing) {
  const auto scratch = std::make_unique<std::array<std::int32_t, prefixSortScratchWords>>();
  std::int32_t order[1] = {-1};
  EXPECT_TRUE(sortSuffixPrefixes(nullptr, 0, 256, order, *scratch).empty());
  EXPECT_EQ(order[0], -1);
}

}  // namespace
}  // namespace quarnel
