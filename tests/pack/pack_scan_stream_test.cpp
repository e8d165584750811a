// End to end: scan and recover read their input in blocks. With the block
// size set small through QUARNEL_PACK_SCAN_BLOCK, sections lie across
// many blocks' ends and a run covers more than the whole window, and the
// output must be the same, byte for byte, at every block size and from
// standard input, and for any number of threads. Under a limit on address space far below the
// input's size, a large input through a pipe must still be read to its end.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "quarnel/encode.h"
#include "tests/pack/pack_cli.h"
#include "tests/support/noise.h"

namespace quarnel {
namespace {

using test::Files;
using test::lettersSection;
using test::ProgramRun;
using test::RunSetup;
using test::TempFolder;

unsigned decodedSize(const std::string& section) {
  return static_cast<unsigned>(static_cast<unsigned char>(section[4]) << 8 |
                               static_cast<unsigned char>(section[5]));
}

// A run placed in an image: its sections back to back.
struct Placed {
  std::size_t offset;
  std::vector<std::string> sections;
};

std::size_t lengthOf(const Placed& p) {
  std::size_t length = 0;
  for (const std::string& s : p.sections) {
    length += s.size();
  }
  return length;
}

bool shownByDefault(const Placed& p) {
  return p.sections.size() >= 2 || lengthOf(p) >= 64;
}

// The row scan shows for p, with its evidence when all is set.
std::string row(const Placed& p, bool all = false) {
  std::size_t length = 0;
  unsigned decoded = 0;
  for (const std::string& s : p.sections) {
    length += s.size();
    decoded += decodedSize(s);
  }
  const std::string evidence = !all                     ? ""
                               : p.sections.size() >= 2 ? "  parse,decode,exact,checksum,chained"
                               : length >= 64           ? "  parse,decode,exact,checksum,64+ bytes"
                                                        : "  parse,decode,exact,checksum";
  char line[200];
  std::snprintf(line, sizeof line, "%14zu %10zu %9zu %10u%s\n", p.offset, length, p.sections.size(),
                decoded, evidence.c_str());
  return line;
}

// Random bytes with runs at offset 0, back to back, short ones, one byte
// apart, a run
// longer than the whole window at the smallest blocks (two carry-overs of
// 64 KiB and a block), and one at the very end.
struct Image {
  std::string bytes;
  std::vector<Placed> runs;
};

Image image() {
  std::vector<std::string> pool;
  for (std::uint32_t i = 0; i < 900; ++i) {
    pool.push_back(lettersSection(i + 1, 200 + i % 7 * 40));
  }
  Image m;
  m.runs.push_back({0, {pool[0]}});
  m.runs.push_back({20000, {pool[1], pool[2]}});
  // Sections of a few bytes: one alone, shown only with --all, and two
  // that chain.
  m.runs.push_back({25000, {lettersSection(2001, 2)}});
  m.runs.push_back({26000, {lettersSection(2002, 3), lettersSection(2003, 2)}});
  m.runs.push_back({30000, {pool[3]}});
  m.runs.push_back({30000 + pool[3].size() + 1, {pool[4]}});
  m.runs.push_back({40000, {pool.begin() + 5, pool.begin() + 895}});
  std::size_t end = 0;
  for (const std::string& s : m.runs.back().sections) {
    end += s.size();
  }
  const std::size_t size = 40000 + end + 70000;
  m.runs.push_back({size - pool[899].size(), {pool[899]}});
  m.bytes = test::noiseBytes(size, 11);
  for (const Placed& p : m.runs) {
    std::size_t at = p.offset;
    for (const std::string& s : p.sections) {
      m.bytes.replace(at, s.size(), s);
      at += s.size();
    }
  }
  return m;
}

const Image& theImage() {
  static const Image made = image();
  return made;
}

// The environment that sets the block size, or none for the default.
std::vector<std::string> blockEnvironment(const std::string& block) {
  if (block.empty()) {
    return {};
  }
  return {"QUARNEL_PACK_SCAN_BLOCK=" + block};
}

ProgramRun runWithBlock(const std::vector<std::string>& args, const TempFolder& folder,
                        const std::string& block, const std::string& input) {
  RunSetup setup;
  setup.environment = blockEnvironment(block);
  if (args.back() == "-" || (args.size() > 2 && args[args.size() - 2] == "-")) {
    setup.stdinBytes = input;
  }
  return test::runProgram(QUARNEL_PACK_PATH, args, folder.path(), setup);
}

// Runs quarnel-pack with args, its standard input a pipe fed chunk
// repeats times, under a limit on address space (0 for none) and with the
// variables given added to its environment; standard output and error kept
// in the folder's .out and .err.
ProgramRun runFromAPipe(const std::vector<std::string>& args, const TempFolder& folder,
                        const std::string& chunk, int repeats, std::uint64_t addressLimit,
                        const std::vector<std::string>& environment = {}) {
  ProgramRun run;
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) {
    ADD_FAILURE() << "pipe failed";
    return run;
  }
  std::vector<char*> argv = {const_cast<char*>(QUARNEL_PACK_PATH)};
  for (const std::string& a : args) {
    argv.push_back(const_cast<char*>(a.c_str()));
  }
  argv.push_back(nullptr);
  const std::string outPath = (folder / ".out").string();
  const std::string errPath = (folder / ".err").string();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const rlimit limit{addressLimit, addressLimit};
    if (out < 0 || err < 0 || ::dup2(pipeEnds[0], 0) < 0 || ::dup2(out, 1) < 0 ||
        ::dup2(err, 2) < 0 || ::chdir(folder.path().c_str()) != 0 ||
        (addressLimit != 0 && ::setrlimit(RLIMIT_AS, &limit) != 0)) {
      ::_exit(127);
    }
    for (const std::string& variable : environment) {
      ::putenv(const_cast<char*>(variable.c_str()));
    }
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    ::execv(QUARNEL_PACK_PATH, argv.data());
    ::_exit(127);
  }
  ::close(pipeEnds[0]);
  // A reader that goes away early gives EPIPE here rather than a signal.
  struct sigaction ignore {};
  struct sigaction before {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &before);
  bool fed = true;
  for (int i = 0; i < repeats && fed; ++i) {
    for (std::size_t at = 0; at < chunk.size() && fed;) {
      const ssize_t n = ::write(pipeEnds[1], chunk.data() + at, chunk.size() - at);
      fed = n > 0;
      at += fed ? static_cast<std::size_t>(n) : 0;
    }
  }
  ::close(pipeEnds[1]);
  ::sigaction(SIGPIPE, &before, nullptr);
  int status = 0;
  if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    run.exitStatus = WEXITSTATUS(status);
  }
  run.out = test::readWholeFile(outPath);
  run.err = test::readWholeFile(errPath);
  std::remove(outPath.c_str());
  std::remove(errPath.c_str());
  EXPECT_TRUE(fed) << "the program stopped reading before the end";
  return run;
}

// Block sizes: fewer bytes than any section here, odd, a page, larger than
// the largest section, the default (unset), and values that are not block
// sizes and so ignored.
const char* const blockSizes[] = {"61", "333", "4096", "70000", "", "0", "x1", "99999999"};

class AtEveryBlockSize : public testing::TestWithParam<const char*> {};

TEST_P(AtEveryBlockSize, ScanFindsEveryRunAndExtractsItWhole) {
  const Image& m = theImage();
  std::string expected = "image.bin:\n        offset     length  sections    decoded\n";
  std::string expectedAll =
      "image.bin:\n        offset     length  sections    decoded  evidence\n";
  Files files = {{"image.bin", m.bytes}, {"x/", ""}};
  ASSERT_EQ(m.runs.size(), 8u);
  ASSERT_EQ(std::count_if(m.runs.begin(), m.runs.end(), shownByDefault), 7)
      << "one lone short section, which only --all shows";
  for (const Placed& p : m.runs) {
    expectedAll += row(p, true);
    if (!shownByDefault(p)) {
      continue;
    }
    expected += row(p);
    std::string joined;
    for (const std::string& s : p.sections) {
      joined += s;
    }
    files["x/image-" + std::to_string(p.offset) + ".dat"] = joined;
  }
  TempFolder folder;
  test::writeFiles(folder.path(), {{"image.bin", m.bytes}});
  // Blocks are searched on several threads and put together in order.
  for (const char* threads : {"1", "3", "8"}) {
    ProgramRun run = runWithBlock({"scan", "-T", threads, "image.bin"}, folder, GetParam(), "");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, expected) << "-T " << threads;
    // Standard input as a file (read where each block is searched), as a
    // file already read up to some point (the scan starts there), and as
    // a pipe (read in turn).
    const std::string fromStandardInput =
        "standard input:\n" + expected.substr(expected.find('\n') + 1);
    run = runWithBlock({"scan", "-T", threads, "-"}, folder, GetParam(), m.bytes);
    EXPECT_EQ(run.out, fromStandardInput)
        << "-T " << threads << "; status " << run.exitStatus << ": " << run.err;
    const std::vector<std::string> environment = blockEnvironment(GetParam());
    RunSetup partlyRead;
    partlyRead.stdinBytes = std::string(1000, 'x') + m.bytes;
    partlyRead.stdinStart = 1000;
    partlyRead.environment = environment;
    run = test::runProgram(QUARNEL_PACK_PATH, {"scan", "-T", threads, "-"}, folder.path(),
                           partlyRead);
    EXPECT_EQ(run.out, fromStandardInput) << "-T " << threads << ", read from byte 1000 on; status "
                                          << run.exitStatus << ": " << run.err;
    run = runFromAPipe({"scan", "-T", threads, "-"}, folder, m.bytes, 1, 0, environment);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, fromStandardInput) << "-T " << threads << ", through a pipe";
    run = runWithBlock({"scan", "--all", "-T", threads, "image.bin"}, folder, GetParam(), "");
    EXPECT_EQ(run.out, expectedAll)
        << "--all -T " << threads << "; status " << run.exitStatus << ": " << run.err;
  }
  ProgramRun run =
      runWithBlock({"scan", "--extract", "-C", "x", "image.bin"}, folder, GetParam(), "");
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(test::snapshot(folder.path()) == files) << "the runs' files differ";
}

// A long file of sections with broken ones spread over it, so that breaks
// and the resynchronising after them fall across blocks' ends.
TEST_P(AtEveryBlockSize, RecoverKeepsTheSameSectionsAndReportsTheSameRanges) {
  std::string in;
  std::string kept;
  std::string err;
  for (std::uint32_t i = 0; i < 1200; ++i) {
    std::string s = lettersSection(i + 1000, 150 + i % 11 * 30);
    if (i % 97 == 5) {
      s[8] = '\0';
      s[9] = '\5';
      err += "quarnel-pack: standard input: bytes " + std::to_string(in.size()) + "-";
      in += s;
      err += std::to_string(in.size() - 1) +
             " left out: a header whose compressed size (5) leaves no data\n";
      continue;
    }
    if (i % 101 == 7) {
      s[1] = static_cast<char>(s[1] ^ 1);
      err += "quarnel-pack: standard input: bytes " + std::to_string(in.size()) + "-";
      in += s;
      err += std::to_string(in.size() - 1) + " left out: a section whose checksum does not match\n";
      continue;
    }
    in += s;
    kept += s;
  }
  ASSERT_GT(in.size(), 3u * 65536);
  TempFolder folder;
  const ProgramRun run = runWithBlock({"recover", "-", "out.dat"}, folder, GetParam(), in);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, err);
  EXPECT_TRUE(test::snapshot(folder.path()) == (Files{{"out.dat", kept}})) << "OUT differs";
}

INSTANTIATE_TEST_SUITE_P(Blocks, AtEveryBlockSize, testing::ValuesIn(blockSizes),
                         [](const testing::TestParamInfo<const char*>& param) {
                           std::string name = "Block";
                           for (const char* c = param.param; *c != '\0'; ++c) {
                             name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           }
                           return name + (param.param[0] == '\0' ? "Unset" : "");
                         });

// 256 MiB through a pipe under a 40 MiB limit: a mebibyte of zeros with
// two sections that chain at 1000 and one alone at 600000, over and over.
TEST(ScanMemory, StaysFlatOnALargeInputFromAPipe) {
  if (test::underSanitizer()) {
    GTEST_SKIP() << "a sanitizer reserves more address space than the limit allows";
  }
  constexpr int repeats = 256;
  constexpr std::size_t chunkBytes = std::size_t{1} << 20;
  constexpr std::uint64_t limit = std::uint64_t{40} << 20;
  const std::string a = lettersSection(1, 400);
  const std::string b = lettersSection(2, 500);
  const std::string c = lettersSection(3, 600);
  std::string chunk(chunkBytes, '\0');
  chunk.replace(1000, a.size(), a);
  chunk.replace(1000 + a.size(), b.size(), b);
  chunk.replace(600000, c.size(), c);
  std::string scanned = "standard input:\n        offset     length  sections    decoded\n";
  std::string kept;
  std::string err;
  const std::string noData = " left out: a header whose compressed size (0) leaves no data\n";
  std::uint64_t gapFrom = 0;
  const auto gap = [&](std::uint64_t to) {
    err += "quarnel-pack: standard input: bytes " + std::to_string(gapFrom) + "-" +
           std::to_string(to - 1) + noData;
  };
  for (std::uint64_t i = 0; i < repeats; ++i) {
    const std::uint64_t base = i * chunkBytes;
    char line[200];
    std::snprintf(line, sizeof line, "%14llu %10zu %9d %10u\n%14llu %10zu %9d %10u\n",
                  static_cast<unsigned long long>(base + 1000), a.size() + b.size(), 2,
                  decodedSize(a) + decodedSize(b), static_cast<unsigned long long>(base + 600000),
                  c.size(), 1, decodedSize(c));
    scanned += line;
    kept += a + b + c;
    gap(base + 1000);
    gapFrom = base + 1000 + a.size() + b.size();
    gap(base + 600000);
    gapFrom = base + 600000 + c.size();
  }
  gap(std::uint64_t{repeats} * chunkBytes);
  TempFolder folder;
  ProgramRun run = runFromAPipe({"scan", "-T", "1", "-"}, folder, chunk, repeats, limit);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(run.out == scanned) << run.out.substr(0, 400);
  run = runFromAPipe({"recover", "-", "out.dat"}, folder, chunk, repeats, limit);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(run.err == err) << run.err.substr(0, 400);
  EXPECT_TRUE(test::snapshot(folder.path()) == (Files{{"out.dat", kept}})) << "OUT differs";
}

}  // namespace
}  // namespace quarnel
