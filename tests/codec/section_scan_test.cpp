// The scan on generated images: sections the encoder made, placed in
// filler of several kinds at chosen offsets. Every placed section must be
// found, in runs exactly where sections chain, and nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "quarnel/encode.h"
#include "quarnel/section_scan.h"

namespace quarnel {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes section(std::uint32_t seed, std::size_t size) {
  std::mt19937 random(seed);
  Bytes content(size);
  for (std::uint8_t& b : content) {
    b = static_cast<std::uint8_t>('a' + random() % 6);  // compressible, not trivially
  }
  EncodedSection encoded = encodeSection(content);
  EXPECT_EQ(encoded.status, EncodeStatus::ok);
  return encoded.bytes;
}

enum class Filler { random, machineCode, text };

Bytes filler(Filler kind, std::size_t size) {
  Bytes bytes;
  if (kind == Filler::machineCode) {
    // A system program: this test's own file holds sections among its
    // fixtures, which the scan rightly finds.
    std::ifstream program("/bin/sh", std::ios::binary);
    const Bytes code{std::istreambuf_iterator<char>(program), {}};
    EXPECT_GT(code.size(), 4096u);
    while (!code.empty() && bytes.size() < size) {
      bytes.insert(bytes.end(), code.begin(), code.end());
    }
    bytes.resize(size);
    return bytes;
  }
  std::mt19937 random(7);
  static const char* const words[] = {"the ", "section ", "of ", "a ", "file\n", "bytes ", "run "};
  while (bytes.size() < size) {
    if (kind == Filler::random) {
      bytes.push_back(static_cast<std::uint8_t>(random()));
    } else {
      for (const char* c = words[random() % 7]; *c != '\0'; ++c) {
        bytes.push_back(static_cast<std::uint8_t>(*c));
      }
    }
  }
  bytes.resize(size);
  return bytes;
}

struct Placement {
  const char* name;
  std::size_t fillerSize;
  // Offsets where a section goes, in order; -1 means right after the one
  // before, -2 at the very end, -3 one byte after the one before.
  std::vector<long> offsets;
};

struct Image {
  Bytes bytes;
  std::vector<SectionRun> runs;  // what the scan must find
};

Image place(const Placement& p, Filler kind) {
  Image image{filler(kind, p.fillerSize), {}};
  std::uint32_t seed = 1;
  std::uint64_t end = 0;
  for (const long wanted : p.offsets) {
    const Bytes s = section(seed, 200 + seed * 37);
    ++seed;
    const std::uint64_t at = wanted == -1   ? end
                             : wanted == -2 ? image.bytes.size() - s.size()
                             : wanted == -3 ? end + 1
                                            : static_cast<std::uint64_t>(wanted);
    std::copy(s.begin(), s.end(), image.bytes.begin() + static_cast<long>(at));
    const std::uint64_t decoded = std::uint64_t{s[4]} << 8 | s[5];
    if (!image.runs.empty() && wanted == -1) {
      image.runs.back().length += s.size();
      image.runs.back().sections += 1;
      image.runs.back().decodedBytes += decoded;
    } else {
      image.runs.push_back({at, s.size(), 1, decoded});
    }
    end = at + s.size();
  }
  return image;
}

// Every run of two or more sections, or of one section of 64 bytes or
// more: a lone section of a few bytes turns up by chance in machine code
// (a 13-byte one does in /bin/sh), so it is not evidence enough. A scratch
// of scanDecodeBytes searches without the running XOR.
std::vector<SectionRun> scanAll(const Bytes& bytes, std::size_t scratchBytes = scanScratchBytes) {
  std::vector<SectionRun> runs;
  Bytes scratch(scratchBytes);
  for (std::uint64_t at = 0;;) {
    const SectionRun run = nextSectionRun(bytes, at, 1, scratch);
    if (run.sections == 0) {
      EXPECT_EQ(run.offset, bytes.size());
      return runs;
    }
    if (run.sections >= 2 || run.length >= 64) {
      runs.push_back(run);
      at = run.offset + run.length;
    } else {
      at = run.offset + 1;
    }
  }
}

std::string shown(const std::vector<SectionRun>& runs) {
  std::string text;
  for (const SectionRun& r : runs) {
    text += std::to_string(r.offset) + "+" + std::to_string(r.length) + " x" +
            std::to_string(r.sections) + " =" + std::to_string(r.decodedBytes) + "\n";
  }
  return text;
}

static_assert(scanXorBytes == std::size_t{1} << 17,
              "pastTheRunningXorsReach places sections across the ring's wraps at this size");

const std::vector<Placement>& placements() {
  static const std::vector<Placement> table = {
      {"none", 20000, {}},
      {"atOffsetZero", 5000, {0}},
      {"atTheEnd", 5000, {-2}},
      {"backToBack", 8000, {1000, -1, -1}},
      {"oneByteApart", 8000, {1000, -3, -3}},
      {"acrossA64KBoundary", 70000, {65500, -1, -3}},
      {"everywhere", 30000, {0, -1, 7777, 12001, -1, -2}},
      // The running XORs are a ring of scanXorBytes (128 KiB): sections
      // whose header or data lie across its wraps and its halves.
      {"pastTheRunningXorsReach", 300000, {65530, 131060, -1, 196600, 262100, -3, -2}},
  };
  return table;
}

class SectionScan : public testing::TestWithParam<std::tuple<Placement, Filler>> {};

TEST_P(SectionScan, FindsEveryPlacedSectionAndNothingElse) {
  const auto& [placement, kind] = GetParam();
  Image image = place(placement, kind);
  EXPECT_EQ(shown(scanAll(image.bytes)), shown(image.runs));
  EXPECT_EQ(shown(scanAll(image.bytes, scanDecodeBytes)), shown(image.runs))
      << "without the running XOR";
}

// The search from every offset finds the same run with the running XOR as
// without it, whichever position its ring starts from.
TEST(SectionScan, RunningXorKeepsEveryVerdict) {
  Placement mixed{"mixed", 3000, {0, 700, -1, -3, 2000, -2}};
  for (const Filler kind : {Filler::random, Filler::machineCode, Filler::text}) {
    const Image image = place(mixed, kind);
    Bytes full(scanScratchBytes);
    Bytes decodeOnly(scanDecodeBytes);
    for (std::uint64_t from = 0; from <= image.bytes.size(); ++from) {
      for (const std::uint64_t fewest : {1u, 2u}) {
        const SectionRun a = nextSectionRun(image.bytes, from, fewest, full);
        const SectionRun b = nextSectionRun(image.bytes, from, fewest, decodeOnly);
        ASSERT_EQ(shown({a}), shown({b})) << "from " << from << ", at least " << fewest;
      }
    }
  }
}

// The search for a single section within [from, until) finds the first
// offset the search for runs finds, when it lies before until, and until
// otherwise: never an offset at or past until, even when a section starts
// there or its data runs past it, with or without the running XOR.
TEST(SectionScan, NextSoundSectionStopsAtUntil) {
  Placement mixed{"mixed", 3000, {0, 700, -1, -3, 2000, -2}};
  const Image image = place(mixed, Filler::machineCode);
  const std::uint64_t size = image.bytes.size();
  Bytes full(scanScratchBytes);
  Bytes decodeOnly(scanDecodeBytes);
  std::vector<std::uint64_t> ends = {0, 1, size - 1, size, size + 100};
  for (const SectionRun& r : image.runs) {
    ends.insert(ends.end(), {r.offset, r.offset + 1, r.offset + 12, r.offset + r.length});
  }
  for (std::uint64_t from = 0; from <= size; from += 7) {
    const std::uint64_t first = nextSectionRun(image.bytes, from, 1, full).offset;
    for (const std::uint64_t until : ends) {
      const std::uint64_t expected = std::min(first, std::min(until, size));
      ASSERT_EQ(nextSoundSection(image.bytes, from, until, full), expected)
          << "from " << from << " until " << until;
      ASSERT_EQ(nextSoundSection(image.bytes, from, until, decodeOnly), expected)
          << "without the running XOR, from " << from << " until " << until;
    }
  }
}

// A sound section's checksum is the XOR of its data; with the checksum
// byte changed it is found neither way, and a scratch too small to decode
// into finds nothing.
TEST(SectionScan, ChecksumChangedIsNoSection) {
  Bytes bytes = section(5, 900);
  Bytes scratch(scanScratchBytes);
  EXPECT_EQ(nextSectionRun(bytes, 0, 1, scratch).sections, 1u);
  bytes[1] ^= 0x01;
  EXPECT_EQ(nextSectionRun(bytes, 0, 1, scratch).sections, 0u);
  EXPECT_EQ(
      nextSectionRun(bytes, 0, 1, std::span<std::uint8_t>(scratch).first(scanDecodeBytes)).sections,
      0u);
  bytes[1] ^= 0x01;
  EXPECT_EQ(nextSectionRun(bytes, 0, 1, std::span<std::uint8_t>(scratch).first(100)).sections, 0u);
}

std::string placementName(const testing::TestParamInfo<std::tuple<Placement, Filler>>& param) {
  static const char* const kinds[] = {"Random", "MachineCode", "Text"};
  return std::string(std::get<0>(param.param).name) +
         kinds[static_cast<int>(std::get<1>(param.param))];
}

INSTANTIATE_TEST_SUITE_P(Placements, SectionScan,
                         testing::Combine(testing::ValuesIn(placements()),
                                          testing::Values(Filler::random, Filler::machineCode,
                                                          Filler::text)),
                         placementName);

// The resumable search against the free functions, call by call: the walk
// the scan of a block makes (each section found, then the search on from
// the next offset), the walk for runs (from the offset after a run's start,
// or past the run), calls that go back or change kind (which start
// afresh), with and without the running XOR. Each free function gets a
// scratch of its own, so that nothing the search keeps there can help it.
class SectionSearchResumes : public testing::TestWithParam<std::tuple<Placement, Filler>> {};

void compareSoundWalk(const Bytes& bytes, std::uint64_t until, std::size_t scratchBytes) {
  Bytes scratch(scratchBytes);
  Bytes freeScratch(scratchBytes);
  SectionSearch search(bytes, scratch);
  std::uint64_t found = 0;
  for (std::uint64_t from = 0; from <= bytes.size(); from = found + 1) {
    found = search.nextSoundSection(from, until);
    ASSERT_EQ(found, nextSoundSection(bytes, from, until, freeScratch))
        << "from " << from << " until " << until << ", scratch " << scratchBytes;
    if (found >= std::min<std::uint64_t>(until, bytes.size())) {
      return;
    }
  }
}

void compareRunWalk(const Bytes& bytes, std::uint64_t minSections, bool pastTheRun,
                    std::size_t scratchBytes) {
  Bytes scratch(scratchBytes);
  Bytes freeScratch(scratchBytes);
  SectionSearch search(bytes, scratch);
  for (std::uint64_t from = 0;;) {
    const SectionRun run = search.nextSectionRun(from, minSections);
    ASSERT_EQ(shown({run}), shown({nextSectionRun(bytes, from, minSections, freeScratch)}))
        << "from " << from << ", at least " << minSections << ", scratch " << scratchBytes;
    if (run.sections == 0) {
      return;
    }
    from = pastTheRun ? run.offset + run.length : run.offset + 1;
  }
}

TEST_P(SectionSearchResumes, EveryCallAsTheFreeFunctions) {
  const auto& [placement, kind] = GetParam();
  const Image image = place(placement, kind);
  const Bytes& bytes = image.bytes;
  const std::uint64_t size = bytes.size();
  for (const std::size_t scratchBytes : {scanScratchBytes, scanDecodeBytes}) {
    for (const std::uint64_t until : {size, size - 1, size / 2, size + 5}) {
      compareSoundWalk(bytes, until, scratchBytes);
    }
    for (const std::uint64_t fewest : {1u, 2u, 3u}) {
      compareRunWalk(bytes, fewest, false, scratchBytes);
      compareRunWalk(bytes, fewest, true, scratchBytes);
    }
    Bytes scratch(scratchBytes);
    Bytes freeScratch(scratchBytes);
    SectionSearch search(bytes, scratch);
    for (std::uint64_t from = 0;;) {
      const SectionRun run = search.scanNextRun(from, ScanStrength::sure);
      ASSERT_EQ(shown({run}), shown({scanNextRun(bytes, from, ScanStrength::sure, freeScratch)}))
          << "scanNextRun from " << from;
      if (run.sections == 0) {
        break;
      }
      from = run.offset + run.length;
    }
  }
}

// Calls in any order: back before an earlier one, the kinds and bounds
// mixed, offsets past the end. Each is as the free function's.
TEST_P(SectionSearchResumes, CallsInAnyOrder) {
  const auto& [placement, kind] = GetParam();
  const Image image = place(placement, kind);
  const Bytes& bytes = image.bytes;
  const std::uint64_t size = bytes.size();
  std::vector<std::uint64_t> offsets = {0, 1, size / 3, size - 11, size - 10, size, size + 3};
  for (const SectionRun& r : image.runs) {
    offsets.insert(offsets.end(), {r.offset, r.offset + 1, r.offset - 1, r.offset + r.length});
  }
  std::mt19937 random(11);
  Bytes scratch(scanScratchBytes);
  Bytes freeScratch(scanScratchBytes);
  SectionSearch search(bytes, scratch);
  for (int i = 0; i < 300; ++i) {
    std::uint64_t from = offsets[random() % offsets.size()];
    if (random() % 2 == 0) {
      from = from + random() % 64;  // near one, often just after
    }
    switch (random() % 3) {
      case 0: {
        const std::uint64_t until = from + random() % 5000;
        ASSERT_EQ(search.nextSoundSection(from, until),
                  nextSoundSection(bytes, from, until, freeScratch))
            << "call " << i << ": sound from " << from << " until " << until;
        break;
      }
      case 1: {
        const std::uint64_t fewest = 1 + random() % 2;
        ASSERT_EQ(shown({search.nextSectionRun(from, fewest)}),
                  shown({nextSectionRun(bytes, from, fewest, freeScratch)}))
            << "call " << i << ": run from " << from << ", at least " << fewest;
        break;
      }
      default: {
        const ScanStrength strength = random() % 2 ? ScanStrength::all : ScanStrength::sure;
        ASSERT_EQ(shown({search.scanNextRun(from, strength)}),
                  shown({scanNextRun(bytes, from, strength, freeScratch)}))
            << "call " << i << ": scanNextRun from " << from;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Placements, SectionSearchResumes,
                         testing::Combine(testing::ValuesIn(placements()),
                                          testing::Values(Filler::random, Filler::machineCode,
                                                          Filler::text)),
                         placementName);

// The walk a block scan makes, one search per block of the image and the
// carry-over of two largest sections after it, searched to the block's
// end: the offsets found are the free function's, and put together they
// are every section the whole image holds, at any block size.
TEST(SectionSearchResumes, BlockWalkFindsWhatTheWholeImageHolds) {
  Placement many{"many", 400000, {0, -1, 65530, 131060, -1, -3, 196600, 262100, -3, 393000, -2}};
  const Image image = place(many, Filler::machineCode);
  const Bytes& bytes = image.bytes;
  const std::size_t carry = 2 * maxSectionBytes;
  Bytes scratch(scanScratchBytes);
  Bytes freeScratch(scanScratchBytes);
  std::vector<std::uint64_t> whole;
  {
    SectionSearch search(bytes, scratch);
    for (std::uint64_t at = 0; (at = search.nextSoundSection(at, bytes.size())) < bytes.size();
         ++at) {
      whole.push_back(at);
    }
  }
  for (const SectionRun& r : image.runs) {
    EXPECT_NE(std::find(whole.begin(), whole.end(), r.offset), whole.end()) << r.offset;
  }
  for (const std::size_t block : {std::size_t{1000}, std::size_t{4096}, std::size_t{65536},
                                  std::size_t{100003}, std::size_t{1} << 20}) {
    std::vector<std::uint64_t> found;
    for (std::uint64_t start = 0; start < bytes.size(); start += block) {
      const std::size_t held = std::min<std::size_t>(block + carry, bytes.size() - start);
      const std::span<const std::uint8_t> piece(bytes.data() + start, held);
      const std::uint64_t searched = start + block + carry >= bytes.size() ? held : block;
      SectionSearch search(piece, scratch);
      for (std::uint64_t from = 0;;) {
        const std::uint64_t at = search.nextSoundSection(from, searched);
        ASSERT_EQ(at, nextSoundSection(piece, from, searched, freeScratch))
            << "block " << block << " at " << start << ", from " << from;
        if (at >= searched) {
          break;
        }
        found.push_back(start + at);
        from = at + 1;
      }
      if (searched == held) {
        break;
      }
    }
    EXPECT_EQ(found, whole) << "block " << block;
  }
}

// A section cut by one byte, or with one byte of its data changed, is no
// longer sound, and a section followed by a byte its stream leaves unread
// is sound only without that byte counted.
TEST(SectionScan, SoundnessNeedsExactData) {
  Bytes scratch(scanScratchBytes);
  const Bytes s = section(3, 500);
  EXPECT_EQ(soundSectionAt(s, 0, scratch), s.size());
  Bytes cut(s.begin(), s.end() - 1);
  EXPECT_EQ(soundSectionAt(cut, 0, scratch), 0u);
  Bytes changed = s;
  changed[s.size() / 2] ^= 0x10;
  EXPECT_EQ(soundSectionAt(changed, 0, scratch), 0u);
  // The stream is read from its last byte back, so a byte put before its
  // first is one the decoding never fetches, while the output and the
  // checksum come out as before.
  Bytes longer = s;
  longer.insert(longer.begin() + sectionHeaderSize, 0x3C);
  const std::uint16_t size = static_cast<std::uint16_t>(s.size() + 1);
  longer[8] = static_cast<std::uint8_t>(size >> 8);
  longer[9] = static_cast<std::uint8_t>(size & 0xFF);
  EXPECT_EQ(soundSectionAt(longer, 0, scratch), 0u) << "a data byte the stream never fetches";
  EXPECT_EQ(soundSectionAt(s, 0, std::span<std::uint8_t>(scratch).first(100)), 0u)
      << "scratch too small";
}

// Headers that cannot start a section are passed over before any decoding.
TEST(SectionScan, PlausibleHeaders) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::uint64_t offset;
    bool plausible;
  };
  const std::vector<Case> cases = {
      {"fits", {3, 0, 0, 0, 0, 5, 0, 0, 0, 11, 0xFF}, 0, true},
      {"noData", {3, 0, 0, 0, 0, 5, 0, 0, 0, 10, 0xFF}, 0, false},
      {"wrapsBelowTen", {3, 0, 0, 0, 0, 5, 0, 0, 0, 4, 0xFF}, 0, false},
      {"pastTheEnd", {3, 0, 0, 0, 0, 5, 0, 0, 0, 12, 0xFF}, 0, false},
      {"decodesToNothing", {3, 0, 0, 0, 0, 0, 0, 0, 0, 11, 0xFF}, 0, false},
      {"headerOnly", {3, 0, 0, 0, 0, 5, 0, 0, 0, 10}, 0, false},
      {"offsetPastTheEnd", {3, 0, 0, 0, 0, 5, 0, 0, 0, 11, 0xFF}, 12, false},
      {"chZero", {0, 0, 0, 0, 0, 5, 0, 0, 0, 11, 0xFF}, 0, false},
      {"chNine", {9, 0, 0, 0, 0, 5, 0, 0, 0, 11, 0xFF}, 0, false},
      {"chPastAWordOfBits", {200, 0, 0, 0, 0, 5, 0, 0, 0, 11, 0xFF}, 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plausibleSectionAt(c.bytes, c.offset), c.plausible) << c.name;
  }
}

// A lone section inside filler is not a run of two, unless it ends the
// buffer exactly.
TEST(SectionScan, ResynchronisingNeedsALongRunOrTheEnd) {
  Bytes scratch(scanScratchBytes);
  Placement lone{"lone", 6000, {1000, 3000, -1}};
  Image image = place(lone, Filler::random);
  SectionRun run = nextSectionRun(image.bytes, 0, 2, scratch);
  EXPECT_EQ(run.offset, 3000u);
  EXPECT_EQ(run.sections, 2u);
  Placement atEnd{"atEnd", 6000, {1000, -2}};
  image = place(atEnd, Filler::random);
  run = nextSectionRun(image.bytes, 1001, 2, scratch);
  EXPECT_EQ(run.offset + run.length, image.bytes.size());
  EXPECT_EQ(run.sections, 1u);
}

}  // namespace
}  // namespace quarnel
