// End to end: the built quarnel with its standard streams closed, endless or
// unwritable, the cases in which only the real console and file system
// (examiner/system_io.cpp and main) decide what happens.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "tests/examiner/dialogue_texts.h"
#include "tests/support/bit_stream.h"
#include "tests/support/run_program.h"
#include "tests/support/sections.h"

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using test::askContinue;
using test::askFile;
using test::askName;
using test::askSave;
using test::banner;
using test::sampleFile;
using test::sampleFirstSection;

std::set<std::string> entriesOf(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// A sound section of exactly 4096 bytes ("Hello" after never-read padding):
// a reader that buffers the examined file a block at a time stops right
// after it, so what follows is what a stream sharing its descriptor reads.
std::string blockSizedSection() {
  const test::BitStream stream = test::BitStream().literals(test::fromText("Hello"));
  const int ch = stream.naturalCh();
  const std::size_t natural = stream.bytes(ch).size();
  const auto data = stream.bytes(ch, static_cast<int>(4096 - 10 - natural));
  return test::makeSection(ch, test::xorOf(data), 5, data);
}

test::ProgramRun runWithStdinClosed(const fs::path& folder) {
  test::RunSetup setup;
  setup.closeStdin = true;
  return test::runProgram(QUARNEL_PATH, {"in.dat"}, folder, setup);
}

// With standard input closed the examined file must not become it: a file
// holding answers after its first section would otherwise answer "save" and
// name the file to write.
TEST(ClosedStdin, TheExaminedFileNeverAnswersTheDialogue) {
  const std::string evil = blockSizedSection() + "y\nPWNED.txt\n";
  test::TempFolder closed;
  test::TempFolder empty;
  test::writeWholeFile(closed / "in.dat", evil);
  test::writeWholeFile(empty / "in.dat", evil);

  const test::ProgramRun run = runWithStdinClosed(closed.path());
  const test::ProgramRun fromDevNull = test::runProgram(QUARNEL_PATH, {"in.dat"}, empty.path());

  EXPECT_EQ(entriesOf(closed.path()), std::set<std::string>{"in.dat"});
  EXPECT_EQ(run.out, fromDevNull.out);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exitStatus, fromDevNull.exitStatus);
  EXPECT_EQ(test::readWholeFile(closed / "in.dat"), evil);
}

// A sound file read with standard input closed is walked to its end and
// reported sound, as with standard input at its end.
TEST(ClosedStdin, ASoundFileIsWalkedWhole) {
  test::TempFolder folder;
  test::writeWholeFile(folder / "in.dat", blockSizedSection() + sampleFile());
  const test::ProgramRun run = runWithStdinClosed(folder.path());
  const test::ProgramRun fromDevNull = test::runProgram(QUARNEL_PATH, {"in.dat"}, folder.path());
  EXPECT_EQ(run.out, fromDevNull.out);
  EXPECT_EQ(run.out.find("warning"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("End of file reached.  Goodbye!\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.exitStatus, 0);
}

const std::string report1 =
    "header 1:\n\tCH = 3\n\tchecksum = 0x47\n\tsize of decompressed data = 14 bytes\n"
    "\tsize of compressed data (includes header) = 26 bytes\n";
const std::string ending = test::endReached + test::goodbye;

// A line of NUL bytes that never ends, as far as the examiner reads it:
// what it keeps of it and shows.
const std::string endlessLineShown = std::string(4096, '\0') + "...";

// Well below what the examiner needs to hold a typed line in full, far
// above what it needs to run at all.
constexpr std::uint64_t smallAddressSpace = 64u << 20;

test::RunSetup inSmallAddressSpace(test::RunSetup setup) {
  if (!test::underSanitizer()) {
    setup.addressSpaceLimit = smallAddressSpace;
  }
  return setup;
}

// Endless standard input ends in bounded memory: the name typed at the
// prompt is refused after its first 4096 bytes, with the usual text.
TEST(EndlessStdin, ANameThatNeverEndsIsRefused) {
  test::TempFolder folder;
  test::RunSetup setup;
  setup.stdinPath = "/dev/zero";
  const test::ProgramRun run =
      test::runProgram(QUARNEL_PATH, {}, folder.path(), inSmallAddressSpace(setup));
  EXPECT_EQ(run.out,
            banner + askFile + "file " + endlessLineShown + " cannot be opened, aborting...\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_TRUE(entriesOf(folder.path()).empty());
}

// `(printf 'y\n'; cat /dev/zero) | quarnel in.dat`: "save" answered, then a
// name that never ends. It is refused, the input counts as ended, and the
// walk finishes as at the end of input.
TEST(EndlessStdin, ASaveNameThatNeverEndsIsRefusedAndTheWalkFinishes) {
  test::TempFolder folder;
  test::writeWholeFile(folder / "in.dat", sampleFirstSection());
  const std::string pipeline =
      "(printf 'y\\n'; cat /dev/zero) | exec '" + std::string(QUARNEL_PATH) + "' in.dat";
  const test::ProgramRun run =
      test::runProgram("/bin/sh", {"-c", pipeline}, folder.path(), inSmallAddressSpace({}));
  EXPECT_EQ(run.out, banner + report1 + askSave + askName + "file " + endlessLineShown +
                         " cannot be opened for writing!  Try again (y/n)? " + askName +
                         askContinue + ending);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(entriesOf(folder.path()), std::set<std::string>{"in.dat"});
}

// Endless empty lines answer nothing, so the questions count as unanswered
// and the walk ends as at the end of input.
TEST(EndlessStdin, EndlessEmptyLinesEndTheDialogue) {
  test::TempFolder folder;
  test::writeWholeFile(folder / "in.dat", sampleFirstSection());
  const std::string pipeline = "yes '' | exec '" + std::string(QUARNEL_PATH) + "' in.dat";
  const test::ProgramRun run =
      test::runProgram("/bin/sh", {"-c", pipeline}, folder.path(), inSmallAddressSpace({}));
  EXPECT_EQ(run.out, banner + report1 + askSave + askContinue + ending);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(entriesOf(folder.path()), std::set<std::string>{"in.dat"});
}

struct FullStdoutCase {
  const char* name;
  std::vector<std::string> args;
  std::string script;
  int statusWithRoom;                 // the exit status when the output fits
  std::set<std::string> entriesLeft;  // besides in.dat
};

void PrintTo(const FullStdoutCase& c, std::ostream* os) {
  *os << c.name;
}

class FullStdout : public testing::TestWithParam<FullStdoutCase> {};

// Standard output on a full device: the dialogue goes on exactly as it would
// (the same files saved), then exit status 1 and one line on standard error.
TEST_P(FullStdout, ExitsOneAndSaysSoOnStandardError) {
  const FullStdoutCase& c = GetParam();
  test::TempFolder full;
  test::TempFolder roomy;
  test::writeWholeFile(full / "in.dat", sampleFirstSection());
  test::writeWholeFile(roomy / "in.dat", sampleFirstSection());
  test::RunSetup setup;
  setup.stdinBytes = c.script;
  setup.stdoutPath = "/dev/full";
  const test::ProgramRun run = test::runProgram(QUARNEL_PATH, c.args, full.path(), setup);
  const test::ProgramRun withRoom = test::runProgram(QUARNEL_PATH, c.args, roomy.path(), c.script);

  EXPECT_EQ(run.err, "quarnel: standard output: write error\n");
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(withRoom.err, "");
  EXPECT_EQ(withRoom.exitStatus, c.statusWithRoom);
  std::set<std::string> expected = c.entriesLeft;
  expected.insert("in.dat");
  EXPECT_EQ(entriesOf(full.path()), expected);
  EXPECT_EQ(entriesOf(roomy.path()), expected);
  for (const std::string& name : c.entriesLeft) {
    EXPECT_EQ(test::readWholeFile(full / name), "Hello, world!\n") << name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Examiner, FullStdout,
    testing::Values(
        FullStdoutCase{"NothingTyped", {"in.dat"}, "", 0, {}},
        FullStdoutCase{"SavedAllTheSame", {"in.dat"}, "y\nout.bin\nn\n", 0, {"out.bin"}},
        FullStdoutCase{"NameAtThePrompt", {}, "in.dat\ny\nout.bin\nn\n", 0, {"out.bin"}},
        FullStdoutCase{"FileThatCannotBeOpened", {"missing.dat"}, "", 1, {}}),
    [](const testing::TestParamInfo<FullStdoutCase>& param) { return param.param.name; });

// A closed standard output fails every write, as a full one does: the
// dialogue runs as usual (the same file saved), then exit status 1 and one
// line on standard error.
TEST(ClosedStdout, TheDialogueRunsAsUsualAndTheLostOutputIsReported) {
  test::TempFolder folder;
  test::writeWholeFile(folder / "in.dat", sampleFirstSection());
  test::RunSetup setup;
  setup.stdinBytes = "y\nout.bin\nn\n";
  setup.closeStdout = true;
  const test::ProgramRun run = test::runProgram(QUARNEL_PATH, {"in.dat"}, folder.path(), setup);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "quarnel: standard output: write error\n");
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(test::readWholeFile(folder / "out.bin"), "Hello, world!\n");
}

}  // namespace
}  // namespace quarnel
