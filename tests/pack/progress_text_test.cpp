// The words of create's progress line, with a known and an unknown total.
#include <gtest/gtest.h>

#include "pack/progress_line.h"

namespace quarnel::pack {
namespace {

TEST(ProgressText, CountsSectionsAgainstAKnownTotal) {
  EXPECT_EQ(progressText(12, 400, 3 * 1024 * 1024 + 100000, 0),
            "quarnel-pack: 12/400 sections, 3.1 MiB");
  EXPECT_EQ(progressText(12, 400, 3 * 1024 * 1024, 2.0),
            "quarnel-pack: 12/400 sections, 3.0 MiB, 1.5 MiB/s");
}

TEST(ProgressText, LeadsWithTheBytesWhenTheTotalIsUnknown) {
  EXPECT_EQ(progressText(1, 0, 65535, 0), "quarnel-pack: 0.1 MiB, 1 section");
  EXPECT_EQ(progressText(40, 0, 5 * 1024 * 1024, 2.0),
            "quarnel-pack: 5.0 MiB, 40 sections, 2.5 MiB/s");
}

}  // namespace
}  // namespace quarnel::pack
