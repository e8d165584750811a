// How names and user texts are shown in the table and on standard error:
// bare when every character is printable, else shell-quoted as $'...'. Each
// quoted form is also handed to bash, which must give back the exact bytes.
#include "pack/text/shown_text.h"

#include <gtest/gtest.h>

#include "tests/support/run_program.h"

namespace quarnel::pack {
namespace {

using namespace std::string_literals;

struct ShownCase {
  const char* name;
  std::string bytes;
  std::string shown;   // shownName
  std::string quoted;  // quotedText
};

void PrintTo(const ShownCase& c, std::ostream* os) {
  *os << c.name;
}

class Shown : public testing::TestWithParam<ShownCase> {};

TEST_P(Shown, NamesAreBareOnlyWhenPrintableAndQuotedTextsAlwaysQuoted) {
  EXPECT_EQ(shownName(GetParam().bytes), GetParam().shown);
  EXPECT_EQ(quotedText(GetParam().bytes), GetParam().quoted);
}

// The shell reads every quoted form back as the original bytes.
TEST_P(Shown, ShellReadsTheQuotedFormBackExactly) {
  const test::TempFolder folder;
  for (const std::string& form : {GetParam().shown, GetParam().quoted}) {
    if (form == GetParam().shown && form == GetParam().bytes) {
      continue;  // a bare name is not shell syntax
    }
    const test::ProgramRun run =
        test::runProgram("/bin/bash", {"-c", "printf %s " + form}, folder.path());
    EXPECT_EQ(run.exitStatus, 0) << form;
    EXPECT_EQ(run.out, GetParam().bytes) << form;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Shown,
    testing::Values(ShownCase{"Plain", "sample.dat", "sample.dat", "'sample.dat'"},
                    ShownCase{"SpacesStayBare", "my file.dat", "my file.dat", "'my file.dat'"},
                    ShownCase{"Empty", "", "''", "''"},
                    ShownCase{"Utf8Kept", "\xc3\xa9t\xc3\xa9.dat", "\xc3\xa9t\xc3\xa9.dat",
                              "'\xc3\xa9t\xc3\xa9.dat'"},
                    ShownCase{"LineBreakCannotFakeARow", "a\n      9  fake", "$'a\\n      9  fake'",
                              "$'a\\n      9  fake'"},
                    ShownCase{"EscapeSequence", "\x1b[2Jx", "$'\\033[2Jx'", "$'\\033[2Jx'"},
                    ShownCase{"NamedEscapes", "\a\b\t\v\f\r", "$'\\a\\b\\t\\v\\f\\r'",
                              "$'\\a\\b\\t\\v\\f\\r'"},
                    ShownCase{"QuoteAndBackslashInAQuotedName", "it's\\\x01", "$'it\\'s\\\\\\001'",
                              "$'it\\'s\\\\\\001'"},
                    ShownCase{"QuoteAloneStaysBareAsAName", "it's", "it's", "$'it\\'s'"},
                    ShownCase{"Delete", "a\x7f", "$'a\\177'", "$'a\\177'"},
                    ShownCase{"InvalidUtf8", "a\xff\xc3", "$'a\\377\\303'", "$'a\\377\\303'"},
                    ShownCase{"C1Control",
                              "a\xc2\x9b"
                              "1m",
                              "$'a\\302\\2331m'", "$'a\\302\\2331m'"},
                    ShownCase{"LooksQuoted", "$'x'", "$'$\\'x\\''", "$'$\\'x\\''"}),
    [](const testing::TestParamInfo<ShownCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace quarnel::pack
