// The scan's first stage, every loop this machine runs, against the
// definition of a candidate worked out offset by offset: a plausible
// header and, with the running XOR, data whose XOR is the checksum. Then
// the whole scan with each loop against the portable one, on images of
// sections the encoder made.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "codec/scan_filter.h"
#include "quarnel/encode.h"
#include "quarnel/section_scan.h"

namespace quarnel {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::vector<ScanFilter> filtersThatRun() {
  std::vector<ScanFilter> filters;
  for (const ScanFilter f :
       {ScanFilter::portable, ScanFilter::sse2, ScanFilter::avx2, ScanFilter::avx512}) {
    if (scanFilterRuns(f)) {
      filters.push_back(f);
    }
  }
  return filters;
}

const char* nameOf(ScanFilter f) {
  static const char* const names[] = {"portable", "sse2", "avx2", "avx512"};
  return names[static_cast<int>(f)];
}

Bytes randomBytes(std::uint32_t seed, std::size_t size) {
  std::mt19937 random(seed);
  Bytes bytes(size);
  for (std::uint8_t& b : bytes) {
    b = static_cast<std::uint8_t>(random());
  }
  return bytes;
}

// Random bytes in which only 0 to 9 occur, so that ch, sizes of 0 and
// stored sizes of 10 or less are everywhere.
Bytes smallBytes(std::uint32_t seed, std::size_t size) {
  Bytes bytes = randomBytes(seed, size);
  for (std::uint8_t& b : bytes) {
    b = static_cast<std::uint8_t>(b % 10);
  }
  return bytes;
}

// The candidates in [from, size - 10), offset by offset.
std::vector<std::uint64_t> candidatesByDefinition(const Bytes& bytes, std::uint64_t from,
                                                  bool withXor) {
  std::vector<std::uint8_t> running(bytes.size() + 1, 0);  // XOR of the bytes before i
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    running[i + 1] = static_cast<std::uint8_t>(running[i] ^ bytes[i]);
  }
  std::vector<std::uint64_t> found;
  for (std::uint64_t at = from; at + sectionHeaderSize < bytes.size(); ++at) {
    if (!plausibleSectionAt(bytes, at)) {
      continue;
    }
    const std::uint64_t end = at + (std::uint32_t{bytes[at + 8]} << 8 | bytes[at + 9]);
    if (!withXor || (running[at + sectionHeaderSize] ^ running[end]) == bytes[at + 1]) {
      found.push_back(at);
    }
  }
  return found;
}

std::vector<std::uint64_t> candidatesFound(ScanFilter filter, const Bytes& bytes,
                                           std::uint64_t from, bool withXor) {
  Bytes ring(withXor ? scanXorBytes : 0, 0xA5);  // what a scratch held before
  const std::uint64_t last =
      bytes.size() > sectionHeaderSize ? bytes.size() - sectionHeaderSize : 0;
  CandidateSearch search(bytes, from, last, ring, filter);
  std::vector<std::uint64_t> found;
  for (std::uint64_t at = from; (at = search.next(at)) < last; ++at) {
    found.push_back(at);
  }
  return found;
}

// A header the full test passes, with data of compressed - 10 bytes whose
// last two make a stream start with literals and whose XOR is the checksum.
void forgeHeader(Bytes& bytes, std::size_t at, std::uint8_t ch, std::uint16_t decoded,
                 std::uint16_t compressed) {
  bytes[at] = ch;
  bytes[at + 4] = static_cast<std::uint8_t>(decoded >> 8);
  bytes[at + 5] = static_cast<std::uint8_t>(decoded);
  bytes[at + 8] = static_cast<std::uint8_t>(compressed >> 8);
  bytes[at + 9] = static_cast<std::uint8_t>(compressed);
  std::uint8_t sum = 0;
  for (std::size_t i = at + sectionHeaderSize; i < at + compressed && i < bytes.size(); ++i) {
    if (i + 2 >= at + compressed) {
      bytes[i] = 0;  // "00": literals first
    }
    sum = static_cast<std::uint8_t>(sum ^ bytes[i]);
  }
  bytes[at + 1] = sum;
}

struct Buffer {
  std::string name;
  Bytes bytes;
};

// Headers whose fields sit at each limit of the vector test, at every
// offset modulo 64 and so across every 64-byte boundary: ch 0, 1, 8 and 9,
// decoded sizes 0, 1 and 256 (a zero low byte), stored sizes 10, 11, 256
// (a zero low byte), the room left and one more.
std::vector<Buffer> forgedBuffers() {
  struct Fields {
    const char* name;
    std::uint8_t ch;
    std::uint16_t decoded;
    std::uint16_t compressed;  // 0: the room left, 1: one more
  };
  const std::vector<Fields> limits = {
      {"ch0", 0, 20, 40},         {"ch1", 1, 20, 40},
      {"ch8", 8, 20, 40},         {"ch9", 9, 20, 40},
      {"decoded0", 3, 0, 40},     {"decoded1", 3, 1, 11},
      {"decoded256", 3, 256, 40}, {"stored10", 3, 5, 10},
      {"stored11", 3, 5, 11},     {"stored256", 3, 300, 256},
      {"storedRoom", 3, 300, 0},  {"storedPastRoom", 3, 300, 1},
      {"storedWraps", 3, 5, 9},   {"decodedTooMany", 8, 65535, 0},
  };
  std::vector<Buffer> buffers;
  for (const Fields& f : limits) {
    for (std::size_t shift = 0; shift < 64; ++shift) {
      const std::size_t size = 64 * 5 + shift;
      Bytes bytes = randomBytes(static_cast<std::uint32_t>(shift), size);
      const std::size_t at = 64 + shift;
      const std::uint16_t compressed =
          f.compressed > 1 ? f.compressed : static_cast<std::uint16_t>(size - at + f.compressed);
      forgeHeader(bytes, at, f.ch, f.decoded, compressed);
      buffers.push_back({std::string(f.name) + " at " + std::to_string(at), bytes});
    }
  }
  return buffers;
}

std::vector<Buffer> buffers() {
  std::vector<Buffer> all = forgedBuffers();
  for (const std::size_t size :
       std::vector<std::size_t>{0, 1, 10, 11, 12, 63, 64, 65, 74, 75, 127, 128, 129, 4103}) {
    all.push_back(
        {"random of " + std::to_string(size), randomBytes(static_cast<std::uint32_t>(size), size)});
    all.push_back(
        {"small of " + std::to_string(size), smallBytes(static_cast<std::uint32_t>(size), size)});
  }
  // Long enough for the running XOR to go round its ring several times.
  all.push_back({"random, long", randomBytes(99, 3 * scanXorBytes + 1000)});
  all.push_back({"small, long", smallBytes(98, 3 * scanXorBytes + 1000)});
  // Headers that pass, every 1001 bytes (so at every offset modulo 64).
  Bytes many = randomBytes(97, 70 * 1001 + 500);
  for (std::size_t at = 0; at + 500 < many.size(); at += 1001) {
    forgeHeader(many, at, static_cast<std::uint8_t>(1 + at % 8), 300,
                static_cast<std::uint16_t>(200 + at % 300));
  }
  all.push_back({"passing every 1001 bytes", many});
  return all;
}

TEST(ScanFilter, EveryFilterFindsTheCandidatesOfTheDefinition) {
  for (const Buffer& b : buffers()) {
    for (const std::uint64_t from : {0u, 1u, 63u, 64u, 65u, 100u}) {
      for (const bool withXor : {false, true}) {
        const auto expected = candidatesByDefinition(b.bytes, from, withXor);
        for (const ScanFilter f : filtersThatRun()) {
          ASSERT_EQ(candidatesFound(f, b.bytes, from, withXor), expected)
              << b.name << ", from " << from << (withXor ? ", with" : ", without")
              << " the running XOR, " << nameOf(f);
        }
      }
    }
  }
}

// The forged headers that should pass do: the definition is not empty
// where a filter could wrongly agree with it by finding nothing.
TEST(ScanFilter, ForgedHeadersWithinTheLimitsPass) {
  const std::vector<std::string> passing = {"ch1",      "ch8",       "decoded1",  "decoded256",
                                            "stored11", "stored256", "storedRoom"};
  for (const Buffer& b : forgedBuffers()) {
    const std::string kind = b.name.substr(0, b.name.find(' '));
    const std::uint64_t at = std::stoull(b.name.substr(b.name.rfind(' ') + 1));
    const auto found = candidatesByDefinition(b.bytes, 0, true);
    const bool passes = std::find(found.begin(), found.end(), at) != found.end();
    EXPECT_EQ(passes, std::find(passing.begin(), passing.end(), kind) != passing.end()) << b.name;
  }
}

// A search asked for a filter the machine does not run takes the
// portable one; the best is one that runs.
TEST(ScanFilter, BestRuns) {
  EXPECT_TRUE(scanFilterRuns(bestScanFilter()));
  EXPECT_TRUE(scanFilterRuns(ScanFilter::portable));
  const Bytes bytes = randomBytes(5, 3000);
  EXPECT_EQ(candidatesFound(ScanFilter::avx512, bytes, 0, true),
            candidatesByDefinition(bytes, 0, true));
}

Bytes section(std::uint32_t seed, std::size_t size) {
  std::mt19937 random(seed);
  Bytes content(size);
  for (std::uint8_t& b : content) {
    b = static_cast<std::uint8_t>('a' + random() % 6);
  }
  EncodedSection encoded = encodeSection(content);
  EXPECT_EQ(encoded.status, EncodeStatus::ok);
  return encoded.bytes;
}

// Sections the encoder made at every offset modulo 64, some chained, in
// random filler: every filter finds the same sections and runs from every
// start, with the running XOR and without.
TEST(ScanFilter, EveryFilterScansAsThePortableOne) {
  Bytes image = randomBytes(11, 64 * 260 + 3000);
  std::vector<std::uint64_t> placed;
  for (std::size_t i = 0, at = 5; i < 64 && at + 400 < image.size(); ++i) {
    const Bytes s = section(static_cast<std::uint32_t>(i + 1), 60 + i * 3);
    std::copy(s.begin(), s.end(), image.begin() + static_cast<long>(at));
    placed.push_back(at);
    at += s.size() + (i % 3 == 0 ? 0 : 1 + i % 64);  // every third chains on
  }
  for (const std::size_t scratchBytes : {scanScratchBytes, scanDecodeBytes}) {
    Bytes scratch(scratchBytes);
    std::vector<std::uint64_t> sound;
    for (std::uint64_t from = 0;;) {
      from = nextSoundSectionUsing(ScanFilter::portable, image, from, image.size(), scratch);
      if (from == image.size()) {
        break;
      }
      sound.push_back(from++);
    }
    for (const std::uint64_t at : placed) {
      EXPECT_NE(std::find(sound.begin(), sound.end(), at), sound.end()) << "placed at " << at;
    }
    for (std::uint64_t from = 0; from <= image.size(); from += 13) {
      const std::uint64_t until = from + 700;
      const std::uint64_t expected =
          nextSoundSectionUsing(ScanFilter::portable, image, from, until, scratch);
      const SectionRun run = nextSectionRunUsing(ScanFilter::portable, image, from, 2, scratch);
      for (const ScanFilter f : filtersThatRun()) {
        ASSERT_EQ(nextSoundSectionUsing(f, image, from, until, scratch), expected)
            << nameOf(f) << " from " << from;
        const SectionRun r = nextSectionRunUsing(f, image, from, 2, scratch);
        ASSERT_EQ(r.offset, run.offset) << nameOf(f) << " from " << from;
        ASSERT_EQ(r.length, run.length) << nameOf(f) << " from " << from;
        ASSERT_EQ(r.sections, run.sections) << nameOf(f) << " from " << from;
      }
    }
  }
}

}  // namespace
}  // namespace quarnel
