// The encoder's stream is the shortest the format allows: on many small
// inputs its length equals an exhaustive search over every command, and the
// parse's predicted length is what the writer actually writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "codec/match_finder.h"
#include "codec/optimal_parse.h"
#include "codec/stream_writer.h"
#include "quarnel/encode.h"
#include "quarnel/section_header.h"
#include "tests/codec/encoder_samples.h"
#include "tests/codec/exhaustive_search.h"

namespace quarnel {
namespace {

using test::Bytes;
using test::exhaustiveMinimumBits;

// Works out the stream's length in bits from the finished section: every data byte but the last
// counts 8 bits, and the last counts ch. Three data bytes with ch 5 give 8 * 2 + 5 = 21. The input
// must encode to at least one data byte, as the subtraction is unsigned and would wrap.
std::uint64_t encodedStreamBits(const Bytes& input) {
  const EncodedSection section = encodeSection(input);
  EXPECT_EQ(section.status, EncodeStatus::ok);
  const SectionHeader header = headerFromBytes(std::span(section.bytes).first<sectionHeaderSize>());
  // A ch of 0 would waste the whole last byte, one above 8 reads zeros.
  EXPECT_GE(header.ch, 1);
  EXPECT_LE(header.ch, 8);
  return 8 * (std::uint64_t{dataLength(header)} - 1) + header.ch;
}

// Sizes run from minSize to maxSize, both included. An alphabet of 256 draws any byte, a smaller
// one that many letters from 'a' on. The name becomes part of the test's name, so it must be
// unique in the suite and hold only letters, digits or underscores.
struct RandomFamily {
  const char* name;
  std::uint32_t alphabet;
  std::size_t minSize;
  std::size_t maxSize;
  int inputs;
};

// GoogleTest finds this through the argument's namespace and prints the name instead of the
// struct's raw bytes.
void PrintTo(const RandomFamily& f, std::ostream* os) {
  *os << f.name;
}

class MatchesExhaustiveSearch : public testing::TestWithParam<RandomFamily> {};

TEST_P(MatchesExhaustiveSearch, OnEveryInputOfTheFamily) {
  const RandomFamily& family = GetParam();
  // The seed mixes in minSize so that families sharing an alphabet draw different sizes: the
  // two-letter ones get 2001 and 2270.
  test::SampleRandom sizes{family.alphabet * 1000u + family.minSize};
  for (int i = 0; i < family.inputs; ++i) {
    // below() stops short of its bound, so the + 1 makes maxSize reachable: for 1 to 24 it draws 0
    // to 23.
    const std::size_t size =
        family.minSize +
        sizes.below(static_cast<std::uint32_t>(family.maxSize - family.minSize + 1));
    // The index is part of the seed, so two inputs of the same size still differ: size 10 gives
    // seed 10 at i = 0 and 7929 at i = 1.
    const Bytes input =
        test::randomBytes(size, 7919u * static_cast<std::uint64_t>(i) + size, family.alphabet);
    // ASSERT ends the family at its first mismatch, sparing the remaining exhaustive searches.
    ASSERT_EQ(encodedStreamBits(input), exhaustiveMinimumBits(input))
        << "input " << i << " of " << size << " bytes";
  }
}

INSTANTIATE_TEST_SUITE_P(SmallAlphabets, MatchesExhaustiveSearch,
                         testing::Values(RandomFamily{"OneLetter", 1, 1, 40, 40},
                                         RandomFamily{"TwoLetters", 2, 1, 24, 400},
                                         RandomFamily{"ThreeLetters", 3, 1, 24, 400},
                                         RandomFamily{"FourLetters", 4, 1, 24, 300},
                                         // Long enough to split literal runs and to need copies
                                         // from beyond the short forms' reach.
                                         RandomFamily{"AnyByteLonger", 256, 250, 300, 4},
                                         RandomFamily{"TwoLettersLonger", 2, 270, 300, 2}),
                         [](const testing::TestParamInfo<RandomFamily>& param) {
                           return std::string(param.param.name);
                         });

// Inputs built to sit on the parse's edges: literal runs around 8, 9, 264 and
// 265 bytes, and a repeat just inside each short copy's reach.
TEST(MatchesExhaustiveSearch, OnRunAndReachEdges) {
  for (std::size_t run : {8u, 9u, 16u, 17u, 264u, 265u, 273u}) {
    const Bytes input = test::randomBytes(run, run);
    EXPECT_EQ(encodedStreamBits(input), exhaustiveMinimumBits(input)) << run << " literals";
  }
  for (std::size_t gap : {254u, 255u, 256u, 257u, 509u, 510u, 511u}) {
    Bytes input = test::randomBytes(gap + 4, gap);
    // The last four bytes repeat the first four, exactly gap bytes later: for 254 the input has
    // 258 bytes and the repeat starts at index 254. Each gap is far above 4, so the two ranges
    // never overlap.
    std::copy_n(input.begin(), 4, input.end() - 4);
    EXPECT_EQ(encodedStreamBits(input), exhaustiveMinimumBits(input)) << "repeat after " << gap;
  }
}

// A repeat of each copy form's length at exactly its reach and one beyond,
// alone in noise: the encoder's length is the exhaustive search's. Both
// have teeth: at the reach the search without that distance finds nothing
// as short, so an encoder that missed the match would fail; one beyond, the
// search with it finds shorter, so one that used it would.
struct ReachCase {
  const char* name;
  std::size_t form;  // in test::copyForms
  std::size_t distance;
  std::size_t length;
};

void PrintTo(const ReachCase& c, std::ostream* os) {
  *os << c.name;
}

Bytes repeatAt(std::size_t distance, std::size_t length, std::uint64_t seed) {
  Bytes input = test::randomBytes(distance + length + 20, seed);
  std::copy_n(input.begin() + 10, length,
              input.begin() + static_cast<std::ptrdiff_t>(10 + distance));
  return input;
}

class RepeatAtReach : public testing::TestWithParam<ReachCase> {};

TEST_P(RepeatAtReach, IsUsedWithinTheReachAndNotBeyond) {
  const ReachCase& c = GetParam();
  const Bytes input = repeatAt(c.distance, c.length, c.distance * 7 + c.length);
  const std::uint64_t optimum = exhaustiveMinimumBits(input);
  EXPECT_EQ(encodedStreamBits(input), optimum);
  const std::size_t reach = test::copyForms[c.form].reach;
  std::vector<test::CopyForm> moved(std::begin(test::copyForms), std::end(test::copyForms));
  if (c.distance == reach) {
    moved[c.form].reach = reach - 1;
    EXPECT_LT(optimum, exhaustiveMinimumBits(input, moved)) << "the repeat is not needed";
  } else {
    moved[c.form].reach = reach + 1;
    EXPECT_GT(optimum, exhaustiveMinimumBits(input, moved)) << "the repeat would not help";
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryForm, RepeatAtReach,
    testing::Values(ReachCase{"TwoAt256", 0, 256, 2}, ReachCase{"TwoAt257", 0, 257, 2},
                    ReachCase{"ThreeAt512", 1, 512, 3}, ReachCase{"ThreeAt513", 1, 513, 3},
                    ReachCase{"FourAt1024", 2, 1024, 4}, ReachCase{"FourAt1025", 2, 1025, 4},
                    ReachCase{"LongAt4096", 3, 4096, 40}, ReachCase{"LongAt4097", 3, 4097, 40}),
    [](const testing::TestParamInfo<ReachCase>& param) { return std::string(param.param.name); });

struct PredictionCase {
  const char* name;
  Bytes input;
};

void PrintTo(const PredictionCase& c, std::ostream* os) {
  *os << c.name;
}

class PredictedBits : public testing::TestWithParam<PredictionCase> {};

TEST_P(PredictedBits, AreTheBitsWritten) {
  const Bytes& input = GetParam().input;
  // The finder and the writer must get this same reversed buffer, or the commands would be applied
  // to bytes they were not chosen for.
  const Bytes backwards(input.rbegin(), input.rend());
  const ParsedStream parsed = parseOptimal(findMatches(backwards.data(), backwards.size()));
  std::size_t covered = 0;
  for (const Command& c : parsed.commands) {
    EXPECT_TRUE(commandFits(c)) << "command at " << covered;
    covered += c.length;
  }
  // A command lost or counted twice would make the lengths miss the input's size.
  EXPECT_EQ(covered, input.size());

  const WrittenStream written = writeStream(parsed.commands, backwards.data());
  EXPECT_EQ(written.bits, parsed.bits);
  // Checks the bit count against the bytes as well. With ch from 1 to 8 the stream takes no byte
  // more than it needs: 25 bits are 4 bytes with ch 1, and 32 bits are 4 bytes with ch 8.
  EXPECT_EQ(written.bits, 8 * (written.bytes.size() - 1) + written.ch);
  EXPECT_GE(written.ch, 1);
  EXPECT_LE(written.ch, 8);
}

// These inputs show only that prediction and writing agree; that the length is minimal is left to
// the exhaustive tests above.
INSTANTIATE_TEST_SUITE_P(Shapes, PredictedBits,
                         testing::Values(PredictionCase{"OneByte", {7}},
                                         PredictionCase{"Text", test::pseudoText(20000, 21)},
                                         PredictionCase{"Random", test::randomBytes(5000, 22)},
                                         PredictionCase{"VariedRuns", test::variedRuns(8000, 23)},
                                         PredictionCase{"LongRun", Bytes(35000, 'r')},
                                         PredictionCase{"FourLetters",
                                                        test::randomBytes(10000, 24, 4)}),
                         [](const testing::TestParamInfo<PredictionCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace quarnel
