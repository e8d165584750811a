// The C++ interface beyond what the codec tests cover: decodeSectionData on
// a whole section's data, its refusal of spans longer than a section, and
// the fault names.
#include <gtest/gtest.h>

#include <set>
#include <span>
#include <string>

#include "quarnel/decode.h"
#include "quarnel/section_header.h"
#include "tests/support/sections.h"

namespace quarnel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Follows the path a caller takes: read the header, size the output by it, and hand over the data
// without the header.
TEST(DecodeSectionData, DecodesTheDataOfASoundSection) {
  const std::string file = test::sampleFirstSection();
  const Bytes section(file.begin(), file.end());
  const SectionHeader header = headerFromBytes(std::span(section).first<sectionHeaderSize>());
  Bytes output(header.decompressedSize);
  // The span is cut to the length the header states, so bytes after the section could not be taken
  // for the start of the stream, which lies at the data's end.
  const DecodeResult result = decodeSectionData(
      std::span(section).subspan(sectionHeaderSize, dataLength(header)), header.ch, output);
  EXPECT_EQ(result.fault, DecodeFault::none);
  EXPECT_EQ(result.unreadBytes, 0);
  // The header keeps one byte of checksum, so only the low byte of the wider result can be
  // compared.
  EXPECT_EQ(result.checksum & 0xFFu, header.checksum);
  EXPECT_EQ(std::string(output.begin(), output.end()), "Hello, world!\n");
}

// Each case makes one span a byte too large and keeps the other at 16, so neither check can stand
// in for the other.
struct OversizeCase {
  const char* name;
  std::size_t dataSize;
  std::size_t outputSize;
};

class DecodeSectionDataOversize : public testing::TestWithParam<OversizeCase> {};

// Nothing is read or written: the output keeps its bytes.
TEST_P(DecodeSectionDataOversize, IsRefusedUntouched) {
  const OversizeCase& c = GetParam();
  const Bytes data(c.dataSize, 0x00);
  // A filler other than zero shows up a write of decoded zero bytes, which a zeroed buffer would
  // hide.
  Bytes output(c.outputSize, 0xEE);
  const DecodeResult result = decodeSectionData(data, 8, output);
  EXPECT_EQ(result.fault, DecodeFault::tooLarge);
  EXPECT_EQ(result.checksum, 0u);
  EXPECT_EQ(output, Bytes(c.outputSize, 0xEE));
}

INSTANTIATE_TEST_SUITE_P(Spans, DecodeSectionDataOversize,
                         testing::Values(OversizeCase{"Data", maxSectionBytes + 1, 16},
                                         OversizeCase{"Output", 16, maxSectionBytes + 1}),
                         [](const testing::TestParamInfo<OversizeCase>& param) {
                           // GoogleTest puts this into the test's name, where letters, digits and
                           // underscores are allowed, so the case names hold no spaces.
                           return std::string(param.param.name);
                         });

// The limit is inclusive: spans of the largest size are decoded.
TEST(DecodeSectionData, TakesSpansOfTheLargestSize) {
  const Bytes data(maxSectionBytes, 0x00);
  Bytes output(maxSectionBytes, 0xEE);
  const DecodeResult result = decodeSectionData(data, 8, output);
  // Every 13 zero bits read as a run of one zero literal, so the data run out long before the
  // output is full. Some other fault is therefore expected, and the test rules out just the
  // refusal.
  EXPECT_NE(result.fault, DecodeFault::tooLarge);
}

TEST(FaultName, IsOwnForEveryFault) {
  // The list is written by hand, so a new fault must be added here to be covered. Two faults
  // sharing a name would make the set smaller than the list.
  const DecodeFault faults[] = {DecodeFault::none, DecodeFault::streamExhausted,
                                DecodeFault::outputOverflow, DecodeFault::copyOutOfRange,
                                DecodeFault::tooLarge};
  std::set<std::string> names;
  for (const DecodeFault fault : faults) {
    names.insert(faultName(fault));
  }
  EXPECT_EQ(names.size(), std::size(faults));
  EXPECT_EQ(names.count(""), 0u);
  EXPECT_STREQ(faultName(DecodeFault::copyOutOfRange), "copy out of range");
}

}  // namespace
}  // namespace quarnel
