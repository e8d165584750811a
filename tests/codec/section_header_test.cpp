/*
 * Checks the conversion between the ten raw bytes of a section header and SectionHeader, in both
 * directions, and the data length derived from it. Each table row gives the same header as hex and
 * as fields, and both parameterized tests run over every row.
 */
#include "quarnel/section_header.h"

#include <gtest/gtest.h>

#include "tests/support/hex.h"

namespace quarnel {
namespace {

// The hex must not give more bytes than HeaderBytes holds, since the copy has no bound of its own;
// with fewer, the rest stay 0.
HeaderBytes bytesFrom(const std::string& hex) {
  const auto bytes = test::fromHex(hex);
  HeaderBytes raw{};
  std::copy(bytes.begin(), bytes.end(), raw.begin());
  return raw;
}

struct FieldCase {
  const char* hex;
  SectionHeader header;
  std::uint32_t dataLength;
};

class HeaderFields : public testing::TestWithParam<FieldCase> {};

TEST_P(HeaderFields, AreBigEndianAndDataLengthWrapsModulo65536) {
  const FieldCase& c = GetParam();
  const SectionHeader header = headerFromBytes(bytesFrom(c.hex));
  EXPECT_EQ(header.ch, c.header.ch);
  EXPECT_EQ(header.checksum, c.header.checksum);
  EXPECT_EQ(header.decompressedSize, c.header.decompressedSize);
  EXPECT_EQ(header.compressedSize, c.header.compressedSize);
  EXPECT_EQ(header.unusedBytes, c.header.unusedBytes);
  // The length is compressedSize less the ten header bytes, in 16 bits: 26 gives 16, while 9 wraps
  // to 65535.
  EXPECT_EQ(dataLength(header), c.dataLength);
}

// Back to bytes, every byte is where it came from, the unused ones too.
TEST_P(HeaderFields, ConvertBackToTheSameBytes) {
  const FieldCase& c = GetParam();
  // Starts from the row's fields, not from a parsed header, so that matching errors in the two
  // directions cannot cancel out.
  EXPECT_EQ(headerToBytes(c.header), bytesFrom(c.hex));
}

INSTANTIATE_TEST_SUITE_P(
    Table, HeaderFields,
    testing::Values(FieldCase{"03 47 00 00 00 0E 00 00 00 1A", {3, 0x47, 14, 26, {}}, 16},
                    FieldCase{"00 00 00 00 04 00 00 00 00 0A", {0, 0, 1024, 10, {}}, 0},
                    FieldCase{"00 00 00 00 00 00 00 00 00 0B", {0, 0, 0, 11, {}}, 1},
                    FieldCase{"00 00 00 00 00 00 00 00 00 09", {0, 0, 0, 9, {}}, 65535},
                    FieldCase{"00 00 00 00 00 00 00 00 00 00", {0, 0, 0, 0, {}}, 65526},
                    FieldCase{"08 FF 00 00 FF FF 00 00 FF FF", {8, 0xFF, 65535, 65535, {}}, 65525},
                    FieldCase{"01 02 00 00 12 34 00 00 56 78", {1, 2, 0x1234, 0x5678, {}}, 0x566E},
                    // Bytes 2, 3, 6 and 7 change no field and are kept as they are.
                    FieldCase{"03 47 FF AB 00 0E CD EF 00 1A",
                              {3, 0x47, 14, 26, {0xFF, 0xAB, 0xCD, 0xEF}},
                              16}));

}  // namespace
}  // namespace quarnel
