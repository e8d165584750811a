// The split's piece is the longest prefix whose section fits: checked by
// trying every longer prefix, and the bound the search skips by is checked
// against the exhaustive search.
#include <gtest/gtest.h>

#include "codec/section_split.h"
#include "tests/codec/encoder_samples.h"
#include "tests/codec/exhaustive_search.h"

namespace quarnel {
namespace {

using test::Bytes;

struct SplitCase {
  const char* name;
  Bytes payload;
  std::size_t expectedLength;  // 0: shorter than 65535, found by scanning
};

void PrintTo(const SplitCase& c, std::ostream* os) {
  *os << c.name;
}

class LongestPrefix : public testing::TestWithParam<SplitCase> {};

TEST_P(LongestPrefix, FitsAndNoLongerPrefixDoes) {
  const SplitCase& c = GetParam();
  const SplitPiece piece = encodeLongestPrefix(c.payload.data(), c.payload.size());
  ASSERT_EQ(piece.section.status, EncodeStatus::ok);
  EXPECT_LE(piece.section.bytes.size(), maxSectionBytes);
  const EncodedSection direct = encodeSection({c.payload.data(), piece.length});
  EXPECT_EQ(piece.section.bytes, direct.bytes);
  if (c.expectedLength != 0) {
    EXPECT_EQ(piece.length, c.expectedLength);
  }
  const std::size_t top = std::min(c.payload.size(), maxSectionBytes);
  for (std::size_t longer = piece.length + 1; longer <= top; ++longer) {
    ASSERT_EQ(encodeSection({c.payload.data(), longer}).status, EncodeStatus::sectionTooLarge)
        << "a prefix of " << longer << " bytes fits too";
  }
}

Bytes randomThenText(std::size_t random, std::size_t text) {
  Bytes bytes = test::randomBytes(random, 31);
  const Bytes tail = test::pseudoText(text, 32);
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Payloads, LongestPrefix,
    testing::Values(SplitCase{"TextLargerThanASection", test::pseudoText(200000, 1), 65535},
                    SplitCase{"ShortText", test::pseudoText(1000, 2), 1000},
                    SplitCase{"OneByte", Bytes{42}, 1},
                    SplitCase{"Random", test::randomBytes(70000, 3), 0},
                    // Mostly incompressible, then text that would fit if it started sooner.
                    SplitCase{"RandomThenText", randomThenText(65000, 2000), 0}),
    [](const testing::TestParamInfo<SplitCase>& param) { return std::string(param.param.name); });

TEST(LongestPrefix, OfNothingIsNothing) {
  const SplitPiece piece = encodeLongestPrefix(nullptr, 0);
  EXPECT_EQ(piece.length, 0u);
  EXPECT_EQ(piece.section.status, EncodeStatus::emptyInput);
}

// The search skips prefixes on the promise that one more byte costs at most
// mostBitsPerAddedByte bits; the promise holds on every prefix of small
// inputs, and sizes do fall as well as rise, which is why nothing cleverer
// (a binary search) is used.
TEST(LongestPrefix, OneMoreByteCostsAtMostTheBound) {
  bool seenFall = false;
  for (std::uint32_t alphabet : {2u, 3u, 256u}) {
    for (std::uint64_t seed = 0; seed < 12; ++seed) {
      const Bytes x = seed % 3 == 0 ? test::variedRuns(60, seed)
                                    : test::randomBytes(60, seed * 7 + alphabet, alphabet);
      std::uint64_t previous = 0;
      for (std::size_t k = 1; k <= x.size(); ++k) {
        const std::uint64_t bits = test::exhaustiveMinimumBits(Bytes(x.data(), x.data() + k));
        ASSERT_LE(bits, previous + mostBitsPerAddedByte) << "prefix " << k << ", seed " << seed;
        seenFall = seenFall || bits < previous;
        previous = bits;
      }
    }
  }
  EXPECT_TRUE(seenFall);
}

}  // namespace
}  // namespace quarnel
