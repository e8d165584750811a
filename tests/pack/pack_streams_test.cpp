// End to end: quarnel-pack run with standard streams closed. No file it
// opens may take the place of a closed standard stream, so a closed standard
// error swallows the messages instead of writing them into OUT, a closed
// standard input reads as empty rather than as one of the inputs, and a
// closed standard output is a write error.
#include <gtest/gtest.h>

#include "tests/pack/pack_cli.h"

namespace quarnel {
namespace {

using test::Files;
using test::snapshot;
using test::TempFolder;
using test::writeFiles;

const Files twoInputs = {{"a", "alpha text, alpha text, alpha text\n"},
                         {"b", "beta text, beta text, beta text\n"}};

struct ClosedStreamCase {
  const char* name;
  std::vector<std::string> args;
  bool closeStdin;
  bool closeStderr;
};

void PrintTo(const ClosedStreamCase& c, std::ostream* os) {
  *os << c.name;
}

class ClosedStream : public testing::TestWithParam<ClosedStreamCase> {};

// The same command with the streams open: what the closed run must match,
// file for file, apart from what went to the closed stream.
TEST_P(ClosedStream, ChangesNothingButWhereThatStreamsBytesGo) {
  const ClosedStreamCase& c = GetParam();
  TempFolder openFolder;
  TempFolder closedFolder;
  writeFiles(openFolder.path(), twoInputs);
  writeFiles(closedFolder.path(), twoInputs);
  const test::ProgramRun open = test::runPack(c.args, openFolder.path());
  test::RunSetup setup;
  setup.closeStdin = c.closeStdin;
  setup.closeStderr = c.closeStderr;
  const test::ProgramRun closed =
      test::runProgram(QUARNEL_PACK_PATH, c.args, closedFolder.path(), setup);

  EXPECT_EQ(closed.exitStatus, open.exitStatus);
  EXPECT_EQ(closed.out, open.out);
  EXPECT_EQ(closed.err, c.closeStderr ? "" : open.err);
  EXPECT_EQ(snapshot(closedFolder.path()), snapshot(openFolder.path()));
}

INSTANTIATE_TEST_SUITE_P(
    Pack, ClosedStream,
    testing::Values(
        ClosedStreamCase{
            "VerboseCreateWithoutStderr", {"create", "-v", "bad.dat", "a", "b"}, false, true},
        ClosedStreamCase{
            "CreateFromStdinWithoutStdin", {"create", "-v", "in.dat", "a", "-"}, true, false},
        ClosedStreamCase{"CreateWithNeitherStdinNorStderr",
                         {"create", "-v", "-f", "both.dat", "b", "-", "a"},
                         true,
                         true}),
    [](const testing::TestParamInfo<ClosedStreamCase>& param) { return param.param.name; });

// A closed standard output fails every write to it, as at the shell's `>&-`
// with the compressors: what was meant for it is reported lost, exit 1,
// with the system's reason, whether the command writes it directly or
// through the C library.
struct ClosedStdoutCase {
  const char* name;
  std::vector<std::string> args;
  std::string err;
};

void PrintTo(const ClosedStdoutCase& c, std::ostream* os) {
  *os << c.name;
}

class ClosedStdout : public testing::TestWithParam<ClosedStdoutCase> {};

TEST_P(ClosedStdout, IsAWriteErrorNotASuccess) {
  const ClosedStdoutCase& c = GetParam();
  TempFolder folder;
  writeFiles(folder.path(), twoInputs);
  ASSERT_EQ(test::runPack({"create", "in.dat", "a", "b"}, folder.path()).exitStatus, 0);
  const Files before = snapshot(folder.path());
  test::RunSetup setup;
  setup.closeStdout = true;
  const test::ProgramRun run = test::runProgram(QUARNEL_PACK_PATH, c.args, folder.path(), setup);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err, c.err);
  EXPECT_EQ(snapshot(folder.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Pack, ClosedStdout,
    testing::Values(
        ClosedStdoutCase{"ExtractToStdout",
                         {"extract", "-c", "in.dat"},
                         "quarnel-pack: standard output: Bad file descriptor\n"},
        ClosedStdoutCase{"CreateToStdout",
                         {"create", "-", "a"},
                         "quarnel-pack: standard output: Bad file descriptor\n"},
        ClosedStdoutCase{
            "List", {"list", "in.dat"}, "quarnel-pack: standard output: Bad file descriptor\n"},
        ClosedStdoutCase{
            "Dump", {"dump", "in.dat"}, "quarnel-pack: standard output: Bad file descriptor\n"},
        ClosedStdoutCase{"OptimizeToStdout",
                         {"optimize", "in.dat", "-"},
                         "quarnel-pack: standard output: Bad file descriptor\n"},
        ClosedStdoutCase{
            "Help", {"--help"}, "quarnel-pack: standard output: Bad file descriptor\n"}),
    [](const testing::TestParamInfo<ClosedStdoutCase>& param) { return param.param.name; });

// An endless list of names (`yes | quarnel-pack create --files-from - OUT`)
// outgrows any memory: the run ends as a problem, with no file left behind,
// rather than in an abort.
TEST(OutOfMemory, AnEndlessNameListEndsTheRunAsAProblem) {
  if (test::underSanitizer()) {
    GTEST_SKIP() << "a sanitizer reserves more address space than the limit allows";
  }
  TempFolder folder;
  const std::string pipeline =
      "yes a | exec '" + std::string(QUARNEL_PACK_PATH) + "' create --files-from - out.dat";
  test::RunSetup setup;
  setup.addressSpaceLimit = 256u << 20;
  const test::ProgramRun run = test::runProgram("/bin/sh", {"-c", pipeline}, folder.path(), setup);
  EXPECT_EQ(run.err, "quarnel-pack: out of memory\n");
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(snapshot(folder.path()), Files{});
}

// The closed run's OUT holds exactly the sections of the inputs: a message
// written into it would show as bytes no open run writes.
TEST(ClosedStderr, VerboseCreateMakesTheSameOutAsWithStderrOpen) {
  TempFolder folder;
  writeFiles(folder.path(), twoInputs);
  test::RunSetup setup;
  setup.closeStderr = true;
  const test::ProgramRun run = test::runProgram(
      QUARNEL_PACK_PATH, {"create", "-v", "bad.dat", "a", "b"}, folder.path(), setup);
  ASSERT_EQ(run.exitStatus, 0);
  ASSERT_EQ(test::runPack({"create", "good.dat", "a", "b"}, folder.path()).exitStatus, 0);
  EXPECT_EQ(test::readWholeFile(folder / "bad.dat"), test::readWholeFile(folder / "good.dat"));
  const test::ProgramRun check = test::runPack({"test", "bad.dat"}, folder.path());
  EXPECT_EQ(check.exitStatus, 0) << check.err;
}

}  // namespace
}  // namespace quarnel
