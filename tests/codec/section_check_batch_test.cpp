// checkSections against checkSection, section by section: sections of every
// verdict mixed in runs of every length around the sizes the call groups
// and interleaves by. Each output starts with bytes of its own, so a byte
// written from another section, or left alone where checkSection clears
// it, shows; each section has exact-size heap buffers for the sanitizers.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "quarnel/encode.h"
#include "quarnel/section_check.h"
#include "tests/codec/encoder_samples.h"

namespace quarnel {
namespace {

using test::Bytes;

// One entry of the table. outputSize is the room the tests hand over, kept apart from
// header.decompressedSize so that an entry can offer less than its header asks for.
struct Section {
  std::string name;
  SectionHeader header;
  Bytes data;  // may be shorter than the header says
  std::uint32_t missingBytes = 0;
  std::size_t outputSize = 0;
};

// Encodes content and splits the result at sectionHeaderSize into a parsed header and the data
// behind it. The content must be one that encodeSection accepts, as the split needs a whole header
// to be there.
Section sound(const std::string& name, const Bytes& content) {
  const EncodedSection e = encodeSection(content);
  EXPECT_EQ(e.status, EncodeStatus::ok) << name;
  const auto headerBytes = std::span(e.bytes).first<sectionHeaderSize>();
  Section s{name, headerFromBytes(headerBytes),
            Bytes(e.bytes.begin() + sectionHeaderSize, e.bytes.end())};
  s.outputSize = s.header.decompressedSize;
  return s;
}

// Sections of every verdict: ok, checksum mismatch, damaged (several
// faults), truncated (bytes missing from the file, or spans too short) and
// empty.
std::vector<Section> sectionsOfEveryVerdict() {
  std::vector<Section> all;
  for (const std::size_t size :
       {std::size_t{1}, std::size_t{300}, std::size_t{5000}, std::size_t{65535}}) {
    const std::string n = std::to_string(size);
    all.push_back(sound("text " + n, test::pseudoText(size, size)));
    all.push_back(sound("runs " + n, test::variedRuns(size, size + 7)));
    Section wrongSum = sound("wrong checksum " + n, test::randomBytes(size, size, 16));
    // XOR with a nonzero value always changes the stored sum, while the data itself stays intact.
    wrongSum.header.checksum ^= 0x5A;
    all.push_back(wrongSum);
    Section flipped = sound("flipped byte " + n, test::pseudoText(size, size + 3));
    // For one byte of text the data is 13 bits in two bytes, so index 1 is inverted, the byte that
    // is read first.
    flipped.data[flipped.data.size() / 2] ^= 0xFF;
    all.push_back(flipped);
    Section longer = sound("output too long " + n, test::variedRuns(size, size + 9));
    // Asks for one byte more than the stream yields. At 65535 nothing is added, because the 16-bit
    // field would wrap to 0, so that entry stays a sound section.
    longer.header.decompressedSize =
        static_cast<std::uint16_t>(longer.header.decompressedSize + (size < 65535 ? 1 : 0));
    longer.outputSize = longer.header.decompressedSize;
    all.push_back(longer);
    // The content is made two bytes longer first, so that taking two off the header cannot reach
    // 0: size 1 encodes 3 bytes and states 1. Size 65535 is capped and states 65533.
    Section shorter = sound("output too short " + n,
                            test::pseudoText(std::min<std::size_t>(size + 2, 65535), size));
    shorter.header.decompressedSize =
        static_cast<std::uint16_t>(shorter.header.decompressedSize - 2);
    shorter.outputSize = shorter.header.decompressedSize;
    all.push_back(shorter);
    Section cut = sound("end missing " + n, test::pseudoText(size, size + 5));
    // The data keeps its length with zeros in place of the lost tail, so missingBytes alone tells
    // of the cut. The minimum keeps the fill inside the buffer: one byte of text has two bytes of
    // data, so two are missing, not three.
    cut.missingBytes = std::min<std::uint32_t>(3, static_cast<std::uint32_t>(cut.data.size()));
    std::fill(cut.data.end() - cut.missingBytes, cut.data.end(), 0);
    all.push_back(cut);
    Section shortSpan = sound("data span short " + n, test::pseudoText(size, size + 6));
    // Here the span itself is too short for the header, while missingBytes stays 0.
    shortSpan.data.pop_back();
    all.push_back(shortSpan);
    Section shortOutput = sound("output span short " + n, test::pseudoText(size, size + 8));
    shortOutput.outputSize -= 1;
    all.push_back(shortOutput);
    Section otherCh = sound("other ch " + n, test::variedRuns(size, size + 4));
    // Flips the top bit and the lowest one, which takes ch far above the eight bits a byte has: 5
    // becomes 0x84, or 132.
    otherCh.header.ch ^= 0x81;
    all.push_back(otherCh);
  }
  Section noOutput = sound("no output", test::pseudoText(40, 1));
  // The data remains, so it is the stated size of 0 that sets this entry apart from a sound one.
  noOutput.header.decompressedSize = 0;
  noOutput.outputSize = 0;
  all.push_back(noOutput);
  Section noData{"no data", {}, {}, 0, 12};
  noData.header.decompressedSize = 12;
  all.push_back(noData);
  return all;
}

// The sum wraps modulo 256: section 1 at index 2 gives 29 + 314 + 1 = 344, stored as 88. Both
// factors are odd, so within a run two sections differ at every index, and a section's own bytes
// repeat only after 256 places.
std::uint8_t priorByte(std::size_t section, std::size_t i) {
  return static_cast<std::uint8_t>(section * 29 + i * 0x9D + 1);
}

Bytes priorOutput(std::size_t section, std::size_t size) {
  Bytes output(size);
  for (std::size_t i = 0; i < size; ++i) {
    output[i] = priorByte(section, i);
  }
  return output;
}

void expectSameVerdict(const SectionVerdict& got, const SectionVerdict& want,
                       const std::string& name) {
  EXPECT_EQ(got.status, want.status) << name;
  EXPECT_EQ(got.decoded, want.decoded) << name;
  EXPECT_EQ(got.computedChecksum, want.computedChecksum) << name;
  EXPECT_EQ(got.fault, want.fault) << name;
  EXPECT_EQ(got.unreadBytes, want.unreadBytes) << name;
}

TEST(CheckSections, TheTableHoldsEveryVerdict) {
  std::set<SectionStatus> statuses;
  std::set<DecodeFault> faults;
  for (const Section& s : sectionsOfEveryVerdict()) {
    Bytes output = priorOutput(0, s.outputSize);
    const SectionVerdict v = checkSection(s.header, s.data, s.missingBytes, output);
    statuses.insert(v.status);
    faults.insert(v.fault);
  }
  EXPECT_EQ(statuses.size(), 5u);
  // Each count is 0 or 1, so the sum says how many of the three kinds occur. DecodeFault::none is
  // in the set as well but is not counted.
  EXPECT_TRUE(faults.count(DecodeFault::outputOverflow) +
                  faults.count(DecodeFault::streamExhausted) +
                  faults.count(DecodeFault::copyOutOfRange) >=
              2);
}

TEST(CheckSections, EveryRunGivesWhatEachSectionGivesAlone) {
  const std::vector<Section> all = sectionsOfEveryVerdict();
  for (const std::size_t length : {0u, 1u, 2u, 3u, 4u, 5u, 8u, 15u, 16u, 17u, 33u}) {
    // Runs starting at several places of the table, so that each verdict
    // meets every other as a neighbour in some group.
    for (std::size_t start = 0; start < all.size(); start += 5) {
      std::vector<const Section*> run;
      for (std::size_t i = 0; i < length; ++i) {
        // The table has 42 entries, so steps of three come back to the first one after 14. Runs of
        // 15 and longer therefore hold the same section more than once, each time with an output
        // of its own.
        run.push_back(&all[(start + i * 3) % all.size()]);
      }
      std::vector<Bytes> outputs;
      std::vector<Bytes> expected;
      std::vector<SectionVerdict> wanted;
      std::vector<SectionCheckJob> jobs;
      for (std::size_t i = 0; i < run.size(); ++i) {
        const Section& s = *run[i];
        expected.push_back(priorOutput(i, s.outputSize));
        // Decodes into the expected buffer, which then holds what the section gives alone,
        // including prior bytes that checkSection leaves as they were.
        wanted.push_back(checkSection(s.header, s.data, s.missingBytes, expected.back()));
        outputs.push_back(priorOutput(i, s.outputSize));
      }
      for (std::size_t i = 0; i < run.size(); ++i) {
        // The jobs are built in a second loop, after outputs has stopped growing, so that no job
        // refers to an element that may still be moved.
        jobs.push_back({run[i]->header, run[i]->data, run[i]->missingBytes, outputs[i]});
      }
      std::vector<SectionVerdict> verdicts(run.size());
      checkSections(jobs, verdicts);
      for (std::size_t i = 0; i < run.size(); ++i) {
        const std::string name =
            run[i]->name + " at " + std::to_string(i) + " of " + std::to_string(length);
        expectSameVerdict(verdicts[i], wanted[i], name);
        EXPECT_EQ(outputs[i], expected[i]) << name;
      }
    }
  }
}

// Three jobs meet room for two verdicts, so the third job must be neither judged nor decoded. The
// entry used is the first of the table, a sound one.
TEST(CheckSections, JudgesNoMoreThanTheShorterSpanHolds) {
  const std::vector<Section> all = sectionsOfEveryVerdict();
  const Section& s = all.front();
  std::vector<Bytes> outputs(3, priorOutput(0, s.outputSize));
  std::vector<SectionCheckJob> jobs;
  for (Bytes& output : outputs) {
    jobs.push_back({s.header, s.data, 0, output});
  }
  // A recognisable filling for all five verdicts; the value 77 still being there shows that a
  // verdict was not written.
  SectionVerdict untouched;
  untouched.status = SectionStatus::empty;
  untouched.unreadBytes = 77;
  std::vector<SectionVerdict> verdicts(5, untouched);
  checkSections(jobs, std::span(verdicts).first(2));
  EXPECT_EQ(verdicts[0].status, SectionStatus::ok);
  EXPECT_EQ(verdicts[1].status, SectionStatus::ok);
  // Index 2 has a job but no place in the span passed; 3 and 4 have neither.
  for (std::size_t i = 2; i < verdicts.size(); ++i) {
    EXPECT_EQ(verdicts[i].unreadBytes, 77) << i;
  }
  EXPECT_EQ(outputs[2], priorOutput(0, s.outputSize));
}

}  // namespace
}  // namespace quarnel
