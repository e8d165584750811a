// End to end with the encoder: files made by create are listed, tested and
// extracted back to the bytes they came from; the refusals of create that
// depend on compression leave everything as it was; and list --json is
// read back by the machine's own JSON parser.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "tests/pack/pack_cli.h"
#include "tests/support/bit_stream.h"
#include "tests/support/noise.h"
#include "tests/support/sections.h"

namespace quarnel {
namespace {

using test::Files;
using test::runPack;
using test::snapshot;
using test::TempFolder;
using test::writeFiles;

// Prose-like text from a small vocabulary, so it has repeats at many distances.
std::string someText(std::size_t size, std::uint32_t seed) {
  static const char* const words[] = {"section",  "header",  "stream", "the",  "of",
                                      "copy",     "literal", "bits",   "byte", "and",
                                      "backward", "decoder", "file",   "a",    "checksum"};
  // A fixed seed and a plain modulo, rather than a standard distribution, give the same text on
  // every standard library, since the output of mt19937 is specified and that of the distributions
  // is not.
  std::mt19937 generator(seed);
  std::string s;
  while (s.size() < size) {
    s += words[generator() % std::size(words)];
    s += generator() % 9 == 0 ? ".\n" : " ";
  }
  // The loop ends with the first word that reaches or passes size, so the tail is cut here,
  // perhaps inside a word, to return exactly size bytes.
  s.resize(size);
  return s;
}

// A table of little-endian records with a counter, a flag and some noise.
std::string someBinary(std::size_t size, std::uint32_t seed) {
  std::mt19937 generator(seed);
  std::string s;
  for (std::uint32_t i = 0; s.size() < size; ++i) {
    // One record is four 32-bit fields, 16 bytes: 40000 bytes hold 2500 whole records, while 3000
    // bytes end halfway through the 188th. The second field runs 0, 7, 1, 8, 2 and so on,
    // repeating every 13 records.
    const std::uint32_t fields[] = {i, i * 7 % 13, static_cast<std::uint32_t>(generator() % 4),
                                    0xDEADBEEF};
    for (std::uint32_t f : fields) {
      for (int k = 0; k < 4; ++k) {
        // The shift binds tighter than the mask, so this takes byte k of f, lowest first:
        // 0xDEADBEEF is appended as EF BE AD DE.
        s += static_cast<char>(f >> (8 * k) & 0xFF);
      }
    }
  }
  s.resize(size);
  return s;
}

std::string python() {
  for (const char* candidate : {"/usr/bin/python3", "/usr/local/bin/python3", "/bin/python3"}) {
    if (::access(candidate, X_OK) == 0) {
      return candidate;
    }
  }
  // ADD_FAILURE marks the test as failed but does not leave the function, so a path still has to
  // be returned for the caller to try.
  ADD_FAILURE() << "python3 is needed to check the JSON";
  return "/nonexistent";
}

// Parses list --json with Python's own parser and prints one line per file
// and per section, fields in a fixed order, the file name as the hex of its
// exact bytes. Anything not valid JSON, or not of the documented shape,
// fails the script.
const char* const jsonReader = R"(
import json, sys
doc = json.load(sys.stdin)
assert set(doc) == {"schemaVersion", "files"}, doc.keys()
assert doc["schemaVersion"] == 1
for f in doc["files"]:
    assert set(f) == {"file", "sections", "totals", "trailingBytes", "error", "problems", "ok"}, \
        f.keys()
    assert f["ok"] == (f["problems"] == 0)
    t = f["totals"]
    print("file", f["file"].encode("utf-8", "surrogateescape").hex(), t["sections"],
          t["packedSize"], t["unpackedSize"], t["ratio"], t["problems"], f["trailingBytes"],
          f["problems"], f["ok"], f["error"])
    for s in f["sections"]:
        print("section", s["number"], s["offset"], s["ch"], s["checksum"], s["computedChecksum"],
              s["packedSize"], s["unpackedSize"], s["ratio"], s["status"].replace(" ", "_"),
              s["fault"] and s["fault"].replace(" ", "_"), s["unreadBytes"], s["missingBytes"])
)";

// Feeds json to the script on its standard input. A failed assert, a missing key or a syntax error
// makes Python exit with a nonzero status, so callers assert the exit status before they trust the
// printed lines.
test::ProgramRun readJson(const std::string& json, const std::filesystem::path& folder) {
  return test::runProgram(python(), {"-c", jsonReader}, folder, json);
}

std::string hexOf(const std::string& bytes) {
  std::string hex;
  char pair[3];
  for (char b : bytes) {
    // Without the cast a signed char would be widened with its sign: the byte c3 would print as
    // ffffffc3, which the three-byte buffer would cut to ff.
    std::snprintf(pair, sizeof pair, "%02x", static_cast<std::uint8_t>(b));
    hex += pair;
  }
  return hex;
}

// The fields follow the order in which jsonReader prints a section, and sectionLines reads them in
// that order, so all three must change together. The fields computed, ratio, fault and unread are
// text because a JSON null arrives as the word None.
struct SectionLine {
  std::uint64_t number, offset;
  unsigned ch, checksum;
  std::string computed;
  std::uint64_t packed, unpacked;
  std::string ratio, status, fault, unread;
  std::uint64_t missing;
};

// Keeps the section lines of all files in one list, in printed order. Reading by words works
// because the script replaces the blanks in status and fault with underscores.
std::vector<SectionLine> sectionLines(const std::string& out) {
  std::vector<SectionLine> lines;
  std::istringstream in(out);
  std::string word;
  while (in >> word) {
    if (word == "section") {
      SectionLine s;
      in >> s.number >> s.offset >> s.ch >> s.checksum >> s.computed >> s.packed >> s.unpacked >>
          s.ratio >> s.status >> s.fault >> s.unread >> s.missing;
      lines.push_back(s);
    } else {
      // Drops the rest of a file line. Its last field is an error message that may contain blanks,
      // and its words must not be taken for the start of a section.
      std::getline(in, word);
    }
  }
  return lines;
}

struct RoundTrip {
  const char* name;
  std::vector<std::string> contents;  // one input file each
};

// GoogleTest finds this by argument-dependent lookup and uses it to describe the parameter, so a
// failure shows the case's name instead of tens of thousands of content bytes.
void PrintTo(const RoundTrip& c, std::ostream* os) {
  *os << c.name;
}

class RoundTrips : public testing::TestWithParam<RoundTrip> {};

// Each step is checked against the inputs and against the bytes of out.dat: create writes it, list
// must describe it section by section, test must approve it, and extract must give back one file
// per input. The order of the arguments fixes the section numbers, so contents[i] belongs to
// section i + 1.
TEST_P(RoundTrips, CreateListTestExtractGiveTheInputsBack) {
  const RoundTrip& c = GetParam();
  TempFolder folder;
  std::vector<std::string> args = {"create", "out.dat"};
  Files given;
  for (std::size_t i = 0; i < c.contents.size(); ++i) {
    const std::string name = "in" + std::to_string(i + 1);
    given[name] = c.contents[i];
    args.push_back(name);
  }
  writeFiles(folder.path(), given);

  const test::ProgramRun create = runPack(args, folder.path());
  ASSERT_EQ(create.exitStatus, 0) << create.err;
  EXPECT_EQ(create.out, "");
  EXPECT_EQ(create.err, "");
  const std::string packed = test::readWholeFile(folder / "out.dat");
  struct stat info {};
  ASSERT_EQ(::stat((folder / "out.dat").c_str(), &info), 0);
  // The umask can be read only by setting it, so it is set to 0 and put back at once. With a mask
  // of 022 the expected mode is 0644, that of an ordinarily created file, not the narrower one
  // that a temporary file made with mkstemp would have.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);

  const test::ProgramRun list = runPack({"list", "--json", "out.dat"}, folder.path());
  EXPECT_EQ(list.exitStatus, 0);
  const test::ProgramRun parsed = readJson(list.out, folder.path());
  ASSERT_EQ(parsed.exitStatus, 0) << parsed.err << list.out;
  const std::vector<SectionLine> sections = sectionLines(parsed.out);
  // This has to be an ASSERT: the loop below uses the index of a section to reach into contents.
  ASSERT_EQ(sections.size(), c.contents.size());
  std::uint64_t offset = 0;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const SectionLine& s = sections[i];
    EXPECT_EQ(s.number, i + 1);
    EXPECT_EQ(s.offset, offset) << "sections lie end to end";
    EXPECT_GE(s.ch, 1u);
    EXPECT_LE(s.ch, 8u);
    // The stored checksum is the second byte of a section's header. The cast keeps values from
    // 0x80 up from turning negative where char is signed.
    EXPECT_EQ(s.checksum, static_cast<std::uint8_t>(packed[s.offset + 1]));
    EXPECT_EQ(s.computed, std::to_string(s.checksum));
    EXPECT_EQ(s.unpacked, c.contents[i].size());
    EXPECT_EQ(s.status, "ok");
    EXPECT_EQ(s.fault, "None");
    EXPECT_EQ(s.unread, "0") << "the stream is used up to its first byte";
    EXPECT_EQ(s.missing, 0u);
    offset += s.packed;
  }
  // After the loop, offset is the sum of all packed sizes, so equality means that no byte of the
  // file lies outside a section.
  EXPECT_EQ(offset, packed.size());

  const test::ProgramRun check = runPack({"test", "-v", "out.dat"}, folder.path());
  EXPECT_EQ(check.exitStatus, 0);
  std::size_t total = 0;
  for (const std::string& content : c.contents) {
    total += content.size();
  }
  // The verbose report goes to standard error and uses the singular for one: the OneByte case
  // expects "1 section, 1 byte, OK".
  EXPECT_EQ(check.err, "quarnel-pack: out.dat: " + std::to_string(c.contents.size()) +
                           (c.contents.size() == 1 ? " section, " : " sections, ") +
                           std::to_string(total) + (total == 1 ? " byte, OK\n" : " bytes, OK\n"));

  const test::ProgramRun extract = runPack({"extract", "-C", "back", "out.dat"}, folder.path());
  EXPECT_EQ(extract.exitStatus, 0);
  EXPECT_EQ(extract.err, "");
  // The whole folder is compared, so the inputs and out.dat must be unchanged, the folder back
  // must have been made by extract itself, and no stray file may remain. A key ending in a slash
  // stands for a folder.
  Files expected = given;
  expected["out.dat"] = packed;
  expected["back/"] = "";
  for (std::size_t i = 0; i < c.contents.size(); ++i) {
    const std::string number = std::to_string(i + 1);
    // Pads the number to three digits, so 1 gives out-001.bin. The subtraction is unsigned, so a
    // case may have at most 999 inputs.
    expected["back/out-" + std::string(3 - number.size(), '0') + number + ".bin"] = c.contents[i];
  }
  EXPECT_EQ(snapshot(folder.path()), expected);
}

std::string caseName(const testing::TestParamInfo<RoundTrip>& param) {
  return param.param.name;
}

// The case names become part of the test names, so they must be unique and made of letters and
// digits. RandomJustFits, with 65000 bytes of noise, is the counterpart of the refusal test below,
// where 65535 bytes of noise no longer fit.
INSTANTIATE_TEST_SUITE_P(
    Pack, RoundTrips,
    testing::Values(RoundTrip{"Text", {someText(30000, 1)}},
                    RoundTrip{"Binary", {someBinary(40000, 2)}}, RoundTrip{"OneByte", {"x"}},
                    RoundTrip{"LargestInput", {std::string(65535, 'q')}},
                    RoundTrip{"RandomJustFits", {test::noiseBytes(65000, 3)}},
                    RoundTrip{"SeveralKinds",
                              {someText(5000, 4), "\n", someBinary(3000, 5),
                               test::noiseBytes(300, 6), std::string(1000, '\0')}}),
    caseName);

// Refusals that only the encoder can find. A good file before the bad one
// and an existing OUT (with -f) show that nothing at all is written.
TEST(CreateRefusal, SectionTooLargeAfterCompressionWritesNothing) {
  TempFolder folder;
  const Files given = {{"out.dat", "old contents"},
                       {"good.txt", someText(2000, 7)},
                       {"noise", test::noiseBytes(65535, 8)}};
  writeFiles(folder.path(), given);
  const test::ProgramRun run =
      runPack({"create", "-f", "out.dat", "good.txt", "noise"}, folder.path());
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "quarnel-pack: noise: its section would be larger than 65535 bytes after compression, "
            "the most a section can take (--split makes several sections)\n");
  EXPECT_EQ(snapshot(folder.path()), given);

  const test::ProgramRun fresh = runPack({"create", "new.dat", "noise"}, folder.path());
  EXPECT_EQ(fresh.exitStatus, 1);
  EXPECT_EQ(snapshot(folder.path()), given) << "no new.dat and no temporary file";
}

TEST(CreateForce, ReplacesAnExistingOutputWhole) {
  TempFolder folder;
  writeFiles(folder.path(), {{"out.dat", std::string(5000, 'o')}, {"a.txt", "short\n"}});
  ASSERT_EQ(runPack({"create", "-f", "out.dat", "a.txt"}, folder.path()).exitStatus, 0);
  const test::ProgramRun back = runPack({"extract", "-C", "x", "out.dat"}, folder.path());
  EXPECT_EQ(back.exitStatus, 0);
  EXPECT_EQ(snapshot(folder.path() / "x"), (Files{{"out-001.bin", "short\n"}}));
  // The old output had 5000 bytes, so a size under 100 shows that none of them were left behind
  // the new section.
  EXPECT_LT(test::readWholeFile(folder / "out.dat").size(), 100u);
}

// "-" is standard input; "./-" still reaches the file named "-".
TEST(CreateDash, ReadsStandardInputAndDotSlashDashTheFile) {
  TempFolder folder;
  writeFiles(folder.path(), {{"-", "from the file"}});
  // The two contents differ, so the extracted files show both which source was read and that the
  // argument order was kept.
  ASSERT_EQ(runPack({"create", "out.dat", "-", "./-"}, folder.path(), "from stdin").exitStatus, 0);
  ASSERT_EQ(runPack({"extract", "out.dat"}, folder.path()).exitStatus, 0);
  EXPECT_EQ(test::readWholeFile(folder / "out-001.bin"), "from stdin");
  EXPECT_EQ(test::readWholeFile(folder / "out-002.bin"), "from the file");
}

// JSON of files with troubles and awkward names, read back by Python.
TEST(ListJson, ParsesAndCarriesEveryFieldAndTheExactName) {
  TempFolder folder;
  const std::string sample = test::sampleFile();
  // Holds what a JSON writer must escape (quote, backslash, newline, tab), a byte ff that is never
  // valid in UTF-8, and the valid two-byte pair c3 a9. The script prints the name in hex, so the
  // comparison is exact.
  const std::string oddName = "we\"ird\\ \n\t\xff\xc3\xa9.dat";
  std::string mismatch = sample;
  // Replaces the stored checksum 71 with 72 and leaves the data alone, so section 1 is a mismatch
  // with a computed 71 and section 2 stays ok.
  mismatch[1] = 0x48;
  // The sample is 50 bytes, its second section starting at 26 and taking 24. Cutting at 41 leaves
  // 15 of those, hence the 9 missing bytes expected below. The zero.dat section takes 12 bytes and
  // is followed by 3 trailing ones.
  writeFiles(folder.path(), {{oddName, mismatch},
                             {"cut.dat", sample.substr(0, 41)},
                             {"zero.dat", test::makeSection(0, 0, 0, {1, 2}) + "xyz"},
                             {"empty.dat", ""},
                             {"trailing.dat", sample + "x"}});
  const test::ProgramRun list = runPack({"list", "--json", oddName, "missing.dat", "cut.dat",
                                         "zero.dat", "empty.dat", "trailing.dat"},
                                        folder.path());
  EXPECT_EQ(list.exitStatus, 1);
  EXPECT_EQ(list.err, "quarnel-pack: missing.dat: No such file or directory\n");

  // A general JSON tool reads the output first, so a syntax error is told apart from a document
  // that is valid but not of the shape jsonReader asserts.
  const test::ProgramRun tool =
      test::runProgram(python(), {"-m", "json.tool"}, folder.path(), list.out);
  EXPECT_EQ(tool.exitStatus, 0) << tool.err << list.out;

  const test::ProgramRun parsed = readJson(list.out, folder.path());
  ASSERT_EQ(parsed.exitStatus, 0) << parsed.err << list.out;
  // Ratios are packed over unpacked size: 26/14 is 1.857, 24/84 is 0.286 and the totals 50/98 give
  // 0.51; with nothing unpacked the ratio is None. The totals count only problems of sections,
  // while the file's own count adds others: zero.dat has 1 for its empty section and 2 with its
  // trailing bytes. A missing file still gets an entry, with its error.
  EXPECT_EQ(parsed.out, "file " + hexOf(oddName) + " 2 50 98 0.51 1 0 1 False None\n" +
                            "section 1 0 3 72 71 26 14 1.857 checksum_mismatch None 0 0\n"
                            "section 2 26 3 45 45 24 84 0.286 ok None 0 0\n"
                            "file " +
                            hexOf("missing.dat") +
                            " 0 0 0 None 0 0 1 False No such file or directory\n"
                            "file " +
                            hexOf("cut.dat") +
                            " 2 50 98 0.51 1 0 1 False None\n"
                            "section 1 0 3 71 71 26 14 1.857 ok None 0 0\n"
                            "section 2 26 3 45 149 24 84 0.286 truncated stream_exhausted 0 9\n"
                            "file " +
                            hexOf("zero.dat") +
                            " 1 12 0 None 1 3 2 False None\n"
                            "section 1 0 0 0 None 12 0 None empty None None 0\n"
                            "file " +
                            hexOf("empty.dat") +
                            " 0 0 0 None 0 0 1 False None\n"
                            "file " +
                            hexOf("trailing.dat") +
                            " 2 50 98 0.51 0 1 1 False None\n"
                            "section 1 0 3 71 71 26 14 1.857 ok None 0 0\n"
                            "section 2 26 3 45 45 24 84 0.286 ok None 0 0\n");
}

TEST(ListJson, NamesTheDecoderFaultOfADamagedSection) {
  TempFolder folder;
  const auto data = test::BitStream().copy(2, 1).put(0, 6).bytes(8);
  // The checksum is computed from the damaged data itself, so it matches (2 and 2 below) and only
  // decoding can find the fault. The header's 10 bytes and 2 of data make the packed size 12, and
  // 12/4 the ratio 3.0.
  writeFiles(folder.path(), {{"d.dat", test::makeSection(8, test::xorOf(data), 4, data)}});
  const test::ProgramRun list = runPack({"list", "--json", "d.dat"}, folder.path());
  EXPECT_EQ(list.exitStatus, 1);
  const test::ProgramRun parsed = readJson(list.out, folder.path());
  ASSERT_EQ(parsed.exitStatus, 0) << parsed.err << list.out;
  EXPECT_EQ(parsed.out, "file " + hexOf("d.dat") +
                            " 1 12 4 3.0 1 0 1 False None\n"
                            "section 1 0 8 2 2 12 4 3.0 damaged copy_out_of_range 0 0\n");
}

}  // namespace
}  // namespace quarnel
