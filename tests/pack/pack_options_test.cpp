// The command line as a record: accepted forms of options and operands, and
// the one-line reason for each usage error.
#include "pack/pack_options.h"

#include <gtest/gtest.h>

namespace quarnel::pack {
namespace {

template <class Case>
std::string caseName(const testing::TestParamInfo<Case>& param) {
  return param.param.name;
}

struct GoodLine {
  const char* name;
  std::vector<std::string> args;
  Command command;
  std::vector<std::string> operands;
  bool force = false;
  bool keepBroken = false;
  bool json = false;
  int verbosity = 0;
  std::string directory = ".";
  std::string sections = "";  // as "first-last,..."; "" for none
};

void PrintTo(const GoodLine& c, std::ostream* os) {
  *os << c.name;
}

std::string describe(const std::optional<SectionList>& list) {
  std::string s;
  if (list) {
    for (const SectionRange& r : list->ranges) {
      s += (s.empty() ? "" : ",") + std::to_string(r.first) + "-" + std::to_string(r.last);
    }
  }
  return s;
}

class GoodLines : public testing::TestWithParam<GoodLine> {};

TEST_P(GoodLines, ParseIntoTheRecord) {
  const GoodLine& c = GetParam();
  const OptionsParse parsed = parseArguments(c.args);
  ASSERT_EQ(parsed.usageError, "");
  const PackOptions& o = parsed.options;
  EXPECT_EQ(o.command, c.command);
  EXPECT_EQ(o.operands, c.operands);
  EXPECT_EQ(o.force, c.force);
  EXPECT_EQ(o.keepBroken, c.keepBroken);
  EXPECT_EQ(o.json, c.json);
  EXPECT_EQ(o.verbosity, c.verbosity);
  EXPECT_EQ(o.directory, c.directory);
  EXPECT_EQ(describe(o.sections), c.sections);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, GoodLines,
    testing::Values(GoodLine{"CreateWithForce",
                             {"create", "-f", "o.dat", "a"},
                             Command::create,
                             {"o.dat", "a"},
                             true},
                    GoodLine{"LongForceAfterOperands",
                             {"create", "o.dat", "a", "b", "--force"},
                             Command::create,
                             {"o.dat", "a", "b"},
                             true},
                    GoodLine{"CombinedShortFlags",
                             {"extract", "-fv", "in.dat"},
                             Command::extract,
                             {"in.dat"},
                             true,
                             false,
                             false,
                             1},
                    GoodLine{"ValueInSameWord",
                             {"extract", "-Cout", "-s1,3-5", "in.dat"},
                             Command::extract,
                             {"in.dat"},
                             false,
                             false,
                             false,
                             0,
                             "out",
                             "1-1,3-5"},
                    GoodLine{"ValueInNextWord",
                             {"extract", "-C", "out", "--sections", "2", "in.dat"},
                             Command::extract,
                             {"in.dat"},
                             false,
                             false,
                             false,
                             0,
                             "out",
                             "2-2"},
                    GoodLine{
                        "ValueAfterEquals",
                        {"extract", "--directory=a=b", "--sections=4-4", "--keep-broken", "in.dat"},
                        Command::extract,
                        {"in.dat"},
                        false,
                        true,
                        false,
                        0,
                        "a=b",
                        "4-4"},
                    GoodLine{"ClusterEndsInValueOption",
                             {"extract", "-fCdir", "in.dat"},
                             Command::extract,
                             {"in.dat"},
                             true,
                             false,
                             false,
                             0,
                             "dir"},
                    GoodLine{"ValueLooksLikeAnOption",
                             {"extract", "-C", "-v", "in.dat"},
                             Command::extract,
                             {"in.dat"},
                             false,
                             false,
                             false,
                             0,
                             "-v"},
                    GoodLine{"ListJsonVerbose",
                             {"list", "--json", "-vv", "a", "b"},
                             Command::list,
                             {"a", "b"},
                             false,
                             false,
                             true,
                             2},
                    GoodLine{"QuietAndVerboseCount",
                             {"test", "-q", "--verbose", "-q", "a"},
                             Command::test,
                             {"a"},
                             false,
                             false,
                             false,
                             -1},
                    GoodLine{"DashIsAFile", {"test", "-"}, Command::test, {"-"}},
                    GoodLine{"DoubleDashEndsOptions",
                             {"test", "--", "-v", "--json", "--"},
                             Command::test,
                             {"-v", "--json", "--"}},
                    GoodLine{"HelpWord", {"help"}, Command::help, {}},
                    GoodLine{"HelpFirst", {"--help"}, Command::help, {}},
                    GoodLine{"HelpAfterCommand", {"list", "-h"}, Command::help, {}},
                    GoodLine{"HelpWithoutOperands", {"create", "--help"}, Command::help, {}},
                    GoodLine{"VersionShort", {"-V"}, Command::version, {}},
                    GoodLine{"VersionAfterCommand", {"test", "--version"}, Command::version, {}}),
    caseName<GoodLine>);

struct BadLine {
  const char* name;
  std::vector<std::string> args;
  const char* error;
};

void PrintTo(const BadLine& c, std::ostream* os) {
  *os << c.name;
}

class BadLines : public testing::TestWithParam<BadLine> {};

TEST_P(BadLines, AreUsageErrors) {
  EXPECT_EQ(parseArguments(GetParam().args).usageError, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, BadLines,
    testing::Values(
        BadLine{"Nothing", {}, "no command given"},
        BadLine{"UnknownCommand", {"pack", "x"}, "unknown command 'pack'"},
        BadLine{
            "OptionBeforeCommand", {"-f", "create", "o", "a"}, "expected a command before '-f'"},
        BadLine{"UnknownShort", {"list", "-x", "a"}, "unknown option '-x'"},
        BadLine{"UnknownInCluster", {"list", "-vz", "a"}, "unknown option '-z'"},
        BadLine{"UnknownLong", {"list", "--jsn", "a"}, "unknown option '--jsn'"},
        BadLine{"NoAbbreviations", {"create", "--for", "o", "a"}, "unknown option '--for'"},
        BadLine{"FlagWithValue", {"list", "--json=yes", "a"}, "option '--json' takes no value"},
        BadLine{"ForceOnList", {"list", "-f", "a"}, "option -f does not apply to 'list'"},
        BadLine{"JsonOnTest", {"test", "--json", "a"}, "option --json does not apply to 'test'"},
        BadLine{"SectionsOnCreate",
                {"create", "-s", "1", "o", "a"},
                "option -s does not apply to 'create'"},
        BadLine{"DirectoryWithoutValue", {"extract", "in.dat", "-C"}, "option '-C' needs a value"},
        BadLine{"LongWithoutValue",
                {"extract", "in.dat", "--sections"},
                "option '--sections' needs a value"},
        BadLine{"EmptyDirectory",
                {"extract", "--directory=", "in.dat"},
                "option -C needs a folder name"},
        BadLine{
            "DirectoryTwice", {"extract", "-C", "a", "-C", "b", "in.dat"}, "option -C given twice"},
        BadLine{
            "SectionsTwice", {"extract", "-s", "1", "-s", "2", "in.dat"}, "option -s given twice"},
        BadLine{"SectionZero",
                {"extract", "-s", "0", "in.dat"},
                "invalid section list '0': sections are numbered from 1"},
        BadLine{"SectionsBackwards",
                {"extract", "-s3-1", "in.dat"},
                "invalid section list '3-1': range runs backwards"},
        BadLine{"CreateWithoutFiles",
                {"create", "o.dat"},
                "'create' needs an output file and at least one input FILE"},
        BadLine{
            "ExtractTwoInputs", {"extract", "a", "b"}, "'extract' needs exactly one input file"},
        BadLine{"ExtractNoInput", {"extract", "-f"}, "'extract' needs exactly one input file"},
        BadLine{"ListNoInput",
                {
                    "list",
                    "--",
                },
                "'list' needs at least one input file"},
        BadLine{"TestNoInput", {"test"}, "'test' needs at least one input file"}),
    caseName<BadLine>);

}  // namespace
}  // namespace quarnel::pack
