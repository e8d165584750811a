// The check optimize makes before it writes a re-encoded section, and the
// choice between re-encoding and keeping: a section that differs from what
// it should decode to in any way is refused; a sound one that the optimum
// shrinks is re-encoded with its unused header bytes; others are kept.
#include "pack/walk/section_reencoding.h"

#include <gtest/gtest.h>

#include "quarnel/encode.h"
#include "tests/support/bit_stream.h"
#include "tests/support/sections.h"

namespace quarnel::pack {
namespace {

using test::BitStream;
using Bytes = std::vector<std::uint8_t>;

// Builds sections from one 400-byte content and passes them to decodesTo, which compares a
// section's decoding with expected bytes, and to reencodeSection, which needs a section already
// checked. The encoder's own result for the content serves both as the sound section to damage and
// as the answer a re-encoding must match.
const Bytes content = [] {
  Bytes b;
  for (int i = 0; i < 400; ++i) {
    // Each hundred bytes repeat four letters, moved up by one from the hundred before: abcd, bcde,
    // cdef, defg. Such repeats leave the encoder plenty to shrink.
    b.push_back(static_cast<std::uint8_t>("abcd"[i % 4] + i / 100));
  }
  return b;
}();

Bytes optimum() {
  const EncodedSection e = encodeSection(content);
  return e.bytes;
}

TEST(SectionReencoding, RefusesASectionThatDoesNotDecodeToTheOriginal) {
  Bytes scratch;
  const Bytes good = optimum();
  // The undamaged section has to pass first, or the refusals below would prove nothing. It also
  // leaves the right content in scratch, which later calls must not mistake for their own output.
  ASSERT_TRUE(decodesTo(good, content, scratch));
  struct Row {
    const char* name;
    Bytes section;
  };
  std::vector<Row> rows;
  Bytes flipped = good;
  flipped[good.size() / 2] ^= 0x10;
  rows.push_back({"a data byte changed", flipped});
  Bytes checksum = good;
  checksum[1] ^= 1;
  rows.push_back({"the checksum changed", checksum});
  Bytes size = good;
  size[5] ^= 1;
  rows.push_back({"the unpacked size changed", size});
  Bytes longer = good;
  longer.push_back(0);
  rows.push_back({"a byte more than the header states", longer});
  rows.push_back({"fewer bytes than a header", Bytes(good.begin(), good.begin() + 9)});
  rows.push_back({"nothing", {}});
  for (const Row& row : rows) {
    EXPECT_FALSE(decodesTo(row.section, content, scratch)) << row.name;
  }
  Bytes other = content;
  other[0] ^= 1;
  EXPECT_FALSE(decodesTo(good, other, scratch)) << "other expected bytes";
}

// Splits a file holding a single section into header and data and checks it, which fills the
// output and verdict. The file must hold at least a full header; everything after it is taken as
// data, whatever size the header states.
CheckedSection checked(const std::string& file) {
  CheckedSection s;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.data());
  s.record.header =
      headerFromBytes(std::span<const std::uint8_t, sectionHeaderSize>(bytes, sectionHeaderSize));
  s.record.data.assign(bytes + sectionHeaderSize, bytes + file.size());
  s.verdict = checkSection(s.record, s.output);
  return s;
}

TEST(SectionReencoding, ReencodesOnlySoundSectionsTheOptimumShrinks) {
  // Literal runs only, in the decoder's order: from the content's end.
  const Bytes backwards(content.rbegin(), content.rend());
  BitStream literalsOnly;
  // Two runs of 200 bytes cover the content; the step must divide its size, or the last run would
  // read past the end.
  for (std::size_t at = 0; at < backwards.size(); at += 200) {
    literalsOnly.literals(Bytes(backwards.begin() + static_cast<std::ptrdiff_t>(at),
                                backwards.begin() + static_cast<std::ptrdiff_t>(at + 200)));
  }
  const Bytes data = literalsOnly.bytes(literalsOnly.naturalCh());
  std::string plain = test::makeSection(literalsOnly.naturalCh(), test::xorOf(data),
                                        static_cast<int>(content.size()), data);
  // Bytes 2 and 7 are the unused header bytes. The checksum is taken over the data alone, so the
  // section stays sound, and both marks must turn up in the re-encoded one.
  plain[2] = 'x';
  plain[7] = 'y';
  Bytes scratch;
  ReencodedSection result;

  reencodeSection(checked(plain), result, scratch);
  EXPECT_EQ(result.outcome, Reencoding::smaller);
  Bytes expected = optimum();
  expected[2] = 'x';
  expected[7] = 'y';
  EXPECT_EQ(result.bytes, expected);

  const Bytes best = optimum();
  reencodeSection(checked(std::string(best.begin(), best.end())), result, scratch);
  EXPECT_EQ(result.outcome, Reencoding::notSmaller);
  // The result still held the first call's bytes, so a kept section has to empty them.
  EXPECT_TRUE(result.bytes.empty());

  std::string broken = plain;
  // Only the stored checksum changes. The optimum would still be smaller, so this shows that
  // soundness decides before size does.
  broken[1] = static_cast<char>(broken[1] ^ 1);
  reencodeSection(checked(broken), result, scratch);
  EXPECT_EQ(result.outcome, Reencoding::unsound);
  EXPECT_TRUE(result.bytes.empty());
}

}  // namespace
}  // namespace quarnel::pack
