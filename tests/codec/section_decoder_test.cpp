/*
 * Checks the section decoder at three levels: whole sections, the bit reader alone, and the check
 * that stops after a given number of commands. The table cases each carry a stream, its ch and
 * everything the decoding must report, and one parameterised test runs them through both the
 * checked and the plain decoder. Streams are consumed from their last byte back to their first and
 * output is filled from its end towards its start, so literals put in as 1, 2, 3 come out as 3, 2,
 * 1. The last test uses pseudo-random streams and takes the whole decoding as the reference.
 */
#include "codec/section_decoder.h"

#include <gtest/gtest.h>

#include "tests/support/bit_stream.h"
#include "tests/support/hex.h"

namespace quarnel {
namespace {

using test::BitStream;
using test::fromHex;
using test::fromText;
using Bytes = std::vector<std::uint8_t>;

struct Decoded {
  Bytes output;
  DecodeResult result;
};

// Decodes into buffers of exactly the stated sizes, so that the sanitizer
// build catches any access outside them.
Decoded decode(const Bytes& data, int ch, std::size_t size) {
  auto source = std::make_unique<std::uint8_t[]>(data.size());
  std::copy(data.begin(), data.end(), source.get());
  // make_unique zeroes the array, so bytes the decoder never writes compare as 0. The damaged
  // cases depend on this: "00 62 61" expects an untouched first byte.
  auto target = std::make_unique<std::uint8_t[]>(size);
  const DecodeResult result =
      decodeSectionChecked(source.get(), target.get(), static_cast<std::uint8_t>(ch),
                           static_cast<std::int32_t>(data.size()), static_cast<std::int32_t>(size));
  return {Bytes(target.get(), target.get() + size), result};
}

// The checksum is the XOR of the fetched stream bytes, the last one included: 82 ^ 42 ^ C2 ^ 22 ^
// 18 gives 0x38 for AlignedLiteralRun.
std::uint8_t xorOf(const Bytes& bytes) {
  std::uint8_t x = 0;
  for (auto b : bytes)
    x ^= b;
  return x;
}

Bytes repeat(const std::string& unit, int times) {
  std::string s;
  for (int i = 0; i < times; ++i)
    s += unit;
  return fromText(s);
}

// The length of expected is also the output size handed to the decoder, so a damaged case must
// list its untouched zero bytes too. unread counts the bytes at the front of data that were never
// fetched.
struct DecodeCase {
  const char* name;
  Bytes data;
  int ch;
  Bytes expected;
  std::uint32_t checksum;
  DecodeFault fault = DecodeFault::none;
  std::int32_t unread = 0;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DecodeCase; otherwise failures dump the raw object.
void PrintTo(const DecodeCase& c, std::ostream* os) {
  *os << c.name;
}

class DecodeTable : public testing::TestWithParam<DecodeCase> {};

// GoogleTest accepts only letters, digits and underscores here, and names must be unique within
// one instantiation.
std::string caseName(const testing::TestParamInfo<DecodeCase>& param) {
  return param.param.name;
}

TEST_P(DecodeTable, GivesTheStatedBytesChecksumAndFault) {
  const DecodeCase& c = GetParam();
  const Decoded d = decode(c.data, c.ch, c.expected.size());
  EXPECT_EQ(d.output, c.expected);
  EXPECT_EQ(d.result.checksum, c.checksum);
  EXPECT_EQ(d.result.fault, c.fault);
  EXPECT_EQ(d.result.unreadBytes, c.unread);
  // The plain decoder must return the same checksum even for streams that fault. Its output goes
  // to a temporary that lives until the whole comparison is done.
  EXPECT_EQ(decodeSection(c.data.data(), Bytes(c.expected.size()).data(),
                          static_cast<std::uint8_t>(c.ch), static_cast<std::int32_t>(c.data.size()),
                          static_cast<std::int32_t>(c.expected.size())),
            c.checksum);
}

// The worked sections of the format, bytes after the header only.
INSTANTIATE_TEST_SUITE_P(
    WorkedSections, DecodeTable,
    testing::Values(
        DecodeCase{"AlignedLiteralRun", fromHex("82 42 C2 22 18"), 5, fromHex("41 42 43 44"), 0x38},
        DecodeCase{"LiteralsThenShortCopy", fromHex("00 A0 90 50"), 7, fromHex("41 41 41 42"),
                   0x60},
        DecodeCase{"OverlappingLongCopy", fromHex("40 01 07 0C 8D 8C 08"), 4, repeat("abc", 4),
                   0x43},
        DecodeCase{"HelloWorld", fromHex("12 A6 36 36 F6 34 04 EE F6 4E 36 26 84 50 A0 07"), 3,
                   fromText("Hello, world!\n"), 0x47},
        DecodeCase{"RepeatedText", fromHex("D8 0E C6 80 05 0E 19 1B 1A D0 7A 79 79 04"), 3,
                   repeat("abcabcabcabcabcabcabcabc-xyz", 3), 0x2D}),
    caseName);

// Takes 13 bits: two for the command kind, three for the run length and eight for the byte. With
// ch 5 that is exactly two stream bytes, 5 + 8.
BitStream oneLiteral(std::uint8_t byte) {
  return BitStream().literals({byte});
}

// expected is given in output order, the reverse of the order in which literals enter the stream.
// The spare bytes sit at the front, where reading would arrive last, so they count as unread and
// stay out of the checksum.
DecodeCase fromStream(const char* name, const BitStream& s, const Bytes& expected, int ch,
                      int spare = 0) {
  const Bytes data = s.bytes(ch, spare);
  // A well-formed stream is used up to its first byte, spare bytes aside.
  const Bytes fetched(data.begin() + spare, data.end());
  return {name, data, ch, expected, xorOf(fetched), DecodeFault::none, spare};
}

// 264 is the most a long literal run can state: an 8-bit field, at most 255, plus 9. Neighbouring
// bytes differ, so a slip by one position shows.
Bytes longLiteralRun() {
  Bytes bytes(264);
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, DecodeTable,
    testing::Values(
        fromStream("OneByteOutput", oneLiteral(0x5A), {0x5A}, oneLiteral(0x5A).naturalCh()),
        // ch 0: the last byte gives no bits, yet counts in the checksum.
        [] {
          DecodeCase c = fromStream("ChZero", oneLiteral(0x5A), {0x5A}, 0);
          // Changing the checksum by 0xC3 alone is right only because the replaced byte held no
          // stream bits and was 0.
          c.data.back() = 0xC3;
          c.checksum ^= 0xC3;
          return c;
        }(),
        fromStream("ChEight", BitStream().literals({1, 2, 3}), {3, 2, 1}, 8),
        // ch 10: bits 8 and 9 of the last byte read as 0, then the byte before.
        fromStream("ChAboveEight", BitStream().put(0, 5).put(0xE7, 8), {0xE7}, 10),
        fromStream("SpareLeadingBytes", oneLiteral(0x77), {0x77}, 5, 3),
        [] {
          const Bytes run = longLiteralRun();
          return fromStream("LongestLiteralRun", BitStream().literals(run),
                            Bytes(run.rbegin(), run.rend()), 3);
        }(),
        fromStream("LongestCopy", BitStream().literals({9}).copy(256, 1), Bytes(257, 9), 8),
        fromStream(
            "EachCopyKind",
            BitStream().literals(fromText("abcd")).copy(2, 2).copy(3, 4).copy(4, 7).copy(5, 9),
            fromText("cdcdcdcdccdcdcdcba"), 1)),
    caseName);

// Every damaged stream stops inside its buffers, before the offending
// command writes; what it did write stays, the rest of the output stays 0.
INSTANTIATE_TEST_SUITE_P(
    DamagedStreams, DecodeTable,
    testing::Values(
        // The third literal would need the byte before the first: the two
        // stored stay, the one being assembled is not stored.
        [] {
          // 2 + 3 + 8 + 8 + 3 bits fill three bytes exactly, which leaves the third literal with
          // three of its eight bits.
          const Bytes data =
              BitStream().put(0b00, 2).put(2, 3).put(0x61, 8).put(0x62, 8).put(0x6, 3).bytes(8);
          return DecodeCase{"StreamRunsOutMidLiteral", data,        8,
                            fromHex("00 62 61"),       xorOf(data), DecodeFault::streamExhausted};
        }(),
        DecodeCase{"ChZeroWithOneByte", {0xAB}, 0, {0}, 0xAB, DecodeFault::streamExhausted},
        [] {
          // The run's kind and length take five bits, all in the last byte. The overflow is known
          // from them, so only that byte is fetched and the other four of the 37-bit stream stay
          // unread.
          const Bytes data = BitStream().literals({1, 2, 3, 4}).bytes(8);
          return DecodeCase{"LiteralRunLongerThanOutput",
                            data,
                            8,
                            Bytes(3),
                            data.back(),
                            DecodeFault::outputOverflow,
                            static_cast<std::int32_t>(data.size() - 1)};
        }(),
        [] {
          // One byte is produced and three are left, one short of the copy's four. The command
          // reaches into the first stream byte, so every byte is in the checksum.
          const Bytes data = BitStream().literals({1}).copy(4, 1).bytes(8);
          return DecodeCase{"CopyLongerThanOutputLeft", data,        8,
                            fromHex("00 00 00 01"),     xorOf(data), DecodeFault::outputOverflow};
        }(),
        [] {
          // The copy takes ten bits and the six zeros complete the second byte. Distance 1 is
          // already too far when nothing has been produced.
          const Bytes data = BitStream().copy(2, 1).put(0, 6).bytes(8);
          return DecodeCase{"CopyBeforeAnyOutput",      data, 8, Bytes(4), xorOf(data),
                            DecodeFault::copyOutOfRange};
        }(),
        [] {
          // Distance 3 is one more than the two bytes produced so far.
          const Bytes data = BitStream().literals({7, 8}).copy(2, 3).bytes(5);
          return DecodeCase{"CopySourceBeyondEnd",  data,        5,
                            fromHex("00 00 08 07"), xorOf(data), DecodeFault::copyOutOfRange};
        }()),
    caseName);

TEST(ReadBits, TakesBitsLowFirstAndFirstBitBecomesMostSignificant) {
  const Bytes data = fromHex("A5 0F");
  DecoderState state{};
  state.source = data.data();
  state.sourceIndex = 1;
  state.currentByte = data[1];
  // The state is set up by hand as if the last byte were already loaded; bitCount is then one more
  // than the bits still unread in currentByte.
  state.bitCount = 9;  // ch 8
  EXPECT_EQ(readBits(4, state), 0b1111u);
  EXPECT_EQ(readBits(6, state), 0b000010u);  // 0x0F's high nibble, then 0xA5's bits 0, 1
  // Only 0xA5 was fetched by readBits; 0x0F was loaded by hand and never entered the checksum.
  EXPECT_EQ(state.computedChecksum, 0xA5u);
  EXPECT_EQ(state.sourceIndex, 0);
}

TEST(ReadBits, RunningOutIsStickyAndAddsNothingToTheChecksum) {
  const Bytes data = fromHex("FF");
  DecoderState state{};
  state.source = data.data();
  state.currentByte = 0xFF;
  state.bitCount = 3;  // ch 2
  state.computedChecksum = 0xFF;
  EXPECT_EQ(readBits(2, state), 0b11u);
  readBits(1, state);
  EXPECT_EQ(state.fault, DecodeFault::streamExhausted);
  EXPECT_EQ(readBits(8, state), 0u);
  EXPECT_EQ(state.computedChecksum, 0xFFu);
}

TEST(DecodeSection, ZeroSizesStayInsideTheBuffers) {
  std::uint8_t byte = 0x00;
  EXPECT_EQ(decodeSectionChecked(&byte, &byte, 8, 0, 1).fault, DecodeFault::streamExhausted);
  // A zero byte reads as a run of one literal, which an output of size 0 cannot hold.
  EXPECT_EQ(decodeSectionChecked(&byte, nullptr, 8, 1, 0).fault, DecodeFault::outputOverflow);
}

// The first commands of a stream decoded alone: sound until the command
// that faults, and then not, however many are asked for past it.
TEST(FirstCommandsSound, FalseFromTheCommandThatFaults) {
  struct Case {
    const char* name;
    BitStream stream;
    std::size_t size;
    int faultsAt;  // 0: never
  };
  // Faulting commands are counted from 1. In overflowThird the first two runs fill 3 of 4 bytes
  // and the third wants 3 more; in exhaustedFourth 3 of 10 bytes are filled when the bits end. The
  // sound stream fills its 9 bytes exactly, 3 + 2 + 3 + 1.
  const std::vector<Case> cases = {
      {"copyFirst", BitStream().copy(2, 1).literals({1}), 3, 1},
      {"copyTooFar", BitStream().literals({1, 2}).copy(2, 5), 4, 2},
      {"overflowThird", BitStream().literals({1, 2}).literals({3}).literals({4, 5, 6}), 4, 3},
      {"exhaustedFourth", BitStream().literals({1}).literals({2}).literals({3}), 10, 4},
      {"sound", BitStream().literals({1, 2, 3}).copy(2, 1).copy(3, 2).literals({4}), 9, 0},
  };
  for (const Case& c : cases) {
    const int ch = c.stream.naturalCh();
    const Bytes data = c.stream.bytes(ch);
    Bytes target(c.size);
    // Counts past the last command are included: a finished sound stream must stay sound when more
    // commands are asked for.
    for (int commands = 0; commands <= 8; ++commands) {
      const bool sound = c.faultsAt == 0 || commands < c.faultsAt;
      EXPECT_EQ(firstCommandsSound(data.data(), target.data(), static_cast<std::uint8_t>(ch),
                                   static_cast<std::int32_t>(data.size()),
                                   static_cast<std::int32_t>(c.size), commands),
                sound)
          << c.name << ", " << commands << " commands";
    }
  }
}

// On streams of random bytes: never sound again once not, and with enough
// commands exactly when the whole decoding has no fault.
TEST(FirstCommandsSound, AgreesWithTheWholeDecoding) {
  // The fixed seed makes every run test the same streams, so a reported round can be reproduced.
  std::uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  int sound = 0;
  for (int round = 0; round < 20000; ++round) {
    Bytes data(1 + next() % 40);
    for (std::uint8_t& b : data) {
      b = static_cast<std::uint8_t>(next());
    }
    const int ch = 1 + static_cast<int>(next() % 8);
    const std::size_t size = 1 + next() % 30;
    const Decoded whole = decode(data, ch, size);
    Bytes target(size);
    bool before = true;
    // Steps singly up to 16, then through 144 and 272 to 400. Each command yields at least one
    // byte and the output has at most 30, so the last count always covers the whole stream.
    for (int commands = 0; commands <= 400; commands += commands < 16 ? 1 : 128) {
      const bool now = firstCommandsSound(data.data(), target.data(), static_cast<std::uint8_t>(ch),
                                          static_cast<std::int32_t>(data.size()),
                                          static_cast<std::int32_t>(size), commands);
      ASSERT_TRUE(before || !now) << "round " << round << ", " << commands << " commands";
      before = now;
    }
    ASSERT_EQ(before, whole.result.fault == DecodeFault::none) << "round " << round;
    sound += before;
  }
  // If nearly every random stream faulted, the agreement above would say little about sound ones.
  EXPECT_GT(sound, 100) << "too few sound streams to tell";
}

}  // namespace
}  // namespace quarnel
