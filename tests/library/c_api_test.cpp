// The C interface: round trips over a table of inputs, every error code
// from a crafted section or call, destinations one byte too small. Buffers
// have exactly the sizes passed, so the sanitizer build sees a stray access.
#include "quarnel/quarnel.h"

#include <gtest/gtest.h>

#include <set>
#include <span>
#include <string>
#include <vector>

#include "quarnel/section_header.h"
#include "tests/codec/encoder_samples.h"
#include "tests/support/bit_stream.h"
#include "tests/support/sections.h"

namespace quarnel {
namespace {

using test::Bytes;

// Takes a table of inputs through quarnel_encode_section and back through quarnel_decode_section,
// and a second table of crafted sections through the decoder alone, each row with the code it
// expects. The two wrappers pass a vector's own size as length or capacity, so a test chooses the
// room by sizing the vector, and they hand back the raw result, a byte count or a negative code.
// Null buffers, error texts and version strings have tests of their own.
std::int64_t encode(const Bytes& src, Bytes& dst) {
  return quarnel_encode_section(src.data(), src.size(), dst.data(), dst.size());
}

std::int64_t decode(const Bytes& section, Bytes& dst) {
  return quarnel_decode_section(section.data(), section.size(), dst.data(), dst.size());
}

Bytes bytesOf(const std::string& text) {
  return {text.begin(), text.end()};
}

struct RoundTripCase {
  const char* name;
  Bytes input;
  std::int64_t encodeError;  // 0 when the input makes a section
};

// GoogleTest finds this overload by argument-dependent lookup; without it a failure would print
// the raw bytes of the struct.
void PrintTo(const RoundTripCase& c, std::ostream* os) {
  *os << c.name;
}

class RoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTrip, DecodesToTheInputAndRefusesOneByteTooLittleRoom) {
  const RoundTripCase& c = GetParam();
  // The most a section can take, so a refusal here comes from the input and not from the room.
  Bytes roomy(QUARNEL_SECTION_MAX);
  const std::int64_t n = encode(c.input, roomy);
  if (c.encodeError != 0) {
    EXPECT_EQ(n, c.encodeError) << quarnel_error_name(n);
    return;
  }
  // The header alone is 10 bytes. The assertion also stops a negative code from being used as a
  // length below.
  ASSERT_GT(n, 10) << quarnel_error_name(n);
  const Bytes section(roomy.begin(), roomy.begin() + n);

  const SectionHeader header = headerFromBytes(std::span(section).first<sectionHeaderSize>());
  EXPECT_EQ(header.decompressedSize, c.input.size());
  EXPECT_EQ(header.compressedSize, section.size());
  EXPECT_EQ(header.unusedBytes, (std::array<std::uint8_t, 4>{}));

  // The section again, into exactly its size, then into one byte less.
  Bytes exact(section.size());
  EXPECT_EQ(encode(c.input, exact), n);
  EXPECT_EQ(exact, section);
  // The fill makes a byte written before the refusal visible.
  Bytes short1(section.size() - 1, 0xEE);
  EXPECT_EQ(encode(c.input, short1), QUARNEL_ERROR_CAPACITY_TOO_SMALL);
  EXPECT_EQ(short1, Bytes(section.size() - 1, 0xEE)) << "nothing written";

  // Bytes after the section are not part of it.
  Bytes followed = section;
  followed.insert(followed.end(), {0x03, 0x47, 0x00});
  Bytes output(c.input.size());
  // The decoder takes the section's end from compressedSize in the header, so a longer source
  // changes nothing.
  EXPECT_EQ(decode(followed, output), static_cast<std::int64_t>(c.input.size()));
  EXPECT_EQ(output, c.input);

  // Empty input has already returned above, so size() - 1 cannot wrap. For OneByte the destination
  // has no bytes at all, and the code is still the one for too little room.
  Bytes tooSmall(c.input.size() - 1, 0xEE);
  EXPECT_EQ(decode(section, tooSmall), QUARNEL_ERROR_CAPACITY_TOO_SMALL);
  EXPECT_EQ(tooSmall, Bytes(c.input.size() - 1, 0xEE)) << "nothing written";

  const Bytes cut(section.begin(), section.end() - 1);
  EXPECT_EQ(decode(cut, output), QUARNEL_ERROR_TRUNCATED);
}

// The two refused large inputs fail for different reasons: random bytes of the largest input size
// pack to more than a section holds, while one byte more of a single value would pack small but is
// too long for decompressedSize to state.
INSTANTIATE_TEST_SUITE_P(
    Inputs, RoundTrip,
    testing::Values(
        RoundTripCase{"Empty", {}, QUARNEL_ERROR_EMPTY}, RoundTripCase{"OneByte", {0x41}, 0},
        RoundTripCase{"LargestSizeOfText", test::pseudoText(QUARNEL_SECTION_MAX, 3), 0},
        RoundTripCase{"LargestSizeOfOneByte", Bytes(QUARNEL_SECTION_MAX, 0x00), 0},
        RoundTripCase{"Incompressible", test::randomBytes(4096, 5), 0},
        RoundTripCase{"Repetitive", test::periodic("abcabcabc-xyz", 3000), 0},
        RoundTripCase{"IncompressibleAtTheLargestSize", test::randomBytes(QUARNEL_SECTION_MAX, 6),
                      QUARNEL_ERROR_SECTION_TOO_LARGE},
        RoundTripCase{"OneByteMoreThanASectionHolds", Bytes(QUARNEL_SECTION_MAX + 1, 0x41),
                      QUARNEL_ERROR_INPUT_TOO_LARGE}),
    [](const testing::TestParamInfo<RoundTripCase>& param) {
      // This becomes part of the test's name, so names must be unique within the table and hold
      // only letters, digits and underscores.
      return std::string(param.param.name);
    });

// The first section of the sample file: "Hello, world!\n", 26 bytes.
Bytes helloSection() {
  return bytesOf(test::sampleFirstSection());
}

Bytes cutTo(Bytes bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

// Works on its own copy; at must be below the size, as the index is not checked.
Bytes withByte(Bytes bytes, std::size_t at, std::uint8_t value) {
  bytes[at] = value;
  return bytes;
}

// The checksum is the XOR of data, so it matches and the decoder can object only to the stream or
// the sizes. decompressedSize is stated as given and need not agree with what data decodes to.
Bytes sectionOf(int ch, const Bytes& data, int decompressedSize) {
  return bytesOf(test::makeSection(ch, test::xorOf(data), decompressedSize, data));
}

struct DecodeErrorCase {
  const char* name;
  Bytes section;
  std::size_t capacity;
  std::int64_t error;
};

void PrintTo(const DecodeErrorCase& c, std::ostream* os) {
  *os << c.name;
}

class DecodeError : public testing::TestWithParam<DecodeErrorCase> {};

TEST_P(DecodeError, IsReturnedAsItsCode) {
  const DecodeErrorCase& c = GetParam();
  Bytes output(c.capacity);
  EXPECT_EQ(decode(c.section, output), c.error) << quarnel_error_name(c.error);
}

// The altered bytes are header fields: byte 1 is the checksum, byte 5 the low byte of
// decompressedSize (14 becomes 0), byte 9 the low byte of compressedSize (26 becomes 0).
// DamagedBeforeChecksum has two faults at once: its one data byte 0xAB is a stream that runs out,
// and its checksum, also 0xAB, is overwritten with 0.
INSTANTIATE_TEST_SUITE_P(
    Crafted, DecodeError,
    testing::Values(
        DecodeErrorCase{"NoBytes", {}, 14, QUARNEL_ERROR_TRUNCATED},
        DecodeErrorCase{"HeaderCutShort", cutTo(helloSection(), 9), 14, QUARNEL_ERROR_TRUNCATED},
        DecodeErrorCase{"DataCutShort", cutTo(helloSection(), 25), 14, QUARNEL_ERROR_TRUNCATED},
        // compressedSize 0 wraps to 65526 data bytes, far more than there are.
        DecodeErrorCase{"CompressedSizeBelowTheHeader", withByte(helloSection(), 9, 0), 14,
                        QUARNEL_ERROR_TRUNCATED},
        DecodeErrorCase{"DecodesToNothing", withByte(helloSection(), 5, 0), 14,
                        QUARNEL_ERROR_EMPTY},
        DecodeErrorCase{"NoDataBytes", sectionOf(8, {}, 5), 5, QUARNEL_ERROR_EMPTY},
        DecodeErrorCase{"OutputOneByteTooSmall", helloSection(), 13,
                        QUARNEL_ERROR_CAPACITY_TOO_SMALL},
        // The emptiness of a section is told before the room for it.
        DecodeErrorCase{"EmptyBeforeTooSmall", sectionOf(8, {}, 5), 0, QUARNEL_ERROR_EMPTY},
        DecodeErrorCase{"StreamRunsOut", sectionOf(0, {0xAB}, 1), 1, QUARNEL_ERROR_DAMAGED},
        DecodeErrorCase{"LiteralsOverflowTheOutput",
                        sectionOf(8, test::BitStream().literals({1, 2, 3, 4}).bytes(8), 3), 3,
                        QUARNEL_ERROR_DAMAGED},
        DecodeErrorCase{"CopyFromBeyondTheOutput",
                        sectionOf(5, test::BitStream().literals({7, 8}).copy(2, 3).bytes(5), 4), 4,
                        QUARNEL_ERROR_DAMAGED},
        // Damage is told before the checksum, which a damaged stream may also miss.
        DecodeErrorCase{"DamagedBeforeChecksum", withByte(sectionOf(0, {0xAB}, 1), 1, 0x00), 1,
                        QUARNEL_ERROR_DAMAGED},
        DecodeErrorCase{"ChecksumDiffers", withByte(helloSection(), 1, 0x46), 14,
                        QUARNEL_ERROR_CHECKSUM_MISMATCH}),
    [](const testing::TestParamInfo<DecodeErrorCase>& param) {
      return std::string(param.param.name);
    });

TEST(DecodeSection, WritesOnlyTheDecodedBytesOfARoomyDestination) {
  const Bytes section = helloSection();
  Bytes output(100, 0xEE);
  ASSERT_EQ(decode(section, output), 14);
  EXPECT_EQ(Bytes(output.begin(), output.begin() + 14), bytesOf("Hello, world!\n"));
  EXPECT_EQ(Bytes(output.begin() + 14, output.end()), Bytes(86, 0xEE));
}

// A null pointer is judged together with its size. With 0 bytes it is an empty buffer and gets the
// code an empty input gets: truncated when decoding, as no header fits in it, and empty when
// encoding.
TEST(NullBuffers, AreRefusedUnlessTheirSizeIs0) {
  const Bytes section = helloSection();
  Bytes output(14);
  EXPECT_EQ(quarnel_decode_section(nullptr, 26, output.data(), output.size()),
            QUARNEL_ERROR_NULL_BUFFER);
  EXPECT_EQ(quarnel_decode_section(section.data(), section.size(), nullptr, 14),
            QUARNEL_ERROR_NULL_BUFFER);
  EXPECT_EQ(quarnel_decode_section(nullptr, 0, nullptr, 0), QUARNEL_ERROR_TRUNCATED);
  EXPECT_EQ(quarnel_encode_section(nullptr, 5, output.data(), output.size()),
            QUARNEL_ERROR_NULL_BUFFER);
  EXPECT_EQ(quarnel_encode_section(section.data(), 5, nullptr, 100), QUARNEL_ERROR_NULL_BUFFER);
  EXPECT_EQ(quarnel_encode_section(nullptr, 0, output.data(), output.size()), QUARNEL_ERROR_EMPTY);
}

TEST(ErrorName, IsOwnForEveryCodeAndNeverNull) {
  const std::int64_t codes[] = {QUARNEL_ERROR_TRUNCATED,
                                QUARNEL_ERROR_EMPTY,
                                QUARNEL_ERROR_DAMAGED,
                                QUARNEL_ERROR_CHECKSUM_MISMATCH,
                                QUARNEL_ERROR_CAPACITY_TOO_SMALL,
                                QUARNEL_ERROR_INPUT_TOO_LARGE,
                                QUARNEL_ERROR_SECTION_TOO_LARGE,
                                QUARNEL_ERROR_NULL_BUFFER,
                                QUARNEL_ERROR_OUT_OF_MEMORY,
                                QUARNEL_ERROR_TRAILING_BYTES,
                                QUARNEL_ERROR_BAD_OFFSET};
  std::set<std::string> names;
  for (const std::int64_t code : codes) {
    names.insert(quarnel_error_name(code));
  }
  names.insert(quarnel_error_name(0));
  names.insert(quarnel_error_name(INT64_MIN));
  // The 11 codes, the text for 0 and the text for unknown codes make 13. A new code is covered
  // only once it is added to codes.
  EXPECT_EQ(names.size(), std::size(codes) + 2) << "every code has a text of its own";
  // Unknown negative codes share one text, and a positive result such as a size reads like 0.
  EXPECT_EQ(std::string(quarnel_error_name(-1000)), quarnel_error_name(INT64_MIN));
  EXPECT_EQ(std::string(quarnel_error_name(14)), quarnel_error_name(0));
  EXPECT_EQ(std::string(quarnel_error_name(QUARNEL_ERROR_CHECKSUM_MISMATCH)), "checksum mismatch");
}

TEST(Version, IsTheProjectVersion) {
  EXPECT_STREQ(quarnel_version_string(), QUARNEL_VERSION_STRING);
  EXPECT_STREQ(quarnel_version_string(), QUARNEL_PROJECT_VERSION);
  // Rebuilt from the numeric macros, so changing the numbers without the text fails here.
  EXPECT_EQ(std::to_string(QUARNEL_VERSION_MAJOR) + "." + std::to_string(QUARNEL_VERSION_MINOR),
            QUARNEL_PROJECT_VERSION);
}

}  // namespace
}  // namespace quarnel
