// The names extract writes: the stem of the input name and the padded number.
#include "pack/output_names.h"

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

INSTANTIATE_TEST_SUITE_P(OutputNames, Stems,
                         testing::Values(StemCase{"sample.dat", "sample"},
                                         StemCase{"dir/sub/sample.dat", "sample"},
                                         StemCase{"a.b.dat", "a.b"}, StemCase{"plain", "plain"},
                                         StemCase{".hidden", ".hidden"},
                                         StemCase{"dir.d/plain", "plain"}, StemCase{"x.", "x"},
                                         StemCase{"-", "-"}));

TEST(SectionFileNames, PadToThreeDigitsAndJoinTheFolder) {
  EXPECT_EQ(sectionFileName(".", "sample", 1), "sample-001.bin");
  EXPECT_EQ(sectionFileName("out", "sample", 42), "out/sample-042.bin");
  EXPECT_EQ(sectionFileName("out/", "s", 999), "out/s-999.bin");
  EXPECT_EQ(sectionFileName("/abs", "s", 1000), "/abs/s-1000.bin");
  EXPECT_EQ(sectionFileName("./x", "s", 12345), "./x/s-12345.bin");
}

}  // namespace
}  // namespace quarnel::pack
