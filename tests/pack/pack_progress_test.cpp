// End to end: the progress line of every command that shows one, with
// standard error on a terminal (a pty), compared byte for byte with what the
// terminal got, the final wipe included. The line's clock is the test hook
// QUARNEL_PACK_PROGRESS_TICK: it moves on by a fixed step each time the line
// reads it (once at the start, once for each file, once for each batch of
// sections done), so the rate, the time left and when the line shows are
// the same on any machine and at any load. Also: nothing with -q, nothing
// when standard error is not a terminal, nothing where list's table or
// extract -c's bytes go to the same terminal, the line wiped before every
// message, and the line fitted to the terminal's width.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "tests/pack/pack_cli.h"
#include "tests/support/bit_stream.h"
#include "tests/support/noise.h"
#include "tests/support/sections.h"

namespace quarnel {
namespace {

using test::Files;
using test::readWholeFile;
using test::runOnATerminal;
using test::runPack;
using test::snapshot;
using test::TempFolder;
using test::TerminalRun;
using test::TerminalSetup;
using test::writeFiles;
using Bytes = std::vector<std::uint8_t>;

// A sound section of content made of literal runs alone, so that its size
// follows from the format: 11 bits a run of up to 264 bytes and 8 a byte.
std::string literalSection(const std::string& content) {
  const Bytes backwards(content.rbegin(), content.rend());
  test::BitStream stream;
  for (std::size_t at = 0; at < backwards.size(); at += 264) {
    const std::size_t end = std::min(backwards.size(), at + 264);
    stream.literals(Bytes(backwards.begin() + static_cast<std::ptrdiff_t>(at),
                          backwards.begin() + static_cast<std::ptrdiff_t>(end)));
  }
  const int ch = stream.naturalCh();
  const Bytes data = stream.bytes(ch);
  return test::makeSection(ch, test::xorOf(data), static_cast<int>(content.size()), data);
}

// run.dat: ten sections of 32768 noise bytes, 32950 bytes each (124 runs of
// 264 bytes and one of 32: 263519 bits in 32940 data bytes), 329500 in all.
// A batch of test, list or extract takes four of them (its 256 KiB hold
// three sections' data and decoded bytes and part of a fourth), so the
// batches end at 40%, 80% and 100%.
constexpr std::size_t sectionLength = 32950;
constexpr std::size_t runLength = 10 * sectionLength;

std::string runPayload(unsigned i) {
  return test::noiseBytes(32768, 100 + i);
}

std::string runFile() {
  std::string file;
  for (unsigned i = 0; i < 10; ++i) {
    file += literalSection(runPayload(i));
  }
  return file;
}

// The hook's clock, moving on by step milliseconds each time it is read.
std::vector<std::string> tick(unsigned step) {
  return {"QUARNEL_PACK_PROGRESS_TICK=" + std::to_string(step)};
}

TerminalSetup ticking(unsigned step) {
  TerminalSetup setup;
  setup.environment = tick(step);
  return setup;
}

test::RunSetup tickingOffATerminal(unsigned step) {
  test::RunSetup setup;
  setup.environment = tick(step);
  return setup;
}

std::string wipe(std::size_t length) {
  std::string text(length + 2, ' ');
  text.front() = '\r';
  text.back() = '\r';
  return text;
}

// What the terminal gets for the texts drawn in turn and then wiped: each
// after a carriage return, with spaces covering the end of a longer text
// before it.
std::string drawnThenWiped(const std::vector<std::string>& texts) {
  std::string seen;
  std::size_t before = 0;
  for (const std::string& text : texts) {
    seen += '\r' + text + std::string(before > text.size() ? before - text.size() : 0, ' ');
    before = text.size();
  }
  return seen + wipe(before);
}

// test, list and extract of run.dat at a tick of a second: the start, the
// file's count a second later, then a draw for each batch.
const std::string runDrawn = drawnThenWiped({
    "quarnel-pack: run.dat: 40% of 0.3 MiB, 4 sections, 0.1 MiB/s, 0:02 left",
    "quarnel-pack: run.dat: 80% of 0.3 MiB, 8 sections, 0.1 MiB/s, 0:01 left",
    "quarnel-pack: run.dat: 100% of 0.3 MiB, 10 sections, 0.1 MiB/s",
});

TEST(ProgressLine, ItsBytesOnTheTerminalAsDrawn) {
  // drawnThenWiped, held to the bytes once.
  EXPECT_EQ(runDrawn,
            "\rquarnel-pack: run.dat: 40% of 0.3 MiB, 4 sections, 0.1 MiB/s, 0:02 left"
            "\rquarnel-pack: run.dat: 80% of 0.3 MiB, 8 sections, 0.1 MiB/s, 0:01 left"
            "\rquarnel-pack: run.dat: 100% of 0.3 MiB, 10 sections, 0.1 MiB/s         "
            "\r" +
                std::string(62, ' ') + "\r");
}

struct DrawnCase {
  const char* name;
  std::vector<std::string> args;
  std::string terminal;  // all the terminal gets
  int exitStatus = 0;
};

void PrintTo(const DrawnCase& c, std::ostream* os) {
  *os << c.name;
}

class Drawn : public testing::TestWithParam<DrawnCase> {};

// Each command on run.dat with standard error on the terminal and standard
// output in a file: the terminal gets the progress line and nothing else,
// and the command does its work as without the line.
TEST_P(Drawn, OnTheTerminalByteForByte) {
  const DrawnCase& c = GetParam();
  TempFolder folder;
  const std::string run = runFile();
  ASSERT_EQ(run.size(), runLength);
  writeFiles(folder.path(), {{"run.dat", run}});
  const TerminalRun seen = runOnATerminal(c.args, folder.path(), STDERR_FILENO, ticking(1000));
  EXPECT_EQ(seen.terminal, c.terminal);
  EXPECT_EQ(seen.exitStatus, c.exitStatus);
  // The same run with standard error in a file: the same output, no line.
  const test::RunSetup plain = tickingOffATerminal(1000);
  const test::ProgramRun quiet = test::runProgram(QUARNEL_PACK_PATH, c.args, folder.path(), plain);
  EXPECT_EQ(quiet.err, "");
  EXPECT_EQ(quiet.out, seen.file);
  EXPECT_EQ(quiet.exitStatus, c.exitStatus);
}

std::string caseName(const testing::TestParamInfo<DrawnCase>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(
    ReadingAFile, Drawn,
    testing::Values(
        DrawnCase{"Test", {"test", "--progress-delay=0", "-T", "1", "run.dat"}, runDrawn},
        // Batches are filled the same way for any thread count, and only
        // the calling thread reads the clock.
        DrawnCase{"TestOnThreads", {"test", "--progress-delay=0", "-T", "4", "run.dat"}, runDrawn},
        DrawnCase{"List", {"list", "--progress-delay=0", "-T", "1", "run.dat"}, runDrawn},
        DrawnCase{
            "ListJson", {"list", "--json", "--progress-delay=0", "-T", "3", "run.dat"}, runDrawn},
        DrawnCase{"ExtractJoined",
                  {"extract", "-c", "--progress-delay=0", "-T", "1", "run.dat"},
                  runDrawn},
        DrawnCase{"ExtractToFiles",
                  {"extract", "-f", "--progress-delay=0", "-T", "2", "-C", "out", "run.dat"},
                  runDrawn},
        // The delay counts from the start of the run: 2.5 seconds pass over
        // the first batch, done at 2 seconds.
        DrawnCase{"TestAfterTheDelay",
                  {"test", "--progress-delay=2500", "-T", "1", "run.dat"},
                  drawnThenWiped({
                      "quarnel-pack: run.dat: 80% of 0.3 MiB, 8 sections, 0.1 MiB/s, 0:01 left",
                      "quarnel-pack: run.dat: 100% of 0.3 MiB, 10 sections, 0.1 MiB/s",
                  })},
        // Half a second when none is given; the first batch is past it.
        DrawnCase{"TestWithTheDefaultDelay", {"test", "-T", "1", "run.dat"}, runDrawn},
        DrawnCase{"TestPastTheEnd", {"test", "--progress-delay=4001", "-T", "1", "run.dat"}, ""},
        // With -s the walk ends after the last chosen section: the line
        // counts the sections walked through, up to there.
        DrawnCase{"ExtractChosen",
                  {"extract", "-c", "-s", "2,6", "--progress-delay=0", "-T", "1", "run.dat"},
                  drawnThenWiped({
                      "quarnel-pack: run.dat: 60% of 0.3 MiB, 6 sections, 0.2 MiB/s, 0:01 left",
                  })},
        // optimize reads one of these sections a batch, from the start of the
        // run: ten draws, a second apart.
        DrawnCase{"Optimize",
                  {"optimize", "--progress-delay=0", "-T", "1", "run.dat", "-"},
                  drawnThenWiped({
                      "quarnel-pack: 10% of 0.3 MiB, 1 section, 0.0 MiB/s, 0:09 left",
                      "quarnel-pack: 20% of 0.3 MiB, 2 sections, 0.0 MiB/s, 0:08 left",
                      "quarnel-pack: 30% of 0.3 MiB, 3 sections, 0.0 MiB/s, 0:07 left",
                      "quarnel-pack: 40% of 0.3 MiB, 4 sections, 0.0 MiB/s, 0:06 left",
                      "quarnel-pack: 50% of 0.3 MiB, 5 sections, 0.0 MiB/s, 0:05 left",
                      "quarnel-pack: 60% of 0.3 MiB, 6 sections, 0.0 MiB/s, 0:04 left",
                      "quarnel-pack: 70% of 0.3 MiB, 7 sections, 0.0 MiB/s, 0:03 left",
                      "quarnel-pack: 80% of 0.3 MiB, 8 sections, 0.0 MiB/s, 0:02 left",
                      "quarnel-pack: 90% of 0.3 MiB, 9 sections, 0.0 MiB/s, 0:01 left",
                      "quarnel-pack: 100% of 0.3 MiB, 10 sections, 0.0 MiB/s",
                  })}),
    caseName);

// extract of several INs counts each on its own, as test and list do: the
// line of the first is wiped when it is done, the second's count starts a
// tick later.
TEST(ProgressLine, ExtractOfSeveralInputs) {
  TempFolder folder;
  writeFiles(folder.path(), {{"run.dat", runFile()}, {"again.dat", runFile()}});
  const TerminalRun seen = runOnATerminal(
      {"extract", "--progress-delay=0", "-T", "1", "-C", "out", "run.dat", "again.dat"},
      folder.path(), STDERR_FILENO, ticking(1000));
  EXPECT_EQ(seen.exitStatus, 0);
  EXPECT_EQ(
      seen.terminal,
      runDrawn + drawnThenWiped({
                     "quarnel-pack: again.dat: 40% of 0.3 MiB, 4 sections, 0.1 MiB/s, 0:02 left",
                     "quarnel-pack: again.dat: 80% of 0.3 MiB, 8 sections, 0.1 MiB/s, 0:01 left",
                     "quarnel-pack: again.dat: 100% of 0.3 MiB, 10 sections, 0.1 MiB/s",
                 }));
  EXPECT_EQ(readWholeFile(folder / "out/again-010.bin"), runPayload(9));
}

// create from named files: the total is their sizes added up. Each FILE is
// a section, the line is drawn as each is written, at half-second ticks.
TEST(ProgressLine, CreateFromNamedFiles) {
  TempFolder folder;
  writeFiles(folder.path(), {{"a", test::noiseBytes(50000, 1)},
                             {"b", test::noiseBytes(30000, 2)},
                             {"c", test::noiseBytes(20000, 3)}});
  const TerminalRun seen =
      runOnATerminal({"create", "--progress-delay=0", "-T", "1", "out.dat", "a", "b", "c"},
                     folder.path(), STDERR_FILENO, ticking(500));
  EXPECT_EQ(seen.terminal, drawnThenWiped({
                               "quarnel-pack: 50% of 0.1 MiB, 1 section, 0.1 MiB/s",
                               "quarnel-pack: 80% of 0.1 MiB, 2 sections, 0.1 MiB/s, 0:01 left",
                               "quarnel-pack: 100% of 0.1 MiB, 3 sections, 0.1 MiB/s",
                           }));
  EXPECT_EQ(seen.exitStatus, 0);
  EXPECT_EQ(seen.file, "");
}

// --split from a named file: the total is known though the number of
// sections is not. 200000 bytes of noise take four sections, three of them
// full (about 65250 bytes each); on one thread each is drawn as written.
TEST(ProgressLine, CreateSplitFromANamedFile) {
  TempFolder folder;
  writeFiles(folder.path(), {{"big", test::noiseBytes(200000, 4)}});
  const TerminalRun seen =
      runOnATerminal({"create", "--split", "--progress-delay=0", "-T", "1", "out.dat", "big"},
                     folder.path(), STDERR_FILENO, ticking(1000));
  EXPECT_EQ(seen.exitStatus, 0);
  EXPECT_EQ(seen.terminal, drawnThenWiped({
                               "quarnel-pack: 32% of 0.2 MiB, 1 section, 0.1 MiB/s, 0:03 left",
                               "quarnel-pack: 65% of 0.2 MiB, 2 sections, 0.1 MiB/s, 0:02 left",
                               "quarnel-pack: 97% of 0.2 MiB, 3 sections, 0.1 MiB/s, 0:01 left",
                               "quarnel-pack: 100% of 0.2 MiB, 4 sections, 0.0 MiB/s",
                           }));
}

// From a pipe the total is not known: the bytes lead, and no time left is
// ever shown. Standard input is named as messages name it.
TEST(ProgressLine, UnknownTotalFromAPipe) {
  TempFolder folder;
  TerminalSetup setup = ticking(1000);
  setup.stdinBytes = runFile();
  const TerminalRun tested = runOnATerminal({"test", "--progress-delay=0", "-T", "1", "-"},
                                            folder.path(), STDERR_FILENO, setup);
  EXPECT_EQ(tested.exitStatus, 0);
  // A pipe's batches are small, so that a section is checked as soon as it
  // has come: each here takes one section.
  const std::vector<std::string> texts = {
      "quarnel-pack: standard input: 0.0 MiB, 1 section, 0.0 MiB/s",
      "quarnel-pack: standard input: 0.1 MiB, 2 sections, 0.0 MiB/s",
      "quarnel-pack: standard input: 0.1 MiB, 3 sections, 0.0 MiB/s",
      "quarnel-pack: standard input: 0.1 MiB, 4 sections, 0.0 MiB/s",
      "quarnel-pack: standard input: 0.2 MiB, 5 sections, 0.0 MiB/s",
      "quarnel-pack: standard input: 0.2 MiB, 6 sections, 0.0 MiB/s",
      "quarnel-pack: standard input: 0.2 MiB, 7 sections, 0.0 MiB/s",
      "quarnel-pack: standard input: 0.3 MiB, 8 sections, 0.0 MiB/s",
      "quarnel-pack: standard input: 0.3 MiB, 9 sections, 0.0 MiB/s",
      "quarnel-pack: standard input: 0.3 MiB, 10 sections, 0.0 MiB/s",
  };
  EXPECT_EQ(tested.terminal, drawnThenWiped(texts));

  setup.stdinBytes = test::noiseBytes(100000, 5);
  const TerminalRun created =
      runOnATerminal({"create", "--split", "--progress-delay=0", "-T", "1", "out.dat", "-"},
                     folder.path(), STDERR_FILENO, setup);
  EXPECT_EQ(created.exitStatus, 0);
  // About 65250 bytes in the first section at 1 second, all 100000 at 2.
  EXPECT_EQ(created.terminal, drawnThenWiped({
                                  "quarnel-pack: 0.1 MiB, 1 section, 0.1 MiB/s",
                                  "quarnel-pack: 0.1 MiB, 2 sections, 0.0 MiB/s",
                              }));
}

// Standard input redirected from a regular file has a size to go by: a
// percentage of what is left of it from where it stands, with standard
// input named as messages name it. Here the file starts with as many bytes
// again that were read before the run.
TEST(ProgressLine, KnownTotalFromARedirectedFile) {
  TempFolder folder;
  writeFiles(folder.path(),
             {{"run.dat", test::noiseBytes(runLength, 6) + runFile()}, {"a", runPayload(0)}});
  TerminalSetup setup = ticking(1000);
  setup.stdinPath = (folder / "run.dat").string();
  setup.stdinSkip = runLength;
  const TerminalRun tested = runOnATerminal({"test", "--progress-delay=0", "-T", "1", "-"},
                                            folder.path(), STDERR_FILENO, setup);
  EXPECT_EQ(tested.exitStatus, 0);
  EXPECT_EQ(tested.terminal,
            drawnThenWiped({
                "quarnel-pack: standard input: 40% of 0.3 MiB, 4 sections, 0.1 MiB/s, 0:02 left",
                "quarnel-pack: standard input: 80% of 0.3 MiB, 8 sections, 0.1 MiB/s, 0:01 left",
                "quarnel-pack: standard input: 100% of 0.3 MiB, 10 sections, 0.1 MiB/s",
            }));
  // create counts standard input among its FILEs: 32768 bytes of "a", then
  // 65536 of what is left of run.dat, the most it reads of a FILE it refuses.
  const TerminalRun created =
      runOnATerminal({"create", "--progress-delay=0", "-T", "1", "out.dat", "a", "-"},
                     folder.path(), STDERR_FILENO, setup);
  EXPECT_EQ(created.exitStatus, 1);
  EXPECT_EQ(created.terminal,
            "\rquarnel-pack: 33% of 0.1 MiB, 1 section, 0.0 MiB/s, 0:02 left" + wipe(61) +
                "quarnel-pack: standard input: more than 65535 bytes, the most a section can "
                "hold (--split makes several sections)\r\n" +
                "\rquarnel-pack: 100% of 0.1 MiB, 1 section, 0.0 MiB/s" + wipe(51));
  EXPECT_EQ(snapshot(folder.path()).count("out.dat"), 0u);
}

// -q turns the line off, and so does standard error that is not a
// terminal: the terminal (or the captured standard error) gets nothing.
TEST(ProgressLine, NoneWithQuietOrOffATerminal) {
  TempFolder folder;
  writeFiles(folder.path(), {{"run.dat", runFile()}, {"a", "abc"}, {"run.dat.1", runPayload(1)}});
  const std::vector<std::vector<std::string>> commands = {
      {"test", "run.dat"},
      {"list", "run.dat"},
      {"extract", "-c", "run.dat"},
      {"extract", "-f", "-C", "out", "run.dat"},
      {"optimize", "-f", "run.dat", "opt.dat"},
      {"create", "-f", "new.dat", "a", "run.dat.1"},
      {"create", "-f", "--split", "new.dat", "a", "run.dat"},
  };
  for (std::vector<std::string> args : commands) {
    args.insert(args.begin() + 1, "--progress-delay=0");
    const test::RunSetup plain = tickingOffATerminal(1000);
    const test::ProgramRun offTerminal =
        test::runProgram(QUARNEL_PACK_PATH, args, folder.path(), plain);
    EXPECT_EQ(offTerminal.exitStatus, 0) << args[0];
    EXPECT_EQ(offTerminal.err, "") << args[0];
    args.insert(args.begin() + 1, "-q");
    const TerminalRun quiet = runOnATerminal(args, folder.path(), STDERR_FILENO, ticking(1000));
    EXPECT_EQ(quiet.exitStatus, 0) << args[0];
    EXPECT_EQ(quiet.terminal, "") << args[0];
  }
}

// Where list's table or extract -c's bytes go to the terminal the line
// would be drawn on, no line is drawn: the terminal gets the output alone
// (its line ends made CR LF by the terminal).
TEST(ProgressLine, NoneWhereTheOutputSharesTheTerminal) {
  TempFolder folder;
  std::string text;
  for (unsigned i = 0; i < 10; ++i) {
    text.append(30000, static_cast<char>('a' + i)).push_back('\n');
  }
  writeFiles(folder.path(), {{"text", text}});
  ASSERT_EQ(runPack({"create", "--split", "run.dat", "text"}, folder.path()).exitStatus, 0);
  const auto crlf = [](const std::string& lines) {
    std::string out;
    for (const char c : lines) {
      out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    return out;
  };
  TerminalSetup both = ticking(1000);
  both.bothOnTerminal = true;
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"list", "--progress-delay=0", "-T", "1", "run.dat"},
           {"extract", "-c", "--progress-delay=0", "-T", "1", "run.dat"}}) {
    const test::ProgramRun plain = runPack(args, folder.path());
    ASSERT_EQ(plain.exitStatus, 0);
    const TerminalRun seen = runOnATerminal(args, folder.path(), STDERR_FILENO, both);
    EXPECT_EQ(seen.exitStatus, 0);
    EXPECT_EQ(seen.terminal, crlf(plain.out)) << args[0];
    EXPECT_EQ(seen.file, "");
  }
  // test writes nothing to standard output, so its line shows all the same.
  const TerminalRun tested = runOnATerminal({"test", "--progress-delay=0", "-T", "1", "run.dat"},
                                            folder.path(), STDERR_FILENO, both);
  EXPECT_EQ(tested.exitStatus, 0);
  EXPECT_EQ(tested.terminal.rfind("\rquarnel-pack: run.dat: ", 0), 0u) << tested.terminal;
}

// Every message on standard error finds the line wiped, and the line comes
// back at the next batch: test's problem lines, a file that cannot be
// opened between two that can, and -v's summaries.
TEST(ProgressLine, WipedBeforeEachMessage) {
  TempFolder folder;
  const std::string run = runFile();
  std::string broken = run;
  broken[4 * sectionLength + 1] ^= 1;  // the stored checksum of section 5
  writeFiles(folder.path(), {{"run.dat", run}, {"broken.dat", broken}});
  const TerminalRun seen = runOnATerminal(
      {"test", "-v", "--progress-delay=0", "-T", "1", "broken.dat", "missing.dat", "run.dat"},
      folder.path(), STDERR_FILENO, ticking(1000));
  EXPECT_EQ(seen.exitStatus, 1);
  const unsigned computed = static_cast<unsigned char>(run[4 * sectionLength + 1]);
  char problem[128];
  std::snprintf(problem, sizeof problem,
                "quarnel-pack: broken.dat: section 5: checksum mismatch (stored 0x%02x, computed "
                "0x%02x)\r\n",
                computed ^ 1, computed);
  EXPECT_EQ(seen.terminal,
            // broken.dat's count starts at 1 second; its second batch, which holds
            // section 5, is done at 3.
            "\rquarnel-pack: broken.dat: 40% of 0.3 MiB, 4 sections, 0.1 MiB/s, 0:02 left" +
                wipe(74) + problem +
                "\rquarnel-pack: broken.dat: 80% of 0.3 MiB, 8 sections, 0.1 MiB/s, 0:01 left" +
                "\rquarnel-pack: broken.dat: 100% of 0.3 MiB, 10 sections, 0.1 MiB/s         " +
                wipe(65) + "quarnel-pack: broken.dat: 10 sections, 327680 bytes, 1 problem\r\n" +
                "quarnel-pack: missing.dat: No such file or directory\r\n" +
                // run.dat's count starts at 5 seconds.
                "\rquarnel-pack: run.dat: 40% of 0.3 MiB, 4 sections, 0.1 MiB/s, 0:02 left" +
                "\rquarnel-pack: run.dat: 80% of 0.3 MiB, 8 sections, 0.1 MiB/s, 0:01 left" +
                "\rquarnel-pack: run.dat: 100% of 0.3 MiB, 10 sections, 0.1 MiB/s         " +
                wipe(62) + "quarnel-pack: run.dat: 10 sections, 327680 bytes, OK\r\n");
}

// A line as wide as the terminal would wrap, and could not be redrawn in
// place: the file's name goes first, then the end of the line.
TEST(ProgressLine, FittedToTheTerminalsWidth) {
  TempFolder folder;
  writeFiles(folder.path(), {{"run.dat", runFile()}});
  struct WidthCase {
    unsigned short columns;
    std::string terminal;
  };
  const WidthCase cases[] = {
      {72, runDrawn},
      {71, drawnThenWiped({
               "quarnel-pack: 40% of 0.3 MiB, 4 sections, 0.1 MiB/s, 0:02 left",
               "quarnel-pack: 80% of 0.3 MiB, 8 sections, 0.1 MiB/s, 0:01 left",
               "quarnel-pack: run.dat: 100% of 0.3 MiB, 10 sections, 0.1 MiB/s",
           })},
      {40, drawnThenWiped({
               "quarnel-pack: 40% of 0.3 MiB, 4 section",
               "quarnel-pack: 80% of 0.3 MiB, 8 section",
               "quarnel-pack: 100% of 0.3 MiB, 10 secti",
           })},
  };
  for (const WidthCase& c : cases) {
    TerminalSetup setup = ticking(1000);
    setup.columns = c.columns;
    const TerminalRun seen = runOnATerminal({"test", "--progress-delay=0", "-T", "1", "run.dat"},
                                            folder.path(), STDERR_FILENO, setup);
    EXPECT_EQ(seen.terminal, c.terminal) << c.columns;
  }
}

}  // namespace
}  // namespace quarnel
