// End to end under a limit on address space (what `ulimit -v` sets): every
// command, at several limits and thread counts, either does exactly what it
// does without the limit or ends with "quarnel-pack: out of memory" and
// exit status 1, whichever thread ran out. Then no temporary file is left,
// an existing OUT keeps its bytes and mode, files already extracted are
// whole, and standard output holds at most the first bytes of the full
// output (nothing at all where the output is spooled until the end).
//
// Each new thread's stack is as large as the stack limit, which most runs
// set to 1 MiB. Below 64 such stacks, -T 64 starts threads until the next
// stack no longer fits, so less than one stack's room is left when the
// work begins; create, extract and optimize keep more than that in their
// ring of items (create a 64 KiB read buffer for each of its 128 slots,
// over 128 FILEs here), so at the tight limits they must fail, on any
// machine and at any speed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/pack/pack_cli.h"
#include "tests/support/noise.h"

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using test::Files;
using test::ProgramRun;
using test::RunSetup;
using test::TempFolder;

constexpr int inputCount = 140;  // more FILEs than create's ring holds at -T 64
constexpr std::size_t inputBytes = 40000;
constexpr std::uint64_t mebibyte = 1u << 20;
constexpr const char* memoryMessage = "quarnel-pack: out of memory\n";
constexpr const char* oldOut = "what OUT held before\n";
constexpr mode_t oldOutMode = 0640;
// Address space and stack limits. With 8 MiB stacks, as most systems give,
// the calling thread's stack must also grow while the workers use up the
// rest, and a stack that cannot grow would end the run by SIGSEGV.
struct Limits {
  std::uint64_t addressMiB;
  std::uint64_t stackMiB;
};
constexpr Limits limits[] = {{24, 1}, {48, 1}, {256, 1}, {256, 8}};
constexpr std::uint64_t tightLimitMiB = 48;  // and below: fewer than 64 1 MiB stacks fit

// Where a command's result goes.
enum class Result {
  file,         // out.dat, which exists before the run (the case passes -f)
  folder,       // files under x/
  stream,       // standard output, as it is made
  wholeStream,  // standard output, only once all of it is made
};

struct MemoryCase {
  const char* name;
  // "@FILES" stands for every input file, "@SPLIT" for one large file,
  // "@IN" for a file of their sections and "@LISTING" for its dump.
  std::vector<std::string> args;
  Result result;
  bool threaded;        // takes -T
  bool keepsInItsRing;  // must fail at a tight limit with -T 64 (see the top)
};

struct MemoryRun {
  MemoryCase command;
  unsigned threads;  // 0: no -T
  Limits limits;
};

void PrintTo(const MemoryRun& r, std::ostream* os) {
  *os << r.command.name << " -T " << r.threads << " under " << r.limits.addressMiB << " MiB, "
      << r.limits.stackMiB << " MiB stacks";
}

// The inputs every run reads, made once.
class Inputs {
 public:
  Inputs() {
    std::vector<std::string> args = {"create", "-q", "many.dat"};
    for (int i = 1; i <= inputCount; ++i) {
      std::string name = std::to_string(i);
      name.insert(name.begin(), 'f');
      test::writeWholeFile(folder_ / name, test::noiseBytes(inputBytes, static_cast<unsigned>(i)));
      files_.push_back((folder_ / name).string());
      args.push_back(name);
    }
    test::writeWholeFile(folder_ / "split.bin", test::noiseBytes(300000, 7));
    made_ = test::runPack(args, folder_.path()).exitStatus == 0;
    const ProgramRun dump = test::runPack({"dump", "many.dat"}, folder_.path());
    test::writeWholeFile(folder_ / "many.txt", dump.out);
    made_ = made_ && dump.exitStatus == 0;
  }

  bool made() const { return made_; }

  std::vector<std::string> expand(const std::vector<std::string>& args) const {
    std::vector<std::string> out;
    for (const std::string& a : args) {
      if (a == "@FILES") {
        out.insert(out.end(), files_.begin(), files_.end());
      } else if (a == "@SPLIT") {
        out.push_back((folder_ / "split.bin").string());
      } else if (a == "@IN") {
        out.push_back((folder_ / "many.dat").string());
      } else if (a == "@LISTING") {
        out.push_back((folder_ / "many.txt").string());
      } else {
        out.push_back(a);
      }
    }
    return out;
  }

 private:
  TempFolder folder_;
  std::vector<std::string> files_;
  bool made_ = false;
};

const Inputs& inputs() {
  static const Inputs made;
  return made;
}

// A run of the case in a fresh folder, with out.dat already there when
// the result goes to it.
struct Outcome {
  ProgramRun run;
  Files files;
  mode_t outMode = 0;
};

Outcome runCase(const MemoryCase& c, unsigned threads, const RunSetup& setup) {
  TempFolder folder;
  if (c.result == Result::file) {
    test::writeWholeFile(folder / "out.dat", oldOut);
    fs::permissions(folder / "out.dat", static_cast<fs::perms>(oldOutMode));
  }
  std::vector<std::string> args = inputs().expand(c.args);
  if (threads != 0) {
    args.insert(args.begin() + 1, {"-T", std::to_string(threads)});
  }
  Outcome o;
  o.run = test::runProgram(QUARNEL_PACK_PATH, args, folder.path(), setup);
  o.files = test::snapshot(folder.path());
  struct stat info {};
  if (::stat((folder / "out.dat").c_str(), &info) == 0) {
    o.outMode = info.st_mode & 07777;
  }
  return o;
}

// What the case does without a limit, run once.
const Outcome& unlimited(const MemoryCase& c) {
  static std::map<std::string, Outcome> done;
  const auto found = done.find(c.name);
  if (found != done.end()) {
    return found->second;
  }
  return done.emplace(c.name, runCase(c, c.threaded ? 1 : 0, {})).first->second;
}

class UnderAMemoryLimit : public testing::TestWithParam<MemoryRun> {};

TEST_P(UnderAMemoryLimit, SucceedsOrFailsCleanly) {
  if (test::underSanitizer()) {
    GTEST_SKIP() << "a sanitizer reserves more address space than the limits allow";
  }
  ASSERT_TRUE(inputs().made());
  const MemoryRun& r = GetParam();
  const Outcome& full = unlimited(r.command);
  ASSERT_EQ(full.run.exitStatus, 0) << full.run.err;
  ASSERT_EQ(full.run.err, "");

  RunSetup setup;
  setup.addressSpaceLimit = r.limits.addressMiB * mebibyte;
  setup.stackLimit = r.limits.stackMiB * mebibyte;
  const Outcome o = runCase(r.command, r.threads, setup);
  if (r.command.keepsInItsRing && r.threads == 64 && r.limits.stackMiB == 1 &&
      r.limits.addressMiB <= tightLimitMiB) {
    EXPECT_EQ(o.run.exitStatus, 1) << "the ring's items cannot fit; the run must run out";
  }
  if (o.run.exitStatus == 0) {
    EXPECT_EQ(o.run.err, "");
    EXPECT_TRUE(o.run.out == full.run.out) << "standard output differs from the unlimited run's";
    EXPECT_TRUE(o.files == full.files) << "the files differ from the unlimited run's";
    return;
  }
  ASSERT_EQ(o.run.exitStatus, 1) << o.run.err;
  EXPECT_EQ(o.run.err, memoryMessage);
  EXPECT_EQ(full.run.out.compare(0, o.run.out.size(), o.run.out), 0)
      << "standard output is not the first bytes of the full output";
  if (r.command.result == Result::wholeStream) {
    EXPECT_EQ(o.run.out, "");
  }
  if (r.command.result == Result::file) {
    EXPECT_TRUE(o.files == (Files{{"out.dat", oldOut}})) << "OUT changed, or a file was left";
    EXPECT_EQ(o.outMode, oldOutMode);
    return;
  }
  // Whatever is there is whole, and a file of the full run.
  for (const auto& [name, bytes] : o.files) {
    const auto expected = full.files.find(name);
    EXPECT_TRUE(expected != full.files.end() && expected->second == bytes) << name;
  }
}

const MemoryCase memoryCases[] = {
    {"CreateFiles", {"create", "-q", "-f", "out.dat", "@FILES"}, Result::file, true, true},
    {"CreateFilesToStdout", {"create", "-q", "-", "@FILES"}, Result::stream, true, true},
    {"CreateSplit",
     {"create", "-q", "-f", "--split", "out.dat", "@SPLIT"},
     Result::file,
     true,
     false},
    {"CreateSplitToStdout",
     {"create", "-q", "--split", "-", "@SPLIT"},
     Result::stream,
     true,
     false},
    {"Extract", {"extract", "-C", "x", "@IN"}, Result::folder, true, true},
    {"ExtractJoined", {"extract", "-c", "@IN"}, Result::stream, true, true},
    {"Test", {"test", "@IN"}, Result::stream, true, false},
    {"List", {"list", "@IN"}, Result::stream, true, false},
    {"Optimize", {"optimize", "-q", "-f", "@IN", "out.dat"}, Result::file, true, true},
    {"OptimizeToStdout", {"optimize", "-q", "@IN", "-"}, Result::stream, true, true},
    {"Dump", {"dump", "@IN"}, Result::stream, false, false},
    {"Assemble", {"assemble", "-f", "@LISTING", "out.dat"}, Result::file, false, false},
    {"AssembleToStdout", {"assemble", "@LISTING", "-"}, Result::wholeStream, false, false},
    {"Scan", {"scan", "@IN"}, Result::stream, true, false},
    {"ScanExtract", {"scan", "--extract", "-C", "x", "@IN"}, Result::folder, true, false},
    {"Recover", {"recover", "-f", "@IN", "out.dat"}, Result::file, false, false},
};

std::vector<MemoryRun> memoryRuns() {
  std::vector<MemoryRun> runs;
  for (const MemoryCase& c : memoryCases) {
    for (const Limits& limit : limits) {
      if (!c.threaded) {
        runs.push_back({c, 0, limit});
        continue;
      }
      for (const unsigned threads : {1u, 8u, 64u}) {
        runs.push_back({c, threads, limit});
      }
    }
  }
  return runs;
}

std::string memoryRunName(const testing::TestParamInfo<MemoryRun>& param) {
  const MemoryRun& r = param.param;
  std::string name = r.command.name;
  if (r.threads != 0) {
    name += "T";
    name += std::to_string(r.threads);
  }
  name += "Under";
  name += std::to_string(r.limits.addressMiB);
  name += "MiBStack";
  name += std::to_string(r.limits.stackMiB);
  return name;
}

INSTANTIATE_TEST_SUITE_P(CommandsThreadsAndLimits, UnderAMemoryLimit,
                         testing::ValuesIn(memoryRuns()), memoryRunName);

// The commands that decode run in a small stack, on the calling thread
// and on their workers alike (a new thread's stack is the limit's size):
// a decoder whose frames grew past it would end the run with SIGSEGV,
// which nothing turns into a message. A quarter of a mebibyte is below
// what the interleaving decoder once took when a compiler laid the frames
// of all its widths into one.
TEST(UnderAStackLimit, DecodingCommandsRunInAQuarterMebibyte) {
  if (test::underSanitizer()) {
    GTEST_SKIP() << "a sanitizer's frames are several times larger";
  }
  ASSERT_TRUE(inputs().made());
  const std::vector<std::vector<std::string>> commands = {{"test", "-T", "1", "@IN"},
                                                          {"test", "-T", "4", "@IN"},
                                                          {"list", "-T", "1", "@IN"},
                                                          {"extract", "-c", "-T", "1", "@IN"},
                                                          {"dump", "@IN"}};
  for (const std::vector<std::string>& command : commands) {
    TempFolder folder;
    const std::vector<std::string> args = inputs().expand(command);
    const ProgramRun full = test::runProgram(QUARNEL_PACK_PATH, args, folder.path(), RunSetup{});
    RunSetup small;
    small.stackLimit = 256 * 1024;
    const ProgramRun run = test::runProgram(QUARNEL_PACK_PATH, args, folder.path(), small);
    EXPECT_EQ(run.exitStatus, 0) << command[0] << ": " << run.err;
    EXPECT_EQ(run.err, "") << command[0];
    EXPECT_TRUE(run.out == full.out) << command[0] << ": standard output differs";
  }
}

}  // namespace
}  // namespace quarnel
