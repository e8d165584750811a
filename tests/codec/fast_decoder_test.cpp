// The fast decoder against the bit-at-a-time reference: crafted streams for
// every command kind, every kind of damage at several positions, the edges
// of ch, of both buffers and of the sizes, then a seeded random sweep. Both
// decoders get their own exact-size heap buffers with the same prior content,
// and must agree on every output byte, the checksum, the fault and the
// unread bytes.
#include "codec/fast_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "codec/section_decoder.h"
#include "tests/support/bit_stream.h"
#include "tests/support/hex.h"

namespace quarnel {
namespace {

using test::BitStream;
using test::fromHex;
using Bytes = std::vector<std::uint8_t>;
using Decoder = DecodeResult (*)(const std::uint8_t*, std::uint8_t*, std::uint8_t, std::int32_t,
                                 std::int32_t);

DecodeResult decodeBest(const std::uint8_t* source, std::uint8_t* target, std::uint8_t ch,
                        std::int32_t dataLength, std::int32_t decompressedSize) {
  return decodeSectionFastUsing(FastLoop::best, source, target, ch, dataLength, decompressedSize);
}

DecodeResult decodePortable(const std::uint8_t* source, std::uint8_t* target, std::uint8_t ch,
                            std::int32_t dataLength, std::int32_t decompressedSize) {
  return decodeSectionFastUsing(FastLoop::portable, source, target, ch, dataLength,
                                decompressedSize);
}

// Both loops of the fast decoder; on a machine without the advance map's
// instructions the first is the second.
constexpr struct {
  const char* name;
  Decoder decoder;
} fastDecoders[] = {{"best loop", decodeBest}, {"portable loop", decodePortable}};

struct Decoding {
  Bytes output;
  DecodeResult result;
};

Decoding runDecoder(Decoder decoder, const Bytes& data, int ch, int size, std::uint8_t prior) {
  auto source = std::make_unique<std::uint8_t[]>(data.size());
  std::copy(data.begin(), data.end(), source.get());
  const auto length = static_cast<std::size_t>(size);
  auto target = std::make_unique<std::uint8_t[]>(length);
  // Prior content that differs from byte to byte, so that a byte written
  // back from the wrong place shows.
  for (std::size_t i = 0; i < length; ++i)
    target[i] = static_cast<std::uint8_t>(prior + i * 0x9D);
  const DecodeResult result = decoder(source.get(), target.get(), static_cast<std::uint8_t>(ch),
                                      static_cast<std::int32_t>(data.size()), size);
  return {Bytes(target.get(), target.get() + length), result};
}

// Runs the reference and both loops of the fast decoder and reports every
// difference; returns the reference's run so that a case can also check
// that it is the case it claims to be.
Decoding expectSameResults(const Bytes& data, int ch, int size) {
  Decoding reference;
  // Two prior contents, so that bytes a damaged stream leaves alone show.
  for (const std::uint8_t prior : {std::uint8_t{0x00}, std::uint8_t{0xA5}}) {
    reference = runDecoder(decodeSectionChecked, data, ch, size, prior);
    for (const auto& [name, decoder] : fastDecoders) {
      const Decoding fast = runDecoder(decoder, data, ch, size, prior);
      const std::string where = std::string(name) + ", prior " + std::to_string(prior);
      EXPECT_EQ(fast.result.checksum, reference.result.checksum) << where;
      EXPECT_EQ(fast.result.fault, reference.result.fault) << where;
      EXPECT_EQ(fast.result.unreadBytes, reference.result.unreadBytes) << where;
      if (fast.output != reference.output) {
        const auto at =
            std::mismatch(fast.output.begin(), fast.output.end(), reference.output.begin());
        ADD_FAILURE() << "outputs differ first at index " << (at.first - fast.output.begin())
                      << " (" << where << ")";
      }
    }
  }
  return reference;
}

Bytes pseudoRandomBytes(std::size_t n, std::mt19937::result_type seed) {
  std::mt19937 random(seed);
  Bytes bytes(n);
  for (auto& b : bytes)
    b = static_cast<std::uint8_t>(random());
  return bytes;
}

// A stream of size output bytes that uses every command kind, overlapping
// copies of every short period, and long runs and copies, so that most of it
// takes the fast decoder's word-wide path.
BitStream mixedStream(int size, BitStream s = BitStream(), int written = 0) {
  size += written;
  std::mt19937 random(7);
  int step = 0;
  while (written < size) {
    const int left = size - written;
    const int choice = step++ % 9;
    if (written < 16 || choice == 0 || left < 2) {
      const int n = std::min(left, written < 16 ? 16 : 1 + static_cast<int>(random() % 264));
      const Bytes run = pseudoRandomBytes(static_cast<std::size_t>(n), random());
      for (std::size_t i = 0; i < run.size(); i += 264) {
        const auto end = std::min(run.size(), i + 264);
        s.literals(Bytes(run.begin() + static_cast<std::ptrdiff_t>(i),
                         run.begin() + static_cast<std::ptrdiff_t>(end)));
      }
      written += n;
      continue;
    }
    const int maxDistance = std::min(written, 4096);
    int length = 2 + static_cast<int>(random() % 255);
    int distance = 1 + static_cast<int>(random() % static_cast<unsigned>(maxDistance));
    if (choice <= 3) {
      length = 1 + choice;  // the fixed lengths 2, 3 and 4, at short offsets
      distance = 1 + static_cast<int>(random() % static_cast<unsigned>(std::min(written, 256)));
    } else if (choice == 4) {
      distance = 1 + step % 7;  // an overlapping copy of period 1 to 7
    }
    length = std::min(length, left);
    s.copy(length, distance);
    written += length;
  }
  return s;
}

struct CrossCase {
  std::string name;
  Bytes data;
  int ch;
  int size;
  DecodeFault fault;  // what the reference reports, so the case is what it claims
};

void PrintTo(const CrossCase& c, std::ostream* os) {
  *os << c.name;
}

CrossCase wellFormed(std::string name, const BitStream& s, int size, int spare = 0) {
  return {std::move(name), s.bytes(s.naturalCh(), spare), s.naturalCh(), size, DecodeFault::none};
}

// The stream cut short: its first `cut` bytes are gone.
CrossCase cutShort(std::string name, const BitStream& s, int size, std::size_t cut) {
  Bytes data = s.bytes(s.naturalCh());
  data.erase(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(cut));
  return {std::move(name), data, s.naturalCh(), size, DecodeFault::streamExhausted};
}

std::vector<CrossCase> crossCases() {
  std::vector<CrossCase> cases;
  const Bytes abcd = test::fromText("abcd");
  // Worked sections of the format.
  cases.push_back({"AlignedLiteralRun", fromHex("82 42 C2 22 18"), 5, 4, DecodeFault::none});
  cases.push_back({"LiteralsThenShortCopy", fromHex("00 A0 90 50"), 7, 4, DecodeFault::none});
  cases.push_back(
      {"OverlappingLongCopy", fromHex("40 01 07 0C 8D 8C 08"), 4, 12, DecodeFault::none});
  cases.push_back({"RepeatedText", fromHex("D8 0E C6 80 05 0E 19 1B 1A D0 7A 79 79 04"), 3, 84,
                   DecodeFault::none});

  // Every command kind at its extremes.
  cases.push_back(wellFormed("OneByteOutput", BitStream().literals({0x5A}), 1));
  cases.push_back(wellFormed("EightLiterals", BitStream().literals(pseudoRandomBytes(8, 1)), 8));
  cases.push_back(wellFormed("NineLiterals", BitStream().literals(pseudoRandomBytes(9, 2)), 9));
  cases.push_back(
      wellFormed("LongestLiteralRun", BitStream().literals(pseudoRandomBytes(264, 3)), 264));
  const Bytes wide = pseudoRandomBytes(264, 4);
  cases.push_back(wellFormed("CopyTwoFromFarthest", BitStream().literals(wide).copy(2, 256), 266));
  cases.push_back(wellFormed("CopyThreeFromFarthest",
                             BitStream().literals(wide).literals(wide).copy(3, 512), 531));
  cases.push_back(wellFormed(
      "CopyFourFromFarthest",
      BitStream().literals(wide).literals(wide).literals(wide).literals(wide).copy(4, 1024), 1060));
  cases.push_back(
      wellFormed("CopyOneByte", BitStream().literals(abcd).put(0b110, 3).put(0, 8).put(2, 12), 5));
  {
    BitStream far;
    for (int i = 0; i < 16; ++i)
      far.literals(pseudoRandomBytes(256, 10 + static_cast<std::uint32_t>(i)));
    cases.push_back(wellFormed("LongestCopyFromFarthest", far.copy(256, 4096), 4352));
  }
  for (int period = 1; period <= 9; ++period) {
    cases.push_back(wellFormed("OverlappingCopyPeriod" + std::to_string(period),
                               BitStream()
                                   .literals(pseudoRandomBytes(9, 20))
                                   .copy(256, period)
                                   .copy(5, period)
                                   .copy(9, period),
                               279));
  }
  cases.push_back(wellFormed("ShortApartCopies",
                             BitStream().literals(abcd).copy(2, 3).copy(3, 5).copy(4, 6).copy(7, 7),
                             20));

  // Sizes and the edges of both buffers.
  cases.push_back(wellFormed("LargestOutput", mixedStream(65535), 65535));
  cases.push_back(wellFormed("MixedJustUnderRoomy", mixedStream(279), 279));
  cases.push_back(wellFormed("MixedJustRoomy", mixedStream(280), 280));
  cases.push_back(wellFormed("MixedLong", mixedStream(9000), 9000));
  cases.push_back(wellFormed("SpareLeadingBytes", mixedStream(3000), 3000, 11));
  {
    // Eight long runs one after another, 2123 bits each: they leap further
    // than the 16384 bit positions the map loop maps at a time.
    BitStream runs;
    for (int i = 0; i < 8; ++i)
      runs.literals(pseudoRandomBytes(264, 60 + static_cast<std::uint32_t>(i)));
    cases.push_back(wellFormed("LongRunsThenMixed", mixedStream(3000, runs, 8 * 264), 5112));
  }
  cases.push_back(wellFormed("SpareLeadingBytesSmall", BitStream().literals(abcd), 4, 3));
  for (int n = 5; n <= 10; ++n) {
    // Streams of 6 to 12 bytes cross the point where whole words give out.
    BitStream s = BitStream().literals(pseudoRandomBytes(static_cast<std::size_t>(n), 30));
    cases.push_back(wellFormed("ShortStreamRunOf" + std::to_string(n), s, n));
  }

  // ch at its edges. With ch 0 the last byte counts only in the checksum.
  {
    const BitStream s = BitStream().literals(abcd).copy(4, 4);
    Bytes data = s.bytes(0);
    data.back() = 0xC3;
    cases.push_back({"ChZero", data, 0, 8, DecodeFault::none});
    cases.push_back({"ChEight", s.bytes(8), 8, 8, DecodeFault::none});
  }
  {
    // Zero literals read from zeros: the bits past the last byte's eighth.
    BitStream zeros;
    for (int i = 0; i < 16; ++i)
      zeros.literals({0});
    zeros.literals(abcd).copy(256, 3).copy(100, 7);
    cases.push_back({"ChTwoHundredRoomy", zeros.bytes(200), 200, 376, DecodeFault::none});
    // The literal's fourth bit is the ninth of the stream, so it must be 0.
    cases.push_back({"ChNine", BitStream().literals({0x0F}).bytes(9), 9, 1, DecodeFault::none});
  }
  // ch 255 and one data byte: 255 bits, 19 literal zeros of 13 bits, 8 over.
  cases.push_back({"ChMaxUsedUp", {0x00}, 255, 19, DecodeFault::none});
  cases.push_back({"ChMaxRunsOut", {0x00}, 255, 20, DecodeFault::streamExhausted});
  cases.push_back({"ChMaxRoomyRunsOut", {0x00}, 255, 300, DecodeFault::streamExhausted});
  cases.push_back({"ChZeroOneByte", {0xAB}, 0, 1, DecodeFault::streamExhausted});

  // The stream runs out at several points.
  const BitStream longRun = BitStream().literals(pseudoRandomBytes(264, 40));
  cases.push_back(cutShort("RunsOutInLongRun", longRun, 264, 100));
  cases.push_back(cutShort("RunsOutAtLongRunEnd", longRun, 264, 1));
  cases.push_back(
      cutShort("RunsOutInShortRun", BitStream().literals(pseudoRandomBytes(8, 41)), 8, 3));
  const BitStream mixed = mixedStream(5000);
  const std::size_t mixedBytes = mixed.bytes(mixed.naturalCh()).size();
  for (const std::size_t cut : {std::size_t{1}, std::size_t{9}, mixedBytes / 2, mixedBytes - 20}) {
    cases.push_back(cutShort("RunsOutInMixedCut" + std::to_string(cut), mixed, 5000, cut));
  }
  // In the fields of a copy: the length, then the offset.
  {
    // With the natural ch the stream ends exactly where its bits end.
    const BitStream inLength = BitStream().literals(abcd).put(0b110, 3).put(1, 3);
    cases.push_back({"RunsOutInCopyLength", inLength.bytes(inLength.naturalCh()),
                     inLength.naturalCh(), 40, DecodeFault::streamExhausted});
    const BitStream inOffset = BitStream().literals(abcd).put(0b110, 3).put(9, 8).put(1, 4);
    cases.push_back({"RunsOutInCopyOffset", inOffset.bytes(inOffset.naturalCh()),
                     inOffset.naturalCh(), 40, DecodeFault::streamExhausted});
  }
  cases.push_back({"RunsOutInFirstBits", BitStream().put(0b1, 1).bytes(1), 1, 300,
                   DecodeFault::streamExhausted});

  // A command that would store more than the output has left.
  cases.push_back({"LiteralRunPastStart", BitStream().literals(abcd).bytes(8), 8, 3,
                   DecodeFault::outputOverflow});
  cases.push_back({"LongRunPastStart", longRun.bytes(8), 8, 263, DecodeFault::outputOverflow});
  cases.push_back({"CopyPastStart", BitStream().literals(abcd).copy(4, 4).bytes(8), 8, 7,
                   DecodeFault::outputOverflow});
  {
    // A few bytes left, a copy one longer, and bits to spare after it: no
    // store of the fast path may take it.
    for (const int left : {10, 20, 31}) {
      BitStream s;
      for (int i = 0; i < 4; ++i)
        s.literals(pseudoRandomBytes(8, 50 + static_cast<std::uint32_t>(i)));
      s.copy(left + 1, 32).literals(pseudoRandomBytes(16, 55));
      cases.push_back({"CopyPastStartWith" + std::to_string(left) + "Left", s.bytes(8), 8,
                       32 + left, DecodeFault::outputOverflow});
    }
  }
  {
    const BitStream s = mixedStream(5000);
    cases.push_back({"MixedPastStart", s.bytes(s.naturalCh()), s.naturalCh(), 4990,
                     DecodeFault::outputOverflow});
  }

  // A copy whose source lies at or beyond the output's end.
  cases.push_back({"CopyBeforeAnyOutput", BitStream().copy(2, 1).put(0, 6).bytes(8), 8, 4,
                   DecodeFault::copyOutOfRange});
  cases.push_back({"CopyBeforeAnyOutputRoomy", BitStream().copy(2, 1).put(0, 6).bytes(8), 8, 400,
                   DecodeFault::copyOutOfRange});
  cases.push_back({"CopyJustBeyondEnd", BitStream().literals(abcd).copy(3, 5).bytes(8), 8, 400,
                   DecodeFault::copyOutOfRange});
  {
    // Deep inside a long section, after many good commands.
    BitStream s = mixedStream(3000);
    s.copy(8, 4000);
    cases.push_back({"CopyBeyondEndDeep", s.bytes(s.naturalCh()), s.naturalCh(), 5000,
                     DecodeFault::copyOutOfRange});
  }
  return cases;
}

class FastMatchesReference : public testing::TestWithParam<CrossCase> {};

TEST_P(FastMatchesReference, OnOutputChecksumFaultAndUnreadBytes) {
  const CrossCase& c = GetParam();
  const Decoding reference = expectSameResults(c.data, c.ch, c.size);
  EXPECT_EQ(reference.result.fault, c.fault) << "the case is not what its name says";
}

std::string caseName(const testing::TestParamInfo<CrossCase>& param) {
  return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(CraftedStreams, FastMatchesReference, testing::ValuesIn(crossCases()),
                         caseName);

// Long copies (over 32 bytes), which the fast loops copy in 32-byte blocks
// when the distance and the room allow and otherwise leave to the checked
// path: every length at the block edges, every distance around 32 and the
// length, and every amount of output left after the copy, down to none.
// The copy follows `written` literal bytes and `after` bytes of short runs
// follow it. It may instead be one byte longer than the output has left,
// reach one byte beyond what is written, or be followed by a run one byte
// longer than what is left. Spare bytes at the stream's start keep the
// fast loops' room to the last command.
enum class LongCopyEnd { fits, copyOverflows, outOfRange, runOverflows };

struct LongCopyCase {
  int length;
  int distance;
  int after;
  LongCopyEnd end;
};

BitStream shortRuns(BitStream s, int n, std::uint32_t seed) {
  for (int i = 0; i < n; i += 8)
    s.literals(pseudoRandomBytes(static_cast<std::size_t>(std::min(8, n - i)),
                                 seed + static_cast<std::uint32_t>(i)));
  return s;
}

std::vector<LongCopyCase> longCopyCases() {
  std::vector<LongCopyCase> cases;
  for (const int length : {33, 63, 64, 65, 255, 256}) {
    for (const int distance : {1, 16, 31, 32, 33, length - 1, length, 4096}) {
      for (const int after : {0, 1, 8, 31, 32, 33, 64, 200}) {
        for (const LongCopyEnd end : {LongCopyEnd::fits, LongCopyEnd::copyOverflows,
                                      LongCopyEnd::outOfRange, LongCopyEnd::runOverflows}) {
          cases.push_back({length, distance, after, end});
        }
      }
    }
  }
  return cases;
}

DecodeFault faultOf(LongCopyEnd end) {
  switch (end) {
    case LongCopyEnd::fits:
      return DecodeFault::none;
    case LongCopyEnd::outOfRange:
      return DecodeFault::copyOutOfRange;
    default:
      return DecodeFault::outputOverflow;
  }
}

struct LongCopySection {
  Bytes data;
  int ch;
  int size;
};

LongCopySection longCopySection(const LongCopyCase& c) {
  const int written = c.end == LongCopyEnd::outOfRange ? c.distance - 1 : 4096;
  BitStream s;
  for (int i = 0; i < written; i += 256)
    s.literals(pseudoRandomBytes(static_cast<std::size_t>(std::min(256, written - i)),
                                 static_cast<std::uint32_t>(i)));
  s.copy(c.length, c.distance);
  s = shortRuns(s, c.after, 90);
  int size = written + c.length + c.after;
  if (c.end == LongCopyEnd::copyOverflows) {
    size = written + c.length - 1;
  } else if (c.end == LongCopyEnd::runOverflows) {
    s.literals({0x11, 0x22});
    size += 1;
  }
  return {s.bytes(s.naturalCh(), 16), s.naturalCh(), size};
}

std::string longCopyName(const LongCopyCase& c) {
  return "copy " + std::to_string(c.length) + " from " + std::to_string(c.distance) + ", " +
         std::to_string(c.after) + " after, end " + std::to_string(static_cast<int>(c.end));
}

TEST(FastMatchesReferenceLongCopies, EveryLengthDistanceAndRoomLeft) {
  for (const LongCopyCase& c : longCopyCases()) {
    SCOPED_TRACE(longCopyName(c));
    const LongCopySection section = longCopySection(c);
    const Decoding reference = expectSameResults(section.data, section.ch, section.size);
    EXPECT_EQ(reference.result.fault, faultOf(c.end)) << "the case is not what its name says";
  }
}

// The same sections decoded side by side, at every width and in both loops:
// the interleaved walk takes a long copy in blocks within one lane, counts
// the room its blocks use, and leaves the other lanes' state alone.
TEST(FastMatchesReferenceLongCopies, InterleavedLanes) {
  const std::vector<LongCopyCase> cases = longCopyCases();
  std::vector<LongCopySection> sections;
  std::vector<Bytes> expected;
  std::vector<DecodeResult> reference;
  for (const LongCopyCase& c : cases) {
    sections.push_back(longCopySection(c));
    const LongCopySection& section = sections.back();
    expected.emplace_back(static_cast<std::size_t>(section.size), std::uint8_t{0x5C});
    reference.push_back(decodeSectionChecked(
        section.data.data(), expected.back().data(), static_cast<std::uint8_t>(section.ch),
        static_cast<std::int32_t>(section.data.size()), section.size));
  }
  for (const FastLoop loop : {FastLoop::best, FastLoop::portable}) {
    for (const int width : {2, 3, 4}) {
      SCOPED_TRACE("width " + std::to_string(width));
      std::vector<Bytes> outputs;
      std::vector<FastJob> jobs;
      for (const LongCopySection& section : sections) {
        outputs.emplace_back(static_cast<std::size_t>(section.size), std::uint8_t{0x5C});
      }
      for (std::size_t i = 0; i < sections.size(); ++i) {
        jobs.push_back({sections[i].data.data(), outputs[i].data(),
                        static_cast<std::uint8_t>(sections[i].ch),
                        static_cast<std::int32_t>(sections[i].data.size()), sections[i].size});
      }
      std::vector<DecodeResult> results(jobs.size());
      decodeSectionsFastUsing(loop, width, jobs.data(), results.data(), jobs.size());
      for (std::size_t i = 0; i < sections.size(); ++i) {
        SCOPED_TRACE(longCopyName(cases[i]));
        EXPECT_EQ(results[i].fault, reference[i].fault);
        EXPECT_EQ(results[i].checksum, reference[i].checksum);
        EXPECT_EQ(results[i].unreadBytes, reference[i].unreadBytes);
        EXPECT_TRUE(outputs[i] == expected[i]) << "the outputs differ";
      }
    }
  }
}

// Two long copies in a row, the second from the first's bytes, then short
// commands: the advance map's walk goes on after a copy taken in blocks and
// counts the room it used.
TEST(FastMatchesReferenceLongCopies, ChainedLongCopies) {
  for (const int first : {33, 64, 65, 256}) {
    for (const int second : {33, 96, 256}) {
      for (const int after : {0, 1, 31, 32, 33}) {
        SCOPED_TRACE(std::to_string(first) + " then " + std::to_string(second) + ", " +
                     std::to_string(after) + " after");
        BitStream s = shortRuns(BitStream(), 64, 7);
        s.copy(first, 40).copy(second, 32).copy(first, 64 + first);
        s = shortRuns(s, after, 11);
        const int size = 64 + 2 * first + second + after;
        const int ch = s.naturalCh();
        EXPECT_EQ(expectSameResults(s.bytes(ch, 16), ch, size).result.fault, DecodeFault::none);
        // One byte short: the last command overflows.
        expectSameResults(s.bytes(ch, 16), ch, size - 1);
      }
    }
  }
}

TEST(FastMatchesReference, ZeroSizesStayInsideTheBuffers) {
  std::uint8_t byte = 0x00;
  for (const auto& [name, decoder] : fastDecoders) {
    SCOPED_TRACE(name);
    const DecodeResult noData = decoder(&byte, &byte, 8, 0, 1);
    EXPECT_EQ(noData.fault, DecodeFault::streamExhausted);
    EXPECT_EQ(byte, 0x00);
    const DecodeResult noOutput = decoder(&byte, nullptr, 8, 1, 0);
    const DecodeResult reference = decodeSectionChecked(&byte, nullptr, 8, 1, 0);
    EXPECT_EQ(noOutput.fault, reference.fault);
    EXPECT_EQ(noOutput.checksum, reference.checksum);
    EXPECT_EQ(noOutput.unreadBytes, reference.unreadBytes);
  }
}

// Random bytes: nearly all damaged, stopping in every way at every point.
TEST(FastMatchesReferenceSweep, RandomBytesChAndSizes) {
  std::mt19937 random(20261222);
  for (int i = 0; i < 3000; ++i) {
    const int length = 1 + static_cast<int>(random() % (i % 10 == 0 ? 3000 : 40));
    const int size = 1 + static_cast<int>(random() % (i % 7 == 0 ? 5000 : 400));
    const int ch = static_cast<int>(random() % 256);
    Bytes data = pseudoRandomBytes(static_cast<std::size_t>(length), random());
    if (i % 3 == 0) {
      for (auto& b : data)
        b = static_cast<std::uint8_t>(b & random() & random());  // mostly zero bits
    }
    SCOPED_TRACE("iteration " + std::to_string(i));
    expectSameResults(data, ch, size);
    if (HasFailure())
      return;
  }
}

// Random well-formed streams, then the same with a size, ch, cut or flipped
// bits that damage them.
TEST(FastMatchesReferenceSweep, RandomStreamsWholeAndDamaged) {
  std::mt19937 random(65535);
  for (int i = 0; i < 1500; ++i) {
    const int size = 1 + static_cast<int>(random() % (i % 5 == 0 ? 20000 : 600));
    BitStream s;
    int written = 0;
    while (written < size) {
      const int left = size - written;
      if (written == 0 || random() % 3 == 0) {
        const int n = std::min(left, 1 + static_cast<int>(random() % (random() % 2 ? 8 : 264)));
        s.literals(pseudoRandomBytes(static_cast<std::size_t>(n), random()));
        written += n;
        continue;
      }
      const int length = std::min(left, 2 + static_cast<int>(random() % (random() % 2 ? 3 : 255)));
      if (length < 2) {
        s.literals({static_cast<std::uint8_t>(random())});
        ++written;
        continue;
      }
      const int reach = std::min(written, 4096);
      const int near = std::min(reach, 9);
      const int distance =
          1 + static_cast<int>(random() % static_cast<unsigned>(random() % 2 ? near : reach));
      s.copy(length, distance);
      written += length;
    }
    int ch = random() % 2 ? s.naturalCh() : static_cast<int>(random() % 9);
    const int spare = random() % 4 == 0 ? static_cast<int>(random() % 20) : 0;
    Bytes data = s.bytes(ch, spare);
    int outputSize = size;
    switch (random() % 6) {
      case 1:
        if (data.size() > 1)
          data.erase(data.begin(),
                     data.begin() + 1 + static_cast<std::ptrdiff_t>(random() % (data.size() - 1)));
        break;
      case 2:
        for (int flips = 1 + static_cast<int>(random() % 3); flips > 0; --flips)
          data[random() % data.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
        break;
      case 3:
        outputSize = 1 + static_cast<int>(random() % static_cast<unsigned>(size + 300));
        break;
      case 4:
        ch = static_cast<int>(random() % 256);
        break;
      default:
        break;
    }
    SCOPED_TRACE("iteration " + std::to_string(i));
    expectSameResults(data, ch, outputSize);
    if (HasFailure())
      return;
  }
}

// The stream's first bit at every offset: each ch from 0 to 255, with zero
// literals first so that the bits past the last byte's eighth are zeros,
// then every kind of command, so that fields and literal bytes sit at every
// bit offset of the mirrored words.
TEST(FastMatchesReferenceEdges, EveryCh) {
  for (int ch = 0; ch <= 255; ++ch) {
    BitStream zeros;
    int written = 0;
    for (; 13 * written < ch; ++written)
      zeros.literals({0});
    const BitStream s = mixedStream(700, zeros, written);
    SCOPED_TRACE("ch " + std::to_string(ch));
    expectSameResults(s.bytes(ch), ch, 700 + written);
    if (HasFailure())
      return;
  }
}

// Every output size up to 300: the last 32 bytes, where the wide stores
// would reach below index 0, and the end of the stream, where a fast
// command's bits may run out, are finished command by command. Each stream
// also into outputs a little too small (the last commands overflow) and too
// large (the stream runs out), cut short by one byte and with a bit flipped.
TEST(FastMatchesReferenceEdges, EverySizeWholeAndDamaged) {
  for (int size = 1; size <= 300; ++size) {
    const BitStream s = mixedStream(size);
    const Bytes data = s.bytes(s.naturalCh());
    SCOPED_TRACE("size " + std::to_string(size));
    for (const int outputSize : {size, size - 1, size - 7, size - 16, size + 1, size + 20}) {
      if (outputSize >= 0)
        expectSameResults(data, s.naturalCh(), outputSize);
    }
    expectSameResults(Bytes(data.begin() + 1, data.end()), s.naturalCh(), size);
    Bytes flipped = data;
    flipped[static_cast<std::size_t>(size) % flipped.size()] ^= 0x10;
    expectSameResults(flipped, s.naturalCh(), size);
    if (HasFailure())
      return;
  }
}

// A stream cut at every byte, and every bit of its first bytes flipped: the
// fault can strike any command, fast or out of line, at any point.
TEST(FastMatchesReferenceEdges, EveryCutAndEveryFlip) {
  const BitStream s = mixedStream(2000);
  const Bytes data = s.bytes(s.naturalCh());
  for (std::size_t cut = 1; cut < data.size(); ++cut) {
    SCOPED_TRACE("cut " + std::to_string(cut));
    expectSameResults(Bytes(data.begin() + static_cast<std::ptrdiff_t>(cut), data.end()),
                      s.naturalCh(), 2000);
    if (HasFailure())
      return;
  }
  for (std::size_t bit = 0; bit < 8 * 64; ++bit) {
    Bytes flipped = data;
    flipped[flipped.size() - 1 - bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
    SCOPED_TRACE("flipped bit " + std::to_string(bit));
    expectSameResults(flipped, s.naturalCh(), 2000);
    if (HasFailure())
      return;
  }
}

// Sizes no section header can give are decoded all the same.
TEST(FastMatchesReferenceEdges, BeyondAnySectionSize) {
  const BitStream s = mixedStream(70000);
  const Bytes data = s.bytes(s.naturalCh());
  expectSameResults(data, s.naturalCh(), 70000);
  expectSameResults(data, s.naturalCh(), 65536);
  expectSameResults(data, s.naturalCh(), 65535);
}

}  // namespace
}  // namespace quarnel
