// End to end: the built quarnel-pack run in a fresh folder on small
// hand-made section files. Each case states the files given, the command
// line, the exit status, standard output, standard error and every file the
// folder holds afterwards.
#include <gtest/gtest.h>

#include "tests/pack/pack_cli.h"
#include "tests/support/bit_stream.h"
#include "tests/support/sections.h"

namespace quarnel {
namespace {

using test::BitStream;
using test::Files;
using test::makeSection;
using test::merged;
using test::runPack;
using test::sampleFile;
using test::snapshot;
using test::TempFolder;
using test::writeFiles;
using test::xorOf;

// The 14 bytes the sample's first section decodes to. The extract cases compare written files and
// joined output with it, and the list cases show its length as the unpacked size.
const std::string hello = "Hello, world!\n";
// Three runs of 28 characters, each eight times "abc" and then "-xyz", so 84 bytes: the unpacked
// size listed for the sample's second section, which takes 24 bytes packed.
const std::string abcXyz =
    "abcabcabcabcabcabcabcabc-xyzabcabcabcabcabcabcabcabc-xyzabcabcabcabcabcabcabcabc-xyz";
// The constants below are cut from this one or built on it when the program starts, in the order
// they stand in the file. Moving it below them would make them read an empty string that is not
// yet built.
const std::string sample = sampleFile();

// The sample cut 5 bytes into the second section's 14 data bytes.
const std::string cut = sample.substr(0, 41);
// The sample with its first stored checksum one off.
const std::string mismatch = [] {
  // Work on a copy: sample is constant and the other cases need it sound.
  std::string s = sample;
  // Byte 1 is the stored checksum, 0x47 in the sound section. Only that byte changes, so the
  // computed value is still 0x47 and the section still decodes to hello. That is why the cases
  // with --keep-broken can expect the full 14 bytes, with status 1.
  s[1] = 0x48;
  return s;
}();
// The sample's first section, then one whose only command copies from
// beyond the output's end.
const std::string damaged = [] {
  // These bits make two data bytes in all: the list case shows the section as 12 bytes packed, ten
  // of them its header.
  const auto data = BitStream().copy(2, 1).put(0, 6).bytes(8);
  // The checksum is computed from the data itself, so it matches and the section is reported as
  // damaged, not as a mismatch. The 8 and the 4 come back in the list case as CH and unpacked
  // size. The sound section in front shows that work on the file goes on up to the bad one and
  // that its result is kept.
  return test::sampleFirstSection() + makeSection(8, xorOf(data), 4, data);
}();
// A section that decodes to nothing, then the sample.
const std::string zeroSize = makeSection(0, 0, 0, {0xAA, 0xBB}) + sample;
// Three bytes cannot hold a ten-byte header, so they are reported as trailing bytes. Had a whole
// header been there, the rest would count as a further section instead.
const std::string trailing = sample + "\x01\x02\x03";

// Each usage error prints one line saying what is wrong and then this one, on standard error with
// status 2. The full help text is left for --help.
const std::string hint = "Try 'quarnel-pack --help' for more information.\n";
// Columns have fixed widths and the rows are compared as text, so a change of width here has to be
// made in the rows and the totals of every case too.
const std::string head = "section      offset   CH  checksum  packed  unpacked   ratio  status\n";
// Verbose adds two columns, computed after checksum and unread after ratio. Where a section has
// nothing to decode both show a dash, as in ZeroSizeSection.
const std::string headVerbose =
    "section      offset   CH  checksum  computed  packed  unpacked   ratio  unread  status\n";
// Printed once, after the last table: with two files it follows the second table, and an empty
// line stands between the two.
const std::string units = "sizes and offsets in bytes; ratio = packed / unpacked\n";
// The offset of a section is the sum of the packed sizes before it, so section 2 starts at 26. The
// ratios are 26 / 14 = 1.857 and 24 / 84 = 0.286. The total divides the sums, 50 / 98 = 0.510, and
// is not the mean of the rows.
const std::string sampleRows =
    "      1           0    3      0x47      26        14   1.857  ok\n"
    "      2          26    3      0x2d      24        84   0.286  ok\n"
    "  total                                 50        98   0.510  ok\n"
    "trailing bytes: 0\n";

// Filled by position, so the order of the fields matters to every table below. A case that gives
// standard input has to state written first, if need be as an empty {}, as DashIsStandardInput
// does for list.
struct CliCase {
  // Also becomes part of the test's name, so within one group no two cases may share it and it has
  // to be made of letters, digits or underscores.
  const char* name;
  // Written before the run, in the form snapshot gives back: a name ending in a slash is a folder.
  // The same value is then the starting point for what the folder must hold afterwards.
  Files given;
  // The arguments after the program's name. No shell stands between, so names with line breaks,
  // escape sequences or leading dashes reach the program exactly as written here.
  std::vector<std::string> args;
  // 0 when all is well, 1 for a problem with a file or its data, 2 for a command line that cannot
  // be used. One bad file among sound ones is enough for 1.
  int exitStatus;
  // Standard output and standard error are collected apart, so a case can state the order of lines
  // within each but not between the two.
  std::string out;
  std::string err;
  // Folders the run makes have to be listed as well, as "out/" with no contents. Leaving this
  // empty is a statement too: the run must change nothing.
  Files written = {};                            // files the run adds or changes
  std::optional<std::string> in = std::nullopt;  // standard input; /dev/null when none
};

// GoogleTest finds this through the type's namespace and uses it to print the parameter. Without
// it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const CliCase& c, std::ostream* os) {
  *os << c.name;
}

// GoogleTest takes test names from here in place of plain numbers, so one case can be picked by
// name with a filter. Names may recur between groups, since the group's own name goes in front:
// "Truncated" is in both List and Test.
std::string caseName(const testing::TestParamInfo<CliCase>& param) {
  return param.param.name;
}

// One test body serves every group below. The groups just split the cases by command, and a new
// case needs a table entry and no code.
class Golden : public testing::TestWithParam<CliCase> {};

// All the checks are of the kind that lets the test go on, so a failing case shows its status,
// both outputs and its files in one run. That helps, as a wrong status is easier to understand
// beside the message that came with it.
TEST_P(Golden, GivesTheStatedStatusOutputAndFiles) {
  const CliCase& c = GetParam();
  // Each case gets its own folder, so names such as s.dat can be used again and one run's files
  // cannot meet another's. Its path appears in no expected text: the program runs inside the
  // folder and is given relative names.
  TempFolder folder;
  writeFiles(folder.path(), c.given);
  const test::ProgramRun run = runPack(c.args, folder.path(), c.in);
  EXPECT_EQ(run.exitStatus, c.exitStatus);
  EXPECT_EQ(run.out, c.out);
  EXPECT_EQ(run.err, c.err);
  // The whole folder is compared, so a leftover temporary file, a changed input or a missing
  // output fails the case even if the messages are right. The merge can add or replace files but
  // not take them away, so every case also requires that all the given files are still there.
  EXPECT_EQ(snapshot(folder.path()), merged(c.given, c.written));
}

// list puts its findings in the table and keeps standard error for files it cannot open or read. A
// section counts with the sizes its header states: the one cut short still adds 24, and the
// damaged one has 12 / 4 = 3.000, giving 38 / 18 = 2.111 in all. The empty section is ten header
// bytes and two of data, so 62 / 98 = 0.633, and its own ratio is a dash because it would divide
// by 0. A failed read still gets a table, a missing file or a folder gets none.
INSTANTIATE_TEST_SUITE_P(
    List, Golden,
    testing::Values(
        CliCase{"Sample",
                {{"sample.dat", sample}},
                {"list", "sample.dat"},
                0,
                "sample.dat:\n" + head + sampleRows + units,
                ""},
        CliCase{"SampleVerbose",
                {{"sample.dat", sample}},
                {"list", "-v", "sample.dat"},
                0,
                "sample.dat:\n" + headVerbose +
                    "      1           0    3      0x47      0x47      26        14   1.857       "
                    "0  ok\n"
                    "      2          26    3      0x2d      0x2d      24        84   0.286       "
                    "0  ok\n"
                    "  total                                           50        98   0.510       "
                    "   ok\n"
                    "trailing bytes: 0\n" +
                    units,
                ""},
        CliCase{"Truncated",
                {{"cut.dat", cut}},
                {"list", "cut.dat"},
                1,
                "cut.dat:\n" + head +
                    "      1           0    3      0x47      26        14   1.857  ok\n"
                    "      2          26    3      0x2d      24        84   0.286  truncated\n"
                    "  total                                 50        98   0.510  1 problem\n"
                    "trailing bytes: 0\n" +
                    units,
                ""},
        CliCase{"ChecksumMismatchVerbose",
                {{"m.dat", mismatch}},
                {"list", "--verbose", "m.dat"},
                1,
                "m.dat:\n" + headVerbose +
                    "      1           0    3      0x48      0x47      26        14   1.857       "
                    "0  checksum mismatch\n"
                    "      2          26    3      0x2d      0x2d      24        84   0.286       "
                    "0  ok\n"
                    "  total                                           50        98   0.510       "
                    "   1 problem\n"
                    "trailing bytes: 0\n" +
                    units,
                ""},
        CliCase{"Damaged",
                {{"d.dat", damaged}},
                {"list", "d.dat"},
                1,
                "d.dat:\n" + head +
                    "      1           0    3      0x47      26        14   1.857  ok\n"
                    "      2          26    8      0x02      12         4   3.000  damaged\n"
                    "  total                                 38        18   2.111  1 problem\n"
                    "trailing bytes: 0\n" +
                    units,
                ""},
        CliCase{"ZeroByteFile",
                {{"e.dat", ""}},
                {"list", "e.dat"},
                1,
                "e.dat:\n" + head +
                    "  total                                  0         0       -  1 problem: no "
                    "sections\n"
                    "trailing bytes: 0\n" +
                    units,
                ""},
        CliCase{"ZeroSizeSection",
                {{"z.dat", zeroSize}},
                {"list", "-v", "z.dat"},
                1,
                "z.dat:\n" + headVerbose +
                    "      1           0    0      0x00         -      12         0       -       "
                    "-  empty\n"
                    "      2          12    3      0x47      0x47      26        14   1.857       "
                    "0  ok\n"
                    "      3          38    3      0x2d      0x2d      24        84   0.286       "
                    "0  ok\n"
                    "  total                                           62        98   0.633       "
                    "   1 problem\n"
                    "trailing bytes: 0\n" +
                    units,
                ""},
        CliCase{
            "TrailingBytes",
            {{"t.dat", trailing}},
            {"list", "t.dat"},
            1,
            "t.dat:\n" + head +
                "      1           0    3      0x47      26        14   1.857  ok\n"
                "      2          26    3      0x2d      24        84   0.286  ok\n"
                "  total                                 50        98   0.510  1 problem: trailing "
                "bytes\n"
                "trailing bytes: 3 (too few for a section header; not walked)\n" +
                units,
            ""},
        CliCase{"SectionProblemAndTrailingBytes",
                {{"t.dat", mismatch + "x"}},
                {"list", "t.dat"},
                1,
                "t.dat:\n" + head +
                    "      1           0    3      0x48      26        14   1.857  checksum "
                    "mismatch\n"
                    "      2          26    3      0x2d      24        84   0.286  ok\n"
                    "  total                                 50        98   0.510  2 problems: 1 "
                    "section, trailing bytes\n"
                    "trailing bytes: 1 (too few for a section header; not walked)\n" +
                    units,
                ""},
        // Reading the start of one's own memory fails with EIO: a read
        // failure on demand.
        CliCase{"ReadFailure",
                {},
                {"list", "/proc/self/mem"},
                1,
                "/proc/self/mem:\n" + head +
                    "  total                                  0         0       -  1 problem: read "
                    "failed\n"
                    "trailing bytes: 0\n" +
                    units,
                "quarnel-pack: /proc/self/mem: Input/output error\n"},
        CliCase{"GoesOnPastAMissingFile",
                {{"a.dat", sample}, {"sub/", ""}},
                {"list", "missing.dat", "sub", "a.dat"},
                1,
                "a.dat:\n" + head + sampleRows + units,
                "quarnel-pack: missing.dat: No such file or directory\n"
                "quarnel-pack: sub: Is a directory\n"},
        CliCase{"TwoFiles",
                {{"a.dat", sample}, {"b.dat", sample}},
                {"list", "a.dat", "b.dat"},
                0,
                "a.dat:\n" + head + sampleRows + "\nb.dat:\n" + head + sampleRows + units,
                ""},
        // A name cannot fake rows or reach the terminal raw.
        CliCase{"NameWithLineBreakIsQuoted",
                {{"a\n      1           0    3      0x47      26        14   1.857  ok", sample}},
                {"list", "a\n      1           0    3      0x47      26        14   1.857  ok"},
                0,
                "$'a\\n      1           0    3      0x47      26        14   1.857  ok':\n" +
                    head + sampleRows + units,
                ""},
        CliCase{"DashIsStandardInput",
                {{"-", "not sections"}},
                {"list", "-"},
                0,
                "standard input:\n" + head + sampleRows + units,
                "",
                {},
                sample},
        CliCase{"DotSlashDashIsTheFile",
                {{"-", sample}},
                {"list", "./-"},
                0,
                "./-:\n" + head + sampleRows + units,
                "",
                {},
                "not sections"},
        CliCase{"DoubleDashEndsOptions",
                {{"-v", sample}},
                {"list", "--", "-v"},
                0,
                "-v:\n" + head + sampleRows + units,
                ""}),
    caseName);

// test leaves standard output empty and says what is wrong on standard error. The cut file has 41
// bytes: 26 for section 1, ten for a header and 5 of 14 data bytes, so 9 are missing. In
// WrappedDataLength the header states 9 packed bytes, fewer than its own ten; the subtraction
// wraps in 16 bits to 65535 data bytes, and with 3 present 65532 are missing. -q drops the
// findings about data but keeps the status, and files that cannot be read are still named.
INSTANTIATE_TEST_SUITE_P(
    Test, Golden,
    testing::Values(
        CliCase{"SoundFileIsSilent", {{"sample.dat", sample}}, {"test", "sample.dat"}, 0, "", ""},
        CliCase{"VerboseSummary",
                {{"sample.dat", sample}, {"m.dat", mismatch}},
                {"test", "-v", "sample.dat", "m.dat"},
                1,
                "",
                "quarnel-pack: sample.dat: 2 sections, 98 bytes, OK\n"
                "quarnel-pack: m.dat: section 1: checksum mismatch (stored 0x48, computed 0x47)\n"
                "quarnel-pack: m.dat: 2 sections, 98 bytes, 1 problem\n"},
        CliCase{"Truncated",
                {{"cut.dat", cut}},
                {"test", "cut.dat"},
                1,
                "",
                "quarnel-pack: cut.dat: section 2: truncated (9 data bytes missing at the end of "
                "the file)\n"},
        CliCase{"Damaged",
                {{"d.dat", damaged}},
                {"test", "d.dat"},
                1,
                "",
                "quarnel-pack: d.dat: section 2: damaged (copy out of range)\n"},
        CliCase{"ZeroByteFile",
                {{"e.dat", ""}},
                {"test", "e.dat"},
                1,
                "",
                "quarnel-pack: e.dat: no sections (the file is empty)\n"},
        CliCase{"ZeroSizeSection",
                {{"z.dat", zeroSize}},
                {"test", "z.dat"},
                1,
                "",
                "quarnel-pack: z.dat: section 1: empty (unpacked size 0)\n"},
        CliCase{"NoDataBytes",
                {{"n.dat", makeSection(3, 0, 5, {}) + sample}},
                {"test", "n.dat"},
                1,
                "",
                "quarnel-pack: n.dat: section 1: empty (no data bytes)\n"},
        CliCase{"OneTrailingByte",
                {{"t.dat", sample + "x"}},
                {"test", "t.dat"},
                1,
                "",
                "quarnel-pack: t.dat: 1 trailing byte after the last section, too few for a "
                "header\n"},
        CliCase{"WrappedDataLength",
                {{"w.dat", sample + makeSection(3, 0, 5, {1, 2, 3}, 9)}},
                {"test", "w.dat"},
                1,
                "",
                "quarnel-pack: w.dat: section 3: truncated (65532 data bytes missing at the end of "
                "the file)\n"},
        CliCase{"GoesOnPastBadFiles",
                {{"a.dat", sample}, {"cut.dat", cut}, {"b.dat", sample}},
                {"test", "a.dat", "nope", "cut.dat", "b.dat"},
                1,
                "",
                "quarnel-pack: nope: No such file or directory\n"
                "quarnel-pack: cut.dat: section 2: truncated (9 data bytes missing at the end of "
                "the file)\n"},
        CliCase{"NameWithEscapeSequenceIsQuoted",
                {{"\x1b[2Jcut.dat", cut}},
                {"test", "\x1b[2Jcut.dat", "\x1b]0;title\x07"},
                1,
                "",
                "quarnel-pack: $'\\033[2Jcut.dat': section 2: truncated (9 data bytes missing at "
                "the end of the file)\n"
                "quarnel-pack: $'\\033]0;title\\a': No such file or directory\n"},
        CliCase{"ThreadsZeroIsOnePerCore",
                {{"sample.dat", sample}},
                {"test", "-T", "0", "-v", "sample.dat"},
                0,
                "",
                "quarnel-pack: sample.dat: 2 sections, 98 bytes, OK\n"},
        CliCase{"QuietSaysNothingAboutData",
                {{"cut.dat", cut}, {"d.dat", damaged}},
                {"test", "-q", "cut.dat", "d.dat"},
                1,
                "",
                ""},
        CliCase{"QuietStillNamesAFailedRead",
                {},
                {"test", "-q", "/proc/self/mem"},
                1,
                "",
                "quarnel-pack: /proc/self/mem: Input/output error\n"},
        CliCase{"QuietStillNamesUnreadableFiles",
                {},
                {"test", "--quiet", "nope"},
                1,
                "",
                "quarnel-pack: nope: No such file or directory\n"}),
    caseName);

// Output names are the input's stem, a dash and the padded number, which is why the stem "-" gives
// "--001.bin"; standard input gets the stem "stdin". Sections are handled one by one, so a bad
// section or a taken name costs that one file and the rest are still written, with status 1. In
// Selection the empty first section is not chosen and so does not spoil the status. The output
// folder is made with its parents when missing, but not when the input cannot be opened.
INSTANTIATE_TEST_SUITE_P(
    Extract, Golden,
    testing::Values(
        CliCase{"Sample",
                {{"sample.dat", sample}},
                {"extract", "sample.dat"},
                0,
                "",
                "",
                {{"sample-001.bin", hello}, {"sample-002.bin", abcXyz}}},
        CliCase{"IntoNewNestedFolderWithStemFromPath",
                {{"in/", ""}, {"in/my.file.dat", sample}},
                {"extract", "-v", "--directory", "out/deep/", "in/my.file.dat"},
                0,
                "",
                "quarnel-pack: out/deep/my.file-001.bin: 14 bytes from section 1\n"
                "quarnel-pack: out/deep/my.file-002.bin: 84 bytes from section 2\n",
                {{"out/", ""},
                 {"out/deep/", ""},
                 {"out/deep/my.file-001.bin", hello},
                 {"out/deep/my.file-002.bin", abcXyz}}},
        CliCase{"Selection",
                {{"s.dat", zeroSize}},
                {"extract", "-s", "3,2-2", "s.dat"},
                0,
                "",
                "",
                {{"s-002.bin", hello}, {"s-003.bin", abcXyz}}},
        // Past 999 sections the names take as many digits as the count, so
        // they sort in section order.
        CliCase{"NamesPaddedToTheSectionCount",
                {{"many.dat",
                  [] {
                    // A thousand sections is the smallest count that needs a fourth digit, so the
                    // names must be padded to four even though just three files are written. The
                    // selection takes the first section and the two on either side of the change
                    // from 999 to 1000.
                    std::string s;
                    for (int i = 0; i < 1000; ++i) {
                      // The same 26 bytes each time, so every section decodes to hello and the
                      // case is about the names alone.
                      s += test::sampleFirstSection();
                    }
                    return s;
                  }()}},
                {"extract", "-s", "1,999-1000", "many.dat"},
                0,
                "",
                "",
                {{"many-0001.bin", hello}, {"many-0999.bin", hello}, {"many-1000.bin", hello}}},
        // Whatever lies past the last chosen section is not looked at.
        CliCase{"SelectionStopsBeforeTrouble",
                {{"t.dat", trailing}},
                {"extract", "-s1", "t.dat"},
                0,
                "",
                "",
                {{"t-001.bin", hello}}},
        CliCase{"SelectionPastTheEnd",
                {{"s.dat", sample}},
                {"extract", "--sections=2-4", "s.dat"},
                1,
                "",
                "quarnel-pack: s.dat: no section 3; the file has 2 sections\n",
                {{"s-002.bin", abcXyz}}},
        CliCase{"NeverOverwritesWithoutForce",
                {{"s.dat", sample}, {"s-001.bin", "mine"}, {"s-002.bin/", ""}},
                {"extract", "s.dat"},
                1,
                "",
                "quarnel-pack: s-001.bin: file exists (use -f to overwrite)\n"
                "quarnel-pack: s-002.bin: is a directory, not a regular file; left as it is\n"},
        CliCase{"ForceReplaces",
                {{"s.dat", sample}, {"s-001.bin", "mine"}, {"s-002.bin/", ""}},
                {"extract", "-f", "s.dat"},
                1,
                "",
                "quarnel-pack: s-002.bin: is a directory, not a regular file; left as it is\n",
                {{"s-001.bin", hello}}},
        CliCase{"BrokenSectionNotWritten",
                {{"m.dat", mismatch}},
                {"extract", "m.dat"},
                1,
                "",
                "quarnel-pack: m.dat: section 1: checksum mismatch (stored 0x48, computed 0x47); "
                "not written\n",
                {{"m-002.bin", abcXyz}}},
        CliCase{"KeepBrokenWritesItAnyway",
                {{"m.dat", mismatch}},
                {"extract", "--keep-broken", "m.dat"},
                1,
                "",
                "quarnel-pack: m.dat: section 1: checksum mismatch (stored 0x48, computed 0x47); "
                "written anyway\n",
                {{"m-001.bin", hello}, {"m-002.bin", abcXyz}}},
        CliCase{"ZeroSizeSectionKeptIsAnEmptyFile",
                {{"z.dat", zeroSize}},
                {"extract", "--keep-broken", "-s1", "z.dat"},
                1,
                "",
                "quarnel-pack: z.dat: section 1: empty (unpacked size 0); written anyway\n",
                {{"z-001.bin", ""}}},
        CliCase{"DamagedAndTruncatedSkipped",
                {{"d.dat", damaged}, {"cut.dat", cut}},
                {"extract", "d.dat"},
                1,
                "",
                "quarnel-pack: d.dat: section 2: damaged (copy out of range); not written\n",
                {{"d-001.bin", hello}}},
        CliCase{"TrailingBytesReported",
                {{"t.dat", trailing}},
                {"extract", "t.dat"},
                1,
                "",
                "quarnel-pack: t.dat: 3 trailing bytes after the last section, too few for a "
                "header\n",
                {{"t-001.bin", hello}, {"t-002.bin", abcXyz}}},
        CliCase{"ReadFailure",
                {},
                {"extract", "/proc/self/mem"},
                1,
                "",
                "quarnel-pack: /proc/self/mem: Input/output error\n"},
        CliCase{"ZeroByteFile",
                {{"e.dat", ""}},
                {"extract", "e.dat"},
                1,
                "",
                "quarnel-pack: e.dat: no sections (the file is empty)\n"},
        CliCase{"FolderIsAFile",
                {{"s.dat", sample}, {"f", "x"}},
                {"extract", "-C", "f", "s.dat"},
                1,
                "",
                "quarnel-pack: f: Not a directory\n"},
        CliCase{"FolderBelowAFile",
                {{"s.dat", sample}, {"f", "x"}},
                {"extract", "-C", "f/g", "s.dat"},
                1,
                "",
                "quarnel-pack: f/g: Not a directory\n"},
        CliCase{"MissingInputMakesNoFolder",
                {},
                {"extract", "-C", "out", "nope.dat"},
                1,
                "",
                "quarnel-pack: nope.dat: No such file or directory\n"},
        CliCase{"OutputNameQuoted",
                {{"n\nl.dat", sample}},
                {"extract", "-v", "-s1", "n\nl.dat"},
                0,
                "",
                "quarnel-pack: $'n\\nl-001.bin': 14 bytes from section 1\n",
                {{"n\nl-001.bin", hello}}},
        CliCase{"DotSlashDashIsTheFile",
                {{"-", sample}},
                {"extract", "-s", "1", "./-"},
                0,
                "",
                "",
                {{"--001.bin", hello}}},
        CliCase{"DashIsStandardInput",
                {},
                {"extract", "-s", "1", "-"},
                0,
                "",
                "",
                {{"stdin-001.bin", hello}},
                sample}),
    caseName);

// extract of several inputs: each in turn, a bad one said and passed over.
// Files: each input's sections under its own stem, never one another's, nor
// an input. -c: every input's chosen sections joined, up to the first thing
// that would leave a hole.
const std::string one = test::sampleFirstSection();  // one section of hello
// Shared by the cases below: two sound inputs of two sections and one, and one whose first section
// fails its checksum while the second is sound. Cases that need more files merge them in, so the
// three always stay as they are here.
const Files threeInputs = {{"a.dat", sample}, {"b.dat", one}, {"m.dat", mismatch}};

// Written as files, a bad input costs just its own sections. Joined with -c, a gap would go
// unseen, so output ends at the first fault and each later input is named as not read;
// --keep-broken gets past a bad checksum but not past a missing file. In NeverReplacesALaterInput
// "keep" is then read as an input and gives 4 trailing bytes. The list ended by zero bytes needs
// its length, 12 for two names of five letters and their ends, as a plain literal would stop at
// the first zero.
INSTANTIATE_TEST_SUITE_P(
    ExtractSeveral, Golden,
    testing::Values(
        CliCase{"TwoSoundFiles",
                threeInputs,
                {"extract", "-v", "a.dat", "b.dat"},
                0,
                "",
                "quarnel-pack: a-001.bin: 14 bytes from section 1\n"
                "quarnel-pack: a-002.bin: 84 bytes from section 2\n"
                "quarnel-pack: b-001.bin: 14 bytes from section 1\n",
                {{"a-001.bin", hello}, {"a-002.bin", abcXyz}, {"b-001.bin", hello}}},
        CliCase{"ABrokenSectionThenASoundFile",
                threeInputs,
                {"extract", "-C", "out", "m.dat", "b.dat"},
                1,
                "",
                "quarnel-pack: m.dat: section 1: checksum mismatch (stored 0x48, computed 0x47); "
                "not written\n",
                {{"out/", ""}, {"out/m-002.bin", abcXyz}, {"out/b-001.bin", hello}}},
        CliCase{"AMissingFileInTheMiddle",
                threeInputs,
                {"extract", "a.dat", "nope.dat", "b.dat"},
                1,
                "",
                "quarnel-pack: nope.dat: No such file or directory\n",
                {{"a-001.bin", hello}, {"a-002.bin", abcXyz}, {"b-001.bin", hello}}},
        CliCase{"TheSameStemTwice",
                merged(threeInputs, {{"x/", ""}, {"x/a.dat", one}}),
                {"extract", "a.dat", "x/a.dat", "b.dat"},
                1,
                "",
                "quarnel-pack: x/a.dat: would write the same file names as a.dat (stem a); not "
                "extracted\n",
                {{"a-001.bin", hello}, {"a-002.bin", abcXyz}, {"b-001.bin", hello}}},
        // -f replaces what an earlier run left, never what this run wrote.
        CliCase{"TheSameStemTwiceWithForce",
                merged(threeInputs, {{"x/", ""}, {"x/b.dat", sample}, {"b-001.bin", "old"}}),
                {"extract", "-f", "b.dat", "x/b.dat"},
                1,
                "",
                "quarnel-pack: x/b.dat: would write the same file names as b.dat (stem b); not "
                "extracted\n",
                {{"b-001.bin", hello}}},
        // A stem is taken only by an input that was extracted.
        CliCase{"AStemOfAFileNotThereIsFree",
                merged(threeInputs, {{"x/", ""}, {"x/b.dat", sample}}),
                {"extract", "b", "x/b.dat"},
                1,
                "",
                "quarnel-pack: b: No such file or directory\n",
                {{"b-001.bin", hello}, {"b-002.bin", abcXyz}}},
        // An output name that is a later input is left alone, -f or not.
        CliCase{"NeverReplacesALaterInput",
                merged(threeInputs, {{"a-002.bin", "keep"}}),
                {"extract", "-f", "a.dat", "a-002.bin"},
                1,
                "",
                "quarnel-pack: a-002.bin: is the input file; not overwritten\n"
                "quarnel-pack: a-002.bin: 4 trailing bytes after the last section, too few for a "
                "header\n",
                {{"a-001.bin", hello}}},
        CliCase{"SelectionAppliesToEach",
                threeInputs,
                {"extract", "-s", "2", "a.dat", "m.dat", "b.dat"},
                1,
                "",
                "quarnel-pack: b.dat: no section 2; the file has 1 section\n",
                {{"a-002.bin", abcXyz}, {"m-002.bin", abcXyz}}},
        CliCase{"StandardInputAmongFiles",
                threeInputs,
                {"extract", "b.dat", "-", "-s1"},
                0,
                "",
                "",
                {{"b-001.bin", hello}, {"stdin-001.bin", hello}},
                sample},
        // The FILE arguments first, then the listed names, in order.
        CliCase{"NamesFromAList",
                merged(threeInputs, {{"names", "b.dat\nnope.dat\na.dat\n"}}),
                {"extract", "--files-from", "names", "m.dat"},
                1,
                "",
                "quarnel-pack: m.dat: section 1: checksum mismatch (stored 0x48, computed 0x47); "
                "not written\n"
                "quarnel-pack: nope.dat: No such file or directory\n",
                {{"m-002.bin", abcXyz},
                 {"b-001.bin", hello},
                 {"a-001.bin", hello},
                 {"a-002.bin", abcXyz}}},
        CliCase{"JoinedNamesFromStandardInput",
                threeInputs,
                {"extract", "-c", "--null", "--files-from", "-"},
                0,
                hello + hello + abcXyz,
                "",
                {},
                std::string("b.dat\0a.dat\0", 12)},
        CliCase{"JoinedInOrder",
                threeInputs,
                {"extract", "-c", "b.dat", "a.dat", "b.dat"},
                0,
                hello + hello + abcXyz + hello,
                ""},
        CliCase{"JoinedSelection",
                threeInputs,
                {"extract", "-c", "-s", "2", "m.dat", "a.dat"},
                0,
                abcXyz + abcXyz,
                ""},
        CliCase{"JoinedEndsAtABrokenSection",
                threeInputs,
                {"extract", "-c", "b.dat", "m.dat", "a.dat", "b.dat"},
                1,
                hello,
                "quarnel-pack: m.dat: section 1: checksum mismatch (stored 0x48, computed 0x47); "
                "not written, nor any section after it\n"
                "quarnel-pack: a.dat: not read: the joined output ended before it\n"
                "quarnel-pack: b.dat: not read: the joined output ended before it\n"},
        CliCase{"JoinedKeepBrokenGoesOn",
                threeInputs,
                {"extract", "-c", "--keep-broken", "m.dat", "b.dat"},
                1,
                hello + abcXyz + hello,
                "quarnel-pack: m.dat: section 1: checksum mismatch (stored 0x48, computed 0x47); "
                "written anyway\n"},
        CliCase{"JoinedEndsAtAMissingFile",
                threeInputs,
                {"extract", "-c", "--keep-broken", "a.dat", "nope.dat", "b.dat"},
                1,
                hello + abcXyz,
                "quarnel-pack: nope.dat: No such file or directory\n"
                "quarnel-pack: b.dat: not read: the joined output ended before it\n"},
        CliCase{"JoinedEndsAtTrailingBytes",
                merged(threeInputs, {{"t.dat", trailing}}),
                {"extract", "-c", "t.dat", "b.dat"},
                1,
                hello + abcXyz,
                "quarnel-pack: t.dat: 3 trailing bytes after the last section, too few for a "
                "header\n"
                "quarnel-pack: b.dat: not read: the joined output ended before it\n"}),
    caseName);

// The refusals of create that come before any encoding. Every one leaves the
// folder exactly as it was.
INSTANTIATE_TEST_SUITE_P(
    Create, Golden,
    testing::Values(
        CliCase{"NoOverwriteWithoutForce",
                {{"out.dat", "old"}, {"a.txt", "text"}},
                {"create", "out.dat", "a.txt"},
                1,
                "",
                "quarnel-pack: out.dat: file exists (use -f to overwrite)\n"},
        CliCase{"InputNamedAsOutputWithoutForce",
                {{"a.txt", "text"}},
                {"create", "a.txt", "a.txt"},
                1,
                "",
                "quarnel-pack: a.txt: file exists (use -f to overwrite)\n"},
        CliCase{"OutputIsAFolder",
                {{"d/", ""}, {"a.txt", "text"}},
                {"create", "-f", "d", "a.txt"},
                1,
                "",
                "quarnel-pack: d: is a directory, not a regular file; left as it is\n"},
        CliCase{"OutputFolderMissing",
                {{"a.txt", "text"}},
                {"create", "no/out.dat", "a.txt"},
                1,
                "",
                "quarnel-pack: no/out.dat: No such file or directory\n"},
        CliCase{"OutputIsAnInput",
                {{"a.txt", "text"}, {"b.txt", "more"}},
                {"create", "-f", "a.txt", "b.txt", "a.txt"},
                1,
                "",
                "quarnel-pack: a.txt: is also the output file; refusing to replace an input\n"},
        CliCase{"MissingInputLeavesOutputAlone",
                {{"out.dat", "old"}, {"a.txt", "text"}, {"d/", ""}},
                {"create", "--force", "out.dat", "a.txt", "nope", "d"},
                1,
                "",
                "quarnel-pack: nope: No such file or directory\n"
                "quarnel-pack: d: Is a directory\n"},
        CliCase{"EmptyInput",
                {{"out.dat", "old"}, {"a.txt", "text"}, {"e", ""}},
                {"create", "-f", "out.dat", "a.txt", "e"},
                1,
                "",
                "quarnel-pack: e: empty file; a section holds 1 to 65535 bytes\n"},
        CliCase{
            "InputTooLarge",
            {{"out.dat", "old"}, {"big", std::string(65536, 'a')}, {"a.txt", "text"}},
            {"create", "-f", "out.dat", "big", "a.txt"},
            1,
            "",
            "quarnel-pack: big: more than 65535 bytes, the most a section can hold (--split makes "
            "several sections)\n"}),
    caseName);

// A command line that cannot be used ends the run with status 2, nothing on standard output and no
// file written. Where s.dat is given it is sound, so the arguments alone are at fault. A section
// list is checked before the file's sections matter: empty items, zero and backward ranges are
// refused, while a number past the end is an ordinary problem with status 1. A lone name after
// create is taken as the output, so inputs are missing. An unknown command is quoted, so its
// escape sequence cannot reach the terminal.
INSTANTIATE_TEST_SUITE_P(
    Usage, Golden,
    testing::Values(
        CliCase{"NoCommand", {}, {}, 2, "", "quarnel-pack: no command given\n" + hint},
        CliCase{"UnknownCommand",
                {},
                {"unpack", "x"},
                2,
                "",
                "quarnel-pack: unknown command 'unpack'\n" + hint},
        CliCase{"UnknownCommandQuoted",
                {},
                {"\x1b[2J", "x"},
                2,
                "",
                "quarnel-pack: unknown command $'\\033[2J'\n" + hint},
        CliCase{"UnknownOption",
                {{"s.dat", sample}},
                {"list", "--colour", "s.dat"},
                2,
                "",
                "quarnel-pack: unknown option '--colour'\n" + hint},
        CliCase{"OptionOfAnotherCommand",
                {{"s.dat", sample}},
                {"test", "-f", "s.dat"},
                2,
                "",
                "quarnel-pack: option -f does not apply to 'test'\n" + hint},
        CliCase{"BadSectionList",
                {{"s.dat", sample}},
                {"extract", "-s", "1,,2", "s.dat"},
                2,
                "",
                "quarnel-pack: invalid section list '1,,2': expected a section number\n" + hint},
        CliCase{"SectionZero",
                {{"s.dat", sample}},
                {"extract", "-s0", "s.dat"},
                2,
                "",
                "quarnel-pack: invalid section list '0': sections are numbered from 1\n" + hint},
        CliCase{"ReversedRange",
                {{"s.dat", sample}},
                {"extract", "-s", "5-2", "s.dat"},
                2,
                "",
                "quarnel-pack: invalid section list '5-2': range runs backwards\n" + hint},
        CliCase{"MissingValue",
                {{"s.dat", sample}},
                {"extract", "s.dat", "-C"},
                2,
                "",
                "quarnel-pack: option '-C' needs a value\n" + hint},
        CliCase{"StandardInputTwiceToExtract",
                {{"s.dat", sample}},
                {"extract", "-", "s.dat", "-"},
                2,
                "",
                "quarnel-pack: standard input ('-') can be read only once\n" + hint},
        CliCase{"CreateWithoutInputs",
                {},
                {"create", "-f", "out.dat"},
                2,
                "",
                "quarnel-pack: 'create' needs an output file and at least one input FILE\n" + hint},
        CliCase{"VersionText", {}, {"--version"}, 0, "quarnel-pack 1.0\n", ""}),
    caseName);

// With -f a replacement is renamed into place, so a hard link at an output
// name cannot lead to writing into the input, and a name that is the input
// under another name is refused outright; a symbolic link is never replaced.
TEST(ExtractForce, NeverWritesThroughALinkIntoTheInputOrAnotherFile) {
  TempFolder folder;
  writeFiles(folder.path(), {{"s.dat", sample}, {"other", "keep me"}});
  // The name s-001.bin is now the very file s.dat, which comparing the names would not show.
  // Replacing it would do away with a name of the input.
  std::filesystem::create_hard_link(folder / "s.dat", folder / "s-001.bin");
  // The link's target is relative, so the snapshot can show it as "-> s.dat" whatever the folder
  // is called.
  std::filesystem::create_symlink("s.dat", folder / "s-002.bin");
  // Both output names are taken, each in a different way, and -f is given, so the refusals come
  // from what the names are and not from a missing option.
  const test::ProgramRun inputLinks = runPack({"extract", "-f", "s.dat"}, folder.path());
  EXPECT_EQ(inputLinks.exitStatus, 1);
  EXPECT_EQ(inputLinks.err,
            "quarnel-pack: s-001.bin: is the input file; not overwritten\n"
            "quarnel-pack: s-002.bin: is a symbolic link, not a regular file; left as it is\n");
  // The snapshot shows a symbolic link by its target without following it, so a link replaced by a
  // file of the same contents would be noticed. s-001.bin must still hold the input's 50 bytes,
  // not the decoded 14.
  EXPECT_EQ(snapshot(folder.path()), (Files{{"s.dat", sample},
                                            {"other", "keep me"},
                                            {"s-001.bin", sample},
                                            {"s-002.bin", "-> s.dat"}}));

  // This takes away the second name and leaves s.dat itself. It has to go first, since a hard link
  // cannot be made at a name already in use.
  std::filesystem::remove(folder / "s-001.bin");
  // Now the output name shares its contents with a file that is no input. Opening it for writing
  // would change "other" as well, though nobody named that file.
  std::filesystem::create_hard_link(folder / "other", folder / "s-001.bin");
  // Just section 1 is extracted: the symbolic link still sits at s-002.bin and would turn the
  // status to 1.
  const test::ProgramRun otherLink = runPack({"extract", "-f", "-s1", "s.dat"}, folder.path());
  EXPECT_EQ(otherLink.exitStatus, 0);
  EXPECT_EQ(otherLink.err, "");
  // s-001.bin has the new bytes while "other" keeps its own, which can hold only if the name was
  // given a new file and the old one was not written to.
  EXPECT_EQ(snapshot(folder.path()), (Files{{"s.dat", sample},
                                            {"other", "keep me"},
                                            {"s-001.bin", hello},
                                            {"s-002.bin", "-> s.dat"}}));
}

// Every way of asking for help gives the same text on standard output, which
// states the exit statuses and which way the ratio is taken.
TEST(Help, IsTheSameTextEveryWayAndStatesStatusesAndRatio) {
  TempFolder folder;
  // This run is the measure for the others, so what is checked about its text below holds for
  // every way of asking.
  const test::ProgramRun first = runPack({"--help"}, folder.path());
  EXPECT_EQ(first.exitStatus, 0);
  EXPECT_EQ(first.err, "");
  // Just the phrases that must not be lost are looked for, so the rest of the help can be reworded
  // freely. The ratio line uses the same words as the line under the list tables.
  EXPECT_NE(first.out.find("ratio = packed / unpacked"), std::string::npos);
  // The line break is part of the text looked for, so wrapping the help differently here fails the
  // test.
  EXPECT_NE(first.out.find("Exit status: 0 all well, 1 a problem with a file or its data,\n"
                           "2 a usage error."),
            std::string::npos);
  // The forms are a short option, a command, and the option after a command. "-fh" packs two short
  // options in one word. extract and create get no files here, yet the request for help comes
  // before the complaint that they are missing.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"-h"}, {"help"}, {"list", "--help"}, {"extract", "-fh"}, {"create", "--help"}}) {
    const test::ProgramRun run = runPack(args, folder.path());
    EXPECT_EQ(run.exitStatus, 0) << args[0];
    // Compared with the whole first text, so help after a command is the general help and not a
    // version cut down to that command.
    EXPECT_EQ(run.out, first.out) << args[0];
    EXPECT_EQ(run.err, "") << args[0];
  }
  // Checked after all the runs: asking for help creates nothing, not even when -f or create is on
  // the line.
  EXPECT_TRUE(snapshot(folder.path()).empty());
}

}  // namespace
}  // namespace quarnel
