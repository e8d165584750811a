// The words of the progress line: the percentage and the time left against
// a known total, the bytes leading when the total is unknown, and the time
// left as minutes and seconds, with hours from an hour on.
#include <gtest/gtest.h>

#include <limits>

#include "pack/text/progress_line.h"

namespace quarnel::pack {
namespace {

// Feeds fixed figures to progressText and plain seconds to timeLeftText, and compares the whole
// text that comes back. Two tables of figures share one parameterized test, split by whether the
// total is known, since only a known total brings a percentage and a time left. No clock or
// terminal takes part: the elapsed seconds are among the figures, so each threshold and rounding
// can be hit exactly.
constexpr std::uint64_t mebibyte = 1024 * 1024;

struct TextCase {
  const char* name;
  // Filled by position: label, sections done, bytes done, total bytes, seconds elapsed. An empty
  // label adds nothing to the line; std::nullopt means the total is unknown.
  ProgressFigures figures;
  const char* text;
};

class ProgressTexts : public testing::TestWithParam<TextCase> {};

TEST_P(ProgressTexts, SayWhatIsDone) {
  EXPECT_EQ(progressText(GetParam().figures), GetParam().text);
}

// The name becomes part of the googletest name, so it must be unique within its table and hold
// only letters, digits and underscores. Both tables can have a Labelled case because their
// prefixes differ.
std::string caseName(const testing::TestParamInfo<TextCase>& info) {
  return info.param.name;
}

// Sizes go to the nearest tenth, so 65535 bytes, about 0.06 MiB, show as 0.1. With zero seconds
// elapsed there is nothing to divide by and the rate is left out. 851.9 MiB in 13.9 seconds give
// 61.3 MiB/s.
INSTANTIATE_TEST_SUITE_P(
    UnknownTotal, ProgressTexts,
    testing::Values(TextCase{"NoRateAtFirst",
                             {"", 1, 65535, std::nullopt, 0},
                             "quarnel-pack: 0.1 MiB, 1 section"},
                    TextCase{"WithTheRate",
                             {"", 40, 5 * mebibyte, std::nullopt, 2.0},
                             "quarnel-pack: 5.0 MiB, 40 sections, 2.5 MiB/s"},
                    TextCase{"NeverATimeLeft",
                             {"", 12730, 8519 * mebibyte / 10, std::nullopt, 13.9},
                             "quarnel-pack: 851.9 MiB, 12730 sections, 61.3 MiB/s"},
                    TextCase{"Labelled",
                             {"standard input", 12, 3 * mebibyte, std::nullopt, 2.0},
                             "quarnel-pack: standard input: 3.0 MiB, 12 sections, 1.5 MiB/s"}),
    caseName);

// Percentages round down and times round up, so neither announces the end early. 42 of 100 MiB
// after 9.4 seconds leave 58 MiB, or 12.98 seconds, shown as 0:13. The time left needs a full
// second elapsed: 0.999 is too short. Past the total the line stays at 100% without a time, where
// an unsigned total minus done would wrap; a total of zero also reads 100%.
INSTANTIATE_TEST_SUITE_P(
    KnownTotal, ProgressTexts,
    testing::Values(
        TextCase{"NothingDoneYet",
                 {"", 0, 0, 10 * mebibyte, 0},
                 "quarnel-pack: 0% of 10.0 MiB, 0 sections"},
        // No bytes, no rate to go by: no time left however long it has run.
        TextCase{"NothingDoneAfterAWhile",
                 {"", 0, 0, 10 * mebibyte, 5.0},
                 "quarnel-pack: 0% of 10.0 MiB, 0 sections, 0.0 MiB/s"},
        TextCase{"RateNotYetSettled",
                 {"", 3, mebibyte, 4 * mebibyte, 0.999},
                 "quarnel-pack: 25% of 4.0 MiB, 3 sections, 1.0 MiB/s"},
        TextCase{"SettledAfterASecond",
                 {"", 3, mebibyte, 4 * mebibyte, 1.0},
                 "quarnel-pack: 25% of 4.0 MiB, 3 sections, 1.0 MiB/s, 0:03 left"},
        // 2/3 of a second left is shown as a whole second: never "0:00" before the end.
        TextCase{"TimeLeftRoundedUp",
                 {"", 48, 3 * mebibyte, 4 * mebibyte, 2.0},
                 "quarnel-pack: 75% of 4.0 MiB, 48 sections, 1.5 MiB/s, 0:01 left"},
        TextCase{"PercentRoundedDown",
                 {"", 1, 999, 1000, 1.0},
                 "quarnel-pack: 99% of 0.0 MiB, 1 section, 0.0 MiB/s, 0:01 left"},
        TextCase{"OneThird",
                 {"", 1, mebibyte, 3 * mebibyte, 1.0},
                 "quarnel-pack: 33% of 3.0 MiB, 1 section, 1.0 MiB/s, 0:02 left"},
        TextCase{"TwoThirds",
                 {"", 2, 2 * mebibyte, 3 * mebibyte, 1.0},
                 "quarnel-pack: 66% of 3.0 MiB, 2 sections, 2.0 MiB/s, 0:01 left"},
        // One byte short of the end is still short of 100%.
        TextCase{"OneByteShort",
                 {"", 9, 10 * mebibyte - 1, 10 * mebibyte, 10.0},
                 "quarnel-pack: 99% of 10.0 MiB, 9 sections, 1.0 MiB/s, 0:01 left"},
        TextCase{"AllDone",
                 {"", 64, 4 * mebibyte, 4 * mebibyte, 10.0},
                 "quarnel-pack: 100% of 4.0 MiB, 64 sections, 0.4 MiB/s"},
        // A file that grew while it was read.
        TextCase{"MoreThanTheTotal",
                 {"", 70, 5 * mebibyte, 4 * mebibyte, 10.0},
                 "quarnel-pack: 100% of 4.0 MiB, 70 sections, 0.5 MiB/s"},
        TextCase{"AnEmptyTotal",
                 {"", 0, 0, 0, 1.0},
                 "quarnel-pack: 100% of 0.0 MiB, 0 sections, 0.0 MiB/s"},
        TextCase{"MinutesLeft",
                 {"", 100, 42 * mebibyte, 100 * mebibyte, 9.4},
                 "quarnel-pack: 42% of 100.0 MiB, 100 sections, 4.5 MiB/s, 0:13 left"},
        TextCase{"AnHourLeft",
                 {"", 16, mebibyte, 3601 * mebibyte, 1.0},
                 "quarnel-pack: 0% of 3601.0 MiB, 16 sections, 1.0 MiB/s, 1:00:00 left"},
        TextCase{"HoursLeft",
                 {"", 16, 10 * mebibyte, 1000 * mebibyte, 100.0},
                 "quarnel-pack: 1% of 1000.0 MiB, 16 sections, 0.1 MiB/s, 2:45:00 left"},
        // Far too long to matter: held at 99999 hours.
        TextCase{"AlmostForever",
                 {"", 1, 1, std::numeric_limits<std::uint64_t>::max(), 1.0},
                 "quarnel-pack: 0% of 17592186044416.0 MiB, 1 section, 0.0 MiB/s, "
                 "99999:00:00 left"},
        TextCase{"Labelled",
                 {"run.dat", 12730, 42 * mebibyte, 100 * mebibyte, 9.4},
                 "quarnel-pack: run.dat: 42% of 100.0 MiB, 12730 sections, 4.5 MiB/s, 0:13 "
                 "left"}),
    caseName);

struct TimeCase {
  std::uint64_t seconds;
  const char* text;
};

TEST(TimeLeftText, MinutesAndSecondsThenHours) {
  // Minutes get two digits only once hours are shown: 60 gives 1:00, while 3723 = 3600 + 2 * 60 +
  // 3 gives 1:02:03. Hours do not roll over into days, so 360000 seconds read 100:00:00.
  const TimeCase cases[] = {
      {0, "0:00"},         {7, "0:07"},           {59, "0:59"},      {60, "1:00"},
      {754, "12:34"},      {3599, "59:59"},       {3600, "1:00:00"}, {3723, "1:02:03"},
      {86399, "23:59:59"}, {360000, "100:00:00"},
  };
  for (const TimeCase& c : cases) {
    EXPECT_EQ(timeLeftText(c.seconds), c.text) << c.seconds;
  }
}

}  // namespace
}  // namespace quarnel::pack
