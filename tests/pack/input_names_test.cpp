// The lists of --files-from: names exactly as written, in order.
#include "pack/io/input_names.h"

#include <gtest/gtest.h>

namespace quarnel::pack {
namespace {

// A list as raw bytes, with what parseNameList must make of it. A row expects either names or an
// error, since a refused list yields no names at all; the empty list is the one row with neither.
struct ListCase {
  const char* name;
  // A row whose literal holds a NUL passes the length too, since the bare literal would stop at
  // the first NUL: "secret\0.txt\n" needs its 12 to keep what follows secret.
  std::string text;
  char separator;
  std::vector<std::string> names;
  std::string error;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ListCase; without it a failed row is printed as the raw bytes of the struct.
void PrintTo(const ListCase& c, std::ostream* os) {
  *os << c.name;
}

class NameLists : public testing::TestWithParam<ListCase> {};

TEST_P(NameLists, GiveTheNamesAsWritten) {
  const ListCase& c = GetParam();
  const NameListParse parsed = parseNameList(c.text, c.separator);
  // Compared for refused lists as well, so names read before the bad one must not come out:
  // "a\n\nb\n" gives no names, not just a.
  EXPECT_EQ(parsed.names, c.names);
  EXPECT_EQ(parsed.error, c.error);
}

// Positions in the errors count from 1, and a final separator ends a name rather than starting an
// empty one, so "b\na\nc\n" is three names. A NUL is reported ahead of the length: 10 + 1 + 5000
// bytes exceed 4095, yet that row expects the NUL error. The last two rows hold the limit from
// both sides, 4095 taken and 4096 refused.
INSTANTIATE_TEST_SUITE_P(
    Lists, NameLists,
    testing::Values(
        ListCase{"Empty", "", '\n', {}, ""},
        ListCase{"LinesInOrder", "b\na\nc\n", '\n', {"b", "a", "c"}, ""},
        ListCase{"LastLineWithoutNewline", "a\nb", '\n', {"a", "b"}, ""},
        ListCase{"SpacesDashesAndCarriageReturnsKept",
                 " a \n-v\n--\nx\r\n\\n\n",
                 '\n',
                 {" a ", "-v", "--", "x\r", "\\n"},
                 ""},
        ListCase{"DashIsTheFileOfThatName", "-\n", '\n', {"./-"}, ""},
        ListCase{"NulSeparatedKeepsNewlines",
                 std::string("new\nline\0tab\there\0", 18),
                 '\0',
                 {"new\nline", "tab\there"},
                 ""},
        ListCase{"AnyByteButTheSeparator", "\xff\x01 \n", '\n', {"\xff\x01 "}, ""},
        ListCase{"EmptyLineIsRefused", "a\n\nb\n", '\n', {}, "name 2 is empty"},
        ListCase{"LeadingSeparatorIsRefused", std::string("\0a", 2), '\0', {}, "name 1 is empty"},
        ListCase{"NulInANameIsRefused",
                 std::string("secret\0.txt\n", 12),
                 '\n',
                 {},
                 "name 1 holds a NUL byte, which no path can hold (--null reads NUL-ended names)"},
        ListCase{"NulStartingALaterNameIsRefused",
                 std::string("a\nb\n\0c\n", 8),
                 '\n',
                 {},
                 "name 3 holds a NUL byte, which no path can hold (--null reads NUL-ended names)"},
        ListCase{"NulEndingTheLastUnendedNameIsRefused",
                 std::string("a\nsecret\0", 9),
                 '\n',
                 {},
                 "name 2 holds a NUL byte, which no path can hold (--null reads NUL-ended names)"},
        ListCase{"NulFoundBeforeTheNameGrowsTooLong",
                 std::string(10, 'n') + '\0' + std::string(5000, 'n') + "\n",
                 '\n',
                 {},
                 "name 1 holds a NUL byte, which no path can hold (--null reads NUL-ended names)"},
        ListCase{"NulSeparatesWithNull",
                 std::string("secret\0.txt\n", 12),
                 '\0',
                 {"secret", ".txt\n"},
                 ""},
        ListCase{"NameAsLongAsAPathIsTaken",
                 "a\n" + std::string(4095, 'n'),
                 '\n',
                 {"a", std::string(4095, 'n')},
                 ""},
        ListCase{"NameLongerThanAnyPathIsRefused",
                 "a\n" + std::string(4096, 'n') + "\n",
                 '\n',
                 {},
                 "name 2 is longer than 4095 bytes, the most a path can hold"}),
    [](const testing::TestParamInfo<ListCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace quarnel::pack
