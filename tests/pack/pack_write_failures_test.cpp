// End to end: every command that writes an output, named or standard,
// meets a write that fails the same way. The failure is said once, naming
// the output, the exit status is 1, no temporary file is left and nothing
// appears under a final name. Standard output keeps exactly the first bytes
// of the full output, the ones that fitted, since every command streams it;
// only assemble holds its output back until the listing has parsed, and
// leaves standard output empty.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/pack/pack_cli.h"

namespace quarnel {
namespace {

using test::Files;
using test::snapshot;
using test::TempFolder;
using test::writeFiles;

constexpr std::uint64_t sizeLimit = 8192;

// Words picked at random: text that packs to a few bytes a word, so each
// section of it is thousands of bytes long.
std::string wordsText(std::size_t size, std::uint32_t seed) {
  static const char* const words[] = {"alpha ", "beta ",   "gamma ",  "delta\n",
                                      "omega ", "sigma, ", "kappa. ", "lambda "};
  std::string text;
  while (text.size() < size) {
    seed = seed * 1103515245u + 12345u;
    text += words[(seed >> 16) % 8];
  }
  text.resize(size);
  return text;
}

// in.dat: two sections of about 60000 decoded bytes each; in.txt its listing.
Files givenFiles() {
  TempFolder folder;
  writeFiles(folder.path(), {{"a", wordsText(60000, 1)}, {"b", wordsText(60000, 2)}});
  EXPECT_EQ(test::runPack({"create", "in.dat", "a", "b"}, folder.path()).exitStatus, 0);
  const test::ProgramRun dumped = test::runPack({"dump", "in.dat"}, folder.path());
  EXPECT_EQ(dumped.exitStatus, 0);
  Files files = snapshot(folder.path());
  files["in.txt"] = dumped.out;
  return files;
}

struct WriteCase {
  const char* name;
  std::vector<std::string> args;
  std::string sizeLimitErr;  // what the run says past the file-size limit
  bool heldBack = false;     // standard output gets nothing unless all is well
  bool makesFolder = false;  // the output folder o/ stays, empty
};

void PrintTo(const WriteCase& c, std::ostream* os) {
  *os << c.name;
}

// Past a file-size limit, as on a full disk: the output named, nothing
// left half-written; standard output holds the first bytes that fitted.
void expectSizeLimitFailure(const WriteCase& c, bool toStandardOutput) {
  const Files given = givenFiles();
  TempFolder whole;
  writeFiles(whole.path(), given);
  const test::ProgramRun full = test::runPack(c.args, whole.path());
  ASSERT_EQ(full.exitStatus, 0) << full.err;
  if (toStandardOutput) {
    ASSERT_GT(full.out.size(), sizeLimit);
  }

  TempFolder folder;
  writeFiles(folder.path(), given);
  test::RunSetup limited;
  limited.fileSizeLimit = sizeLimit;
  const test::ProgramRun run = test::runProgram(QUARNEL_PACK_PATH, c.args, folder.path(), limited);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err, c.sizeLimitErr);
  if (!toStandardOutput) {
    EXPECT_EQ(run.out, full.out);  // scan's table goes on
  } else if (c.heldBack) {
    EXPECT_EQ(run.out, "");
  } else {
    EXPECT_TRUE(run.out == full.out.substr(0, sizeLimit)) << run.out.size() << " bytes";
  }
  Files expected = given;
  if (c.makesFolder) {
    expected["o/"] = "";
  }
  EXPECT_EQ(snapshot(folder.path()), expected);
}

class WriteToNamedOutput : public testing::TestWithParam<WriteCase> {};

TEST_P(WriteToNamedOutput, PastAFileSizeLimitIsSaidAndLeavesNoPartOfAFile) {
  expectSizeLimitFailure(GetParam(), false);
}

const WriteCase namedOutputs[] = {
    {"Create", {"create", "out.dat", "a", "b"}, "quarnel-pack: out.dat: File too large\n"},
    {"Extract",
     {"extract", "-C", "o", "in.dat"},
     "quarnel-pack: o/in-001.bin: File too large\n"
     "quarnel-pack: o/in-002.bin: File too large\n",
     false,
     true},
    {"Optimize", {"optimize", "in.dat", "out.dat"}, "quarnel-pack: out.dat: File too large\n"},
    {"Recover", {"recover", "in.dat", "out.dat"}, "quarnel-pack: out.dat: File too large\n"},
    {"Assemble", {"assemble", "in.txt", "out.dat"}, "quarnel-pack: out.dat: File too large\n"},
    {"ScanExtract",
     {"scan", "--extract", "-C", "o", "in.dat"},
     "quarnel-pack: o/in-0.dat: File too large\n",
     false,
     true},
};

std::string caseName(const testing::TestParamInfo<WriteCase>& param) {
  return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(WriteFailure, WriteToNamedOutput, testing::ValuesIn(namedOutputs),
                         caseName);

class WriteToStandardOutput : public testing::TestWithParam<WriteCase> {};

TEST_P(WriteToStandardOutput, PastAFileSizeLimitIsSaidAndKeepsTheBytesThatFitted) {
  expectSizeLimitFailure(GetParam(), true);
}

// A standard output that takes nothing (/dev/full) is said as such, and
// changes no file.
TEST_P(WriteToStandardOutput, OntoAFullDeviceIsSaidAndChangesNoFile) {
  const Files given = givenFiles();
  TempFolder folder;
  writeFiles(folder.path(), given);
  test::RunSetup full;
  full.stdoutPath = "/dev/full";
  const test::ProgramRun run =
      test::runProgram(QUARNEL_PACK_PATH, GetParam().args, folder.path(), full);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err, "quarnel-pack: standard output: No space left on device\n");
  EXPECT_EQ(snapshot(folder.path()), given);
}

const std::string tooLarge = "quarnel-pack: standard output: File too large\n";

// A command of in.dat, often enough that the tables outgrow the file-size
// limit.
std::vector<std::string> often(const std::vector<std::string>& command) {
  std::vector<std::string> args = command;
  args.insert(args.end(), 256, "in.dat");
  return args;
}

const WriteCase standardOutputs[] = {
    {"Create", {"create", "-", "a", "b"}, tooLarge},
    {"Extract", {"extract", "-c", "in.dat"}, tooLarge},
    {"Optimize", {"optimize", "in.dat", "-"}, tooLarge},
    {"Recover", {"recover", "in.dat", "-"}, tooLarge},
    {"Assemble", {"assemble", "in.txt", "-"}, tooLarge, true},
    {"Dump", {"dump", "in.dat"}, tooLarge},
    {"List", often({"list"}), tooLarge},
    {"ListJson", often({"list", "--json"}), tooLarge},
    {"Scan", often({"scan"}), tooLarge},
    {"ScanJson", often({"scan", "--json"}), tooLarge},
};

INSTANTIATE_TEST_SUITE_P(WriteFailure, WriteToStandardOutput, testing::ValuesIn(standardOutputs),
                         caseName);

}  // namespace
}  // namespace quarnel
