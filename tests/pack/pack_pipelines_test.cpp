// End to end through real pipes: quarnel-pack reading standard input and
// writing standard output as a shell pipeline runs it (so nothing can seek),
// create --split on payloads around the section limit, extract -c, and
// --files-from. Each split result is read back section by section and held
// to the encoder: every section is the exact optimum for the bytes it holds
// and holds as many bytes as fit.
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "codec/section_split.h"
#include "quarnel/decode.h"
#include "quarnel/encode.h"
#include "quarnel/section_header.h"
#include "tests/codec/encoder_samples.h"
#include "tests/codec/exhaustive_search.h"
#include "tests/pack/pack_cli.h"
#include "tests/support/sections.h"

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using test::Files;
using test::readWholeFile;
using test::runOnATerminal;
using test::snapshot;
using test::TempFolder;
using test::TerminalRun;
using test::writeFiles;

// Holds bytes as a std::string, so that payloads, sections and files read back can be joined with
// + and compared directly. asBytes is the inverse. Values from 0x80 up survive the trip both ways,
// because the conversion between char and an unsigned byte keeps the bit pattern.
std::string asText(const test::Bytes& bytes) {
  return {bytes.begin(), bytes.end()};
}

test::Bytes asBytes(const std::string& text) {
  return {text.begin(), text.end()};
}

// The same size and seed must give the same bytes on each call. The tests count on this when they
// build an expected folder by calling text(70000, 17) a second time instead of keeping the first
// result.
std::string text(std::size_t size, std::uint64_t seed) {
  return asText(test::pseudoText(size, seed));
}

// Input that gains next to nothing from packing, so a section of it fills up by its packed size.
// With text() it is the unpacked size that reaches the limit first.
std::string noise(std::size_t size, std::uint64_t seed) {
  return asText(test::randomBytes(size, seed));
}

// Makes one bash word of any path, whatever spaces or quotes it holds. For example, it's becomes
// 'it'\''s'.
std::string quoted(const std::string& word) {
  std::string q = "'";
  for (const char c : word) {
    // Inside single quotes bash has no escape, so a quote must close the string, add an escaped
    // quote and open the string again.
    q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return q + "'";
}

// Runs script with bash in folder; $Q is quarnel-pack. Standard input is
// /dev/null unless given.
test::ProgramRun shell(const std::string& script, const fs::path& folder,
                       const std::optional<std::string>& in = std::nullopt) {
  // Q is set in the same bash -c string, so a script can use "$Q" at once; the double quotes there
  // keep a path with spaces one word. Without pipefail the exit status is that of the last command
  // in a pipeline. Tests that need the status of an earlier one therefore echo PIPESTATUS.
  return test::runProgram("/bin/bash", {"-c", "Q=" + quoted(QUARNEL_PACK_PATH) + "; " + script},
                          folder, in);
}

struct Section {
  std::string bytes;    // header and data, as in the file
  std::string decoded;  // what it decodes to
};

// The sections of a file made by create, each decoded; fails the test on
// anything but sound sections laid end to end.
std::vector<Section> sectionsOf(const std::string& file) {
  std::vector<Section> sections;
  std::size_t at = 0;
  while (at < file.size()) {
    // The loop condition keeps at below file.size(), so the unsigned subtraction cannot wrap. The
    // check must come before the header is read, or the cast below would reach past the end of the
    // string.
    if (file.size() - at < sectionHeaderSize) {
      ADD_FAILURE() << "trailing bytes at " << at;
      break;
    }
    const auto* raw = reinterpret_cast<const std::uint8_t*>(file.data() + at);
    const SectionHeader header = headerFromBytes(std::span<const std::uint8_t, 10>(raw, 10));
    // compressedSize counts the header too. The lower bound keeps the data length from going below
    // zero and makes the loop advance: a stored size of 0 would leave at where it is for good.
    if (header.compressedSize < sectionHeaderSize || file.size() - at < header.compressedSize) {
      ADD_FAILURE() << "section at " << at << " runs past the end";
      break;
    }
    // The header's unpacked size sets the room the decoder gets, so the decoded text has exactly
    // the length the section claims.
    test::Bytes output(header.decompressedSize);
    const DecodeResult result =
        decodeSectionData({raw + sectionHeaderSize, dataLength(header)}, header.ch, output);
    EXPECT_EQ(result.fault, DecodeFault::none) << "section at " << at;
    // The decoder returns a wider sum than the header stores; just its low 8 bits are compared.
    EXPECT_EQ(result.checksum & 0xFFu, header.checksum) << "section at " << at;
    sections.push_back({file.substr(at, header.compressedSize), asText(output)});
    at += header.compressedSize;
  }
  return sections;
}

// The exact length of the packed data in bits, which is finer than its size in bytes: the last
// data byte counts for header.ch bits and the others for 8. With 5 data bytes and ch 3 that is 8 *
// 4 + 3 = 35. It needs at least one data byte, since the subtraction is unsigned.
std::uint64_t streamBitsOf(const std::string& section) {
  const auto* raw = reinterpret_cast<const std::uint8_t*>(section.data());
  const SectionHeader header = headerFromBytes(std::span<const std::uint8_t, 10>(raw, 10));
  return 8 * (std::uint64_t{dataLength(header)} - 1) + header.ch;
}

// What create --split must have made of payload: sections that give it
// back, each the encoder's own (shortest) section for its bytes, the small
// ones also as short as the exhaustive search allows, and each but the
// last holding as many bytes as fit: one byte more would not.
void expectSplitOf(const std::string& file, const std::string& payload) {
  // An ASSERT below leaves this helper but not the test that called it, so the caller's later
  // checks still run after a failure here.
  const std::vector<Section> sections = sectionsOf(file);
  std::string joined;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const Section& s = sections[i];
    // The same limit holds for the packed size here and for the unpacked size further down.
    // Whichever is reached first ends a section.
    ASSERT_LE(s.bytes.size(), maxSectionBytes);
    ASSERT_FALSE(s.decoded.empty()) << "section " << i + 1;
    // Encoding the decoded bytes again must give the identical section, header included. This ties
    // the split to what encodeSection makes of the same bytes on its own.
    EXPECT_EQ(s.bytes, asText(encodeSection(asBytes(s.decoded)).bytes)) << "section " << i + 1;
    // The exhaustive search is kept to short sections. The small tails of 1, 37 and 300 bytes and
    // the one-byte payload are there to reach it.
    if (s.decoded.size() <= 600) {
      EXPECT_EQ(streamBitsOf(s.bytes), test::exhaustiveMinimumBits(asBytes(s.decoded)))
          << "section " << i + 1;
    }
    // Taken before the append, so it is where this section starts in the payload.
    const std::size_t offset = joined.size();
    joined += s.decoded;
    // Two kinds of section need no test for one byte more: the last, which ends because the
    // payload does, and one that already holds the most unpacked bytes allowed.
    if (i + 1 < sections.size() && s.decoded.size() < maxSectionBytes) {
      // The section's own bytes plus the next one of the payload. The encoder must refuse this as
      // too large, or the split stopped too early.
      const test::Bytes longer = asBytes(payload.substr(offset, s.decoded.size() + 1));
      EXPECT_EQ(encodeSection(longer).status, EncodeStatus::sectionTooLarge)
          << "section " << i + 1 << " could hold one byte more";
    }
  }
  // Compared inside EXPECT_TRUE so that a failure prints the two sizes and not hundreds of
  // thousands of bytes.
  EXPECT_TRUE(joined == payload) << "joined " << joined.size() << " of " << payload.size();
}

// The pipelines of the manual, as written there.

TEST(Pipelines, TarThroughCreateSplitAndBackThroughExtractC) {
  TempFolder folder;
  writeFiles(folder.path(), {{"dir/notes.txt", text(150000, 1)},
                             {"dir/noise.bin", noise(140000, 2)},
                             {"dir/sub/small", "small\n"}});
  // tee keeps the very bytes that create reads, so the sections can be held to them. create is the
  // last command of the pipeline, so the exit status checked below is its own.
  const test::ProgramRun pack =
      shell("tar cf - dir | tee payload.tar | \"$Q\" create --split - - > dir.dat", folder.path());
  ASSERT_EQ(pack.exitStatus, 0) << pack.err;
  EXPECT_EQ(pack.err, "");
  const std::string payload = readWholeFile(folder / "payload.tar");
  // The two large files alone come to 150000 + 140000 bytes, so a smaller archive would mean that
  // tar did not pack them whole.
  ASSERT_GT(payload.size(), 290000u);
  expectSplitOf(readWholeFile(folder / "dir.dat"), payload);

  fs::create_directory(folder / "back");
  // Runs inside back, hence the ../ before dir.dat. The two numbers echoed are the statuses of
  // extract and tar, and both must be 0.
  const test::ProgramRun unpack =
      shell("\"$Q\" extract -c ../dir.dat | tar xf -; echo \"${PIPESTATUS[*]}\"", folder / "back");
  EXPECT_EQ(unpack.out, "0 0\n");
  EXPECT_EQ(unpack.err, "");
  EXPECT_EQ(snapshot(folder / "back" / "dir"), snapshot(folder / "dir"));
  const test::ProgramRun joined = shell("\"$Q\" extract -c dir.dat | cat", folder.path());
  EXPECT_TRUE(joined.out == payload);
}

TEST(Pipelines, FindPrint0IntoFilesFromStandardInput) {
  TempFolder folder;
  // Names that are easily mangled on the way: one holds a newline, which a newline-separated list
  // would cut in two, and one a byte that is not valid UTF-8. One starts with a dash, and one is a
  // lone dash inside a folder.
  const Files given = {{"plain.txt", text(3000, 3)},
                       {"with space", "a b"},
                       {"-leading-dash", "dash"},
                       {"new\nline", "newline"},
                       {"sub/back\\slash \xff", noise(500, 4)},
                       {"sub/-", "a file named dash"}};
  writeFiles(folder.path(), given);
  // The order find gives, taken before the run adds all.dat.
  const test::ProgramRun names = shell("find . -type f -print0", folder.path());
  const test::ProgramRun run =
      shell("find . -type f -print0 | \"$Q\" create --null --files-from - all.dat", folder.path());
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::vector<Section> sections = sectionsOf(readWholeFile(folder / "all.dat"));
  std::vector<std::string> order;
  for (std::size_t at = 0; at < names.out.size();) {
    // find -print0 ends each name with a NUL, the last one too, so the search finds an end for
    // each name. For "./plain.txt" at is 0 and end is 11, and the 9 characters from 2 on are the
    // name.
    const std::size_t end = names.out.find('\0', at);
    order.push_back(names.out.substr(at + 2, end - at - 2));  // without "./"
    at = end + 1;
  }
  // Without --split a file becomes one section, in the order of the list. The sizes must agree
  // before the loop below uses one index for both.
  ASSERT_EQ(sections.size(), order.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(sections[i].decoded, given.at(order[i])) << order[i];
  }
}

TEST(Pipelines, TestReadsSectionsFromStandardInput) {
  TempFolder folder;
  std::string broken = test::sampleFile();
  // Byte 1 of a section is its stored checksum. The sample's first section sums to 0x47, so 0x48
  // breaks the check while the data stays intact.
  broken[1] = 0x48;
  writeFiles(folder.path(), {{"f.dat", test::sampleFile()}, {"broken.dat", broken}});
  const test::ProgramRun good = shell("cat f.dat | \"$Q\" test -", folder.path());
  EXPECT_EQ(good.exitStatus, 0);
  EXPECT_EQ(good.out + good.err, "");
  const test::ProgramRun bad = shell("cat broken.dat | \"$Q\" test -", folder.path());
  EXPECT_EQ(bad.exitStatus, 1);
  EXPECT_EQ(bad.err,
            "quarnel-pack: standard input: section 1: checksum mismatch (stored 0x48, computed "
            "0x47)\n");
}

// create --split on payloads at the edges of a section's reach, read from a
// pipe and written to one.

struct Payload {
  const char* name;
  std::string bytes;
  std::size_t sections;  // 0: not stated, only checked
};

void PrintTo(const Payload& p, std::ostream* os) {
  *os << p.name;
}

class SplitPayloads : public testing::TestWithParam<Payload> {};

// The number of threads must not change the output. The file made with -T 1 is checked section by
// section, and those made with 2 and 8 threads must then equal it byte for byte.
TEST_P(SplitPayloads, ComeBackWholeInSectionsThatHoldAllThatFits) {
  const Payload& p = GetParam();
  TempFolder folder;
  writeFiles(folder.path(), {{"payload", p.bytes}});
  std::string first;
  for (const char* threads : {"1", "2", "8"}) {
    const test::ProgramRun run = shell(
        std::string("cat payload | \"$Q\" create --split -T ") + threads + " - - | cat > out.dat",
        folder.path());
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string file = readWholeFile(folder / "out.dat");
    // No payload here is empty, so a sound first file is not empty either and this branch runs in
    // the first round alone.
    if (first.empty()) {
      first = file;
      expectSplitOf(file, p.bytes);
      if (p.sections != 0) {
        EXPECT_EQ(sectionsOf(file).size(), p.sections);
      }
    } else {
      EXPECT_TRUE(file == first) << "-T " << threads << " made another file";
    }
  }
  // out.dat is the file of the last round, made with -T 8.
  const test::ProgramRun back = shell("cat out.dat | \"$Q\" extract -c - | cat", folder.path());
  EXPECT_EQ(back.exitStatus, 0);
  EXPECT_TRUE(back.out == p.bytes);
}

// The text is 2 * 65535 = 131070 bytes and fills two sections to the limit. The tail is then left
// alone in a third, short enough for the exhaustive search.
std::string textThenSmallTail(std::size_t tail, std::uint64_t seed) {
  return text(2 * 65535, seed) + asText(test::randomBytes(tail, seed, 3));
}

// The counts follow from the limit of 65535 bytes. 65536 needs a second section for one byte, and
// 3 * 65535 + 1 = 196606 needs a fourth. 65300 bytes of noise are under the limit unpacked but do
// not fit once packed, so they take 2. Where text and noise meet, the count is left at 0 and
// expectSplitOf judges the split.
INSTANTIATE_TEST_SUITE_P(
    Edges, SplitPayloads,
    testing::Values(Payload{"Exactly65535", text(65535, 5), 1},
                    Payload{"Exactly65536", text(65536, 6), 2},
                    Payload{"ThreeSectionsAndOneByte", text(3 * 65535 + 1, 7), 4},
                    Payload{"OneByte", "x", 1}, Payload{"Incompressible", noise(200000, 8), 4},
                    Payload{"IncompressibleThenText", noise(150000, 9) + text(100000, 10), 0},
                    Payload{"TextThenIncompressible", text(100000, 11) + noise(150000, 12), 0},
                    Payload{"SmallTail1", textThenSmallTail(1, 13), 3},
                    Payload{"SmallTail37", textThenSmallTail(37, 14), 3},
                    Payload{"SmallTail300", textThenSmallTail(300, 15), 3},
                    Payload{"IncompressibleSmallTail", noise(65300, 16), 2}),
    [](const testing::TestParamInfo<Payload>& param) { return std::string(param.param.name); });

// The "" passed as input is an empty standard input that is given, unlike leaving the argument
// out. The shell's own status would be that of cat, so create's is echoed.
TEST(Split, EmptyStandardInputAddsNoSection) {
  TempFolder folder;
  const test::ProgramRun run = shell(
      "\"$Q\" create --split - - | cat > out.dat; echo \"${PIPESTATUS[0]}\"", folder.path(), "");
  EXPECT_EQ(run.out, "0\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(readWholeFile(folder / "out.dat"), "");
}

TEST(Split, WithoutItALargeStandardInputIsRefusedNamingIt) {
  TempFolder folder;
  writeFiles(folder.path(), {{"big", text(70000, 17)}});
  const test::ProgramRun refused = shell("cat big | \"$Q\" create out.dat -", folder.path());
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_EQ(refused.err,
            "quarnel-pack: standard input: more than 65535 bytes, the most a section can hold "
            "(--split makes several sections)\n");
  // The refusal must leave neither out.dat nor a temporary file behind.
  EXPECT_EQ(snapshot(folder.path()), (Files{{"big", text(70000, 17)}}));
}

TEST(Split, SeveralFilesEachBecomeTheirOwnSections) {
  TempFolder folder;
  const std::string a = text(70000, 18);
  const std::string r = noise(140000, 19);
  writeFiles(folder.path(), {{"a", a}, {"b", "b"}, {"r", r}});
  std::string first;
  for (const char* threads : {"1", "8"}) {
    // -f is needed because the second round writes over the out.dat of the first.
    ASSERT_EQ(
        test::runPack({"create", "-f", "--split", "-T", threads, "out.dat", "a", "b", "r", "a"},
                      folder.path())
            .exitStatus,
        0);
    const std::string file = readWholeFile(folder / "out.dat");
    const std::vector<Section> s = sectionsOf(file);
    // a has 70000 bytes and takes 2 sections, b takes 1, and the 140000 bytes of noise take 3,
    // since two hold at most 131070. a is named twice and packed twice, so 2 + 1 + 3 + 2 = 8. No
    // section holds bytes of two files.
    ASSERT_EQ(s.size(), 8u);
    EXPECT_EQ(s[0].decoded + s[1].decoded, a);
    EXPECT_EQ(s[2].decoded, "b");
    EXPECT_EQ(s[3].decoded + s[4].decoded + s[5].decoded, r);
    EXPECT_EQ(s[6].decoded + s[7].decoded, a);
    if (first.empty()) {
      first = file;
    }
    EXPECT_TRUE(file == first) << "-T " << threads;
  }
}

// extract -c: chosen sections joined, and what a broken one does.

class JoinedSections : public testing::Test {
 protected:
  void SetUp() override {
    for (std::size_t i = 0; i < 4; ++i) {
      // The pieces differ in length, from 1000 to 1003 bytes, so a byte count in a message shows
      // which section it speaks of.
      pieces.push_back(text(1000 + i, 20 + i));
      sections.push_back(asText(encodeSection(asBytes(pieces[i])).bytes));
    }
  }
  std::string fileWithSecondBroken() const {
    std::string broken = sections[1];
    // Flipping one bit of the stored checksum makes it wrong whatever its value was, and leaves
    // the packed data as it is.
    broken[1] = static_cast<char>(broken[1] ^ 0x01);
    return sections[0] + broken + sections[2] + sections[3];
  }
  std::vector<std::string> pieces;
  std::vector<std::string> sections;
  TempFolder folder;
};

TEST_F(JoinedSections, ChosenSectionsInFileOrder) {
  writeFiles(folder.path(), {{"f.dat", sections[0] + sections[1] + sections[2] + sections[3]}});
  // The choice is given out of order, yet the output follows the file: sections 1, 2 and 4.
  const test::ProgramRun run =
      test::runPack({"extract", "-c", "-s", "4,1-2", "f.dat"}, folder.path());
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, pieces[0] + pieces[1] + pieces[3]);
  EXPECT_EQ(snapshot(folder.path()).size(), 1u) << "no file written";
}

TEST_F(JoinedSections, VerboseNamesEachSectionOnStandardError) {
  writeFiles(folder.path(), {{"f.dat", sections[0] + sections[1] + sections[2] + sections[3]}});
  const test::ProgramRun run =
      test::runPack({"extract", "-cv", "-s", "2,4", "f.dat"}, folder.path());
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out, pieces[1] + pieces[3]);
  // Section 2 holds 1000 + 1 bytes and section 4 holds 1000 + 3. The lines go to standard error,
  // so that standard output carries nothing but the data.
  EXPECT_EQ(run.err,
            "quarnel-pack: standard output: 1001 bytes from section 2\n"
            "quarnel-pack: standard output: 1003 bytes from section 4\n");
}

TEST_F(JoinedSections, ABrokenSectionEndsTheOutput) {
  writeFiles(folder.path(), {{"f.dat", fileWithSecondBroken()}});
  const test::ProgramRun run = test::runPack({"extract", "--stdout", "f.dat"}, folder.path());
  EXPECT_EQ(run.exitStatus, 1);
  // Section 1 went out before the fault was met. Sections 3 and 4 are held back although they are
  // sound, since joining them on would hide the gap.
  EXPECT_EQ(run.out, pieces[0]);
  // rfind from position 0 can match only at the start, so this tests for a prefix. The checksum
  // values after it depend on the generated text and are not stated.
  EXPECT_EQ(run.err.rfind("quarnel-pack: f.dat: section 2: checksum mismatch (stored 0x", 0), 0u)
      << run.err;
  EXPECT_NE(run.err.find("; not written, nor any section after it\n"), std::string::npos)
      << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
}

TEST_F(JoinedSections, ABrokenSectionIsWrittenWithKeepBroken) {
  writeFiles(folder.path(), {{"f.dat", fileWithSecondBroken()}});
  const test::ProgramRun run =
      test::runPack({"extract", "-c", "--keep-broken", "f.dat"}, folder.path());
  // Writing the section anyway does not make the run a success.
  EXPECT_EQ(run.exitStatus, 1);
  // Only the stored checksum is wrong, so the bytes decode as they were.
  EXPECT_EQ(run.out, pieces[0] + pieces[1] + pieces[2] + pieces[3]);
  EXPECT_NE(run.err.find("section 2: checksum mismatch"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("; written anyway\n"), std::string::npos) << run.err;
}

// The fault in section 2 must not count against a run that asks for section 1 alone.
TEST_F(JoinedSections, ChoosingOnlySectionsBeforeTheBrokenOneIsClean) {
  writeFiles(folder.path(), {{"f.dat", fileWithSecondBroken()}});
  const test::ProgramRun run = test::runPack({"extract", "-c", "-s", "1", "f.dat"}, folder.path());
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out, pieces[0]);
  EXPECT_EQ(run.err, "");
}

// Standard output closed early: a quiet non-zero exit, whether the broken
// pipe arrives as a signal or, with SIGPIPE ignored, as a write error, for
// a command that writes standard output directly as for one that writes
// it through the C library. The test only waits for the program to end.

struct EarlyClose {
  const char* name;
  // The left side of the pipeline; the test adds head, which takes one byte and leaves.
  std::string script;
};

void PrintTo(const EarlyClose& c, std::ostream* os) {
  *os << c.name;
}

class ClosedEarly : public testing::TestWithParam<EarlyClose> {};

TEST_P(ClosedEarly, EndsQuietlyWithAFailure) {
  TempFolder folder;
  // Large enough that the commands which unpack it cannot fit their output into a pipe, so they
  // are still writing after head has gone.
  writeFiles(folder.path(), {{"payload", text(900000, 30)}});
  ASSERT_EQ(test::runPack({"create", "--split", "big.dat", "payload"}, folder.path()).exitStatus,
            0);
  // An ignored signal stays ignored in the programs bash starts. The first round therefore meets
  // the broken pipe as SIGPIPE, the second as a failed write.
  for (const char* pipeSignal : {"", "trap '' PIPE; "}) {
    const test::ProgramRun run = shell(std::string(pipeSignal) + GetParam().script +
                                           " | head -c 1 > first; echo \"${PIPESTATUS[0]}\"",
                                       folder.path());
    EXPECT_NE(run.out, "0\n") << pipeSignal;
    // Guards the check above: with no output at all, the shell would not have reported a status
    // and "not 0" would prove nothing.
    EXPECT_FALSE(run.out.empty()) << pipeSignal;
    EXPECT_EQ(run.err, "") << pipeSignal;
    EXPECT_EQ(readWholeFile(folder / "first").size(), 1u);
  }
}

// <(cat big.dat) makes standard input a pipe, where < payload makes it a regular file. In the
// printf, %.0s uses up one argument and prints nothing, so the name comes out once for each of the
// 300 numbers.
INSTANTIATE_TEST_SUITE_P(
    Commands, ClosedEarly,
    testing::Values(
        EarlyClose{"ExtractC", "\"$Q\" extract -c big.dat"},
        EarlyClose{"CreateToStandardOutput", "\"$Q\" create --split - - < payload"},
        EarlyClose{"ExtractCOfStandardInput", "\"$Q\" extract -c - < <(cat big.dat)"},
        EarlyClose{"OptimizeToStandardOutput", "\"$Q\" optimize big.dat -"},
        EarlyClose{"Dump", "\"$Q\" dump big.dat"},
        // Far more rows than a pipe holds, so some are written after the close.
        EarlyClose{"List", "\"$Q\" list --files-from=<(printf 'big.dat\\n%.0s' {1..300})"},
        EarlyClose{"ListJson",
                   "\"$Q\" list --json --files-from=<(printf 'big.dat\\n%.0s' {1..300})"}),
    [](const testing::TestParamInfo<EarlyClose>& param) { return std::string(param.param.name); });

// A file of sections is not written to a terminal unless forced.

TerminalRun createOntoATerminal(const std::vector<std::string>& args, const fs::path& folder) {
  // Only standard output is the terminal. Standard error goes to the run's file member, so the
  // tests can tell the message from the data.
  return runOnATerminal(args, folder, STDOUT_FILENO);
}

TEST(StandardOutput, ATerminalIsRefusedWithoutForce) {
  TempFolder folder;
  writeFiles(folder.path(), {{"a", "abc"}});
  const TerminalRun refused = createOntoATerminal({"create", "-", "a"}, folder.path());
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_EQ(refused.terminal, "");
  EXPECT_EQ(refused.file,
            "quarnel-pack: standard output: is a terminal, and a file of sections is binary data; "
            "redirect it, or use -f to write it there anyway\n");
  const TerminalRun forced = createOntoATerminal({"create", "-f", "-", "a"}, folder.path());
  EXPECT_EQ(forced.exitStatus, 0);
  EXPECT_EQ(forced.file, "");
  EXPECT_FALSE(forced.terminal.empty());
  EXPECT_EQ(snapshot(folder.path()), (Files{{"a", "abc"}}));
}

// From a pipe the size of the input is not known until the end, so the
// line leads with the bytes read. The delay is 0, so the first section draws it.
TEST(SplitProgress, CountsBytesWhenTheTotalIsUnknown) {
  TempFolder folder;
  test::TerminalSetup setup;
  // 300000 bytes lie between 4 * 65535 = 262140 and 5 * 65535, hence the 5 sections expected at
  // the end.
  setup.stdinBytes = text(300000, 40);
  const TerminalRun run =
      runOnATerminal({"create", "--split", "-T", "1", "--progress-delay=0", "out.dat", "-"},
                     folder.path(), STDERR_FILENO, setup);
  EXPECT_EQ(run.exitStatus, 0);
  const std::string& seen = run.terminal;
  ASSERT_GT(seen.size(), 2u);
  // The output ends with a wipe: a carriage return, blanks over the line, and a last carriage
  // return. Starting the search at size() - 2 passes over that last one and finds the one before
  // the blanks. The size check above keeps the subtraction from wrapping.
  const std::size_t wipe = seen.rfind('\r', seen.size() - 2);
  ASSERT_NE(wipe, std::string::npos) << seen;
  // One or more redraws, each from the start of the line. The rate is optional, and the blanks at
  // the end allow for a shorter line drawn over a longer one.
  const std::regex draw(
      "(\\rquarnel-pack: [0-9]+\\.[0-9] MiB, [0-9]+ sections?(, [0-9]+\\.[0-9] MiB/s)? *)+");
  EXPECT_TRUE(std::regex_match(seen.substr(0, wipe), draw)) << seen;
  // The first character after the wipe's start that is not a blank must be the very last one, so
  // nothing is left to read on the line.
  EXPECT_EQ(seen.find_first_not_of(' ', wipe + 1), seen.size() - 1) << seen;
  EXPECT_EQ(seen.back(), '\r');
  EXPECT_EQ(sectionsOf(readWholeFile(folder / "out.dat")).size(), 5u);
}

// A bare dash as OUT means standard output; with a folder before it the name must be taken as a
// file.
TEST(StandardOutput, ANameOfDashInAFolderIsAFile) {
  TempFolder folder;
  writeFiles(folder.path(), {{"a", "abc"}});
  ASSERT_EQ(test::runPack({"create", "./-", "a"}, folder.path()).exitStatus, 0);
  EXPECT_EQ(sectionsOf(readWholeFile(folder / "-")).at(0).decoded, "abc");
}

// --files-from: names exactly as written, after the FILE arguments.

TEST(FilesFrom, NewlineSeparatedNamesAfterTheArgumentsInOrder) {
  TempFolder folder;
  // Each file holds one digit, so the decoded sections joined spell the order of the inputs. The
  // last name in the list has no newline after it and must still count, and first is named both as
  // an argument and in the list, so 1 appears at both ends.
  writeFiles(folder.path(), {{"first", "1"},
                             {" spaced ", "2"},
                             {"-n", "3"},
                             {"-", "4"},
                             {"tab\tname", "5"},
                             {"list", " spaced \n-n\n-\ntab\tname\nfirst"}});
  const test::ProgramRun run =
      test::runPack({"create", "out.dat", "first", "--files-from", "list"}, folder.path());
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const std::vector<Section> sections = sectionsOf(readWholeFile(folder / "out.dat"));
  std::string order;
  for (const Section& s : sections) {
    order += s.decoded;
  }
  EXPECT_EQ(order, "123451");
}

TEST(FilesFrom, AMissingNameWritesNothing) {
  for (const char* out : {"out.dat", "-"}) {
    TempFolder folder;
    // The length is given because the literal holds NULs, at which a plain conversion would stop:
    // 2 + 8 + 2 = 12 bytes.
    const Files given = {{"a", "a"}, {"b", "b"}, {"list", std::string("a\0missing\0b\0", 12)}};
    writeFiles(folder.path(), given);
    const test::ProgramRun run =
        shell(std::string("\"$Q\" create --null --files-from - ") + out + " < list | cat > piped",
              folder.path());
    EXPECT_EQ(run.err, "quarnel-pack: missing: No such file or directory\n") << out;
    // a comes before the missing name and is readable, yet none of it may be written, to a file or
    // to a pipe. piped is there in both rounds because the shell makes it for cat, and it must be
    // empty.
    EXPECT_EQ(snapshot(folder.path()), test::merged(given, {{"piped", ""}})) << out;
  }
}

TEST(FilesFrom, AnEmptyNameIsRefused) {
  TempFolder folder;
  writeFiles(folder.path(), {{"a", "a"}, {"list", "a\n\na\n"}});
  const test::ProgramRun run =
      test::runPack({"create", "out.dat", "--files-from=list"}, folder.path());
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err, "quarnel-pack: list: name 2 is empty\n");
  EXPECT_FALSE(fs::exists(folder / "out.dat"));
}

// A list that never ends is refused at its first fault, in bounded memory:
// one endless name, /dev/zero's NUL bytes in a newline-separated list, or
// with --null endless empty names.
TEST(FilesFrom, AnEndlessListIsRefusedAtItsFirstFault) {
  TempFolder folder;
  test::RunSetup small;
  // Sanitizers reserve far more address space than 64 MiB for themselves, so the limit is left off
  // under them.
  if (!test::underSanitizer()) {
    small.addressSpaceLimit = 64u << 20;
  }
  // tr turns the NULs into x and never writes a newline, so the list is one name without end.
  // PIPESTATUS[1] is the status of quarnel-pack; tr ends when its reader is gone.
  const test::ProgramRun endless =
      test::runProgram("/bin/bash",
                       {"-c", "tr '\\0' x < /dev/zero | " + quoted(QUARNEL_PACK_PATH) +
                                  " create out.dat --files-from -; echo \"${PIPESTATUS[1]}\""},
                       folder.path(), small);
  EXPECT_EQ(endless.out, "1\n");
  EXPECT_EQ(endless.err,
            "quarnel-pack: standard input: name 1 is longer than 4095 bytes, the most a path can "
            "hold\n");
  // Here the NUL is refused as soon as it is seen, before the limit on a name's length comes into
  // play.
  const test::ProgramRun created = test::runProgram(
      QUARNEL_PACK_PATH, {"create", "out.dat", "--files-from", "/dev/zero"}, folder.path(), small);
  EXPECT_EQ(created.exitStatus, 1);
  EXPECT_EQ(created.err,
            "quarnel-pack: /dev/zero: name 1 holds a NUL byte, which no path can hold (--null "
            "reads NUL-ended names)\n");
  // With --null each zero byte ends a name, so the first name is already empty.
  small.stdinPath = "/dev/zero";
  const test::ProgramRun tested = test::runProgram(
      QUARNEL_PACK_PATH, {"test", "--null", "--files-from", "-"}, folder.path(), small);
  EXPECT_EQ(tested.exitStatus, 1);
  EXPECT_EQ(tested.err, "quarnel-pack: standard input: name 1 is empty\n");
  // Covers all three runs: none may leave an out.dat, even an empty one.
  EXPECT_EQ(test::snapshot(folder.path()), test::Files{});
}

TEST(FilesFrom, ListAndTestTakeTheirInputsFromIt) {
  TempFolder folder;
  writeFiles(folder.path(), {{"s 1.dat", test::sampleFile()}, {"names", "s 1.dat\n"}});
  const test::ProgramRun tested = shell("\"$Q\" test -v --files-from - < names", folder.path());
  EXPECT_EQ(tested.exitStatus, 0);
  EXPECT_EQ(tested.err, "quarnel-pack: s 1.dat: 2 sections, 98 bytes, OK\n");
  const test::ProgramRun listed = test::runPack({"list", "--files-from", "names"}, folder.path());
  EXPECT_EQ(listed.exitStatus, 0);
  // The heading repeats the name as the list gave it, with its space.
  EXPECT_EQ(listed.out.rfind("s 1.dat:\n", 0), 0u) << listed.out;
}

}  // namespace
}  // namespace quarnel
