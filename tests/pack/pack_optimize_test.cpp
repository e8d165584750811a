// End to end: `optimize` on files made by a deliberately simple encoder
// written here (greedy: the longest match at each position, else a
// literal). Every sound section must come out exactly as the library's
// encoder makes it, with header bytes 2, 3, 6 and 7 kept; broken sections and
// trailing bytes must come out as they went in; the decoded content must not
// change; and OUT must be the same at every thread count.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <regex>

#include "codec/section_decoder.h"
#include "quarnel/encode.h"
#include "tests/pack/pack_cli.h"
#include "tests/support/bit_stream.h"
#include "tests/support/noise.h"
#include "tests/support/sections.h"

namespace quarnel {
namespace {

using test::BitStream;
using test::Files;
using test::runOnATerminal;
using test::runPack;
using test::snapshot;
using test::TempFolder;
using test::TerminalRun;
using test::writeFiles;
using Bytes = std::vector<std::uint8_t>;

struct UnusedBytes {
  std::uint8_t b2, b3, b6, b7;
};

// The greedy encoder: content taken from its end, as the decoder produces
// it; at each position the longest match of 3 or more bytes within reach,
// else one more literal.
std::string greedySection(const std::string& content, UnusedBytes unused) {
  const Bytes backwards(content.rbegin(), content.rend());
  const std::size_t n = backwards.size();
  BitStream stream;
  Bytes pending;
  const auto flush = [&] {
    for (std::size_t at = 0; at < pending.size(); at += 264) {
      const auto end =
          pending.begin() + static_cast<std::ptrdiff_t>(std::min(pending.size(), at + 264));
      stream.literals(Bytes(pending.begin() + static_cast<std::ptrdiff_t>(at), end));
    }
    pending.clear();
  };
  for (std::size_t i = 0; i < n;) {
    std::size_t bestLength = 0;
    std::size_t bestDistance = 0;
    for (std::size_t d = 1; d <= std::min<std::size_t>(i, 4096); ++d) {
      std::size_t length = 0;
      while (length < 256 && i + length < n && backwards[i + length] == backwards[i + length - d]) {
        ++length;
      }
      if (length > bestLength) {
        bestLength = length;
        bestDistance = d;
      }
    }
    if (bestLength >= 3) {
      flush();
      stream.copy(static_cast<int>(bestLength), static_cast<int>(bestDistance));
      i += bestLength;
    } else {
      pending.push_back(backwards[i++]);
    }
  }
  flush();
  const int ch = stream.naturalCh();
  const Bytes data = stream.bytes(ch);
  std::string section =
      test::makeSection(ch, test::xorOf(data), static_cast<int>(content.size()), data);
  section[2] = static_cast<char>(unused.b2);
  section[3] = static_cast<char>(unused.b3);
  section[6] = static_cast<char>(unused.b6);
  section[7] = static_cast<char>(unused.b7);
  return section;
}

// The library's encoding of content, with the unused bytes set as given.
std::string optimalSection(const std::string& content, UnusedBytes unused) {
  const Bytes bytes(content.begin(), content.end());
  const EncodedSection e = encodeSection(bytes);
  std::string section(e.bytes.begin(), e.bytes.end());
  section[2] = static_cast<char>(unused.b2);
  section[3] = static_cast<char>(unused.b3);
  section[6] = static_cast<char>(unused.b6);
  section[7] = static_cast<char>(unused.b7);
  return section;
}

std::string decoded(const std::string& section) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(section.data());
  const SectionHeader h =
      headerFromBytes(std::span<const std::uint8_t, sectionHeaderSize>(bytes, sectionHeaderSize));
  std::string out(h.decompressedSize, '\0');
  const DecodeResult r = decodeSectionChecked(
      bytes + sectionHeaderSize, reinterpret_cast<std::uint8_t*>(out.data()), h.ch,
      static_cast<std::int32_t>(dataLength(h)), static_cast<std::int32_t>(h.decompressedSize));
  EXPECT_EQ(r.fault, DecodeFault::none);
  EXPECT_EQ(r.checksum & 0xFFu, h.checksum);
  return out;
}

std::string text(unsigned seed, std::size_t size) {
  const char* words[] = {"the ", "section ", "stream ", "of ",       "bytes ",   "copies ",
                         "and ", "literal ", "runs ",   "backward ", "decoder ", "reads\n"};
  std::mt19937 random(seed);
  std::string s;
  while (s.size() < size) {
    s += words[random() % 12];
  }
  return s.substr(0, size);
}

std::string records(unsigned seed, std::size_t count) {
  std::mt19937 random(seed);
  std::string s;
  for (std::size_t i = 0; i < count; ++i) {
    const auto id = static_cast<std::uint32_t>(i * 37);
    s += std::string("REC") + static_cast<char>(id & 0xFF) + static_cast<char>(id >> 8);
    s += static_cast<char>(random() % 4);
    s += std::string(static_cast<std::size_t>(random() % 6), '\0');
    s += static_cast<char>(random());
  }
  return s;
}

const std::string prose = text(1, 6000);
const std::string binary = records(2, 700);
const UnusedBytes unusedA{0x11, 0x22, 0x33, 0x44};
const UnusedBytes unusedB{0xA0, 0x00, 0x00, 0xFF};

TEST(Optimize, ShrinksGreedySectionsToTheOptimumAndKeepsTheRest) {
  const std::string greedyProse = greedySection(prose, unusedA);
  const std::string greedyBinary = greedySection(binary, unusedB);
  ASSERT_GT(greedyProse.size(), optimalSection(prose, unusedA).size());
  ASSERT_GT(greedyBinary.size(), optimalSection(binary, unusedB).size());
  std::string broken = greedySection(text(3, 500), {0, 0, 0, 0});
  broken[1] = static_cast<char>(broken[1] ^ 0x5A);
  const std::string in = greedyProse + broken + greedyBinary + "\x07\x08\x09";

  TempFolder folder;
  writeFiles(folder.path(), {{"in.dat", in}});
  const test::ProgramRun run = runPack({"optimize", "in.dat", "out.dat"}, folder.path());
  char stored[8];
  char computed[8];
  std::snprintf(stored, sizeof stored, "0x%02x", static_cast<unsigned char>(broken[1]));
  std::snprintf(computed, sizeof computed, "0x%02x", static_cast<unsigned char>(broken[1] ^ 0x5A));
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, std::string("quarnel-pack: in.dat: section 2: checksum mismatch (stored ") +
                         stored + ", computed " + computed +
                         "); kept as it was\n"
                         "quarnel-pack: in.dat: 3 trailing bytes after the last section, too few "
                         "for a header; kept as they were\n");
  const std::string out = test::readWholeFile(folder / "out.dat");
  const std::string optimalProse = optimalSection(prose, unusedA);
  const std::string optimalBinary = optimalSection(binary, unusedB);
  EXPECT_EQ(out, optimalProse + broken + optimalBinary + "\x07\x08\x09");
  EXPECT_EQ(decoded(out.substr(0, optimalProse.size())), prose);
  EXPECT_EQ(decoded(out.substr(optimalProse.size() + broken.size(), optimalBinary.size())), binary);
}

// Enough sections for several batches, sound and broken mixed.
std::string manySections() {
  std::string in;
  for (unsigned i = 0; i < 300; ++i) {
    std::string section =
        greedySection(text(i, 40 + i % 90), {static_cast<std::uint8_t>(i), 0, 0, 1});
    if (i % 17 == 5) {
      section[1] = static_cast<char>(section[1] ^ 1);
    }
    in += section;
  }
  return in;
}

TEST(Optimize, SameOutAtEveryThreadCount) {
  const std::string in = manySections();
  TempFolder folder;
  writeFiles(folder.path(), {{"in.dat", in}});
  const test::ProgramRun one = runPack({"optimize", "-T", "1", "in.dat", "one.dat"}, folder.path());
  EXPECT_EQ(one.exitStatus, 1);
  for (const char* threads : {"2", "8"}) {
    const std::string name = std::string("t") + threads + ".dat";
    const test::ProgramRun run =
        runPack({"optimize", "-T", threads, "in.dat", name}, folder.path());
    EXPECT_EQ(run.exitStatus, one.exitStatus) << threads;
    EXPECT_EQ(run.err, one.err) << threads;
    EXPECT_EQ(test::readWholeFile(folder / name), test::readWholeFile(folder / "one.dat"))
        << threads;
  }
}

TEST(Optimize, KeepsSectionsTheOptimumDoesNotShrinkAndSummarisesWithVerbose) {
  const std::string in = optimalSection(prose, unusedA) + greedySection(binary, unusedB);
  TempFolder folder;
  writeFiles(folder.path(), {{"in.dat", in}});
  const test::ProgramRun run = runPack({"optimize", "-v", "in.dat", "out.dat"}, folder.path());
  const std::string expected = optimalSection(prose, unusedA) + optimalSection(binary, unusedB);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err, "quarnel-pack: in.dat: 2 sections: 1 re-encoded, 1 kept; " +
                         std::to_string(in.size()) + " bytes before, " +
                         std::to_string(expected.size()) + " after\n");
  EXPECT_EQ(test::readWholeFile(folder / "out.dat"), expected);

  const test::ProgramRun piped = runPack({"optimize", "-", "-"}, folder.path(), in);
  EXPECT_EQ(piped.exitStatus, 0);
  EXPECT_EQ(piped.out, expected);
  EXPECT_EQ(piped.err, "");
}

TEST(Optimize, KeepsATruncatedLastSectionAndSaysWhenThereIsNothing) {
  const std::string cut = greedySection(binary, unusedB).substr(0, 200);
  const std::string in = greedySection(prose, unusedA) + cut;
  TempFolder folder;
  writeFiles(folder.path(), {{"in.dat", in}, {"empty.dat", ""}});
  const test::ProgramRun run = runPack({"optimize", "in.dat", "out.dat"}, folder.path());
  EXPECT_EQ(run.exitStatus, 1);
  const std::size_t missing = greedySection(binary, unusedB).size() - 200;
  EXPECT_EQ(run.err, "quarnel-pack: in.dat: section 2: truncated (" + std::to_string(missing) +
                         " data bytes missing at the end of the file); kept as it was\n");
  EXPECT_EQ(test::readWholeFile(folder / "out.dat"), optimalSection(prose, unusedA) + cut);

  const test::ProgramRun empty = runPack({"optimize", "empty.dat", "none.dat"}, folder.path());
  EXPECT_EQ(empty.exitStatus, 1);
  EXPECT_EQ(empty.err, "quarnel-pack: empty.dat: no sections (the file is empty)\n");
  EXPECT_EQ(test::readWholeFile(folder / "none.dat"), "");
}

TEST(Optimize, NeverReplacesItsInputOrATakenOutWithoutForce) {
  const std::string in = greedySection(prose, unusedA);
  TempFolder folder;
  const Files given = {{"in.dat", in}, {"taken.dat", "keep"}};
  writeFiles(folder.path(), given);
  const test::ProgramRun self = runPack({"optimize", "-f", "in.dat", "in.dat"}, folder.path());
  EXPECT_EQ(self.exitStatus, 1);
  EXPECT_EQ(self.err, "quarnel-pack: in.dat: is also the input file; refusing to replace it\n");
  const test::ProgramRun taken = runPack({"optimize", "in.dat", "taken.dat"}, folder.path());
  EXPECT_EQ(taken.exitStatus, 1);
  EXPECT_EQ(taken.err, "quarnel-pack: taken.dat: file exists (use -f to overwrite)\n");
  EXPECT_EQ(snapshot(folder.path()), given);
}

// A write that fails (here past a file-size limit, as on a full disk) ends
// the run there, though the input would go on for ever: the failure is
// said, nothing more, and nothing is left behind, at any thread count.
TEST(Optimize, AFailedWriteEndsTheRunAndLeavesNothing) {
  for (const char* threads : {"1", "8"}) {
    TempFolder folder;
    test::RunSetup limited;
    limited.fileSizeLimit = 1 << 20;
    const test::ProgramRun run = test::runProgram(
        QUARNEL_PACK_PATH, {"optimize", "-q", "-T", threads, "/dev/zero", "out.dat"}, folder.path(),
        limited);
    EXPECT_EQ(run.exitStatus, 1) << threads;
    EXPECT_EQ(run.err, "quarnel-pack: out.dat: File too large\n") << threads;
    EXPECT_EQ(snapshot(folder.path()), Files{}) << threads;
  }
}

// Noise under a header that states the largest packed size: a section that
// is not sound (its stream faults or its checksum does not match), copied
// as it is at the speed of a check, so a large input costs little time.
std::string bulkyBrokenSection(unsigned seed) {
  const std::string noise = test::noiseBytes(65535 - sectionHeaderSize, seed);
  return test::makeSection(0, 0x5A, 40000, Bytes(noise.begin(), noise.end()));
}

// About 1 MiB: one section that optimize shrinks, then bulky broken ones.
std::string bulkyUnit() {
  std::string unit = greedySection(prose, unusedA);
  for (unsigned i = 0; i < 15; ++i) {
    unit += bulkyBrokenSection(i);
  }
  return unit;
}

std::string repeated(const std::string& s, std::size_t times) {
  std::string out;
  out.reserve(s.size() * times);
  for (std::size_t i = 0; i < times; ++i) {
    out += s;
  }
  return out;
}

struct StreamCase {
  const char* name;
  std::string in;
};

// Standard output as OUT gets exactly the bytes a named OUT gets, with the
// same messages and exit status, whatever the sections are and at any -T.
TEST(Optimize, StandardOutputGetsWhatANamedOutGets) {
  std::string broken = greedySection(text(3, 500), {0, 0, 0, 0});
  broken[1] = static_cast<char>(broken[1] ^ 0x5A);
  const StreamCase cases[] = {
      {"all sound", optimalSection(prose, unusedA) + greedySection(binary, unusedB)},
      {"damaged midway, trailing bytes",
       greedySection(prose, unusedA) + broken + greedySection(binary, unusedB) + "\x07\x08\x09"},
      {"noise midway",
       greedySection(prose, unusedA) + bulkyBrokenSection(1) + greedySection(binary, unusedB)},
      {"truncated last",
       greedySection(prose, unusedA) + greedySection(binary, unusedB).substr(0, 200)},
      {"empty", ""},
      {"many batches", manySections()},
  };
  for (const StreamCase& c : cases) {
    TempFolder folder;
    writeFiles(folder.path(), {{"in.dat", c.in}});
    for (const char* threads : {"1", "2", "8"}) {
      SCOPED_TRACE(std::string(c.name) + ", -T " + threads);
      const test::ProgramRun named =
          runPack({"optimize", "-f", "-T", threads, "in.dat", "out.dat"}, folder.path());
      const test::ProgramRun streamed =
          runPack({"optimize", "-T", threads, "in.dat", "-"}, folder.path());
      EXPECT_EQ(named.out, "");
      EXPECT_EQ(streamed.exitStatus, named.exitStatus);
      EXPECT_EQ(streamed.err, named.err);
      EXPECT_TRUE(streamed.out == test::readWholeFile(folder / "out.dat"));
    }
  }
}

// A write that fails part-way (past a file-size limit, as on a full disk)
// ends the run with the same message as for a named OUT; a named OUT is
// never put in place, while standard output keeps exactly the bytes that
// fitted, the first of the full output.
TEST(Optimize, AFailedWriteToStandardOutputLeavesTheFirstBytesThere) {
  constexpr std::size_t limit = 1 << 20;
  TempFolder folder;
  writeFiles(folder.path(), {{"in.dat", repeated(bulkyUnit(), 4)}});
  const test::ProgramRun full = runPack({"optimize", "-q", "in.dat", "-"}, folder.path());
  ASSERT_EQ(full.exitStatus, 1);
  ASSERT_GT(full.out.size(), 3 * limit);
  test::RunSetup limited;
  limited.fileSizeLimit = limit;
  for (const char* threads : {"1", "8"}) {
    SCOPED_TRACE(std::string("-T ") + threads);
    const test::ProgramRun named =
        test::runProgram(QUARNEL_PACK_PATH, {"optimize", "-q", "-T", threads, "in.dat", "out.dat"},
                         folder.path(), limited);
    EXPECT_EQ(named.exitStatus, 1);
    EXPECT_EQ(named.err, "quarnel-pack: out.dat: File too large\n");
    EXPECT_FALSE(std::filesystem::exists(folder / "out.dat"));
    const test::ProgramRun streamed =
        test::runProgram(QUARNEL_PACK_PATH, {"optimize", "-q", "-T", threads, "in.dat", "-"},
                         folder.path(), limited);
    EXPECT_EQ(streamed.exitStatus, 1);
    EXPECT_EQ(streamed.err, "quarnel-pack: standard output: File too large\n");
    EXPECT_TRUE(streamed.out == full.out.substr(0, limit)) << streamed.out.size() << " bytes";
  }
  EXPECT_EQ(snapshot(folder.path()).size(), 1u) << "a temporary file was left";
}

// An IN far larger than the address-space limit lets the run hold, with a
// file-size limit far below it too: standard output must be written as the
// sections come, neither held in memory nor spooled to a file. The output
// goes through a pipe to cmp, which checks it against the expected bytes;
// a section's output depends on the section alone, so the expected bytes
// are the optimized unit repeated.
TEST(Optimize, StandardOutputStreamsInFlatMemory) {
  if (test::underSanitizer()) {
    GTEST_SKIP() << "a sanitizer reserves more address space than the limit allows";
  }
  constexpr std::size_t units = 100;  // about 100 MiB
  constexpr std::uint64_t mebibyte = 1u << 20;
  TempFolder folder;
  const std::string unit = bulkyUnit();
  writeFiles(folder.path(), {{"unit.dat", unit}});
  const test::ProgramRun once = runPack({"optimize", "-q", "unit.dat", "unit.out"}, folder.path());
  ASSERT_EQ(once.exitStatus, 1);
  const std::string optimizedUnit = test::readWholeFile(folder / "unit.out");
  ASSERT_LT(optimizedUnit.size(), unit.size());
  {
    std::ofstream in(folder / "in.dat", std::ios::binary);
    std::ofstream expected(folder / "expected.dat", std::ios::binary);
    for (std::size_t i = 0; i < units; ++i) {
      in << unit;
      expected << optimizedUnit;
    }
  }
  test::RunSetup limited;
  limited.addressSpaceLimit = 48 * mebibyte;
  limited.stackLimit = mebibyte;
  limited.fileSizeLimit = mebibyte;
  for (const char* threads : {"1", "2", "8"}) {
    SCOPED_TRACE(std::string("-T ") + threads);
    const std::string script = std::string("{ \"$0\" optimize -q -T ") + threads +
                               " in.dat -; echo \"exit status $?\" >&2; } | cmp - expected.dat";
    const test::ProgramRun run =
        test::runProgram("/bin/sh", {"-c", script, QUARNEL_PACK_PATH}, folder.path(), limited);
    EXPECT_EQ(run.err, "exit status 1\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.exitStatus, 0) << "the output differs from the expected bytes";
  }
}

TEST(Optimize, ProgressLineOnATerminalWipedBeforeEachMessage) {
  // Batches of a few sections each: the line is drawn after the first
  // batches, then the broken section's message must find it wiped.
  std::string in;
  for (unsigned i = 0; i < 40; ++i) {
    in += greedySection(text(i, 6000), unusedA);
  }
  std::string broken = greedySection(text(99, 300), {0, 0, 0, 0});
  broken[1] = static_cast<char>(broken[1] ^ 1);
  in += broken + greedySection(binary, unusedB);
  TempFolder folder;
  writeFiles(folder.path(), {{"in.dat", in}});
  // The delay at 0 draws the line at the first batch done, however fast the machine.
  const TerminalRun run =
      runOnATerminal({"optimize", "-T", "1", "--progress-delay=0", "in.dat", "out.dat"},
                     folder.path(), STDERR_FILENO);
  EXPECT_EQ(run.exitStatus, 1);
  const std::string& seen = run.terminal;
  const std::size_t message = seen.find("quarnel-pack: in.dat: section 41: checksum mismatch");
  ASSERT_NE(message, std::string::npos) << seen;
  const std::regex drawnThenWiped(
      "(\\rquarnel-pack: [0-9]+% of [0-9]+\\.[0-9] MiB, [0-9]+ sections?(, [0-9]+\\.[0-9] "
      "MiB/s)?(, [0-9]+:[0-9][0-9] left)? *)+\\r +\\r");
  EXPECT_TRUE(std::regex_match(seen.substr(0, message), drawnThenWiped)) << seen;
  const std::string after = seen.substr(seen.find('\n', message) + 1);
  EXPECT_TRUE(std::regex_match(after, drawnThenWiped)) << after;

  const TerminalRun quiet =
      runOnATerminal({"optimize", "-q", "-f", "--progress-delay=0", "in.dat", "out.dat"},
                     folder.path(), STDERR_FILENO);
  EXPECT_EQ(quiet.terminal, "");
  EXPECT_EQ(quiet.exitStatus, 1);
}

}  // namespace
}  // namespace quarnel
