// End to end: the permission bits of the files the commands write. A new
// file gets 0666 less the umask, optimize's OUT its IN's bits, and a file
// replaced with -f keeps no bit it did not have. Each run's umask is set
// here, whatever the test runner's is.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "tests/pack/pack_cli.h"
#include "tests/support/sections.h"

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using test::Files;
using test::readWholeFile;
using test::TempFolder;
using test::writeFiles;

mode_t modeOf(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    ADD_FAILURE() << path << " is missing";
    return 07777;
  }
  return info.st_mode & 07777;
}

void setMode(const fs::path& path, mode_t mode) {
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

test::ProgramRun runWithUmask(const std::vector<std::string>& args, const fs::path& folder,
                              mode_t umask) {
  test::RunSetup setup;
  setup.umask = umask;
  return test::runProgram(QUARNEL_PACK_PATH, args, folder, setup);
}

struct ModeCase {
  const char* name;
  std::vector<std::string> args;     // "{DIR}" stands for the output folder
  std::vector<std::string> outputs;  // the files written there
  mode_t inputMode;                  // of every input
  mode_t umask;
  mode_t oldMode;       // of the files -f replaces
  mode_t replacedMode;  // what they have after
  mode_t newMode;       // what the same run gives files that did not exist
};

void PrintTo(const ModeCase& c, std::ostream* os) {
  *os << c.name;
}

std::vector<std::string> withFolder(std::vector<std::string> args, const std::string& folder) {
  for (std::string& arg : args) {
    const std::size_t at = arg.find("{DIR}");
    if (at != std::string::npos) {
      arg.replace(at, 5, folder);
    }
  }
  return args;
}

class Permissions : public testing::TestWithParam<ModeCase> {};

TEST_P(Permissions, OfNewAndReplacedFiles) {
  const ModeCase& c = GetParam();
  TempFolder folder;
  writeFiles(folder.path(), {{"a.txt", "Hello, world!\n"},
                             {"s.dat", test::sampleFile()},
                             {"s.txt", ""},
                             {"old/", ""},
                             {"new/", ""}});
  // A listing as dump writes it, so assemble has a real one to read.
  const test::ProgramRun dumped = test::runPack({"dump", "s.dat"}, folder.path());
  ASSERT_EQ(dumped.exitStatus, 0) << dumped.err;
  test::writeWholeFile(folder / "s.txt", dumped.out);
  for (const char* input : {"a.txt", "s.dat", "s.txt"}) {
    setMode(folder / input, c.inputMode);
  }
  for (const std::string& output : c.outputs) {
    test::writeWholeFile(folder / "old" / output, "old");
    setMode(folder / "old" / output, c.oldMode);
  }

  const test::ProgramRun replaced = runWithUmask(withFolder(c.args, "old"), folder.path(), c.umask);
  ASSERT_EQ(replaced.exitStatus, 0) << replaced.err;
  const test::ProgramRun made = runWithUmask(withFolder(c.args, "new"), folder.path(), c.umask);
  ASSERT_EQ(made.exitStatus, 0) << made.err;
  for (const std::string& output : c.outputs) {
    EXPECT_EQ(modeOf(folder / "old" / output), c.replacedMode) << output;
    EXPECT_EQ(modeOf(folder / "new" / output), c.newMode) << output;
    // Replaced whole, by the same bytes a new file gets.
    EXPECT_EQ(readWholeFile(folder / "old" / output), readWholeFile(folder / "new" / output));
    EXPECT_NE(readWholeFile(folder / "old" / output), "old");
  }
  // Nothing else is left behind, such as a temporary file.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder / "old"), fs::directory_iterator()),
            static_cast<std::ptrdiff_t>(c.outputs.size()));
}

const std::vector<std::string> createArgs = {"create", "-f", "{DIR}/out.dat", "a.txt"};
const std::vector<std::string> extractArgs = {"extract", "-f", "-C", "{DIR}", "s.dat"};
const std::vector<std::string> assembleArgs = {"assemble", "-f", "s.txt", "{DIR}/out.dat"};
const std::vector<std::string> optimizeArgs = {"optimize", "-f", "s.dat", "{DIR}/out.dat"};
const std::vector<std::string> out = {"out.dat"};
const std::vector<std::string> sections = {"s-001.bin", "s-002.bin"};

INSTANTIATE_TEST_SUITE_P(
    Commands, Permissions,
    testing::Values(
        ModeCase{"CreateKeeps0600", createArgs, out, 0644, 022, 0600, 0600, 0644},
        ModeCase{"CreateDoesNotWiden0644UnderUmask0", createArgs, out, 0644, 0, 0644, 0644, 0666},
        ModeCase{"CreateNarrowsToTheUmask", createArgs, out, 0644, 077, 0644, 0600, 0600},
        ModeCase{"CreateGivesNoExecuteBit", createArgs, out, 0755, 022, 0755, 0644, 0644},
        ModeCase{"CreateKeepsReadOnly", createArgs, out, 0644, 022, 0400, 0400, 0644},
        ModeCase{"ExtractKeeps0600", extractArgs, sections, 0644, 022, 0600, 0600, 0644},
        ModeCase{"ExtractDoesNotWiden0644UnderUmask0", extractArgs, sections, 0644, 0, 0644, 0644,
                 0666},
        ModeCase{"ExtractFollowsTheUmask", extractArgs, sections, 0644, 027, 0666, 0640, 0640},
        ModeCase{"AssembleKeeps0600", assembleArgs, out, 0644, 022, 0600, 0600, 0644},
        ModeCase{"AssembleDoesNotWiden0644UnderUmask0", assembleArgs, out, 0644, 0, 0644, 0644,
                 0666},
        ModeCase{"OptimizeKeeps0600", optimizeArgs, out, 0644, 022, 0600, 0600, 0644},
        ModeCase{"OptimizeTakes0640WhateverTheUmask", optimizeArgs, out, 0640, 0, 0666, 0640, 0640},
        ModeCase{"OptimizeTakes0600", optimizeArgs, out, 0600, 0, 0644, 0600, 0600},
        ModeCase{"OptimizeTakes0755PastTheUmask", optimizeArgs, out, 0755, 077, 0777, 0755, 0755},
        ModeCase{"OptimizeDoesNotWidenTheOldFile", optimizeArgs, out, 0755, 022, 0600, 0600, 0755}),
    [](const testing::TestParamInfo<ModeCase>& param) { return std::string(param.param.name); });

// Standard input has no bits to give: OUT gets the usual ones, even when
// standard input is a regular file.
TEST(Permissions, OptimizeFromStandardInputGivesTheUsualBits) {
  TempFolder folder;
  writeFiles(folder.path(), {{"s.dat", test::sampleFile()}});
  setMode(folder / "s.dat", 0700);
  test::RunSetup setup;
  setup.umask = 027;
  setup.stdinPath = (folder / "s.dat").string();
  const test::ProgramRun run =
      test::runProgram(QUARNEL_PACK_PATH, {"optimize", "-", "out.dat"}, folder.path(), setup);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(modeOf(folder / "out.dat"), 0640u);
  EXPECT_EQ(readWholeFile(folder / "out.dat"), test::sampleFile());
}

// A file the run refuses to replace keeps its bits as well as its bytes.
TEST(Permissions, WithoutForceTheOldFileIsLeftAsItWas) {
  TempFolder folder;
  writeFiles(folder.path(), {{"a.txt", "Hello, world!\n"}, {"out.dat", "old"}});
  setMode(folder / "out.dat", 0604);
  const test::ProgramRun run = runWithUmask({"create", "out.dat", "a.txt"}, folder.path(), 0);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err, "quarnel-pack: out.dat: file exists (use -f to overwrite)\n");
  EXPECT_EQ(modeOf(folder / "out.dat"), 0604u);
  EXPECT_EQ(readWholeFile(folder / "out.dat"), "old");
}

}  // namespace
}  // namespace quarnel
