// End to end: the thread count changes nothing a user can see. Each case
// runs the built quarnel-pack with -T 1, -T 2 and -T 8 in fresh folders on
// inputs of dozens of sections, large enough that the sections travel in
// many batches, with broken sections and failures part-way through; the exit
// status, standard output, standard error and every file left behind must be
// the same for all three. Also: the progress line of create appears only on
// a terminal, and never with -q.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <regex>

#include "quarnel/section_header.h"
#include "tests/pack/pack_cli.h"

namespace quarnel {
namespace {

using test::Files;
using test::runOnATerminal;
using test::runPack;
using test::snapshot;
using test::TempFolder;
using test::TerminalRun;
using test::writeFiles;

constexpr int inputCount = 24;

std::string inputName(int i) {
  return "f" + std::to_string(10 + i);
}

// Text-like bytes of a few sizes between 20 and 50 KB, different per file.
std::string inputBytes(int i) {
  std::uint32_t state = 12345u + static_cast<std::uint32_t>(i);
  const std::size_t size = 20000 + static_cast<std::size_t>(i % 4) * 10000;
  std::string bytes;
  const char* const words[] = {"lantern ", "river ", "of ", "the ", "copper\n", "a ", "station "};
  while (bytes.size() < size) {
    state = state * 1103515245u + 12345u;
    bytes += words[(state >> 16) % 7];
    if ((state >> 8) % 5 == 0) {
      bytes += static_cast<char>(state >> 24);
    }
  }
  bytes.resize(size);
  return bytes;
}

struct Inputs {
  Files files;         // f10 ... f33
  std::string sound;   // one section per input, made by create -T 1
  std::string broken;  // the same with broken sections and a cut end
};

// Offsets of each section's header in a well-formed file.
std::vector<std::size_t> sectionOffsets(const std::string& file) {
  std::vector<std::size_t> offsets;
  for (std::size_t at = 0; at + sectionHeaderSize <= file.size();) {
    offsets.push_back(at);
    HeaderBytes raw{};
    std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(at), raw.size(), raw.begin());
    at += headerFromBytes(raw).compressedSize;
  }
  return offsets;
}

const Inputs& inputs() {
  static const Inputs made = [] {
    Inputs in;
    std::vector<std::string> args = {"create", "-T", "1", "sound.dat"};
    for (int i = 0; i < inputCount; ++i) {
      in.files[inputName(i)] = inputBytes(i);
      args.push_back(inputName(i));
    }
    TempFolder folder;
    writeFiles(folder.path(), in.files);
    const test::ProgramRun run = runPack(args, folder.path());
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    in.sound = test::readWholeFile(folder / "sound.dat");
    const std::vector<std::size_t> at = sectionOffsets(in.sound);
    EXPECT_EQ(at.size(), static_cast<std::size_t>(inputCount));
    in.broken = in.sound;
    in.broken[at[4] + 1] = static_cast<char>(in.broken[at[4] + 1] ^ 0x10);  // stored checksum
    for (std::size_t k = 20; k < 60; ++k) {  // the stream's first bytes: the last commands
      in.broken[at[9] + 10 + k] = static_cast<char>(0xFF);
    }
    in.broken[at[15] + 4] = 0;  // unpacked size 0: empty
    in.broken[at[15] + 5] = 0;
    in.broken.resize(in.broken.size() - 100);  // the last section truncated
    return in;
  }();
  return made;
}

// Every case gets the inputs of create and both section files, besides
// its own files.
Files givenFiles(const Files& own) {
  Files given = inputs().files;
  given["sound.dat"] = inputs().sound;
  given["broken.dat"] = inputs().broken;
  for (const auto& [name, bytes] : own) {
    given[name] = bytes;
  }
  return given;
}

std::vector<std::string> allInputs() {
  std::vector<std::string> names;
  for (int i = 0; i < inputCount; ++i) {
    names.push_back(inputName(i));
  }
  return names;
}

struct ThreadCase {
  const char* name;
  Files own;                      // files besides those every case gets
  std::vector<std::string> args;  // -T N goes right after the command word
  int exitStatus;
  std::size_t errorLines;  // lines on standard error
};

void PrintTo(const ThreadCase& c, std::ostream* os) {
  *os << c.name;
}

struct Outcome {
  int exitStatus;
  std::string out;
  std::string err;
  Files files;
};

Outcome runWithThreads(const ThreadCase& c, int threads) {
  TempFolder folder;
  writeFiles(folder.path(), givenFiles(c.own));
  std::vector<std::string> args = c.args;
  args.insert(args.begin() + 1, {"-T", std::to_string(threads)});
  const test::ProgramRun run = runPack(args, folder.path());
  return {run.exitStatus, run.out, run.err, snapshot(folder.path())};
}

class SameForAnyThreadCount : public testing::TestWithParam<ThreadCase> {};

TEST_P(SameForAnyThreadCount, StatusOutputMessagesAndFiles) {
  const ThreadCase& c = GetParam();
  const Outcome one = runWithThreads(c, 1);
  EXPECT_EQ(one.exitStatus, c.exitStatus);
  EXPECT_EQ(static_cast<std::size_t>(std::count(one.err.begin(), one.err.end(), '\n')),
            c.errorLines)
      << one.err;
  for (const int threads : {2, 8}) {
    const Outcome many = runWithThreads(c, threads);
    EXPECT_EQ(many.exitStatus, one.exitStatus) << "-T " << threads;
    EXPECT_EQ(many.out, one.out) << "-T " << threads;
    EXPECT_EQ(many.err, one.err) << "-T " << threads;
    EXPECT_EQ(many.files, one.files) << "-T " << threads;
  }
}

std::string caseName(const testing::TestParamInfo<ThreadCase>& param) {
  return param.param.name;
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

INSTANTIATE_TEST_SUITE_P(
    Commands, SameForAnyThreadCount,
    testing::Values(
        ThreadCase{"TestBroken", {}, {"test", "broken.dat"}, 1, 4},
        ThreadCase{"TestVerboseSeveralFiles",
                   {},
                   {"test", "-v", "sound.dat", "broken.dat", "missing.dat", "sound.dat"},
                   1,
                   8},
        ThreadCase{"ListVerbose", {}, {"list", "-v", "broken.dat", "sound.dat"}, 1, 0},
        ThreadCase{"ListJson", {}, {"list", "--json", "sound.dat", "broken.dat"}, 1, 0},
        ThreadCase{"ExtractBrokenWithAFileInTheWay",
                   {{"broken-012.bin", "mine"}},
                   {"extract", "-v", "broken.dat"},
                   1,
                   24},
        ThreadCase{"ExtractKeepBrokenSelection",
                   {{"out/", ""}, {"out/broken-007.bin/", ""}},
                   {"extract", "-f", "--keep-broken", "-C", "out", "-s", "3-12,20", "broken.dat"},
                   1,
                   3},
        ThreadCase{"ExtractSound", {}, {"extract", "sound.dat"}, 0, 0},
        ThreadCase{"CreateSound",
                   {},
                   std::vector<std::string>{"create", "-v", "new.dat"} + allInputs(),
                   0,
                   inputCount},
        ThreadCase{"CreateRefusalsPartWay",
                   {{"empty", ""}, {"big", std::string(70000, 'x')}, {"new.dat", "old"}},
                   std::vector<std::string>{"create", "-f", "new.dat", "f10", "f11", "empty", "f12",
                                            "missing", "f13", "big"} +
                       allInputs(),
                   1,
                   3}),
    caseName);

// Runs create with standard error on a terminal; returns what the terminal got.
std::string createOnATerminal(const std::vector<std::string>& args,
                              const std::filesystem::path& folder) {
  const TerminalRun run = runOnATerminal(args, folder, STDERR_FILENO);
  EXPECT_EQ(run.exitStatus, 0) << run.terminal;
  return run.terminal;
}

// A create of every input with the progress line due at once, so that it
// is drawn however fast the machine runs: at the first section done.
std::vector<std::string> createWithoutDelay(const char* quiet) {
  std::vector<std::string> args = {"create", "-f", "--progress-delay=0"};
  if (*quiet != '\0') {
    args.push_back(quiet);
  }
  args.push_back("new.dat");
  return args + allInputs();
}

TEST(CreateProgress, RedrawnInPlaceOnATerminalAndWipedAtTheEnd) {
  TempFolder folder;
  writeFiles(folder.path(), inputs().files);
  const std::string seen = createOnATerminal(createWithoutDelay(""), folder.path());
  // Every draw starts with a carriage return; the last one is the wipe.
  std::vector<std::string> draws;
  for (std::size_t at = 0; at < seen.size();) {
    const std::size_t end = seen.find('\r', at + 1);
    draws.push_back(seen.substr(at, end == std::string::npos ? end : end - at));
    at = end;
  }
  ASSERT_GE(draws.size(), 3u) << seen;
  const std::regex progress(
      "\\rquarnel-pack: [0-9]+% of [0-9]+\\.[0-9] MiB, [0-9]+ sections?(, [0-9]+\\.[0-9] MiB/s)?"
      "(, [0-9]+:[0-9][0-9] left)? *");
  for (std::size_t i = 0; i + 2 < draws.size(); ++i) {
    EXPECT_TRUE(std::regex_match(draws[i], progress)) << draws[i];
  }
  const std::string& wipe = draws[draws.size() - 2];
  EXPECT_GT(wipe.size(), 1u);
  EXPECT_EQ(wipe.find_first_not_of(' ', 1), std::string::npos) << wipe;
  EXPECT_EQ(draws.back(), "\r");
}

TEST(CreateProgress, NoneWithQuietOrWhenStandardErrorIsNotATerminal) {
  TempFolder folder;
  writeFiles(folder.path(), inputs().files);
  EXPECT_EQ(createOnATerminal(createWithoutDelay("-q"), folder.path()), "");
  const test::ProgramRun toFile = runPack(createWithoutDelay(""), folder.path());
  EXPECT_EQ(toFile.exitStatus, 0);
  EXPECT_EQ(toFile.err, "");
}

}  // namespace
}  // namespace quarnel
