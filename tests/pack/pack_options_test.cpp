// The command line as a record: accepted forms of options and operands, and
// the one-line reason for each usage error.
#include "pack/cli/pack_options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace quarnel::pack {
namespace {

// GoogleTest calls this for each row and appends the result to the test's name, as in
// Arguments/GoodLines.ParseIntoTheRecord/CreateWithForce. It works for any case type with a name
// member. A row's name must therefore be unique within its instantiation and hold only letters,
// digits and underscores, or GoogleTest rejects the suite.
template <class Case>
std::string caseName(const testing::TestParamInfo<Case>& param) {
  return param.param.name;
}

// One accepted command line and the record it must give. Rows fill the fields by position, so
// reordering or inserting a field changes the meaning of existing rows, and a row that sets a late
// field must spell out the earlier ones: StdoutCombined writes "." only to reach sections. A row
// that stops early still checks the rest, because the test compares the defaults below too.
struct GoodLine {
  const char* name;
  // The words after the program's name, which is not included; in an ordinary line the first word
  // is the command.
  std::vector<std::string> args;
  PackCommand command;
  // What must remain, in the order typed, once options, their values and a first "--" are taken
  // out.
  std::vector<std::string> operands;
  bool force = false;
  bool keepBroken = false;
  bool json = false;
  // The net count: each -v or --verbose adds one and each -q takes one away, so "-q --verbose -q"
  // gives -1 + 1 - 1 = -1, and "-vv" gives 2.
  int verbosity = 0;
  // The default is what the parser must give when -C is absent. A given value is kept as typed,
  // even when it looks like an option, as "-v" does after "-C".
  std::string directory = ".";
  std::string sections = "";  // as "first-last,..."; "" for none
};

// GoogleTest finds this overload through the type's namespace, so it must stay beside GoodLine.
// Without it, a failing row would be shown as a dump of the struct's bytes instead of its name.
void PrintTo(const GoodLine& c, std::ostream* os) {
  *os << c.name;
}

// Flattens a parsed section list to text, so that a row can state it as a plain string and a
// mismatch prints readably. A single number is a range whose ends are equal: "1,3-5" becomes
// "1-1,3-5". An absent list and a list without ranges both give "", so this comparison cannot tell
// them apart.
std::string describe(const std::optional<SectionList>& list) {
  std::string s;
  if (list) {
    for (const SectionRange& r : list->ranges) {
      // The string is empty only before the first range, since each pass adds at least a dash;
      // commas therefore fall between ranges and not at either end.
      if (!s.empty())
        s += ',';
      s += std::to_string(r.first);
      s += '-';
      s += std::to_string(r.last);
    }
  }
  return s;
}

class GoodLines : public testing::TestWithParam<GoodLine> {};

// Compares the fields that GoodLine carries. Rows that use --split, --null, --files-from or
// --stdout show here only that the line is accepted and which operands are left; the values of
// those options are checked in StreamOptions. Thread counts and progress delays have suites of
// their own further down.
TEST_P(GoodLines, ParseIntoTheRecord) {
  const GoodLine& c = GetParam();
  const OptionsParse parsed = parseArguments(c.args);
  // An empty usageError means the line was accepted. This stops the test on a refusal, whose text
  // is then printed, rather than adding a string of mismatches from a record that was not
  // completed.
  ASSERT_EQ(parsed.usageError, "");
  const PackOptions& o = parsed.options;
  // From here on the checks do not stop at a failure, so one run shows every field that differs.
  EXPECT_EQ(o.command, c.command);
  EXPECT_EQ(o.operands, c.operands);
  EXPECT_EQ(o.force, c.force);
  EXPECT_EQ(o.keepBroken, c.keepBroken);
  EXPECT_EQ(o.json, c.json);
  EXPECT_EQ(o.verbosity, c.verbosity);
  EXPECT_EQ(o.directory, c.directory);
  EXPECT_EQ(describe(o.sections), c.sections);
}

// A value option takes the rest of its word, or the next word if nothing is left: "-fCdir" is -f
// plus -C with "dir", and "-cs2" is -c plus -s with "2". A long option's value starts after the
// first equals sign, so "--directory=a=b" gives "a=b". After the first "--" everything is an
// operand, including a second "--". Help and version lift the operand rules: "create --help" is
// accepted with no files. In DashAsOutAndInput the first "-" is the output, so standard input is
// still read only once.
INSTANTIATE_TEST_SUITE_P(
    Arguments, GoodLines,
    testing::Values(
        GoodLine{"CreateWithForce",
                 {"create", "-f", "o.dat", "a"},
                 PackCommand::create,
                 {"o.dat", "a"},
                 true},
        GoodLine{"LongForceAfterOperands",
                 {"create", "o.dat", "a", "b", "--force"},
                 PackCommand::create,
                 {"o.dat", "a", "b"},
                 true},
        GoodLine{"CombinedShortFlags",
                 {"extract", "-fv", "in.dat"},
                 PackCommand::extract,
                 {"in.dat"},
                 true,
                 false,
                 false,
                 1},
        GoodLine{"ValueInSameWord",
                 {"extract", "-Cout", "-s1,3-5", "in.dat"},
                 PackCommand::extract,
                 {"in.dat"},
                 false,
                 false,
                 false,
                 0,
                 "out",
                 "1-1,3-5"},
        GoodLine{"ValueInNextWord",
                 {"extract", "-C", "out", "--sections", "2", "in.dat"},
                 PackCommand::extract,
                 {"in.dat"},
                 false,
                 false,
                 false,
                 0,
                 "out",
                 "2-2"},
        GoodLine{"ValueAfterEquals",
                 {"extract", "--directory=a=b", "--sections=4-4", "--keep-broken", "in.dat"},
                 PackCommand::extract,
                 {"in.dat"},
                 false,
                 true,
                 false,
                 0,
                 "a=b",
                 "4-4"},
        GoodLine{"ClusterEndsInValueOption",
                 {"extract", "-fCdir", "in.dat"},
                 PackCommand::extract,
                 {"in.dat"},
                 true,
                 false,
                 false,
                 0,
                 "dir"},
        GoodLine{"ValueLooksLikeAnOption",
                 {"extract", "-C", "-v", "in.dat"},
                 PackCommand::extract,
                 {"in.dat"},
                 false,
                 false,
                 false,
                 0,
                 "-v"},
        GoodLine{"ListJsonVerbose",
                 {"list", "--json", "-vv", "a", "b"},
                 PackCommand::list,
                 {"a", "b"},
                 false,
                 false,
                 true,
                 2},
        GoodLine{"QuietAndVerboseCount",
                 {"test", "-q", "--verbose", "-q", "a"},
                 PackCommand::test,
                 {"a"},
                 false,
                 false,
                 false,
                 -1},
        GoodLine{
            "ListQuiet", {"list", "-q", "a"}, PackCommand::list, {"a"}, false, false, false, -1},
        GoodLine{"DashIsAnOperand", {"test", "-"}, PackCommand::test, {"-"}},
        GoodLine{
            "DashAsOutAndInput", {"create", "--split", "-", "-"}, PackCommand::create, {"-", "-"}},
        GoodLine{"OutOnlyWithFilesFrom",
                 {"create", "--files-from", "-", "--null", "o.dat"},
                 PackCommand::create,
                 {"o.dat"}},
        GoodLine{"ListWithFilesFromAlone", {"list", "--files-from=names"}, PackCommand::list, {}},
        GoodLine{"ExtractWithFilesFromAlone",
                 {"extract", "-c", "--null", "--files-from", "names"},
                 PackCommand::extract,
                 {}},
        GoodLine{"DumpWithFilesFromAlone", {"dump", "--files-from=names"}, PackCommand::dump, {}},
        GoodLine{"StdoutCombined",
                 {"extract", "-cs2", "in.dat"},
                 PackCommand::extract,
                 {"in.dat"},
                 false,
                 false,
                 false,
                 0,
                 ".",
                 "2-2"},
        GoodLine{"ExtractSeveralInputs",
                 {"extract", "a", "-", "-s", "1", "b"},
                 PackCommand::extract,
                 {"a", "-", "b"},
                 false,
                 false,
                 false,
                 0,
                 ".",
                 "1-1"},
        GoodLine{"DumpSeveralInputs", {"dump", "a", "b", "-"}, PackCommand::dump, {"a", "b", "-"}},
        GoodLine{"DoubleDashEndsOptions",
                 {"test", "--", "-v", "--json", "--"},
                 PackCommand::test,
                 {"-v", "--json", "--"}},
        GoodLine{"AssembleTwo", {"assemble", "-", "o"}, PackCommand::assemble, {"-", "o"}},
        GoodLine{"OptimizeTwo", {"optimize", "a", "b"}, PackCommand::optimize, {"a", "b"}},
        GoodLine{"HelpWord", {"help"}, PackCommand::help, {}},
        GoodLine{"HelpFirst", {"--help"}, PackCommand::help, {}},
        GoodLine{"HelpAfterCommand", {"list", "-h"}, PackCommand::help, {}},
        GoodLine{"HelpWithoutOperands", {"create", "--help"}, PackCommand::help, {}},
        GoodLine{"VersionShort", {"-V"}, PackCommand::version, {}},
        GoodLine{"VersionAfterCommand", {"test", "--version"}, PackCommand::version, {}}),
    caseName<GoodLine>);

// The two lines set complementary options, and each also checks that what the other sets stays
// off. An option stored in the wrong field would then fail on one side or the other.
TEST(StreamOptions, LandInTheirFields) {
  // "names" is taken as the value of --files-from, which leaves out.dat as the only operand.
  // create accepts a lone output here because its inputs come from the list; without the option
  // the same shape is refused, as CreateWithoutFiles shows.
  const OptionsParse create =
      parseArguments({"create", "--split", "--null", "--files-from", "names", "out.dat"});
  ASSERT_EQ(create.usageError, "");
  EXPECT_TRUE(create.options.split);
  EXPECT_TRUE(create.options.nullSeparated);
  EXPECT_EQ(create.options.filesFrom, "names");
  EXPECT_FALSE(create.options.toStandardOutput);
  const OptionsParse extract = parseArguments({"extract", "--stdout", "in.dat"});
  ASSERT_EQ(extract.usageError, "");
  EXPECT_TRUE(extract.options.toStandardOutput);
  EXPECT_FALSE(extract.options.split);
  // An empty string stands for "not given". It cannot also mean an empty name typed by the user,
  // because "--files-from=" is a usage error (FilesFromEmpty).
  EXPECT_EQ(extract.options.filesFrom, "");
}

// One refused command line. The message is compared whole, so changing any wording, quote or
// punctuation in the parser's errors means changing the rows here as well.
struct BadLine {
  const char* name;
  std::vector<std::string> args;
  const char* error;
};

void PrintTo(const BadLine& c, std::ostream* os) {
  *os << c.name;
}

class BadLines : public testing::TestWithParam<BadLine> {};

// Only the message is checked; what the options hold after a refusal is left open, and callers
// should not take it from these tests as defined.
TEST_P(BadLines, AreUsageErrors) {
  EXPECT_EQ(parseArguments(GetParam().args).usageError, GetParam().error);
}

// An unknown option is quoted as typed, except in a cluster, where only the offending letter is
// named: "-vz" reports '-z'. Errors about an option's use name its short form where it has one, so
// "--directory=" is reported as -C. A value option takes the next word even if it begins with a
// dash, which makes "--threads -2" a bad count and not an unknown option. Each "-" that stands for
// an input counts towards the single read of standard input, also across "--", as in "dump - --
// -".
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
        BadLine{"DumpNoInput", {"dump", "-s", "1"}, "'dump' needs at least one input file"},
        BadLine{"ExtractNoInput", {"extract", "-f"}, "'extract' needs at least one input file"},
        BadLine{"ListNoInput",
                {
                    "list",
                    "--",
                },
                "'list' needs at least one input file"},
        BadLine{"TestNoInput", {"test"}, "'test' needs at least one input file"},
        BadLine{"ThreadsNegative",
                {"extract", "--threads", "-2", "a"},
                "invalid thread count '-2': expected a whole number (0 for one per core)"},
        BadLine{"ThreadsSigned",
                {"test", "-T+4", "a"},
                "invalid thread count '+4': expected a whole number (0 for one per core)"},
        BadLine{"ThreadsTrailingGarbage",
                {"list", "-T", "4x", "a"},
                "invalid thread count '4x': expected a whole number (0 for one per core)"},
        BadLine{"ThreadsSpace",
                {"list", "-T", " 4", "a"},
                "invalid thread count ' 4': expected a whole number (0 for one per core)"},
        BadLine{"ThreadsEmpty",
                {"test", "--threads=", "a"},
                "invalid thread count '': expected a whole number (0 for one per core)"},
        BadLine{"ThreadsWithoutValue", {"test", "a", "-T"}, "option '-T' needs a value"},
        BadLine{"ThreadsTwice", {"test", "-T1", "-T2", "a"}, "option -T given twice"},
        BadLine{
            "StdoutOnCreate", {"create", "-c", "o", "a"}, "option -c does not apply to 'create'"},
        BadLine{"SplitOnExtract",
                {"extract", "--split", "a"},
                "option --split does not apply to 'extract'"},
        BadLine{"FilesFromOnAssemble",
                {"assemble", "--files-from", "l", "a", "b"},
                "option --files-from does not apply to 'assemble'"},
        BadLine{"StandardInputAsListAndInputOfDump",
                {"dump", "--files-from=-", "-"},
                "standard input cannot be both the list of names and an input"},
        BadLine{"FilesFromEmpty",
                {"create", "--files-from=", "o"},
                "option --files-from needs a file name"},
        BadLine{"FilesFromTwice",
                {"create", "--files-from", "l", "--files-from", "m", "o"},
                "option --files-from given twice"},
        BadLine{"NullWithoutFilesFrom",
                {"create", "--null", "o", "a"},
                "option --null needs --files-from"},
        BadLine{"CreateWithFilesFromButNoOut",
                {"create", "--files-from", "l"},
                "'create' needs an output file and at least one input FILE (the FILEs may come "
                "from --files-from)"},
        BadLine{"DirectoryWithStdout",
                {"extract", "-c", "-C", "d", "a"},
                "option -C does not apply with -c: the bytes go to standard output"},
        BadLine{"StandardInputTwice",
                {"create", "o", "-", "a", "-"},
                "standard input ('-') can be read only once"},
        BadLine{"StandardInputTwiceInTest",
                {"test", "-", "-"},
                "standard input ('-') can be read only once"},
        BadLine{"StandardInputTwiceInExtract",
                {"extract", "-c", "-", "a", "-"},
                "standard input ('-') can be read only once"},
        BadLine{"StandardInputTwiceInDump",
                {"dump", "-", "--", "-"},
                "standard input ('-') can be read only once"},
        BadLine{"StandardInputAsListAndInput",
                {"list", "--files-from", "-", "-"},
                "standard input cannot be both the list of names and an input"},
        // Commands of a fixed number of operands take exactly that many.
        BadLine{"AssembleOneOperand",
                {"assemble", "-"},
                "'assemble' needs a LISTING (or - for standard input) and an output file"},
        BadLine{"AssembleThreeOperands",
                {"assemble", "l", "o", "x"},
                "'assemble' needs a LISTING (or - for standard input) and an output file"},
        BadLine{"OptimizeNoOperand",
                {"optimize", "-f"},
                "'optimize' needs an input file and an output file"},
        BadLine{"OptimizeThreeOperands",
                {"optimize", "a", "b", "c"},
                "'optimize' needs an input file and an output file"}),
    caseName<BadLine>);

// -T as parsed, and the thread count a command then works with: as given,
// lowered to maxThreads when larger (however many digits), and one per core
// when not given or 0.
struct ThreadsLine {
  const char* name;
  std::vector<std::string> args;
  // Typing 0 and leaving -T out give the same record, so code that reads it cannot tell the two
  // apart.
  unsigned parsed;  // 0: not given
  // The machine's core count is not known to the table, so 0 marks the rows whose expected value
  // the test works out when it runs.
  unsigned used;    // 0: one per core, as the machine reports it
};

void PrintTo(const ThreadsLine& c, std::ostream* os) {
  *os << c.name;
}

class ThreadsLines : public testing::TestWithParam<ThreadsLine> {};

// Checks two stages: the number stored by the parser, then what threadsToUse makes of it. The cap
// already shows in the first, since "65" must be stored as maxThreads and not as 65.
TEST_P(ThreadsLines, GiveTheThreadCount) {
  const ThreadsLine& c = GetParam();
  const OptionsParse parsed = parseArguments(c.args);
  ASSERT_EQ(parsed.usageError, "");
  EXPECT_EQ(parsed.options.threads, c.parsed);
  // hardware_concurrency may return 0 when the count cannot be found, so the result is raised to
  // at least 1 after the cap is applied. With a cap of 64, 8 cores give 8, 128 give 64 and an
  // unknown count gives 1.
  const unsigned cores = std::max(1u, std::min(maxThreads, std::thread::hardware_concurrency()));
  EXPECT_EQ(threadsToUse(parsed.options), c.used == 0 ? cores : c.used);
}

// The rows for 64 and 65 both expect maxThreads, which pins the cap at 64; changing the constant
// means changing these texts. Huge has 23 digits, more than a 64-bit integer can hold, and must
// still be lowered to the cap, neither wrapping round nor being refused.
INSTANTIATE_TEST_SUITE_P(
    Arguments, ThreadsLines,
    testing::Values(
        ThreadsLine{"Default", {"test", "a"}, 0, 0},
        ThreadsLine{"ZeroIsOnePerCore", {"test", "-T", "0", "a"}, 0, 0},
        ThreadsLine{"ZerosAreOnePerCore", {"create", "--threads=000", "o", "a"}, 0, 0},
        ThreadsLine{"One", {"test", "-T", "1", "a"}, 1, 1},
        ThreadsLine{"SameWord", {"create", "-T3", "o", "a"}, 3, 3},
        ThreadsLine{"LongWithEquals", {"extract", "--threads=8", "a"}, 8, 8},
        ThreadsLine{"LongNextWord", {"list", "--threads", "2", "a"}, 2, 2},
        ThreadsLine{"LeadingZeros", {"test", "-T", "007", "a"}, 7, 7},
        ThreadsLine{"InCluster", {"extract", "-fT2", "a"}, 2, 2},
        ThreadsLine{"AtTheCap", {"test", "-T", "64", "a"}, maxThreads, maxThreads},
        ThreadsLine{"JustOverTheCap", {"test", "-T", "65", "a"}, maxThreads, maxThreads},
        ThreadsLine{
            "Huge", {"test", "-T", "99999999999999999999999", "a"}, maxThreads, maxThreads}),
    caseName<ThreadsLine>);

// --progress-delay as parsed: milliseconds from 0 to a day, for the
// commands that may show a progress line.
struct DelayLine {
  const char* name;
  std::vector<std::string> args;
  // Optional, unlike the thread count, because 0 is a delay in its own right and must stay
  // distinct from no option at all.
  std::optional<long long> milliseconds;  // none: not given
};

void PrintTo(const DelayLine& c, std::ostream* os) {
  *os << c.name;
}

class DelayLines : public testing::TestWithParam<DelayLine> {};

// Presence is compared first and the value only where one is expected, so Default and TestDefault
// pass only if the parser leaves the delay unset.
TEST_P(DelayLines, GiveTheProgressDelay) {
  const DelayLine& c = GetParam();
  const OptionsParse parsed = parseArguments(c.args);
  ASSERT_EQ(parsed.usageError, "");
  // This must stop the test on a mismatch: the dereference below relies on progressDelay holding a
  // value whenever the row does.
  ASSERT_EQ(parsed.options.progressDelay.has_value(), c.milliseconds.has_value());
  if (c.milliseconds) {
    // The bare count is compared with the number typed, so storing the delay in another unit would
    // fail here.
    EXPECT_EQ(parsed.options.progressDelay->count(), *c.milliseconds);
  }
}

// The upper bound is inclusive: 24 * 60 * 60 * 1000 = 86400000 is accepted. "0010" must give 10,
// which shows that a leading zero does not switch to octal, where it would be 8. The rows also
// cover each command that takes the option: create, extract, list, test and optimize.
INSTANTIATE_TEST_SUITE_P(
    Arguments, DelayLines,
    testing::Values(DelayLine{"Default", {"create", "o", "a"}, std::nullopt},
                    DelayLine{"Zero", {"create", "--progress-delay=0", "o", "a"}, 0},
                    DelayLine{"NextWord", {"create", "o", "--progress-delay", "250", "a"}, 250},
                    DelayLine{"LeadingZeros", {"create", "--progress-delay=0010", "o", "a"}, 10},
                    DelayLine{"ADay", {"create", "--progress-delay=86400000", "o", "a"}, 86400000},
                    DelayLine{"Extract", {"extract", "--progress-delay=7", "in"}, 7},
                    DelayLine{"ExtractJoined", {"extract", "-c", "--progress-delay", "8", "in"}, 8},
                    DelayLine{"List", {"list", "a", "--progress-delay=9", "b"}, 9},
                    DelayLine{"Test", {"test", "--progress-delay=10", "a"}, 10},
                    DelayLine{"Optimize", {"optimize", "--progress-delay=11", "a", "b"}, 11},
                    DelayLine{"TestDefault", {"test", "a"}, std::nullopt}),
    caseName<DelayLine>);

// A second set of rows for the BadLines test above. Its prefix must differ from "Arguments", as
// the two would otherwise produce clashing suite names. Unlike -T, a delay above the limit is
// refused and not lowered: 86400001 is one millisecond too many, and the 20-digit value, too large
// for 64 bits, must get the same message. Giving the option twice is an error even when both
// values agree.
INSTANTIATE_TEST_SUITE_P(
    ProgressDelay, BadLines,
    testing::Values(
        BadLine{"OverADay",
                {"create", "--progress-delay=86400001", "o", "a"},
                "invalid progress delay '86400001': expected milliseconds from 0 to 86400000"},
        BadLine{"Huge",
                {"create", "--progress-delay=99999999999999999999", "o", "a"},
                "invalid progress delay '99999999999999999999': expected milliseconds from 0 to "
                "86400000"},
        BadLine{"Negative",
                {"create", "--progress-delay", "-1", "o", "a"},
                "invalid progress delay '-1': expected milliseconds from 0 to 86400000"},
        BadLine{"Fraction",
                {"create", "--progress-delay=0.5", "o", "a"},
                "invalid progress delay '0.5': expected milliseconds from 0 to 86400000"},
        BadLine{"Empty",
                {"create", "--progress-delay=", "o", "a"},
                "invalid progress delay '': expected milliseconds from 0 to 86400000"},
        BadLine{"Twice",
                {"create", "--progress-delay=1", "--progress-delay=1", "o", "a"},
                "option --progress-delay given twice"},
        BadLine{"OnDump",
                {"dump", "--progress-delay=0", "a"},
                "option --progress-delay does not apply to 'dump'"},
        BadLine{"OnAssemble",
                {"assemble", "--progress-delay=0", "a", "b"},
                "option --progress-delay does not apply to 'assemble'"}),
    caseName<BadLine>);

}  // namespace
}  // namespace quarnel::pack
