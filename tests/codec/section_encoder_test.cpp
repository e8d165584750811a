#include "quarnel/encode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "codec/section_decoder.h"
#include "quarnel/section_header.h"
#include "tests/codec/encoder_samples.h"
#include "tests/support/hex.h"

namespace quarnel {
namespace {

using test::Bytes;
using test::fromText;

// A second reading of the format, as plain as possible: the stream becomes a
// list of bits in reading order, and each command takes its fields from it.
// It yields the output only when the stream is well formed, fills the output
// exactly and ends on its very last bit.
struct PlainReading {
  bool wellFormed = false;
  Bytes output;
};

PlainReading readPlainly(const Bytes& stream, int ch, std::size_t size) {
  std::vector<int> bits;
  for (int i = 0; i < ch && i < 8; ++i)
    bits.push_back((stream.back() >> i) & 1);
  for (std::size_t k = stream.size() - 1; k-- > 0;) {
    for (int i = 0; i < 8; ++i)
      bits.push_back((stream[k] >> i) & 1);
  }
  std::size_t at = 0;
  bool ok = true;
  auto take = [&](int width) {
    std::uint32_t value = 0;
    for (int i = 0; i < width; ++i) {
      if (at == bits.size()) {
        ok = false;
        return 0u;
      }
      value = value << 1 | static_cast<std::uint32_t>(bits[at++]);
    }
    return value;
  };

  PlainReading reading;
  reading.output.assign(size, 0);
  std::size_t done = 0;  // bytes produced, counted from the end
  while (ok && done < size) {
    std::uint32_t literals = 0;
    std::uint32_t length = 0;
    std::uint32_t distance = 0;
    if (take(1) == 0) {
      if (take(1) == 0) {
        literals = take(3) + 1;
      } else {
        length = 2;
        distance = take(8) + 1;
      }
    } else {
      switch (take(2)) {
        case 0:
          length = 3;
          distance = take(9) + 1;
          break;
        case 1:
          length = 4;
          distance = take(10) + 1;
          break;
        case 2:
          length = take(8) + 1;
          distance = take(12) + 1;
          break;
        default:
          literals = take(8) + 9;
      }
    }
    if (done + literals + length > size || distance > done) {
      return reading;
    }
    for (std::uint32_t i = 0; i < literals && ok; ++i, ++done)
      reading.output[size - 1 - done] = static_cast<std::uint8_t>(take(8));
    for (std::uint32_t i = 0; i < length; ++i, ++done)
      reading.output[size - 1 - done] = reading.output[size - 1 - done + distance];
  }
  reading.wellFormed = ok && done == size && at == bits.size();
  return reading;
}

SectionHeader headerOf(const Bytes& section) {
  return headerFromBytes(std::span(section).first<sectionHeaderSize>());
}

// Encodes input and checks every promise a section makes: its header, the
// reference decoder's reading (exact-size buffers, so the sanitizer build
// sees any stray access) and the plain reading.
void expectRoundTrip(const Bytes& input) {
  const EncodedSection section = encodeSection(input);
  ASSERT_EQ(section.status, EncodeStatus::ok);
  ASSERT_GT(section.bytes.size(), static_cast<std::size_t>(sectionHeaderSize));
  const SectionHeader header = headerOf(section.bytes);
  const Bytes stream(section.bytes.begin() + sectionHeaderSize, section.bytes.end());

  EXPECT_EQ(header.decompressedSize, input.size());
  EXPECT_EQ(header.compressedSize, section.bytes.size());
  EXPECT_EQ(Bytes(section.bytes.begin() + 2, section.bytes.begin() + 4), Bytes(2, 0));
  EXPECT_EQ(Bytes(section.bytes.begin() + 6, section.bytes.begin() + 8), Bytes(2, 0));
  EXPECT_GE(header.ch, 1);
  EXPECT_LE(header.ch, 8);
  std::uint8_t xorOfStream = 0;
  for (auto b : stream)
    xorOfStream ^= b;
  EXPECT_EQ(header.checksum, xorOfStream);
  // Bits above ch in the last byte are never read and stay 0.
  EXPECT_EQ(stream.back() >> header.ch, 0);

  auto source = std::make_unique<std::uint8_t[]>(stream.size());
  std::copy(stream.begin(), stream.end(), source.get());
  auto target = std::make_unique<std::uint8_t[]>(input.size());
  const DecodeResult result = decodeSectionChecked(source.get(), target.get(), header.ch,
                                                   static_cast<std::int32_t>(dataLength(header)),
                                                   static_cast<std::int32_t>(input.size()));
  EXPECT_EQ(result.fault, DecodeFault::none);
  EXPECT_EQ(result.unreadBytes, 0);
  EXPECT_EQ(result.checksum, header.checksum);
  EXPECT_TRUE(Bytes(target.get(), target.get() + input.size()) == input);

  const PlainReading plain = readPlainly(stream, header.ch, input.size());
  EXPECT_TRUE(plain.wellFormed);
  EXPECT_TRUE(plain.output == input);
}

struct ShapeCase {
  const char* name;
  Bytes input;
};

void PrintTo(const ShapeCase& c, std::ostream* os) {
  *os << c.name;
}

class RoundTrip : public testing::TestWithParam<ShapeCase> {};

TEST_P(RoundTrip, DecodesToTheInputWithEveryReading) {
  expectRoundTrip(GetParam().input);
}

Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, RoundTrip,
    testing::Values(ShapeCase{"OneByte", {0x41}}, ShapeCase{"TwoEqualBytes", {0x00, 0x00}},
                    ShapeCase{"AllEqualBytes", Bytes(1000, 0x00)},
                    ShapeCase{"AllEqualBytesAtTheLargestSize", Bytes(maxSectionBytes, 0xFF)},
                    ShapeCase{"Period2", test::periodic("ab", 3001)},
                    ShapeCase{"Period3", test::periodic("xyz", 2000)},
                    ShapeCase{"Period4", test::periodic("\x01\x02\x03\xFF", 4097)},
                    ShapeCase{"VariedRuns", test::variedRuns(6000, 3)},
                    ShapeCase{"Text", test::pseudoText(5000, 1)},
                    ShapeCase{"TextAtTheLargestSize", test::pseudoText(maxSectionBytes, 2)},
                    ShapeCase{"HelloWorld", fromText("Hello, world!\n")},
                    ShapeCase{"Random", test::randomBytes(3000, 4)},
                    ShapeCase{"RandomAroundLongestLiteralRuns", test::randomBytes(264 * 3 + 9, 5)},
                    ShapeCase{"TwoLetters", test::randomBytes(9000, 6, 2)}),
    [](const testing::TestParamInfo<ShapeCase>& param) { return std::string(param.param.name); });

// Distances at the edge of a copy's reach: a match exactly at the reach must
// be used, one byte farther it cannot be.
TEST(SectionEncoder, UsesARepeatAtTheFarthestReachButNotBeyond) {
  const Bytes inReach = concat(test::randomBytes(4096, 9), test::randomBytes(4096, 9));
  const Bytes outOfReach = concat(test::randomBytes(4097, 9), test::randomBytes(4097, 9));
  expectRoundTrip(inReach);
  expectRoundTrip(outOfReach);
  const auto near = encodeSection(inReach).bytes.size();
  const auto far = encodeSection(outOfReach).bytes.size();
  // 4096 copied bytes take 16 long copies of 23 bits instead of 4096 literals.
  EXPECT_LT(near, 4096u + 200u);
  EXPECT_GT(far, 2 * 4097u);
}

struct RefusalCase {
  const char* name;
  Bytes input;
  std::size_t size;  // the size passed, which may differ from the input's
  bool nullData;
  EncodeStatus status;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << c.name;
}

class Refusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(Refusal, GivesTheStatusAndNoBytes) {
  const RefusalCase& c = GetParam();
  const EncodedSection section = encodeSection({c.nullData ? nullptr : c.input.data(), c.size});
  EXPECT_EQ(section.status, c.status);
  EXPECT_TRUE(section.bytes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, Refusal,
    testing::Values(RefusalCase{"NoBytes", Bytes(1, 0x41), 0, false, EncodeStatus::emptyInput},
                    RefusalCase{"NullData", {}, 0, true, EncodeStatus::emptyInput},
                    RefusalCase{"OneByteMoreThanASectionHolds", Bytes(maxSectionBytes + 1, 0),
                                maxSectionBytes + 1, false, EncodeStatus::inputTooLarge},
                    // Random bytes barely compress, and the header comes on top.
                    RefusalCase{"RandomAtTheLargestSize", test::randomBytes(maxSectionBytes, 10),
                                maxSectionBytes, false, EncodeStatus::sectionTooLarge}),
    [](const testing::TestParamInfo<RefusalCase>& param) { return std::string(param.param.name); });

// A sequence in which no two positions start the same pair of bytes, so that
// nothing but literals can encode any part of it (a 1-byte copy costs more
// than a 1-byte literal run): each pair (a, b) occurs once.
Bytes withoutRepeatedPairs(std::size_t size) {
  Bytes bytes;
  for (int a = 0; a < 256; ++a) {
    bytes.push_back(static_cast<std::uint8_t>(a));
    for (int b = a + 1; b < 256; ++b) {
      bytes.push_back(static_cast<std::uint8_t>(a));
      bytes.push_back(static_cast<std::uint8_t>(b));
    }
  }
  bytes.resize(size);
  return bytes;
}

// The fewest bits for size bytes of literal runs alone, by trying every
// length for the last run.
std::vector<std::uint64_t> literalOnlyBits(std::size_t size) {
  std::vector<std::uint64_t> bits(size + 1, ~std::uint64_t{0});
  bits[0] = 0;
  for (std::size_t n = 1; n <= size; ++n) {
    for (std::size_t k = 1; k <= 264 && k <= n; ++k) {
      const std::uint64_t run = (k <= 8 ? 2 + 3 : 3 + 8) + 8 * k;
      bits[n] = std::min(bits[n], bits[n - k] + run);
    }
  }
  return bits;
}

TEST(SectionEncoder, FillsASectionToTheLastByteAndRefusesOneByteMore) {
  const Bytes all = withoutRepeatedPairs(maxSectionBytes);
  {
    // The fixture's promise, without which the sizes below mean nothing.
    std::vector<bool> seen(65536, false);
    for (std::size_t i = 0; i + 1 < all.size(); ++i) {
      const std::size_t pair = std::size_t{all[i]} << 8 | all[i + 1];
      ASSERT_FALSE(seen[pair]) << "pair repeats at " << i;
      seen[pair] = true;
    }
  }
  const std::vector<std::uint64_t> bits = literalOnlyBits(all.size());
  auto sectionBytes = [&](std::size_t n) { return sectionHeaderSize + (bits[n] + 7) / 8; };
  std::size_t fits = 0;
  while (sectionBytes(fits + 1) <= maxSectionBytes)
    ++fits;
  ASSERT_EQ(sectionBytes(fits), maxSectionBytes) << "no input length fills a section exactly";

  const EncodedSection largest = encodeSection(std::span(all).first(fits));
  ASSERT_EQ(largest.status, EncodeStatus::ok);
  EXPECT_EQ(largest.bytes.size(), maxSectionBytes);
  expectRoundTrip(Bytes(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(fits)));

  const EncodedSection tooLarge = encodeSection(std::span(all).first(fits + 1));
  EXPECT_EQ(tooLarge.status, EncodeStatus::sectionTooLarge);
  EXPECT_TRUE(tooLarge.bytes.empty());
}

// A workspace keeps its buffers from one encoding to the next: whatever an
// earlier input left there, larger or smaller, refused or not, each input
// gets the bytes a fresh workspace gives it, and the plain call's bytes.
TEST(SectionEncoder, AReusedWorkspaceEncodesAsAFreshOne) {
  const std::vector<Bytes> inputs = {
      test::pseudoText(maxSectionBytes, 31),
      Bytes{9},
      test::randomBytes(maxSectionBytes, 32),  // too large for a section
      test::periodic("xyzzy", 5000),
      Bytes(maxSectionBytes, 'q'),
      test::pseudoText(300, 33),
      test::variedRuns(40000, 34),
      test::randomBytes(700, 35, 3),
      Bytes{},
      test::pseudoText(maxSectionBytes - 1, 36)};
  EncoderWorkspace reused;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const EncodedSectionView again = encodeSection(reused, inputs[i]);
    const Bytes againBytes(again.bytes.begin(), again.bytes.end());
    const auto fresh = std::make_unique<EncoderWorkspace>();
    const EncodedSectionView first = encodeSection(*fresh, inputs[i]);
    EXPECT_EQ(again.status, first.status) << "input " << i;
    EXPECT_EQ(againBytes, Bytes(first.bytes.begin(), first.bytes.end())) << "input " << i;
    EXPECT_EQ(againBytes, encodeSection(inputs[i]).bytes) << "input " << i;
  }
}

}  // namespace
}  // namespace quarnel
