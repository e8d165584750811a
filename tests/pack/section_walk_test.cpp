// The walk over a file and each section's verdict, on files held in memory.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>

#include "pack/section_check.h"
#include "pack/section_reader.h"
#include "tests/support/bit_stream.h"
#include "tests/support/sections.h"

namespace quarnel::pack {
namespace {

template <class Case>
std::string caseName(const testing::TestParamInfo<Case>& param) {
  return param.param.name;
}

using test::BitStream;
using test::makeSection;
using test::sampleFile;
using test::xorOf;

struct Walked {
  SectionStatus status;
  std::uint64_t offset;
  std::uint32_t missing;
  std::string output;
};

struct Walk {
  std::vector<Walked> sections;
  ReadStep last = ReadStep::end;
  std::uint32_t trailing = 0;
};

Walk walk(const std::string& bytes) {
  Walk result;
  std::FILE* file = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::rewind(file);
  // The count ahead, taken first, must agree with the walk on every file.
  const std::optional<std::uint64_t> ahead = countSectionsAhead(::fileno(file));
  SectionReader reader = startReading(file);
  SectionRecord record;
  std::vector<std::uint8_t> output;
  while ((result.last = readNextSection(reader, record)) == ReadStep::section) {
    const SectionVerdict verdict = checkSection(record, output);
    result.sections.push_back({verdict.status, record.offset, record.missingBytes,
                               std::string(output.begin(), output.end())});
  }
  result.trailing = reader.trailingBytes;
  EXPECT_EQ(readNextSection(reader, record), result.last) << "the end is sticky";
  EXPECT_EQ(ahead, std::optional<std::uint64_t>(result.sections.size()));
  std::fclose(file);
  return result;
}

const std::string abcText = [] {
  std::string s;
  for (int i = 0; i < 3; ++i)
    s += "abcabcabcabcabcabcabcabc-xyz";
  return s;
}();

TEST(SectionWalk, SampleGivesBothTextsAtTheirOffsets) {
  const Walk w = walk(sampleFile());
  ASSERT_EQ(w.sections.size(), 2u);
  EXPECT_EQ(w.sections[0].status, SectionStatus::ok);
  EXPECT_EQ(w.sections[0].offset, 0u);
  EXPECT_EQ(w.sections[0].output, "Hello, world!\n");
  EXPECT_EQ(w.sections[1].status, SectionStatus::ok);
  EXPECT_EQ(w.sections[1].offset, 26u);
  EXPECT_EQ(w.sections[1].output, abcText);
  EXPECT_EQ(w.last, ReadStep::end);
  EXPECT_EQ(w.trailing, 0u);
}

TEST(SectionWalk, EmptyFileHasNoSectionsAndNoTrailingBytes) {
  const Walk w = walk("");
  EXPECT_TRUE(w.sections.empty());
  EXPECT_EQ(w.last, ReadStep::end);
}

TEST(SectionWalk, FewerThanTenBytesAfterTheLastSectionAreTrailing) {
  for (std::size_t extra = 1; extra <= 9; ++extra) {
    const Walk w = walk(sampleFile() + std::string(extra, '\x07'));
    EXPECT_EQ(w.sections.size(), 2u) << extra;
    EXPECT_EQ(w.last, ReadStep::trailing) << extra;
    EXPECT_EQ(w.trailing, extra);
  }
}

TEST(SectionWalk, FileCutInsideDataIsTruncatedAndZeroFilled) {
  // Cut 5 bytes into the second section's 14 data bytes.
  const Walk w = walk(sampleFile().substr(0, 26 + 10 + 5));
  ASSERT_EQ(w.sections.size(), 2u);
  EXPECT_EQ(w.sections[1].status, SectionStatus::truncated);
  EXPECT_EQ(w.sections[1].missing, 9u);
  EXPECT_EQ(w.sections[1].output.size(), 84u);
  EXPECT_EQ(w.last, ReadStep::end);
}

TEST(SectionWalk, WrappedDataLengthTakesTheFollowingBytesAsData) {
  // compressedSize 3 gives 65529 data bytes: the sample after it is data.
  const std::string wrapped = makeSection(8, 0, 4, {}, 3);
  const Walk cut = walk(wrapped + sampleFile());
  ASSERT_EQ(cut.sections.size(), 1u);
  EXPECT_EQ(cut.sections[0].status, SectionStatus::truncated);
  EXPECT_EQ(cut.sections[0].missing, 65529u - 50u);

  // With all its data present the walk goes on after it.
  const std::string whole = wrapped + std::string(65529, '\0') + sampleFile();
  const Walk w = walk(whole);
  ASSERT_EQ(w.sections.size(), 3u);
  EXPECT_EQ(w.sections[1].offset, 10u + 65529u);
  EXPECT_EQ(w.sections[2].output, abcText);
}

struct VerdictCase {
  const char* name;
  std::string section;
  SectionStatus status;
};

void PrintTo(const VerdictCase& c, std::ostream* os) {
  *os << c.name;
}

class Verdicts : public testing::TestWithParam<VerdictCase> {};

TEST_P(Verdicts, NameWhatIsWrong) {
  const Walk w = walk(GetParam().section);
  ASSERT_EQ(w.sections.size(), 1u);
  EXPECT_EQ(w.sections[0].status, GetParam().status);
}

const std::vector<std::uint8_t> copyBeforeOutput = BitStream().copy(2, 1).put(0, 6).bytes(8);
const std::vector<std::uint8_t> oneLiteral = BitStream().literals({'A'}).bytes(5);

INSTANTIATE_TEST_SUITE_P(
    SectionWalk, Verdicts,
    testing::Values(
        VerdictCase{"Sound", makeSection(5, xorOf(oneLiteral), 1, oneLiteral), SectionStatus::ok},
        VerdictCase{"StoredChecksumOff", makeSection(5, xorOf(oneLiteral) ^ 1, 1, oneLiteral),
                    SectionStatus::checksumMismatch},
        // The fault wins over the checksum, which here happens to match.
        VerdictCase{"CopyBeforeOutput",
                    makeSection(8, xorOf(copyBeforeOutput), 4, copyBeforeOutput),
                    SectionStatus::damaged},
        VerdictCase{"StreamTooShort", makeSection(5, 0, 3, oneLiteral), SectionStatus::damaged},
        VerdictCase{"UnpackedSizeZero", makeSection(5, 0, 0, oneLiteral), SectionStatus::empty},
        VerdictCase{"NoDataBytes", makeSection(5, 0, 7, {}), SectionStatus::empty},
        // Truncation wins over emptiness: the file ends inside the section.
        VerdictCase{"EmptyAndCut", makeSection(5, 0, 0, oneLiteral, 40), SectionStatus::truncated},
        VerdictCase{"SoundButCut", makeSection(5, xorOf(oneLiteral), 1, oneLiteral, 13),
                    SectionStatus::truncated}),
    caseName<VerdictCase>);

// A pipe cannot be read twice, so its count is not known ahead.
TEST(CountAhead, IsUnknownForAPipe) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  EXPECT_EQ(countSectionsAhead(ends[0]), std::nullopt);
  ::close(ends[0]);
  ::close(ends[1]);
}

}  // namespace
}  // namespace quarnel::pack
