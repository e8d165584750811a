#include "codec/section_header.h"

#include <cstring>

#include <gtest/gtest.h>

#include "tests/support/hex.h"

namespace quarnel {
namespace {

SectionHeader headerFrom(const std::string& hex) {
  const auto bytes = test::fromHex(hex);
  SectionHeader header{};
  std::memcpy(&header, bytes.data(), sizeof header);
  return header;
}

TEST(SectionHeader, RecordHasTheLayoutOfTheFile) {
  EXPECT_TRUE(headerLayoutIsPacked());
}

struct SizeCase {
  const char* hex;
  std::uint32_t decompressed;
  std::uint32_t compressed;
  std::uint32_t dataLength;
};

class HeaderSizes : public testing::TestWithParam<SizeCase> {};

TEST_P(HeaderSizes, AreBigEndianAndDataLengthWrapsModulo65536) {
  const SizeCase& c = GetParam();
  const SectionHeader header = headerFrom(c.hex);
  EXPECT_EQ(decompressedSize(header), c.decompressed);
  EXPECT_EQ(compressedSize(header), c.compressed);
  EXPECT_EQ(dataLength(header), c.dataLength);
}

INSTANTIATE_TEST_SUITE_P(Table, HeaderSizes,
                         testing::Values(SizeCase{"03 47 00 00 00 0E 00 00 00 1A", 14, 26, 16},
                                         SizeCase{"00 00 00 00 04 00 00 00 00 0A", 1024, 10, 0},
                                         SizeCase{"00 00 00 00 00 00 00 00 00 0B", 0, 11, 1},
                                         SizeCase{"00 00 00 00 00 00 00 00 00 09", 0, 9, 65535},
                                         SizeCase{"00 00 00 00 00 00 00 00 00 00", 0, 0, 65526},
                                         SizeCase{"00 00 00 00 FF FF 00 00 FF FF", 65535, 65535,
                                                  65525},
                                         // Bytes 2, 3, 6 and 7 change nothing.
                                         SizeCase{"03 47 FF AB 00 0E CD EF 00 1A", 14, 26, 16}));

}  // namespace
}  // namespace quarnel
