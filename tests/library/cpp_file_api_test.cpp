// The whole-file C++ interface: the walk as a range, with every verdict,
// and the streaming encoder and decoder, which give the whole-buffer
// results however the bytes are cut into pushes.
#include <gtest/gtest.h>

#include <iterator>
#include <ranges>
#include <string>
#include <vector>

#include "quarnel/payload.h"
#include "quarnel/payload_stream.h"
#include "quarnel/quarnel.h"
#include "quarnel/section_walk.h"
#include "tests/codec/encoder_samples.h"
#include "tests/library/file_api_cases.h"

namespace quarnel {
namespace {

using test::Bytes;
using test::joined;

// What one entry of a walk must show. The field missingBytes counts data bytes the header
// announces but the file lacks. Offsets are not listed, because the test adds them up from the
// sizes.
struct Expected {
  EntryKind kind;
  SectionStatus status;
  std::uint64_t size;
  std::uint32_t missingBytes;
};

struct WalkCase {
  const char* name;
  Bytes file;
  std::vector<Expected> entries;
};

// GoogleTest finds this by argument lookup and prints the case's name in its messages in place of
// the bytes of the struct.
void PrintTo(const WalkCase& c, std::ostream* os) {
  *os << c.name;
}

std::uint64_t sizeOf(const Bytes& b) {
  return b.size();
}

// The bad sections in the first file are followed by further entries, so the walk is shown to go
// on after a verdict other than ok.
std::vector<WalkCase> walkCases() {
  const Bytes ok = test::compressed(test::wordyText(700));
  const Bytes mismatch = test::withChecksumOff(test::compressed(test::asBytes("mismatch")), 0);
  const Bytes damaged = test::damagedSection();
  const Bytes empty = test::emptySection();
  // A header of 10 bytes with no data behind it. It counts as empty even though it states a
  // decompressed size of 5.
  const Bytes noData = test::asBytes(test::makeSection(8, 0, 5, {}));
  const Bytes last = test::compressed(test::wordyText(300));
  // Lacks its final 5 bytes, so it must stand last in the joined file: anything after it would be
  // taken as the missing data.
  const Bytes cut(last.begin(), last.end() - 5);
  using K = EntryKind;
  using S = SectionStatus;
  return {
      {"EveryVerdict",
       joined({ok, mismatch, damaged, empty, noData, cut}),
       {{K::section, S::ok, sizeOf(ok), 0},
        {K::section, S::checksumMismatch, sizeOf(mismatch), 0},
        {K::section, S::damaged, sizeOf(damaged), 0},
        {K::section, S::empty, sizeOf(empty), 0},
        {K::section, S::empty, 10, 0},
        {K::section, S::truncated, sizeOf(cut), 5}}},
      {"TrailingBytes",
       joined({ok, {1, 2, 3, 4}}),
       {{K::section, S::ok, sizeOf(ok), 0}, {K::trailingBytes, S::truncated, 4, 0}}},
      {"OnlyAHeader",
       Bytes(ok.begin(), ok.begin() + 10),
       {{K::section, S::truncated, 10, static_cast<std::uint32_t>(ok.size() - 10)}}},
      {"Nothing", {}, {}},
  };
}

class WalkRange : public testing::TestWithParam<WalkCase> {};

// Walks the file as a range and checks each entry against the table and against quarnel_walk at
// the same offset, so the two interfaces cannot drift apart.
TEST_P(WalkRange, MeetsEveryEntryWithItsVerdictAsTheCWalkDoes) {
  const WalkCase& c = GetParam();
  std::size_t i = 0;
  std::uint64_t offset = 0;
  for (const SectionEntry& entry : SectionWalk(c.file)) {
    // Stops before the table is read past its end if the walk yields too many entries. Too few are
    // caught by the count after the loop.
    ASSERT_LT(i, c.entries.size());
    const Expected& e = c.entries[i];
    SCOPED_TRACE("entry " + std::to_string(i + 1));
    EXPECT_EQ(entry.kind, e.kind);
    EXPECT_EQ(entry.offset, offset);
    EXPECT_EQ(entry.size, e.size);
    EXPECT_EQ(entry.missingBytes, e.missingBytes);
    // For a section, the bytes present and the bytes missing must add up to the length in the
    // header. Trailing bytes have no header of their own, so both must be 0.
    EXPECT_EQ(entry.data.size() + entry.missingBytes,
              entry.kind == EntryKind::section ? dataLength(entry.header) : 0);
    Bytes output(entry.header.decompressedSize);
    const SectionVerdict verdict = checkEntry(entry, output);
    EXPECT_EQ(verdict.status, e.status) << statusName(verdict.status);

    quarnel_section s{};
    // Passing no output buffer still gets the full verdict from the C call, whose return value is
    // the size of the entry.
    ASSERT_EQ(quarnel_walk(c.file.data(), c.file.size(), offset, &s, nullptr, 0),
              static_cast<std::int64_t>(e.size));
    // The C interface has a status of its own for trailing bytes, where the C++ verdict says
    // truncated. The other statuses share their numbers.
    const int status = entry.kind == EntryKind::trailingBytes ? QUARNEL_STATUS_TRAILING_BYTES
                                                              : static_cast<int>(verdict.status);
    EXPECT_EQ(s.status, status);
    // The C struct marks a checksum that was not computed with -1.
    EXPECT_EQ(s.computed_checksum, verdict.decoded ? verdict.computedChecksum : -1);
    EXPECT_EQ(s.fault, static_cast<int>(verdict.fault));
    offset += entry.size;
    ++i;
  }
  EXPECT_EQ(i, c.entries.size());
  // The sizes must add up to the whole file, so no byte is skipped or counted twice.
  EXPECT_EQ(offset, c.file.size());
}

INSTANTIATE_TEST_SUITE_P(Files, WalkRange, testing::ValuesIn(walkCases()),
                         [](const testing::TestParamInfo<WalkCase>& param) {
                           return std::string(param.param.name);
                         });

// Checked at compile time, so a change to the iterator that would break its use with the ranges
// library stops the build.
static_assert(std::input_iterator<SectionWalk::iterator>);
static_assert(std::ranges::input_range<SectionWalk>);

TEST(WalkRange, IteratorsCompareByPosition) {
  // More than the 65535 bytes one section can hold, so the file has two sections and the second
  // increment reaches the end.
  const Bytes file = test::compressed(test::wordyText(70000));
  const SectionWalk walk(file);
  auto a = walk.begin();
  auto b = walk.begin();
  EXPECT_TRUE(a == b);
  ++a;
  EXPECT_FALSE(a == b);
  ++b;
  EXPECT_TRUE(a == b);
  ++a;
  EXPECT_TRUE(a == walk.end());
  EXPECT_TRUE(SectionWalk({}).begin() == SectionWalk({}).end());
}

// ---- streaming ------------------------------------------------------------

struct PayloadCase {
  const char* name;
  Bytes payload;
};

// Lengths sit on both sides of the 65535-byte section limit, where an encoder that cuts too early
// or too late would differ. The static vector is built once and shared by the encoder and decoder
// tests.
const std::vector<PayloadCase>& payloads() {
  static const std::vector<PayloadCase> cases = {
      {"Nothing", {}},
      {"OneByte", {0x41}},
      {"OneSectionFull", test::wordyText(65535)},
      {"OneByteMore", test::wordyText(65536)},
      {"ThreeSectionsAndAByte", test::wordyText(3 * 65535 + 1)},
      {"Incompressible", test::randomBytes(2 * 65535 + 17, 31)},
      {"RealText", test::realText()},
  };
  return cases;
}

// Chunks of 1 and 7 split even the 10-byte headers when decoding, while 65535 and 65536 fall on
// and just past a full section.
const std::size_t chunkSizes[] = {1, 7, 65535, 65536};

void PrintTo(const PayloadCase& c, std::ostream* os) {
  *os << c.name;
}

class PayloadEncoderOn : public testing::TestWithParam<PayloadCase> {};

// Pushes the payload in pieces and expects the very bytes of encodePayload. An empty payload makes
// no push at all, so finish alone must give the right result.
TEST_P(PayloadEncoderOn, GivesWhatTheWholeBufferGivesInChunksOfAnySize) {
  const PayloadCase& c = GetParam();
  const EncodedPayload whole = encodePayload(c.payload);
  ASSERT_EQ(whole.status, EncodeStatus::ok);
  EXPECT_EQ(whole.bytes, test::compressed(c.payload));
  for (const std::size_t chunk : chunkSizes) {
    SCOPED_TRACE("in chunks of " + std::to_string(chunk));
    PayloadEncoder encoder;
    Bytes sections;
    for (std::size_t at = 0; at < c.payload.size(); at += chunk) {
      const std::size_t n = std::min(chunk, c.payload.size() - at);
      ASSERT_EQ(encoder.push(std::span(c.payload).subspan(at, n), sections), EncodeStatus::ok);
      // Once a full section's worth has gathered, push must write it out and not wait for finish.
      ASSERT_LT(encoder.heldBytes(), maxSectionBytes) << "memory stays flat";
    }
    ASSERT_EQ(encoder.finish(sections), EncodeStatus::ok);
    EXPECT_EQ(encoder.heldBytes(), 0u);
    // Compared inside EXPECT_TRUE so that a failure does not print the contents of two large
    // buffers.
    EXPECT_TRUE(sections == whole.bytes);
  }
}

INSTANTIATE_TEST_SUITE_P(Payloads, PayloadEncoderOn, testing::ValuesIn(payloads()),
                         [](const testing::TestParamInfo<PayloadCase>& param) {
                           return std::string(param.param.name);
                         });

// The same encoder takes a second payload after finish, and nothing of the first may leak into its
// sections.
TEST(PayloadEncoder, StartsAgainAfterFinish) {
  PayloadEncoder encoder;
  Bytes first;
  ASSERT_EQ(encoder.push(test::asBytes("one payload"), first), EncodeStatus::ok);
  ASSERT_EQ(encoder.finish(first), EncodeStatus::ok);
  Bytes second;
  ASSERT_EQ(encoder.push(test::asBytes("another"), second), EncodeStatus::ok);
  ASSERT_EQ(encoder.finish(second), EncodeStatus::ok);
  EXPECT_EQ(first, test::compressed(test::asBytes("one payload")));
  EXPECT_EQ(second, test::compressed(test::asBytes("another")));
}

struct Decoded {
  PayloadStatus status;
  std::uint64_t offset;
  Bytes bytes;
};

// Goes on pushing after a section has failed, as a careless caller might, so it also tests that
// the decoder stays stopped.
Decoded decodeInChunks(const Bytes& file, std::size_t chunk) {
  PayloadDecoder decoder;
  Decoded d{PayloadStatus::ok, 0, {}};
  for (std::size_t at = 0; at < file.size(); at += chunk) {
    const std::size_t n = std::min(chunk, file.size() - at);
    d.status = decoder.push(std::span(file).subspan(at, n), d.bytes);
  }
  const PayloadStatus end = decoder.finish();
  // An ok from the last push may still become truncated, empty or trailing bytes, since finish is
  // what tells the decoder that no more will come. A stop already reported must not change.
  EXPECT_TRUE(d.status == PayloadStatus::ok || d.status == end) << "finish keeps the stop";
  d.status = end;
  d.offset = decoder.offset();
  EXPECT_EQ(decoder.finish(), end) << "and says it again";
  return d;
}

// Gives the C code for a C++ status, for comparing the two interfaces. With no default case,
// compilers that check switches over enumerations can point out a status added later.
std::int64_t errorOf(PayloadStatus status) {
  switch (status) {
    case PayloadStatus::ok:
      return 0;
    case PayloadStatus::checksumMismatch:
      return QUARNEL_ERROR_CHECKSUM_MISMATCH;
    case PayloadStatus::damaged:
      return QUARNEL_ERROR_DAMAGED;
    case PayloadStatus::truncated:
      return QUARNEL_ERROR_TRUNCATED;
    case PayloadStatus::empty:
      return QUARNEL_ERROR_EMPTY;
    case PayloadStatus::trailingBytes:
      return QUARNEL_ERROR_TRAILING_BYTES;
    case PayloadStatus::outOfMemory:
      return QUARNEL_ERROR_OUT_OF_MEMORY;
  }
  return 1;
}

TEST(PayloadDecoder, GivesWhatTheWholeBufferGivesInChunksOfAnySize) {
  std::vector<test::BrokenFile> files = test::brokenFiles();
  for (const PayloadCase& c : payloads()) {
    // Sound files join the broken ones with an expected code of 0, so one loop covers both.
    files.push_back({c.name, test::compressed(c.payload), 0});
  }
  for (const test::BrokenFile& f : files) {
    const DecodedPayload whole = decodePayload(f.file);
    EXPECT_EQ(errorOf(whole.status), f.error) << f.name << ": " << payloadStatusName(whole.status);
    for (const std::size_t chunk : chunkSizes) {
      SCOPED_TRACE(std::string(f.name) + " in chunks of " + std::to_string(chunk));
      const Decoded d = decodeInChunks(f.file, chunk);
      EXPECT_EQ(d.status, whole.status) << payloadStatusName(d.status);
      // The place of the stop must be counted from the start of the file and not from the chunk in
      // which it was found.
      EXPECT_EQ(d.offset, whole.stopOffset);
      EXPECT_TRUE(d.bytes == whole.bytes);
    }
  }
}

TEST(PayloadDecoder, TakesNoBytesAfterASectionThatIsNotOk) {
  const Bytes ok = test::compressed(test::asBytes("before"));
  const Bytes file = joined({ok, test::damagedSection(), ok});
  PayloadDecoder decoder;
  Bytes payload;
  EXPECT_EQ(decoder.push(file, payload), PayloadStatus::damaged);
  EXPECT_EQ(test::asText(payload), "before");
  // The offset names the start of the damaged section, which is where the sound bytes before it
  // end.
  EXPECT_EQ(decoder.offset(), ok.size());
  // A sound section pushed now must add nothing, or the payload would have a hole that the caller
  // could not see.
  EXPECT_EQ(decoder.push(ok, payload), PayloadStatus::damaged);
  EXPECT_EQ(test::asText(payload), "before");
  EXPECT_EQ(decoder.finish(), PayloadStatus::damaged);
}

TEST(DecodedPayload, SizeAndBytesAgreeWithTheCCalls) {
  for (const test::BrokenFile& f : test::brokenFiles()) {
    SCOPED_TRACE(f.name);
    const PayloadSize size = decodedPayloadSize(f.file);
    const std::int64_t cSize = quarnel_decompressed_size(f.file.data(), f.file.size());
    // The size call and the decoding call are held to their own statuses, each compared with its C
    // counterpart.
    if (size.status == PayloadStatus::ok) {
      EXPECT_EQ(cSize, static_cast<std::int64_t>(size.size));
    } else {
      EXPECT_EQ(cSize, errorOf(size.status));
    }
    const DecodedPayload whole = decodePayload(f.file);
    // Four full sections of extra room keep a small buffer from being the reason the C call fails.
    Bytes room(whole.bytes.size() + 4 * 65535);
    const std::int64_t n =
        quarnel_decompress(f.file.data(), f.file.size(), room.data(), room.size());
    if (whole.status == PayloadStatus::ok) {
      EXPECT_EQ(Bytes(room.begin(), room.begin() + n), whole.bytes);
    } else {
      EXPECT_EQ(n, errorOf(whole.status));
      // On failure the C call returns just a code, yet the sections decoded before the stop must
      // already be in the buffer and match the C++ result.
      EXPECT_EQ(Bytes(room.begin(), room.begin() + static_cast<std::ptrdiff_t>(whole.bytes.size())),
                whole.bytes);
    }
  }
}

TEST(EncodePrefix, TakesTheLongestPrefixThatFits) {
  const Bytes random = test::randomBytes(70000, 41);
  const PrefixSection prefix = encodePrefix(random);
  ASSERT_EQ(prefix.section.status, EncodeStatus::ok);
  EXPECT_GT(prefix.consumed, 65000u);
  // Random bytes offer next to nothing to copy, and the literal runs add their own prefix and
  // count bits, so the encoded form outgrows the input and the prefix must stop short of a full
  // section.
  EXPECT_LT(prefix.consumed, maxSectionBytes) << "incompressible: fewer bytes than a section holds";
  EXPECT_LE(prefix.section.bytes.size(), maxSectionBytes);
  // One byte more does not fit.
  const EncodedSection longer = encodeSection(std::span(random).first(prefix.consumed + 1));
  EXPECT_EQ(longer.status, EncodeStatus::sectionTooLarge);
  EXPECT_EQ(encodePrefix({}).section.status, EncodeStatus::emptyInput);
  EXPECT_EQ(encodePrefix({}).consumed, 0u);
}

TEST(PayloadStatusName, NamesEveryStatus) {
  const char* const names[] = {"ok",    "checksum mismatch", "damaged",      "truncated",
                               "empty", "trailing bytes",    "out of memory"};
  // The names are listed in the order of the status values, so a reordered enumeration fails here
  // too. The bound of 7 must grow with the list.
  for (int i = 0; i < 7; ++i) {
    EXPECT_STREQ(payloadStatusName(static_cast<PayloadStatus>(i)), names[i]);
  }
}

}  // namespace
}  // namespace quarnel
