// End to end: the built quarnel with its standard streams closed, endless or
// unwritable, the cases in which only the real console and file system
// (examiner/system_io.cpp and main) decide what happens.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "tests/support/bit_stream.h"
#include "tests/support/run_program.h"
#include "tests/support/sections.h"

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using test::sampleFile;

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

}  // namespace
}  // namespace quarnel
