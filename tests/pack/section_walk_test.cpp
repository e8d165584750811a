// The walk over a file and each section's verdict, on files held in memory.
#include <gtest/gtest.h>

#include <unistd.h>
#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include <cerrno>
#include <cstdio>
#include <thread>

#include "pack/walk/section_batch.h"
#include "pack/walk/section_check.h"
#include "pack/walk/section_reader.h"
#include "platform/file_names.h"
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

// Walks the bytes as a file, plainly and, where the file is regular (a
// temporary one is), headers first with the data read as a batch would.
Walk walkOnce(const std::string& bytes, bool headersFirst) {
  Walk result;
  std::FILE* file = platform::openScratchFile();
  if (file == nullptr) {
    ADD_FAILURE() << "no scratch file";
    return result;
  }
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::rewind(file);
  // The count ahead, taken first, must agree with the walk on every file.
  const std::optional<std::uint64_t> ahead = countSectionsAhead(::fileno(file));
  SectionReader reader = headersFirst ? startReadingHeadersFirst(file) : startReading(file);
  EXPECT_EQ(reader.headersFirstFile >= 0, headersFirst);
  SectionRecord record;
  std::vector<std::uint8_t> output;  // reused, as a batch reuses it
  while ((result.last = readNextSection(reader, record)) == ReadStep::section) {
    int error = 0;
    EXPECT_TRUE(readPendingData(record, error)) << error;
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

// Both walks, which must agree on everything.
Walk walk(const std::string& bytes) {
  const Walk plain = walkOnce(bytes, false);
  const Walk headersFirst = walkOnce(bytes, true);
  EXPECT_EQ(headersFirst.sections.size(), plain.sections.size());
  for (std::size_t i = 0; i < plain.sections.size() && i < headersFirst.sections.size(); ++i) {
    EXPECT_EQ(headersFirst.sections[i].status, plain.sections[i].status) << i;
    EXPECT_EQ(headersFirst.sections[i].offset, plain.sections[i].offset) << i;
    EXPECT_EQ(headersFirst.sections[i].missing, plain.sections[i].missing) << i;
    EXPECT_EQ(headersFirst.sections[i].output, plain.sections[i].output) << i;
  }
  EXPECT_EQ(headersFirst.last, plain.last);
  EXPECT_EQ(headersFirst.trailing, plain.trailing);
  return plain;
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

TEST(SectionWalk, BytesADamagedSectionNeverReachesAreZeroAfterAFullOne) {
  const std::vector<std::uint8_t> cut = BitStream().literals({'A'}).bytes(5);
  const Walk w = walk(sampleFile() + makeSection(5, 0, 84, cut));
  ASSERT_EQ(w.sections.size(), 3u);
  EXPECT_EQ(w.sections[2].status, SectionStatus::damaged);
  EXPECT_EQ(w.sections[2].output, std::string(83, '\0') + "A");
}

// The three things a checked batch may keep.
struct KeepCase {
  const char* name;
  BatchKeeps keeps;
};

const KeepCase keepCases[] = {{"DataAndOutput", BatchKeeps::dataAndOutput},
                              {"Output", BatchKeeps::output},
                              {"Verdicts", BatchKeeps::verdicts}};

class BatchChecks : public testing::TestWithParam<KeepCase> {};

INSTANTIATE_TEST_SUITE_P(SectionWalk, BatchChecks, testing::ValuesIn(keepCases),
                         caseName<KeepCase>);

// A data read that fails on a checking thread ends the walk there: the
// sections before it count, the reader fails with the read's error, and
// what was read ahead is passed over.
TEST_P(BatchChecks, AFailedDataReadEndsAHeadersFirstWalkThere) {
  std::FILE* file = platform::openScratchFile();
  ASSERT_NE(file, nullptr);
  const std::string bytes = sampleFile() + sampleFile();
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::rewind(file);
  SectionReader reader = startReadingHeadersFirst(file);
  ReadStep step = ReadStep::section;
  SectionBatch first;
  SectionBatch ahead;
  ASSERT_TRUE(fillBatch(first, [&](SectionRecord& r) {
    return (step = readNextSection(reader, r)) == ReadStep::section;
  }));
  ASSERT_EQ(first.count, 4u);
  ASSERT_FALSE(fillBatch(ahead, [&](SectionRecord& r) {
    return (step = readNextSection(reader, r)) == ReadStep::section;
  }));
  EXPECT_EQ(step, ReadStep::end);
  first.sections[2].record.pendingFile = 1000;  // no such descriptor: the read fails
  checkBatch(first, GetParam().keeps);
  EXPECT_EQ(first.count, 2u);
  EXPECT_EQ(first.readError, EBADF);

  std::vector<std::uint64_t> consumed;
  auto consume = consumeInFileOrder(reader, [&](const SectionBatch& batch) {
    for (std::size_t i = 0; i < batch.count; ++i)
      consumed.push_back(batch.sections[i].record.number);
  });
  consume(first);
  first.readError = 0;
  consume(first);  // read ahead of the failure: passed over
  EXPECT_EQ(consumed, (std::vector<std::uint64_t>{1, 2}));
  EXPECT_EQ(walkEnd(reader), WalkEnd::readFailed);
  EXPECT_EQ(reader.error, EBADF);
  EXPECT_EQ(reader.sectionsRead, 2u);
  SectionRecord record;
  EXPECT_EQ(readNextSection(reader, record), ReadStep::failed);
  std::fclose(file);
}

// A checked batch holds the verdicts and, when it keeps them, the decoded
// bytes of checkSection, whatever the checking thread's own buffers held
// before: here sound sections come before and after a damaged one of the
// same size, a mismatched one and a cut one, and the batch is checked twice,
// on this thread and on a new one. A pending section's data is kept only
// when the batch keeps it.
TEST_P(BatchChecks, HoldWhatCheckSectionGives) {
  const std::vector<std::uint8_t> cut = BitStream().literals({'A'}).bytes(5);
  const std::vector<std::uint8_t> one = BitStream().literals({'B'}).bytes(5);
  const std::string bytes = sampleFile() + makeSection(5, 0, 84, cut) +
                            makeSection(5, xorOf(one) ^ 1, 1, one) + sampleFile() +
                            makeSection(5, xorOf(one), 1, one, 13);
  std::FILE* file = platform::openScratchFile();
  ASSERT_NE(file, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  for (const bool headersFirst : {false, true}) {
    SCOPED_TRACE(headersFirst ? "headers first" : "plain");
    const auto fill = [&](SectionBatch& batch) {
      std::rewind(file);
      SectionReader reader = headersFirst ? startReadingHeadersFirst(file) : startReading(file);
      EXPECT_TRUE(fillBatch(batch, [&](SectionRecord& r) {
        return readNextSection(reader, r) == ReadStep::section;
      }));
    };
    // What checkSection gives on each record, its data read first.
    SectionBatch reference;
    fill(reference);
    ASSERT_EQ(reference.count, 7u);
    std::vector<SectionVerdict> verdicts;
    std::vector<std::vector<std::uint8_t>> outputs;
    for (std::size_t i = 0; i < reference.count; ++i) {
      SectionRecord& record = reference.sections[i].record;
      int error = 0;
      ASSERT_TRUE(readPendingData(record, error));
      std::vector<std::uint8_t> output;
      verdicts.push_back(checkSection(record, output));
      outputs.push_back(output);
    }
    EXPECT_EQ(verdicts[2].status, SectionStatus::damaged);
    EXPECT_EQ(verdicts[3].status, SectionStatus::checksumMismatch);
    EXPECT_EQ(verdicts[6].status, SectionStatus::truncated);

    for (int pass = 0; pass < 2; ++pass) {
      SectionBatch batch;
      fill(batch);
      if (pass == 0) {
        checkBatch(batch, GetParam().keeps);
      } else {
        std::thread([&] { checkBatch(batch, GetParam().keeps); }).join();
      }
      ASSERT_EQ(batch.count, reference.count);
      EXPECT_EQ(batch.readError, 0);
      for (std::size_t i = 0; i < batch.count; ++i) {
        const SectionVerdict& got = batch.sections[i].verdict;
        EXPECT_EQ(got.status, verdicts[i].status) << i;
        EXPECT_EQ(got.computedChecksum, verdicts[i].computedChecksum) << i;
        EXPECT_EQ(got.fault, verdicts[i].fault) << i;
        EXPECT_EQ(got.unreadBytes, verdicts[i].unreadBytes) << i;
        if (GetParam().keeps == BatchKeeps::verdicts) {
          EXPECT_TRUE(batch.sections[i].output.empty()) << i;
        } else {
          EXPECT_EQ(batch.sections[i].output, outputs[i]) << i;
        }
        if (GetParam().keeps == BatchKeeps::dataAndOutput || !headersFirst) {
          EXPECT_EQ(batch.sections[i].record.data, reference.sections[i].record.data) << i;
        } else {
          EXPECT_TRUE(batch.sections[i].record.data.empty()) << i;
        }
      }
    }
  }
  std::fclose(file);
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
#if defined(_WIN32)
  ASSERT_EQ(::_pipe(ends, 4096, _O_BINARY), 0);
#else
  ASSERT_EQ(::pipe(ends), 0);
#endif
  EXPECT_EQ(countSectionsAhead(ends[0]), std::nullopt);
  ::close(ends[0]);
  ::close(ends[1]);
}

}  // namespace
}  // namespace quarnel::pack
