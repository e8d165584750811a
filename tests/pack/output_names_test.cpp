// The names extract writes: the stem of the input name and the padded number.
#include "pack/io/output_names.h"

#include <gtest/gtest.h>

namespace quarnel::pack {
namespace {

struct StemCase {
  const char* input;
  const char* stem;
};

class Stems : public testing::TestWithParam<StemCase> {};

TEST_P(Stems, DropFolderAndLastExtension) {
  EXPECT_EQ(stemOf(GetParam().input), GetParam().stem);
}

// The cases fix where the last dot counts. In ".hidden" the dot comes first, so the whole name is
// the stem; in "dir.d/plain" it belongs to the folder and is ignored; "x." loses just the dot. "-"
// comes through whole.
INSTANTIATE_TEST_SUITE_P(OutputNames, Stems,
                         testing::Values(StemCase{"sample.dat", "sample"},
                                         StemCase{"dir/sub/sample.dat", "sample"},
                                         StemCase{"a.b.dat", "a.b"}, StemCase{"plain", "plain"},
                                         StemCase{".hidden", ".hidden"},
                                         StemCase{"dir.d/plain", "plain"}, StemCase{"x.", "x"},
                                         StemCase{"-", "-"}));

// The digit count is a least width, not a limit: with 3, number 1 becomes 001 but 1000 is written
// in full. A folder of "." adds nothing to the name, and "out/" gets no second slash.
TEST(SectionFileNames, PadToTheDigitsGivenAndJoinTheFolder) {
  EXPECT_EQ(sectionFileName(".", "sample", 1, 3), "sample-001.bin");
  EXPECT_EQ(sectionFileName("out", "sample", 42, 3), "out/sample-042.bin");
  EXPECT_EQ(sectionFileName("out/", "s", 999, 3), "out/s-999.bin");
  EXPECT_EQ(sectionFileName("/abs", "s", 1000, 3), "/abs/s-1000.bin");
  EXPECT_EQ(sectionFileName("./x", "s", 12345, 3), "./x/s-12345.bin");
  EXPECT_EQ(sectionFileName(".", "s", 7, 5), "s-00007.bin");
  EXPECT_EQ(sectionFileName(".", "s", 1, 20), "s-00000000000000000001.bin");
}

// No count at all is treated like a small one and gives 3. The largest 64-bit count needs 20
// digits, the width tried above.
TEST(SectionFileNames, DigitsAreThoseOfTheCountAndAtLeastThree) {
  EXPECT_EQ(sectionNumberDigits(std::nullopt), 3);
  EXPECT_EQ(sectionNumberDigits(0), 3);
  EXPECT_EQ(sectionNumberDigits(2), 3);
  EXPECT_EQ(sectionNumberDigits(999), 3);
  EXPECT_EQ(sectionNumberDigits(1000), 4);
  EXPECT_EQ(sectionNumberDigits(9999), 4);
  EXPECT_EQ(sectionNumberDigits(10000), 5);
  EXPECT_EQ(sectionNumberDigits(18446744073709551615u), 20);
}

}  // namespace
}  // namespace quarnel::pack
