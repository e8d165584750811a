// End to end: `recover` on files of sections the library's encoder made,
// damaged in one way each. Every intact section must come out, in order
// and byte for byte; every range left out must be reported exactly; OUT
// must pass `test`; the exit status must say whether anything was lost.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <random>

#include "quarnel/encode.h"
#include "tests/pack/pack_cli.h"

namespace quarnel {
namespace {

using test::Files;
using test::lettersSection;
using test::runPack;
using test::snapshot;
using test::TempFolder;
using test::writeFiles;

// Four sections of different sizes, and where each starts in the file.
struct Sample {
  // The undamaged bytes, by index. The damages change only `file`, so these stay the reference for
  // what OUT must contain.
  std::vector<std::string> sections;
  // The sections back to back, with nothing between them. This is what a damage changes and what
  // becomes in.dat.
  std::string file;
  // Starts in the undamaged file. A damage that inserts or deletes bytes moves later sections but
  // leaves these as they were, so its ranges must allow for the shift.
  std::vector<std::size_t> offsets;
};

// Builds sections that decode to 300, 450, 600 and 750 bytes. The result is returned by value, so
// a test can damage its own copy freely.
Sample sample() {
  Sample s;
  for (std::uint32_t i = 0; i < 4; ++i) {
    s.sections.push_back(lettersSection(i + 1, 300 + 150 * i));
    // Taken before the append, when the size of the file is still the start of the new section;
    // the first offset is therefore 0.
    s.offsets.push_back(s.file.size());
    s.file += s.sections.back();
  }
  return s;
}

struct Damage {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters and digits.
  const char* name;
  // Changes the file; returns the ranges expected left out as "A-B", in
  // order, and the sections (by index) expected kept.
  std::function<void(Sample&, std::vector<std::string>&, std::vector<int>&)> apply;
};

// Turns a half-open range into the inclusive form the program prints: range(0, 37) gives "0-36".
// The range must not be empty, or the last byte shown would come before the first, and `to` = 0
// would wrap around.
std::string range(std::size_t from, std::size_t to) {  // [from, to)
  return std::to_string(from) + "-" + std::to_string(to - 1);
}

const std::vector<Damage>& damages() {
  static const std::vector<Damage> table = {
      {"sizesOfOneHeaderOverwritten",
       [](Sample& s, std::vector<std::string>& out, std::vector<int>& kept) {
         // Bytes 8 and 9 hold the compressed size, high byte first. 0xFFFF states 65535 bytes,
         // more than the file has left, so the header can't tell where the next section starts; it
         // has to be found by searching.
         s.file[s.offsets[1] + 8] = '\xFF';
         s.file[s.offsets[1] + 9] = '\xFF';
         out = {range(s.offsets[1], s.offsets[2])};
         kept = {0, 2, 3};
       }},
      {"dataOfOneSectionOverwritten",
       [](Sample& s, std::vector<std::string>& out, std::vector<int>& kept) {
         // Bytes 20 to 59 lie past the size fields, so the header still states the true length and
         // only the data is bad. Nothing moves, so the offsets hold as they are.
         for (std::size_t i = 20; i < 60; ++i) {
           s.file[s.offsets[2] + i] = '\x5A';
         }
         out = {range(s.offsets[2], s.offsets[3])};
         kept = {0, 1, 3};
       }},
      {"bytesInsertedBetweenSections",
       [](Sample& s, std::vector<std::string>& out, std::vector<int>& kept) {
         s.file.insert(s.offsets[2], "stray bytes");
         // The text inserted is 11 bytes long, so section 2 now starts at its old offset plus 11.
         // No section is harmed, and all four are expected back.
         out = {range(s.offsets[2], s.offsets[2] + 11)};
         kept = {0, 1, 2, 3};
       }},
      {"bytesDeletedInsideASection",
       [](Sample& s, std::vector<std::string>& out, std::vector<int>& kept) {
         // Everything after the gap moves 5 bytes toward the start, so section 2 now begins at
         // offsets[2] - 5. The damaged header still states the old length, which reaches 5 bytes
         // into section 2; skipping by that length would lose an intact section.
         s.file.erase(s.offsets[1] + 100, 5);
         out = {range(s.offsets[1], s.offsets[2] - 5)};
         kept = {0, 2, 3};
       }},
      {"bytesDeletedAtTheStartOfASection",
       [](Sample& s, std::vector<std::string>& out, std::vector<int>& kept) {
         // The header loses its first 3 bytes, so the remains still start at offsets[2] but every
         // later field is out of place. Section 3 now starts 3 bytes earlier, which is where the
         // range must end.
         s.file.erase(s.offsets[2], 3);
         out = {range(s.offsets[2], s.offsets[3] - 3)};
         kept = {0, 1, 3};
       }},
      {"dataOfTwoSectionsOverwrittenAroundALoneOne",
       [](Sample& s, std::vector<std::string>& out, std::vector<int>& kept) {
         for (const std::size_t at : {s.offsets[0], s.offsets[2]}) {
           for (std::size_t i = 30; i < 50; ++i) {
             // The product is cut to its low 8 bits, which gives bytes that vary: i = 30 gives
             // 1110, stored as 0x56.
             s.file[at + i] = static_cast<char>(i * 37);
           }
         }
         // Two ranges, not one, because the intact section 1 lies between them and has to be kept
         // without an intact section before it.
         out = {range(0, s.offsets[1]), range(s.offsets[2], s.offsets[3])};
         kept = {1, 3};
       }},
      {"garbageFirstAndLast",
       [](Sample& s, std::vector<std::string>& out, std::vector<int>& kept) {
         const std::string garbage(37, '\x11');
         s.file = garbage + s.file + "tail";
         // The size is read after the file has grown by 37 + 4 = 41 bytes, so size - 41 is the old
         // size and adding 37 gives the start of "tail". An old size of 1000 would give 1041 bytes
         // and the range 1037-1040.
         out = {range(0, 37), range(37 + s.file.size() - 41, s.file.size())};
         kept = {0, 1, 2, 3};
       }},
      {"oneSectionCutShortAtTheEnd",
       [](Sample& s, std::vector<std::string>& out, std::vector<int>& kept) {
         s.file.resize(s.file.size() - 1);
         // The size is read after the cut, so the range ends at the new last byte. One missing
         // byte is enough to lose the whole section.
         out = {range(s.offsets[3], s.file.size())};
         kept = {0, 1, 2};
       }},
  };
  return table;
}

// Damages whose every report is known, checked byte for byte: a file of
// sections, some broken, and the exact standard error and OUT expected.
struct ReportCase {
  const char* name;
  // The parts of IN in order: a section by index into the sample's (kept
  // when flagged), or bytes of another kind.
  struct Part {
    std::string bytes;
    // Whether the part must appear in OUT. Neighbouring parts that are not kept are reported
    // together as one range.
    bool kept;
  };
  // A function, not a list, because the sections are made when the test runs, while the table is
  // filled before that.
  std::function<std::vector<Part>(const std::vector<std::string>& sections)> parts;
  // The reasons of the ranges left out, in order, one for each part not
  // kept that starts a range.
  std::vector<std::string> reasons;
};

// GoogleTest finds this overload by argument lookup and prints the case's name in place of the raw
// bytes of the struct.
void PrintTo(const ReportCase& c, std::ostream* os) {
  *os << c.name;
}

// Sets the compressed size alone, high byte first; a value above 0xFFFF would lose its upper bits.
// The section is taken by value, so the caller's stays intact.
std::string withSizes(std::string section, unsigned compressed) {
  section[8] = static_cast<char>(compressed >> 8);
  section[9] = static_cast<char>(compressed & 0xFF);
  return section;
}

// Flipping a bit is sure to change the byte, whatever it was, where writing a fixed value might
// not. The sizes are untouched, so the header still states where the next section starts.
std::string withChecksumFlipped(std::string section) {
  section[1] = static_cast<char>(section[1] ^ 0x40);
  return section;
}

// These three texts must match the program's wording exactly. They must also stay above the table:
// it copies them during static initialization, which runs from top to bottom within a file.
const std::string pastTheEnd =
    "a header whose compressed size (65535) runs past the end of the file";
const std::string badChecksum = "a section whose checksum does not match";
// The reason for runs of zero bytes, where a header read at the start has a compressed size of 0.
const std::string noData = "a header whose compressed size (0) leaves no data";

// Indexes 0 to 4 are the larger sections of reportSections() and 5 and 6 the short ones, under 64
// bytes.
const ReportCase reportCases[] = {
    {"loneSectionBetweenTwoHeadersWhoseSizesAreOverwritten",
     [](const std::vector<std::string>& s) {
       // Section 2 touches no intact section, and the broken size before it gives no hint of where
       // it starts. It must be kept all the same.
       return std::vector<ReportCase::Part>{{s[0], true},
                                            {withSizes(s[1], 0xFFFF), false},
                                            {s[2], true},
                                            {withSizes(s[3], 0xFFFF), false},
                                            {s[4], true}};
     },
     {pastTheEnd, pastTheEnd}},
    {"loneShortSectionWhereTheBrokenHeaderBeforeItSaysItStarts",
     [](const std::vector<std::string>& s) {
       // Section 5 is short and has no intact neighbour. What speaks for it is the header before
       // it: only its checksum is wrong, and the length it states ends exactly where section 5
       // begins.
       return std::vector<ReportCase::Part>{{s[0], true},
                                            {withChecksumFlipped(s[1]), false},
                                            {s[5], true},
                                            {withChecksumFlipped(s[3]), false},
                                            {s[4], true}};
     },
     {badChecksum, badChecksum}},
    {"twoShortSectionsThatChainAfterGarbage",
     [](const std::vector<std::string>& s) {
       // The zeros say nothing about where section 5 starts, but sections 5, 6 and 4 follow one
       // another without a gap, so the short ones are backed by what comes after them.
       return std::vector<ReportCase::Part>{
           {s[0], true}, {std::string(40, '\0'), false}, {s[5], true}, {s[6], true}, {s[4], true}};
     },
     {noData}},
    {"loneShortSectionAtTheEndAfterGarbage",
     [](const std::vector<std::string>& s) {
       // Here no section follows the short one, but it ends exactly at the end of the file, and it
       // is kept.
       return std::vector<ReportCase::Part>{
           {s[0], true}, {std::string(40, '\0'), false}, {s[5], true}};
     },
     {noData}},
    // Data without sections gives a short sound pattern now and then; with
    // nothing to back it, one is not taken for a section.
    {"loneShortSoundPatternInGarbageIsNotTaken",
     [](const std::vector<std::string>& s) {
       // The same short section as in the case above, now with 40 more zeros and a larger section
       // after it. It is left out, so the three middle parts form a single range, with the one
       // reason found at its start.
       return std::vector<ReportCase::Part>{{s[0], true},
                                            {std::string(40, '\0'), false},
                                            {s[5], false},
                                            {std::string(40, '\0'), false},
                                            {s[4], true}};
     },
     {noData}},
    {"strayBytesBetweenSections",
     [](const std::vector<std::string>& s) {
       // The stray text is read as a header: its bytes 8 and 9 are 't' and 'e', 0x74 and 0x65, and
       // 0x7465 is 29797, the size in the expected reason.
       return std::vector<ReportCase::Part>{
           {s[0], true}, {"stray bytes", false}, {s[1], true}, {s[2], true}};
     },
     {"a header whose compressed size (29797) runs past the end of the file"}},
};

// Five sections of 300 to 900 bytes and two of a few bytes.
std::vector<std::string> reportSections() {
  std::vector<std::string> sections;
  for (std::uint32_t i = 0; i < 5; ++i) {
    sections.push_back(lettersSection(i + 1, 300 + 150 * i));
  }
  // Appended last so that they get indexes 5 and 6, which the table relies on. They decode to 2
  // and 3 bytes.
  sections.push_back(lettersSection(8, 2));
  sections.push_back(lettersSection(9, 3));
  return sections;
}

class RecoverReport : public testing::TestWithParam<ReportCase> {};

// One pass over the parts builds the input, the expected OUT and the expected messages together,
// so the offsets in the messages come from the actual sizes of the sections.
TEST_P(RecoverReport, IsExactByteForByte) {
  const std::vector<std::string> sections = reportSections();
  // The cases about short sections mean something only below 64 bytes, the size from which `scan`
  // counts length as evidence. If the encoder's output grew past it, this stops the test instead
  // of letting it check something else.
  ASSERT_LT(sections[5].size(), 64u);
  ASSERT_LT(sections[6].size(), 64u);
  const std::vector<ReportCase::Part> parts = GetParam().parts(sections);
  std::string in;
  std::string kept;
  std::string expectedErr;
  std::size_t reason = 0;
  // No step in the loop header: each branch moves `i` on past the parts it has used.
  for (std::size_t i = 0; i < parts.size();) {
    if (parts[i].kept) {
      in += parts[i].bytes;
      kept += parts[i++].bytes;
      continue;
    }
    const std::size_t from = in.size();
    // Takes in every neighbouring part that is not kept before a message is written, so that they
    // share one range. The part at `i` is known to be not kept, so the range has at least one
    // part.
    for (; i < parts.size() && !parts[i].kept; ++i) {
      in += parts[i].bytes;
    }
    // Checked before the reason is read, since a case with too few of them would read past the end
    // of the vector. The check after the loop catches a case with too many.
    ASSERT_LT(reason, GetParam().reasons.size());
    expectedErr += "quarnel-pack: in.dat: bytes " + range(from, in.size()) +
                   " left out: " + GetParam().reasons[reason++] + "\n";
  }
  ASSERT_EQ(reason, GetParam().reasons.size());
  TempFolder folder;
  writeFiles(folder.path(), {{"in.dat", in}});
  const test::ProgramRun run = runPack({"recover", "in.dat", "out.dat"}, folder.path());
  // Status 1 says that bytes were lost, even though OUT was written.
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, expectedErr);
  // Compares the whole folder, so it also shows that IN is unchanged and that no other file was
  // left behind.
  EXPECT_EQ(snapshot(folder.path()), (Files{{"in.dat", in}, {"out.dat", kept}}));
  const test::ProgramRun check = runPack({"test", "out.dat"}, folder.path());
  EXPECT_EQ(check.exitStatus, 0) << check.err;
}

INSTANTIATE_TEST_SUITE_P(Damages, RecoverReport, testing::ValuesIn(reportCases),
                         [](const testing::TestParamInfo<ReportCase>& param) {
                           return std::string(param.param.name);
                         });

// Holds nothing of its own; it only gives the tests below their parameter, one entry of damages().
class Recover : public testing::TestWithParam<Damage> {};

TEST_P(Recover, KeepsEveryIntactSectionAndReportsWhatItLeavesOut) {
  Sample s = sample();
  std::vector<std::string> ranges;
  std::vector<int> kept;
  // Must run before the file is written: it damages s.file in place and fills in both
  // expectations.
  GetParam().apply(s, ranges, kept);
  TempFolder folder;
  writeFiles(folder.path(), {{"in.dat", s.file}});
  const test::ProgramRun run = runPack({"recover", "in.dat", "out.dat"}, folder.path());
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.out, "");
  // The reason after each range depends on what the damaged bytes decode
  // to; the ranges and their order are exact.
  std::string shownRanges;
  // The text searched for is 14 characters long, hence the step of 14; what follows, up to the
  // next space, is the range. "in.dat: bytes 0-36 left out" gives "0-36".
  for (std::size_t at = 0; (at = run.err.find("in.dat: bytes ", at)) != std::string::npos;) {
    at += 14;
    shownRanges += run.err.substr(at, run.err.find(' ', at) - at) + "\n";
  }
  std::string expectedRanges;
  for (const std::string& r : ranges) {
    expectedRanges += r + "\n";
  }
  EXPECT_EQ(shownRanges, expectedRanges) << run.err;
  // One line for each range and no more, so a message of another form, which the search above
  // would pass over, also fails the test.
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), static_cast<long>(ranges.size()));
  std::string expected;
  for (const int i : kept) {
    expected += s.sections[static_cast<std::size_t>(i)];
  }
  const Files files = snapshot(folder.path());
  // Stops here if OUT was not written, since at() below would throw.
  ASSERT_EQ(files.count("out.dat"), 1u);
  // Compared inside EXPECT_TRUE so that a failure prints the short message and not two long
  // strings of bytes.
  EXPECT_TRUE(files.at("out.dat") == expected) << "OUT is not the kept sections";
  const test::ProgramRun check = runPack({"test", "out.dat"}, folder.path());
  EXPECT_EQ(check.exitStatus, 0) << check.err;
}

// damages() builds its table on the first call, so it is ready here whatever the order of static
// initialization.
INSTANTIATE_TEST_SUITE_P(Damages, Recover, testing::ValuesIn(damages()),
                         [](const testing::TestParamInfo<Damage>& param) {
                           return std::string(param.param.name);
                         });

TEST(RecoverCommand, SoundFileIsCopiedWholeAndQuietly) {
  const Sample s = sample();
  TempFolder folder;
  writeFiles(folder.path(), {{"in.dat", s.file}});
  const test::ProgramRun run = runPack({"recover", "-v", "in.dat", "out.dat"}, folder.path());
  EXPECT_EQ(run.exitStatus, 0);
  // This line comes from -v. With nothing left out there is no other message, and the status is 0.
  EXPECT_EQ(run.err, "quarnel-pack: in.dat: 4 sections kept, 0 bytes left out\n");
  EXPECT_EQ(snapshot(folder.path()), (Files{{"in.dat", s.file}, {"out.dat", s.file}}));
}

TEST(RecoverCommand, ReasonsForWhatIsLeftOut) {
  const Sample s = sample();
  std::string file = s.file;
  // Only the high byte changes; the low byte keeps what the encoder wrote, so the size in the
  // message has to be worked out below.
  file[s.offsets[1] + 8] = '\xFF';  // compressed size 0xFF.. past the end
  file += "xyz";
  TempFolder folder;
  writeFiles(folder.path(), {{"in.dat", file}});
  const test::ProgramRun run = runPack({"recover", "in.dat", "out.dat"}, folder.path());
  // Without the cast to unsigned char, a low byte of 0x80 or more could be negative and set all
  // the upper bits. A low byte of 0x2C gives 0xFF2C, that is 65324.
  const unsigned stated = 0xFF00u | static_cast<unsigned char>(file[s.offsets[1] + 9]);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err, "quarnel-pack: in.dat: bytes " + range(s.offsets[1], s.offsets[2]) +
                         " left out: a header whose compressed size (" + std::to_string(stated) +
                         ") runs past the end of the file\n"
                         "quarnel-pack: in.dat: bytes " +
                         range(s.file.size(), file.size()) +
                         " left out: 3 trailing bytes after the last section, too few for a "
                         "header\n");
  // OUT exists from the first run, so -f is needed to get past the check for it. -q silences the
  // messages, but the status must still tell of the loss.
  const test::ProgramRun quiet =
      runPack({"recover", "-q", "-f", "in.dat", "out.dat"}, folder.path());
  EXPECT_EQ(quiet.exitStatus, 1);
  EXPECT_EQ(quiet.err, "");
}

TEST(RecoverCommand, NeverReplacesWithoutForce) {
  const Sample s = sample();
  TempFolder folder;
  writeFiles(folder.path(), {{"in.dat", s.file}, {"out.dat", "keep"}});
  const test::ProgramRun run = runPack({"recover", "in.dat", "out.dat"}, folder.path());
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err, "quarnel-pack: out.dat: file exists (use -f to overwrite)\n");
  EXPECT_EQ(snapshot(folder.path()), (Files{{"in.dat", s.file}, {"out.dat", "keep"}}));
  // Even -f must not let IN be its own OUT: the run fails, and the snapshot shows in.dat unharmed.
  const test::ProgramRun same = runPack({"recover", "-f", "in.dat", "in.dat"}, folder.path());
  EXPECT_EQ(same.exitStatus, 1);
  EXPECT_EQ(snapshot(folder.path()), (Files{{"in.dat", s.file}, {"out.dat", "keep"}}));
}

// scan on an image: the sample's first two sections back to back at 1000
// and its last one alone at the very end, in random bytes; the whole
// output, in text and JSON, and a lone short section only with --all.
TEST(ScanCommand, FindsRunsInAnImage) {
  const Sample s = sample();
  // A fixed seed, and a generator whose sequence the C++ standard lays down, so the noise is the
  // same on every run.
  std::mt19937 random(5);
  std::string image(20000, '\0');
  for (char& c : image) {
    c = static_cast<char>(random());
  }
  const std::string pair = s.sections[0] + s.sections[1];
  // Replaces as many bytes as it puts in, so the image keeps its 20000 bytes and the other
  // positions stay valid.
  image.replace(1000, pair.size(), pair);
  // Chosen so that the section's last byte is the last byte of the image, to test a run that ends
  // exactly at the end.
  const std::size_t last = image.size() - s.sections[3].size();
  image.replace(last, s.sections[3].size(), s.sections[3]);
  const std::string tiny = lettersSection(9, 1);  // one byte: a section of a few bytes
  ASSERT_LT(tiny.size(), 64u);
  image.replace(9000, tiny.size(), tiny);
  TempFolder folder;
  writeFiles(folder.path(), {{"disk.img", image}});
  // Reads the decoded size from bytes 4 and 5 of the header, high byte first: 0x01 0x2C gives 300.
  // The casts keep bytes of 0x80 and above from turning negative.
  const auto decoded = [](const std::string& b) {
    return std::to_string(static_cast<unsigned char>(b[4]) << 8 | static_cast<unsigned char>(b[5]));
  };
  // Formats one line of the table with right-aligned columns, as the program prints them. The
  // offset and size come as text, already in decimal.
  const auto row = [](const std::string& offset, std::size_t length, int sections,
                      const std::string& size) {
    char line[100];
    std::snprintf(line, sizeof line, "%14s %10zu %9d %10s\n", offset.c_str(), length, sections,
                  size.c_str());
    return std::string(line);
  };
  // A run's decoded size is the sum over its sections, here the two at offset 1000.
  const std::string pairDecoded =
      std::to_string(std::stoul(decoded(s.sections[0])) + std::stoul(decoded(s.sections[1])));
  const std::string head = "disk.img:\n        offset     length  sections    decoded\n";
  test::ProgramRun run = runPack({"scan", "disk.img"}, folder.path());
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err, "");
  // The short section at 9000 is missing here, since without --all a run needs more than the four
  // basic checks to be shown.
  EXPECT_EQ(run.out,
            head + row("1000", pair.size(), 2, pairDecoded) +
                row(std::to_string(last), s.sections[3].size(), 1, decoded(s.sections[3])));
  // --all shows the lone short section too, and what every run passed.
  run = runPack({"scan", "--all", "disk.img"}, folder.path());
  const std::string sound = "  parse,decode,exact,checksum";
  // Inserts before the last character, so the line must end in its newline, as those from row()
  // do.
  const auto withEvidence = [](std::string line, const std::string& evidence) {
    return line.insert(line.size() - 1, evidence);
  };
  // The last tag is what sets the runs apart: the pair is chained, the last section is long
  // enough, and the one at 9000 has neither.
  EXPECT_EQ(
      run.out,
      "disk.img:\n        offset     length  sections    decoded  evidence\n" +
          withEvidence(row("1000", pair.size(), 2, pairDecoded), sound + ",chained") +
          withEvidence(row("9000", tiny.size(), 1, "1"), sound) +
          withEvidence(row(std::to_string(last), s.sections[3].size(), 1, decoded(s.sections[3])),
                       sound + ",64+ bytes"));
  run = runPack({"scan", "--all", "--json", "disk.img"}, folder.path());
  // The list is left open so that each run can add its own tag, or none, before closing it.
  const std::string soundJson = ", \"evidence\": [\"parse\", \"decode\", \"exact\", \"checksum\"";
  EXPECT_EQ(run.out,
            "{\"files\": [\n  {\"name\": \"disk.img\", \"runs\": [\n"
            "    {\"offset\": 1000, \"length\": " +
                std::to_string(pair.size()) + ", \"sections\": 2, \"decoded\": " + pairDecoded +
                soundJson +
                ", \"chained\"]},\n"
                "    {\"offset\": 9000, \"length\": " +
                std::to_string(tiny.size()) + ", \"sections\": 1, \"decoded\": 1" + soundJson +
                "]},\n"
                "    {\"offset\": " +
                std::to_string(last) + ", \"length\": " + std::to_string(s.sections[3].size()) +
                ", \"sections\": 1, \"decoded\": " + decoded(s.sections[3]) + soundJson +
                ", \"64+ bytes\"]}\n  ]}\n]}\n");
  // A file that can't be opened gives an error and status 1, but the output stays complete JSON
  // with the results of the other file. Without --all there is no evidence in it.
  run = runPack({"scan", "--json", "disk.img", "missing"}, folder.path());
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err, "quarnel-pack: missing: No such file or directory\n");
  EXPECT_EQ(run.out,
            "{\"files\": [\n  {\"name\": \"disk.img\", \"runs\": [\n"
            "    {\"offset\": 1000, \"length\": " +
                std::to_string(pair.size()) + ", \"sections\": 2, \"decoded\": " + pairDecoded +
                "},\n"
                "    {\"offset\": " +
                std::to_string(last) + ", \"length\": " + std::to_string(s.sections[3].size()) +
                ", \"sections\": 1, \"decoded\": " + decoded(s.sections[3]) + "}\n  ]}\n]}\n");
  writeFiles(folder.path(), {{"text", std::string(5000, 'x')}});
  run = runPack({"scan", "text"}, folder.path());
  EXPECT_EQ(run.out, "text:\nno sections found\n");
}

// scan --extract: each run as a file of its own, equal to the sections
// placed; an existing file is kept without -f and replaced with it.
TEST(ScanCommand, ExtractWritesEachRunOnce) {
  const Sample s = sample();
  std::string image(3000, 'x');
  image += s.sections[0] + s.sections[1];
  // The 17 bytes break the chain, so section 2 becomes a run of its own, in a second file.
  image += std::string(17, 'y');
  const std::size_t last = image.size();
  image += s.sections[2];
  TempFolder folder;
  writeFiles(folder.path(), {{"disk.img", image}});
  // A file is named after the input without its extension, then the run's offset in decimal; the
  // first run starts after 3000 bytes of filler.
  const std::string first = "out/disk-3000.dat";
  const std::string second = "out/disk-" + std::to_string(last) + ".dat";
  // The folder given to -C does not exist yet; the snapshot below shows that it is created.
  test::ProgramRun run = runPack({"scan", "--extract", "-C", "out", "disk.img"}, folder.path());
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(snapshot(folder.path()), (Files{{"disk.img", image},
                                            {"out/", ""},
                                            {first, s.sections[0] + s.sections[1]},
                                            {second, s.sections[2]}}));
  // Changes one of the two files from the first run and leaves the other. Both must then be
  // refused and reported, so the first refusal does not end the run.
  writeFiles(folder.path(), {{first, "mine"}});
  run = runPack({"scan", "--extract", "-C", "out", "disk.img"}, folder.path());
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err, "quarnel-pack: " + first +
                         ": file exists (use -f to overwrite)\n"
                         "quarnel-pack: " +
                         second + ": file exists (use -f to overwrite)\n");
  EXPECT_EQ(snapshot(folder.path()).at(first), "mine");
  run = runPack({"scan", "--extract", "-f", "-C", "out", "disk.img"}, folder.path());
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  // With -f the folder is again exactly as after the first run, so "mine" has been replaced.
  EXPECT_EQ(snapshot(folder.path()), (Files{{"disk.img", image},
                                            {"out/", ""},
                                            {first, s.sections[0] + s.sections[1]},
                                            {second, s.sections[2]}}));
}

}  // namespace
}  // namespace quarnel
