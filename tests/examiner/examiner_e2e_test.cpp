// End to end: the built quarnel binary, run in a fresh folder with scripted
// standard input, its whole standard output, exit status and the files it
// leaves compared with what a user must see.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "tests/examiner/dialogue_texts.h"
#include "tests/support/bit_stream.h"
#include "tests/support/run_program.h"
#include "tests/support/sections.h"

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using test::askContinue;
using test::askFile;
using test::askName;
using test::askSave;
using test::banner;
using test::endReached;
using test::fromText;
using test::goodbye;
using test::makeSection;
using test::sampleFile;
using test::sampleFirstSection;

// Checks the examiner's dialogue from tables of cases, each row holding an input file, arguments
// and typed answers beside the output, exit status and files they must lead to. One test body
// serves the three tables, Walk, FileChoice and Save. Expected output is joined from the strings
// and small builders here and the prompts in dialogue_texts.h, in printing order; typed answers do
// not appear in it. The body lets a row's setUp add to the folder and lists it before the run, so
// anything new must be named in the row.
const std::string readPastEnd =
    "warning: we've read past end of file, last decompressed section might be corrupted\n";
// Takes the place of the save question when there is nothing to decode: a decompressed size of 0,
// or a compressed size of 10, which is the header alone. Such a section therefore uses up one
// typed answer, not two.
const std::string noMemory = "not enough memory to extract data!\n";
const std::string damaged = "warning: compressed data is damaged, decoding stopped early\n";

// The checksum keeps its leading zero, so 2 shows as 0x02, and the compressed size counts the 10
// header bytes, so 3 data bytes show as 13.
std::string report(int number, int ch, int checksum, int decompressed, int compressed) {
  char text[256];
  std::snprintf(text, sizeof text,
                "header %d:\n\tCH = %d\n\tchecksum = 0x%02x\n\tsize of decompressed data = %d "
                "bytes\n\tsize of compressed data (includes header) = %d bytes\n",
                number, ch, checksum, decompressed, compressed);
  return text;
}

// The value is the checksum the program must work out from the data, not the stored one, which the
// report already shows: a stored 0 over data that gives 0x47 calls for mismatch(0x47).
std::string mismatch(int computed) {
  char text[128];
  std::snprintf(text, sizeof text,
                "warning: computed checksum of 0x%02x does not match the checksum stored in "
                "header\n",
                computed);
  return text;
}

// Ends the run: no goodbye follows it, and a row that expects it also sets exit status 1.
std::string cannotOpen(const std::string& name) {
  return "file " + name + " cannot be opened, aborting...\n";
}

// A question, not an ending: y brings the name prompt back, n goes on to the continue question,
// and the exit status stays 0.
std::string cannotWrite(const std::string& name) {
  return "file " + name + " cannot be opened for writing!  Try again (y/n)? ";
}

const std::string hello = "Hello, world!\n";
const std::string report1 = report(1, 3, 0x47, 14, 26);
// 84 bytes are three runs of a 28-byte text, and 24 is the 10-byte header plus 14 bytes of data.
// With the 26 bytes of the first section the sample file comes to 50.
const std::string report2 = report(2, 3, 0x2d, 84, 24);

// Three literals, then a copy from beyond the output's end: decoding stops
// with the first three output bytes never written.
std::string damagedSection() {
  // Output is filled from its end towards its start, so a, b and c land at indexes 5, 4 and 3 of
  // the 6, and a saved file holds three zero bytes, then cba. The copy's 200 points far outside
  // those 6 bytes. The 8 must agree with the CH given to makeSection below, which the decoder goes
  // by.
  const auto data = test::BitStream().literals(fromText("abc")).copy(2, 200).bytes(8);
  // Storing the true XOR of the data keeps the checksum sound, so the damage warning is expected
  // without a mismatch line.
  return makeSection(8, test::xorOf(data), 6, data);
}

std::string withByte(std::string s, std::size_t index, char value) {
  // Index 1 of a section is its checksum: withByte(sampleFirstSection(), 1, 0) turns the stored
  // 0x47 into 0x00 and leaves the data, which still gives 0x47. The index must lie inside the
  // string, as nothing checks it.
  s[index] = value;
  return s;
}

// Lengths on either side of the 255 bytes Linux file systems commonly allow for one name. They
// differ by a single a, so cutting the first gives exactly the second.
const std::string longName(256, 'a');
const std::string longestName(255, 'a');

// One row of a table. Rows are filled by position, so the order of the members matters; the last
// three have defaults, so a run with status 0 and no new files can leave them out.
struct ExaminerCase {
  const char* name;
  // Compared again after the run, even in rows that open another file. Bytes holding a NUL need
  // the s suffix: "\x03\x2d\x00"s keeps three bytes, where the bare literal would end after two.
  std::string inputFile;  // written as in.dat
  std::vector<std::string> args;
  std::optional<std::string> script;  // standard input; none means closed
  std::string expectedOut;            // everything after the banner
  int exitStatus = 0;
  // Compared byte for byte. A file that setUp made may be listed too, as old.bin is, to state what
  // it must hold afterwards.
  std::map<std::string, std::string> expectedFiles = {};  // files it must create
  // Called once in.dat is there, so a link can point at it; what it creates counts as present
  // before the run. A plain function pointer takes only lambdas without captures.
  void (*setUp)(const fs::path& folder) = nullptr;
};

// GoogleTest finds this by argument-dependent lookup; without it a row would be printed as raw
// bytes.
void PrintTo(const ExaminerCase& c, std::ostream* os) {
  *os << c.name;
}

class ExaminerRun : public testing::TestWithParam<ExaminerCase> {};

std::string caseName(const testing::TestParamInfo<ExaminerCase>& param) {
  return param.param.name;
}

// Names at the top level only. Links and pipes count like files, and the set gives an order that
// directory_iterator does not promise.
std::set<std::string> entriesOf(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// The checks are EXPECT, not ASSERT, so a wrong output still lets the exit status and the files be
// reported in the same run.
TEST_P(ExaminerRun, PrintsExactlyTheDialogueAndWritesOnlyWhatWasAskedFor) {
  const ExaminerCase& c = GetParam();
  test::TempFolder folder;
  test::writeWholeFile(folder / "in.dat", c.inputFile);
  if (c.setUp != nullptr)
    c.setUp(folder.path());
  // Listed after setUp and before the run: taken earlier, link.dat or pipe would count as files
  // the program made; taken later, its own stray files would be accepted.
  std::set<std::string> expectedEntries = entriesOf(folder.path());
  for (const auto& [name, bytes] : c.expectedFiles)
    expectedEntries.insert(name);

  const test::ProgramRun run = test::runProgram(QUARNEL_PATH, c.args, folder.path(), c.script);

  EXPECT_EQ(run.out, banner + c.expectedOut);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exitStatus, c.exitStatus);
  // Equal sets fail both ways: on a file that was not made, and on one left over or made in spite
  // of a refusal.
  EXPECT_EQ(entriesOf(folder.path()), expectedEntries);
  // Guards the rows that try to save onto the input as ./in.dat or through link.dat, where the
  // folder's names alone would look right.
  EXPECT_EQ(test::readWholeFile(folder / "in.dat"), c.inputFile) << "the input was changed";
  for (const auto& [name, bytes] : c.expectedFiles) {
    EXPECT_EQ(test::readWholeFile(folder / name), bytes) << name;
  }
}

const std::vector<std::string> inDat = {"in.dat"};

// Answers go in pairs, save then continue: n, y, n, n saves nothing and walks through both
// sections of sampleFile(). endReached is expected when the walk stands exactly at the file's end,
// whatever the last answer; with bytes left and the answer n there is only goodbye, and past the
// end readPastEnd. Cutting the 50 bytes to 46 leaves header 2 whole, so report2 still says 24.
// Trailing bytes 1 to 5 read as a header padded with zeros: CH 1, checksum 2 and a size of 5 * 256
// = 1280.
INSTANTIATE_TEST_SUITE_P(
    Walk, ExaminerRun,
    testing::Values(
        ExaminerCase{"OneSectionContinueYes", sampleFirstSection(), inDat, "n\ny\n",
                     report1 + askSave + askContinue + endReached + goodbye},
        ExaminerCase{"OneSectionContinueNo", sampleFirstSection(), inDat, "n\nn\n",
                     report1 + askSave + askContinue + endReached + goodbye},
        ExaminerCase{"TwoSectionsStopEarly", sampleFile(), inDat, "n\nn\n",
                     report1 + askSave + askContinue + goodbye},
        ExaminerCase{"TwoSectionsWalked", sampleFile(), inDat, "n\ny\nn\nn\n",
                     report1 + askSave + askContinue + report2 + askSave + askContinue +
                         endReached + goodbye},
        ExaminerCase{"FurtherArgumentsIgnored",
                     sampleFirstSection(),
                     {"in.dat", "other.dat", "-x"},
                     "n\nn\n",
                     report1 + askSave + askContinue + endReached + goodbye},
        ExaminerCase{"CutShortInsideLastSection", sampleFile().substr(0, 46), inDat, "n\ny\nn\nn\n",
                     report1 + askSave + askContinue + report2 + damaged + mismatch(0xd1) +
                         askSave + askContinue + readPastEnd + goodbye},
        ExaminerCase{"CutShortInsideHeader", sampleFirstSection() + "\x03\x2d\x00"s, inDat,
                     "n\ny\nn\n",
                     report1 + askSave + askContinue + report(2, 3, 0x2d, 0, 0) + noMemory +
                         askContinue + readPastEnd + goodbye},
        ExaminerCase{"ChecksumMismatch", withByte(sampleFirstSection(), 1, 0), inDat, "n\nn\n",
                     report(1, 3, 0, 14, 26) + mismatch(0x47) + askSave + askContinue + endReached +
                         goodbye},
        ExaminerCase{"TypeAheadAnswersLaterQuestions", sampleFile(), inDat, "nynn\n",
                     report1 + askSave + askContinue + report2 + askSave + askContinue +
                         endReached + goodbye},
        ExaminerCase{"ZeroDecompressedSizeSkipsItsData",
                     makeSection(1, 2, 0, {9, 9, 9}) + sampleFirstSection(), inDat, "y\nn\nn\n",
                     report(1, 1, 2, 0, 13) + noMemory + askContinue + report(2, 3, 0x47, 14, 26) +
                         askSave + askContinue + endReached + goodbye},
        ExaminerCase{"CompressedSizeTen", makeSection(0, 0, 5, {}) + sampleFirstSection(), inDat,
                     "y\nn\nn\n",
                     report(1, 0, 0, 5, 10) + noMemory + askContinue + report(2, 3, 0x47, 14, 26) +
                         askSave + askContinue + endReached + goodbye},
        ExaminerCase{"TrailingBytesStopped", sampleFile() + "\x01\x02\x03\x04\x05", inDat,
                     "n\ny\nn\nn\n",
                     report1 + askSave + askContinue + report2 + askSave + askContinue + goodbye},
        ExaminerCase{"TrailingBytesWalkedAsAHeader", sampleFile() + "\x01\x02\x03\x04\x05", inDat,
                     "n\ny\nn\ny\nn\ny\n",
                     report1 + askSave + askContinue + report2 + askSave + askContinue +
                         report(3, 1, 2, 1280, 0) + mismatch(0) + askSave + askContinue +
                         readPastEnd + goodbye},
        ExaminerCase{"EmptyFile", "", inDat, std::nullopt,
                     report(1, 0, 0, 0, 0) + noMemory + askContinue + readPastEnd + goodbye},
        ExaminerCase{"ClosedStdinWalksTheWholeFile", sampleFile(), inDat, std::nullopt,
                     report1 + askSave + askContinue + report2 + askSave + askContinue +
                         endReached + goodbye},
        ExaminerCase{"CrlfAnswers", sampleFile(), inDat, "n\r\ny\r\nn\r\nn\r\n",
                     report1 + askSave + askContinue + report2 + askSave + askContinue +
                         endReached + goodbye},
        // Past what a 32-bit file position holds (a long on Windows): the
        // file is measured all the same. Sparse, so it takes no room.
        ExaminerCase{"FileLargerThanTwoGibibytes",
                     "",
                     {"big.dat"},
                     "n\nn\n",
                     report1 + askSave + askContinue + goodbye,
                     0,
                     {},
                     [](const fs::path& folder) {
                       test::writeWholeFile(folder / "big.dat", sampleFirstSection());
                       // 5 << 29 is 2684354560, or 2.5 GiB, too much for a 32-bit int, hence the
                       // wider type. The 26 is the first section, so the answer n leaves 2.5 GiB
                       // of zeros unread: goodbye without endReached.
                       fs::resize_file(folder / "big.dat", (std::uintmax_t{5} << 29) + 26);
                     }}),
    caseName);

// Without an argument the first typed line is the file name and later ones answer the dialogue.
// There is one try only: an empty line gives cannotOpen("") and status 1, though in.dat stands on
// the next line. A carriage return before the line break is dropped, but a leading space is kept,
// so " in.dat" is a different, missing file. Nobody writes to the pipe, so a program that simply
// opened it for reading would hang.
INSTANTIATE_TEST_SUITE_P(
    FileChoice, ExaminerRun,
    testing::Values(
        ExaminerCase{"NameAtThePrompt",
                     sampleFile(),
                     {},
                     "in.dat\nn\nn\n",
                     askFile + report1 + askSave + askContinue + goodbye},
        ExaminerCase{"NameAtThePromptWithCrlf",
                     sampleFile(),
                     {},
                     "in.dat\r\nn\r\nn\r\n",
                     askFile + report1 + askSave + askContinue + goodbye},
        ExaminerCase{
            "EmptyNameAtThePrompt", sampleFile(), {}, "\nin.dat\n", askFile + cannotOpen(""), 1},
        ExaminerCase{
            "ClosedStdinAtThePrompt", sampleFile(), {}, std::nullopt, askFile + cannotOpen(""), 1},
        ExaminerCase{"SpacesBelongToTheName",
                     sampleFile(),
                     {},
                     " in.dat\n",
                     askFile + cannotOpen(" in.dat"),
                     1},
        ExaminerCase{"MissingFile", sampleFile(), {"nosuch.dat"}, "", cannotOpen("nosuch.dat"), 1},
        ExaminerCase{"Directory", sampleFile(), {"."}, "", cannotOpen("."), 1},
        ExaminerCase{"Fifo",
                     sampleFile(),
                     {"pipe"},
                     "",
                     cannotOpen("pipe"),
                     1,
                     {},
                     [](const fs::path& folder) { ::mkfifo((folder / "pipe").c_str(), 0600); }},
        // A name one byte too long is refused, not cut to the 255 that exist.
        ExaminerCase{"OverlongNameArgument",
                     sampleFile(),
                     {longName},
                     "",
                     cannotOpen(longName),
                     1,
                     {},
                     [](const fs::path& folder) {
                       test::writeWholeFile(folder / longestName, sampleFile());
                     }},
        ExaminerCase{"OverlongNameAtThePrompt",
                     sampleFile(),
                     {},
                     longName + "\n",
                     askFile + cannotOpen(longName),
                     1,
                     {},
                     [](const fs::path& folder) {
                       test::writeWholeFile(folder / longestName, sampleFile());
                     }},
        ExaminerCase{"LongestNameAccepted",
                     sampleFile(),
                     {longestName},
                     "n\nn\n",
                     report1 + askSave + askContinue + goodbye,
                     0,
                     {},
                     [](const fs::path& folder) {
                       test::writeWholeFile(folder / longestName, sampleFile());
                     }}),
    caseName);

// After y comes the name prompt, where blank lines are passed over. In yes the rest of the line is
// dropped before the name is read, but in no the o is left to answer the continue question, and
// the walk goes on. Input that ends at the name prompt gives no name, so nothing is saved and the
// walk still finishes; at the retry question it counts as yes, so askName is expected once more.
INSTANTIATE_TEST_SUITE_P(
    Save, ExaminerRun,
    testing::Values(
        ExaminerCase{"WorkedRun",
                     sampleFile(),
                     inDat,
                     "y\nout1.bin\ny\nn\ny\n",
                     report1 + askSave + askName + "14 bytes written.\n" + askContinue + report2 +
                         askSave + askContinue + endReached + goodbye,
                     0,
                     {{"out1.bin", hello}}},
        ExaminerCase{"WorkedRunWithChecksumZero",
                     withByte(sampleFile(), 1, 0),
                     inDat,
                     "y\nout1.bin\ny\nn\ny\n",
                     report(1, 3, 0, 14, 26) + mismatch(0x47) + askSave + askName +
                         "14 bytes written.\n" + askContinue + report2 + askSave + askContinue +
                         endReached + goodbye,
                     0,
                     {{"out1.bin", hello}}},
        ExaminerCase{"SecondSectionSaved",
                     sampleFile(),
                     inDat,
                     "n\ny\ny\nabc.txt\nn\n",
                     report1 + askSave + askContinue + report2 + askSave + askName +
                         "84 bytes written.\n" + askContinue + endReached + goodbye,
                     0,
                     {{"abc.txt",
                       "abcabcabcabcabcabcabcabc-xyzabcabcabcabcabcabcabcabc-"
                       "xyzabcabcabcabcabcabcabcabc-xyz"}}},
        ExaminerCase{"UnopenableNameThenNo", sampleFirstSection(), inDat,
                     "y\nno/such/x.bin\nn\nn\n",
                     report1 + askSave + askName + cannotWrite("no/such/x.bin") + askContinue +
                         endReached + goodbye},
        ExaminerCase{"UnopenableNameThenYes",
                     sampleFirstSection(),
                     inDat,
                     "y\nno/such/x.bin\ny\ngood.bin\nn\n",
                     report1 + askSave + askName + cannotWrite("no/such/x.bin") + askName +
                         "14 bytes written.\n" + askContinue + endReached + goodbye,
                     0,
                     {{"good.bin", hello}}},
        ExaminerCase{"YesTypedInFull",
                     sampleFirstSection(),
                     inDat,
                     "yes\nout.bin\nn\n",
                     report1 + askSave + askName + "14 bytes written.\n" + askContinue +
                         endReached + goodbye,
                     0,
                     {{"out.bin", hello}}},
        ExaminerCase{"NoTypedInFullAnswersContinueWithO", sampleFile(), inDat, "no\nn\nn\n",
                     report1 + askSave + askContinue + report2 + askSave + askContinue +
                         endReached + goodbye},
        ExaminerCase{"BlankLinesBeforeTheName",
                     sampleFirstSection(),
                     inDat,
                     "y\n\n\n\nout.bin\nn\n",
                     report1 + askSave + askName + "14 bytes written.\n" + askContinue +
                         endReached + goodbye,
                     0,
                     {{"out.bin", hello}}},
        ExaminerCase{"CrlfName",
                     sampleFirstSection(),
                     inDat,
                     "y\r\nout.bin\r\nn\r\n",
                     report1 + askSave + askName + "14 bytes written.\n" + askContinue +
                         endReached + goodbye,
                     0,
                     {{"out.bin", hello}}},
        ExaminerCase{"EndOfInputAtTheSaveQuestion", sampleFirstSection(), inDat, "",
                     report1 + askSave + askContinue + endReached + goodbye},
        ExaminerCase{"EndOfInputAtTheNamePrompt", sampleFirstSection(), inDat, "y\n",
                     report1 + askSave + askName + askContinue + endReached + goodbye},
        ExaminerCase{"EndOfInputRightAfterYes", sampleFirstSection(), inDat, "y",
                     report1 + askSave + askName + askContinue + endReached + goodbye},
        ExaminerCase{"EndOfInputAtTheRetryQuestion", sampleFirstSection(), inDat,
                     "y\nno/such/x.bin\n",
                     report1 + askSave + askName + cannotWrite("no/such/x.bin") + askName +
                         askContinue + endReached + goodbye},
        ExaminerCase{"NameOnALastLineWithoutBreak",
                     sampleFirstSection(),
                     inDat,
                     "y\nlast.bin",
                     report1 + askSave + askName + "14 bytes written.\n" + askContinue +
                         endReached + goodbye,
                     0,
                     {{"last.bin", hello}}},
        ExaminerCase{"OverlongSaveNameRefused", sampleFirstSection(), inDat,
                     "y\n" + std::string(256, 'b') + "\nn\nn\n",
                     report1 + askSave + askName + cannotWrite(std::string(256, 'b')) +
                         askContinue + endReached + goodbye},
        ExaminerCase{"SavingOntoTheInputByAnotherPathRefused", sampleFirstSection(), inDat,
                     "y\n./in.dat\nn\nn\n",
                     report1 + askSave + askName + cannotWrite("./in.dat") + askContinue +
                         endReached + goodbye},
        ExaminerCase{
            "SavingOntoTheInputThroughALinkRefused",
            sampleFirstSection(),
            inDat,
            "y\nlink.dat\nn\nn\n",
            report1 + askSave + askName + cannotWrite("link.dat") + askContinue + endReached +
                goodbye,
            0,
            {},
            [](const fs::path& folder) { fs::create_symlink("in.dat", folder / "link.dat"); }},
        ExaminerCase{"ExistingFileIsReplacedWhole",
                     sampleFirstSection(),
                     inDat,
                     "y\nold.bin\nn\n",
                     report1 + askSave + askName + "14 bytes written.\n" + askContinue +
                         endReached + goodbye,
                     0,
                     {{"old.bin", hello}},
                     [](const fs::path& folder) {
                       // 100 bytes against the 14 to be saved: writing in place without emptying
                       // the file first would leave 86 z behind hello.
                       test::writeWholeFile(folder / "old.bin", std::string(100, 'z'));
                     }},
        // A FIFO nobody reads is refused at once instead of hanging the open.
        ExaminerCase{
            "FifoWithoutReaderRefused",
            sampleFirstSection(),
            inDat,
            "y\npipe\nn\nn\n",
            report1 + askSave + askName + cannotWrite("pipe") + askContinue + endReached + goodbye,
            0,
            {},
            [](const fs::path& folder) { ::mkfifo((folder / "pipe").c_str(), 0600); }},
        // A device is written, not emptied or replaced.
        ExaminerCase{"DeviceWrittenAsIs", sampleFirstSection(), inDat, "y\n/dev/null\nn\n",
                     report1 + askSave + askName + "14 bytes written.\n" + askContinue +
                         endReached + goodbye},
        ExaminerCase{"FullDeviceReportsWhatWasWritten", sampleFirstSection(), inDat,
                     "y\n/dev/full\nn\n",
                     report1 + askSave + askName + "0 bytes written.\n" +
                         "warning: could not write all 14 bytes to /dev/full\n" + askContinue +
                         endReached + goodbye},
        ExaminerCase{"DamagedSectionSavedWithItsUnwrittenStartAsZeros",
                     damagedSection(),
                     inDat,
                     "y\nd.bin\nn\n",
                     report(1, 8, test::xorOf(fromText(damagedSection().substr(10))), 6,
                            static_cast<int>(damagedSection().size())) +
                         damaged + askSave + askName + "6 bytes written.\n" + askContinue +
                         endReached + goodbye,
                     0,
                     {{"d.bin", "\0\0\0cba"s}}}),
    caseName);

}  // namespace
}  // namespace quarnel
