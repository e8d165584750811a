// The match finder's answers against a direct scan of every distance, and
// the rank set against a sorted standard set.
#include "codec/match_finder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "codec/rank_set.h"
#include "tests/codec/encoder_samples.h"

namespace quarnel {
namespace {

using test::Bytes;

// Counts how many bytes from j on equal the bytes distance earlier, stopping at limit. The caller
// keeps distance between 1 and j and j + limit within the data, since nothing here checks either.
// The two stretches may overlap: in 700 equal bytes, j = 10 with distance 1 and limit 256 gives
// 256.
std::size_t matchLength(const Bytes& data, std::size_t j, std::size_t distance, std::size_t limit) {
  std::size_t n = 0;
  while (n < limit && data[j + n] == data[j + n - distance])
    ++n;
  return n;
}

// Expected answers at j by trying every distance.
MatchInfo scanEveryDistance(const Bytes& data, std::size_t j) {
  // A distance of 0 stands for no match. The scan never fills longestDistance, so its result can't
  // be compared on that field.
  MatchInfo expected{0, 0, 0, 0, 0};
  // Near the end the limit is what is left: at position 690 of 700 a match can have at most 10
  // bytes.
  const std::size_t limit = std::min<std::size_t>(256, data.size() - j);
  // reach[k] and nearest[k] belong to matches of at least k + 2 bytes.
  const std::size_t reach[3] = {256, 512, 1024};
  std::uint16_t* nearest[3] = {&expected.distance2, &expected.distance3, &expected.distance4};
  // Distances rise from 1, so the first one that qualifies is the nearest. At j = 0 the loop
  // doesn't run and every field stays 0.
  for (std::size_t distance = 1; distance <= j && distance <= 4096; ++distance) {
    const std::size_t length = matchLength(data, j, distance, limit);
    if (length > expected.longestLength)
      expected.longestLength = static_cast<std::uint16_t>(length);
    for (int k = 0; k < 3; ++k) {
      // The test for 0 keeps a later, larger distance from replacing the nearest. A 3-byte match
      // at distance 300 can set only distance3: 300 is beyond the reach of 256 for distance2, and
      // distance4 needs four bytes.
      if (*nearest[k] == 0 && length >= static_cast<std::size_t>(k + 2) && distance <= reach[k])
        *nearest[k] = static_cast<std::uint16_t>(distance);
    }
  }
  return expected;
}

// The name becomes part of the test's name, so it has to be unique within its suite and made of
// letters and digits.
struct FinderCase {
  const char* name;
  Bytes data;
};

// GoogleTest finds this overload by argument type and prints the name in place of the raw bytes.
void PrintTo(const FinderCase& c, std::ostream* os) {
  *os << c.name;
}

class FindMatches : public testing::TestWithParam<FinderCase> {};

TEST_P(FindMatches, AgreesWithAScanOfEveryDistance) {
  const Bytes& data = GetParam().data;
  const std::vector<MatchInfo> found = findMatches(data.data(), data.size());
  // Has to stop the test on a mismatch, because the loop indexes found by every position of data.
  ASSERT_EQ(found.size(), data.size());
  for (std::size_t j = 0; j < data.size(); ++j) {
    // Each position may try 4096 distances of up to 256 bytes, which is why this suite's inputs
    // stay at a few thousand bytes.
    const MatchInfo expected = scanEveryDistance(data, j);
    const MatchInfo& got = found[j];
    ASSERT_EQ(got.longestLength, expected.longestLength) << "at " << j;
    ASSERT_EQ(got.distance2, expected.distance2) << "at " << j;
    ASSERT_EQ(got.distance3, expected.distance3) << "at " << j;
    ASSERT_EQ(got.distance4, expected.distance4) << "at " << j;
    if (got.longestLength > 0) {
      // The stated distance must give the stated length.
      ASSERT_GE(got.longestDistance, 1) << "at " << j;
      // Must come before the length check: a distance above j would make matchLength read before
      // the start of data.
      ASSERT_LE(got.longestDistance, std::min<std::size_t>(j, 4096)) << "at " << j;
      // Several distances can tie for the longest match, so the one given is measured instead of
      // compared with a fixed answer. Together with the length check above, this shows that it
      // reaches the maximum.
      ASSERT_EQ(matchLength(data, j, got.longestDistance, got.longestLength), got.longestLength)
          << "at " << j;
    }
  }
}

Bytes repeatedAfter(std::size_t gap, std::uint64_t seed) {
  Bytes data = test::randomBytes(gap + 300, seed);
  std::copy_n(data.begin(), 300, data.begin() + static_cast<std::ptrdiff_t>(gap));
  return data;
}

// A block and copies of it that each differ in one byte past the first 128,
// in shuffled order: many earlier positions share a long prefix with a later
// one, and only some share the whole 256 bytes.
Bytes nearTwins() {
  const Bytes block = test::randomBytes(300, 42);
  Bytes data;
  test::SampleRandom random{43};
  for (int copy = 0; copy < 12; ++copy) {
    Bytes twin = block;
    // The index falls between 129 and 288, inside the 300-byte block. A change at 200 leaves a
    // twin's first position sharing 200 bytes with an unchanged copy, while one at 280 still
    // leaves the full 256.
    const std::size_t changed = 129 + random.below(160);
    if (random.below(3) != 0)
      twin[changed] ^= 0x5A;
    // Twelve copies of 300 bytes make 3600, so every copy is within 4096 of every other.
    data.insert(data.end(), twin.begin(), twin.end());
  }
  return data;
}

INSTANTIATE_TEST_SUITE_P(Shapes, FindMatches,
                         testing::Values(FinderCase{"OneByte", {9}},
                                         FinderCase{"AllEqual", Bytes(700, 0)},
                                         FinderCase{"Period3", test::periodic("abc", 900)},
                                         FinderCase{"VariedRuns", test::variedRuns(5000, 31)},
                                         FinderCase{"TwoLetters", test::randomBytes(6000, 32, 2)},
                                         FinderCase{"Text", test::pseudoText(6000, 33)},
                                         FinderCase{"Random", test::randomBytes(5000, 34)},
                                         FinderCase{"NearTwins", nearTwins()},
                                         // A 300-byte block again at each reach and one beyond.
                                         FinderCase{"RepeatAt256", repeatedAfter(256, 35)},
                                         FinderCase{"RepeatAt257", repeatedAfter(257, 36)},
                                         FinderCase{"RepeatAt512", repeatedAfter(512, 41)},
                                         FinderCase{"RepeatAt513", repeatedAfter(513, 42)},
                                         FinderCase{"RepeatAt1024", repeatedAfter(1024, 37)},
                                         FinderCase{"RepeatAt1025", repeatedAfter(1025, 38)},
                                         FinderCase{"RepeatAt4096", repeatedAfter(4096, 39)},
                                         FinderCase{"RepeatAt4097", repeatedAfter(4097, 40)}),
                         [](const testing::TestParamInfo<FinderCase>& param) {
                           // GoogleTest accepts only letters, digits and underscores here.
                           return std::string(param.param.name);
                         });

// The search walks an order that holds only between positions within
// copyLongReach of each other; the one that holds between all of them gives
// the same records, down to which of equally long matches each names, so
// the encoder writes the same bytes. Shapes with repeats just inside and
// just beyond every reach, and the largest section.
Bytes periodOf(std::size_t period, std::size_t size, std::uint64_t seed) {
  const Bytes unit = test::randomBytes(period, seed);
  Bytes data(size);
  // The last repeat may be cut short: 20000 bytes at period 255 hold 78 whole units and 110 bytes
  // more.
  for (std::size_t i = 0; i < size; ++i)
    data[i] = unit[i % period];
  return data;
}

// Text with a block copied back in at each reach and one beyond, and a
// run: most groups that tie are far apart, some near.
Bytes textWithRepeats() {
  Bytes data = test::pseudoText(maxSectionBytes, 51);
  const std::size_t block = 600;
  std::size_t at = 1000;
  for (const std::size_t distance : {256u, 257u, 512u, 513u, 1024u, 1025u, 4096u, 4097u}) {
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(at), block,
                data.begin() + static_cast<std::ptrdiff_t>(at + distance));
    // The next source block starts 2000 bytes past the end of this copy, so no step overwrites an
    // earlier one. The first copy fills 1256 to 1855 and the next block starts at 3856; the last
    // copy ends at 31580, which the section must have room for.
    at += distance + block + 2000;
  }
  // The run stops 1000 bytes before the end, so text follows it as well as precedes it.
  std::fill_n(data.end() - 3000, 2000, std::uint8_t{0});
  return data;
}

class FindMatchesInAnyOrder : public testing::TestWithParam<FinderCase> {};

TEST_P(FindMatchesInAnyOrder, GivesTheRecordsOfTheFullOrder) {
  const Bytes& data = GetParam().data;
  const std::vector<MatchInfo> found = findMatches(data.data(), data.size());
  // No two positions in a section are maxSectionBytes apart, so this reach covers every pair.
  const std::vector<MatchInfo> full = findMatches(data.data(), data.size(), maxSectionBytes);
  ASSERT_EQ(found.size(), full.size());
  for (std::size_t j = 0; j < data.size(); ++j) {
    const MatchInfo& a = found[j];
    const MatchInfo& b = full[j];
    ASSERT_EQ(a.longestLength, b.longestLength) << "at " << j;
    // Compared exactly, unlike in the direct scan's test, because both orders must settle ties the
    // same way.
    ASSERT_EQ(a.longestDistance, b.longestDistance) << "at " << j;
    ASSERT_EQ(a.distance2, b.distance2) << "at " << j;
    ASSERT_EQ(a.distance3, b.distance3) << "at " << j;
    ASSERT_EQ(a.distance4, b.distance4) << "at " << j;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, FindMatchesInAnyOrder,
    testing::Values(FinderCase{"AllZeroLargest", Bytes(maxSectionBytes, 0)},
                    FinderCase{"RandomLargest", test::randomBytes(maxSectionBytes, 52)},
                    FinderCase{"TextLargest", test::pseudoText(maxSectionBytes, 53)},
                    FinderCase{"TextWithRepeats", textWithRepeats()},
                    FinderCase{"RepeatedLines", test::repeatedLines(maxSectionBytes, 69)},
                    FinderCase{"VariedRuns", test::variedRuns(30000, 54)},
                    FinderCase{"TwoLetters", test::randomBytes(20000, 55, 2)},
                    FinderCase{"NearTwins", nearTwins()},
                    FinderCase{"Period255", periodOf(255, 20000, 56)},
                    FinderCase{"Period256", periodOf(256, 20000, 57)},
                    FinderCase{"Period257", periodOf(257, 20000, 58)},
                    FinderCase{"Period511", periodOf(511, 20000, 59)},
                    FinderCase{"Period512", periodOf(512, 20000, 60)},
                    FinderCase{"Period513", periodOf(513, 20000, 61)},
                    FinderCase{"Period1023", periodOf(1023, 30000, 62)},
                    FinderCase{"Period1024", periodOf(1024, 30000, 63)},
                    FinderCase{"Period1025", periodOf(1025, 30000, 64)},
                    FinderCase{"Period4095", periodOf(4095, maxSectionBytes, 65)},
                    FinderCase{"Period4096", periodOf(4096, maxSectionBytes, 66)},
                    FinderCase{"Period4097", periodOf(4097, maxSectionBytes, 67)},
                    FinderCase{"Period5000", periodOf(5000, maxSectionBytes, 68)}),
    [](const testing::TestParamInfo<FinderCase>& param) { return std::string(param.param.name); });

TEST(RankSet, AgreesWithASortedSetThroughInsertsAndErases) {
  RankSet set;
  std::set<std::uint32_t> model;
  test::SampleRandom random{41};
  // Ranks cluster at word and level edges as well as spreading everywhere.
  const std::uint32_t edges[] = {0, 1, 62, 63, 64, 65, 4095, 4096, 4097, 65471, 65472, 65535};
  for (int step = 0; step < 20000; ++step) {
    // A third of the ranks come from the twelve edges, so each edge is drawn hundreds of times.
    // Inserting a rank already present and erasing an absent one are therefore common, and both
    // must leave the set as it was.
    const std::uint32_t rank = random.below(3) == 0 ? edges[random.below(12)] : random.below(65536);
    if (random.below(2) == 0) {
      insertRank(set, rank);
      model.insert(rank);
    } else {
      eraseRank(set, rank);
      model.erase(rank);
    }
    const std::uint32_t probe =
        random.below(2) == 0 ? edges[random.below(12)] : random.below(65536);
    // Both answers exclude the probe itself. With 63 and 64 in the set and a probe of 64,
    // upper_bound gives the end, so the successor is -1, and the element before lower_bound is 63.
    const auto above = model.upper_bound(probe);
    const auto atOrAbove = model.lower_bound(probe);
    const std::int32_t expectedSuccessor =
        above == model.end() ? -1 : static_cast<std::int32_t>(*above);
    // Testing for begin first keeps std::prev from stepping before the first element, and covers
    // the empty model too, where begin equals end.
    const std::int32_t expectedPredecessor =
        atOrAbove == model.begin() ? -1 : static_cast<std::int32_t>(*std::prev(atOrAbove));
    ASSERT_EQ(successorRank(set, probe), expectedSuccessor) << "step " << step;
    ASSERT_EQ(predecessorRank(set, probe), expectedPredecessor) << "step " << step;
  }
}

}  // namespace
}  // namespace quarnel
