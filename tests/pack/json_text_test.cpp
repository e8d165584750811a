// JSON string literals for arbitrary file-name bytes: escapes, kept UTF-8,
// and the \udcXX form for every byte outside a valid sequence.
#include "pack/text/json_text.h"

#include <gtest/gtest.h>

namespace quarnel::pack {
namespace {

// Gives each test the name of its row, so names must be unique within a suite and hold only
// letters, digits and underscores, or GoogleTest rejects them.
template <class Case>
std::string caseName(const testing::TestParamInfo<Case>& param) {
  return param.param.name;
}

struct JsonCase {
  const char* name;
  // The s suffix on a literal keeps what follows a NUL: "a\0b"s is three bytes, while the bare
  // literal would end after a.
  std::string bytes;
  std::string literal;
};

void PrintTo(const JsonCase& c, std::ostream* os) {
  *os << c.name;
}

class JsonStrings : public testing::TestWithParam<JsonCase> {};

TEST_P(JsonStrings, EscapeExactlyWhatJsonAndUtf8Need) {
  EXPECT_EQ(jsonString(GetParam().bytes), GetParam().literal);
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    FileNames, JsonStrings,
    testing::Values(JsonCase{"Plain", "sample.dat", R"("sample.dat")"},
                    JsonCase{"Empty", "", R"("")"},
                    JsonCase{"QuoteAndBackslash", R"(a"b\c)", R"("a\"b\\c")"},
                    JsonCase{"Controls", "a\nb\tc\x01\x1f\x7f"s, R"("a\nb\tc\u0001\u001f\u007f")"},
                    JsonCase{"NulByte", "a\0b"s, R"("a\u0000b")"},
                    JsonCase{"ValidUtf8Kept", "\xc3\xa9t\xc3\xa9-\xe2\x82\xac-\xf0\x9f\x98\x80",
                             "\"\xc3\xa9t\xc3\xa9-\xe2\x82\xac-\xf0\x9f\x98\x80\""},
                    JsonCase{"LoneHighByte", "a\xff", R"("a\udcff")"},
                    JsonCase{"LoneContinuation", "\x80z", R"("\udc80z")"},
                    JsonCase{"CutSequence", "\xe2\x82", R"("\udce2\udc82")"},
                    JsonCase{"OverlongSlash", "\xc0\xaf", R"("\udcc0\udcaf")"},
                    JsonCase{"OverlongThreeByte", "\xe0\x80\xaf", R"("\udce0\udc80\udcaf")"},
                    JsonCase{"Surrogate", "\xed\xa0\x80", R"("\udced\udca0\udc80")"},
                    JsonCase{"PastUnicode", "\xf4\x90\x80\x80", R"("\udcf4\udc90\udc80\udc80")"},
                    JsonCase{"LargestCodePoint", "\xf4\x8f\xbf\xbf", "\"\xf4\x8f\xbf\xbf\""},
                    JsonCase{"InvalidThenValid", "\xff\xc3\xa9", "\"\\udcff\xc3\xa9\""}),
    caseName<JsonCase>);

}  // namespace
}  // namespace quarnel::pack
