// The -s section list: what strict parsing accepts, what it refuses and why.
#include "pack/cli/section_list.h"

#include <gtest/gtest.h>

namespace quarnel::pack {
namespace {

// Runs parseSectionList over a table of good texts and one of bad texts, then asks selects and
// lastSelected about one parsed list. A parse yields either ranges, compared one by one, or no
// list and an error, compared word for word.
struct ListCase {
  const char* text;
  std::vector<SectionRange> ranges;
};

class GoodLists : public testing::TestWithParam<ListCase> {};

TEST_P(GoodLists, GiveTheirRanges) {
  const SectionListParse parsed = parseSectionList(GetParam().text);
  ASSERT_TRUE(parsed.list.has_value()) << parsed.error;
  // A different count must end the test here, as the loop indexes both vectors with the same i.
  ASSERT_EQ(parsed.list->ranges.size(), GetParam().ranges.size());
  for (std::size_t i = 0; i < GetParam().ranges.size(); ++i) {
    EXPECT_EQ(parsed.list->ranges[i].first, GetParam().ranges[i].first) << i;
    EXPECT_EQ(parsed.list->ranges[i].last, GetParam().ranges[i].last) << i;
  }
}

// Ranges stay as written: 5,1,5 is neither sorted nor rid of its duplicate, and 2-9,4-6 is not
// merged. A leading zero does not mean octal, so 010 is 10.
INSTANTIATE_TEST_SUITE_P(
    SectionList, GoodLists,
    testing::Values(ListCase{"1", {{1, 1}}}, ListCase{"1,3-5", {{1, 1}, {3, 5}}},
                    ListCase{"7-7", {{7, 7}}}, ListCase{"010", {{10, 10}}},
                    ListCase{"5,1,5", {{5, 5}, {1, 1}, {5, 5}}},
                    ListCase{"2-9,4-6", {{2, 9}, {4, 6}}},
                    ListCase{"1000000000000", {{1000000000000, 1000000000000}}}));

struct BadCase {
  const char* text;
  const char* error;
};

class BadLists : public testing::TestWithParam<BadCase> {};

TEST_P(BadLists, AreRefusedWithAReason) {
  const SectionListParse parsed = parseSectionList(GetParam().text);
  EXPECT_FALSE(parsed.list.has_value());
  EXPECT_EQ(parsed.error, GetParam().error);
}

// The reason tells a missing number (1, or -2) from something left over after one (1x or 1-2-3).
// The limit is 1000000000000 itself, one more being refused; the 23-digit number would not fit 64
// bits, so it must be refused rather than wrap to a smaller value.
INSTANTIATE_TEST_SUITE_P(
    SectionList, BadLists,
    testing::Values(
        BadCase{"", "expected a section number"}, BadCase{"0", "sections are numbered from 1"},
        BadCase{"0-3", "sections are numbered from 1"}, BadCase{"5-3", "range runs backwards"},
        BadCase{"1,,2", "expected a section number"}, BadCase{"1,", "expected a section number"},
        BadCase{",1", "expected a section number"}, BadCase{"1-", "expected a section number"},
        BadCase{"-2", "expected a section number"}, BadCase{"1-2-3", "unexpected character"},
        BadCase{"1 ,2", "unexpected character"}, BadCase{" 1", "expected a section number"},
        BadCase{"+1", "expected a section number"}, BadCase{"1x", "unexpected character"},
        BadCase{"a", "expected a section number"},
        BadCase{"1000000000001", "section number too large"},
        BadCase{"99999999999999999999999", "section number too large"}));

TEST(SectionListSelection, CoversExactlyTheNamedNumbers) {
  const SectionList list = *parseSectionList("2,5-7,6").list;
  std::vector<std::uint64_t> chosen;
  for (std::uint64_t n = 1; n <= 9; ++n) {
    if (selects(list, n)) {
      chosen.push_back(n);
    }
  }
  EXPECT_EQ(chosen, (std::vector<std::uint64_t>{2, 5, 6, 7}));
  // The highest number selected, not the last one written: the text ends in 6, but 5-7 reaches 7.
  EXPECT_EQ(lastSelected(list), 7u);
}

}  // namespace
}  // namespace quarnel::pack
