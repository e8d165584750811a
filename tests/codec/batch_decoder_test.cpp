// The batch decoder against the bit-at-a-time reference: sound sections of
// every sample shape, and sound sections beside damaged ones of every fault
// kind in the same batch, at every interleave width, both loops, and every
// batch length from empty to longer than the widest interleave. Every
// section gets its own exact-size heap buffers, so that a sanitizer sees a
// step outside, and must match the reference's output bytes and result.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "codec/fast_decoder.h"
#include "codec/section_decoder.h"
#include "quarnel/decode.h"
#include "quarnel/encode.h"
#include "quarnel/section_header.h"
#include "tests/codec/encoder_samples.h"

namespace quarnel {
namespace {

using test::Bytes;

// One section to decode: data, ch and output size, as a header gives them
// or as damage leaves them.
struct Case {
  std::string name;
  Bytes data;
  std::uint8_t ch = 0;
  std::int32_t size = 0;
};

struct Decoded {
  Bytes output;
  DecodeResult result;
};

// Prior output content that differs from byte to byte and from section to
// section, so that a byte written from the wrong place or left alone shows.
std::uint8_t priorByte(std::size_t section, std::size_t i) {
  return static_cast<std::uint8_t>(section * 31 + i * 0x9D);
}

Decoded decodeByReference(const Case& c, std::size_t section) {
  Decoded d{Bytes(static_cast<std::size_t>(c.size)), {}};
  for (std::size_t i = 0; i < d.output.size(); ++i) {
    d.output[i] = priorByte(section, i);
  }
  d.result = decodeSectionChecked(c.data.data(), d.output.data(), c.ch,
                                  static_cast<std::int32_t>(c.data.size()), c.size);
  return d;
}

Case soundCase(const std::string& name, const Bytes& content) {
  const EncodedSection e = encodeSection(content);
  EXPECT_EQ(e.status, EncodeStatus::ok) << name;
  return {name, Bytes(e.bytes.begin() + sectionHeaderSize, e.bytes.end()), e.bytes[0],
          static_cast<std::int32_t>(content.size())};
}

// Sound sections of every sample shape, small to the largest.
std::vector<Case> soundCases() {
  std::vector<Case> cases;
  for (const std::size_t size :
       {std::size_t{1}, std::size_t{40}, std::size_t{700}, std::size_t{9000}, std::size_t{65535}}) {
    const std::string n = std::to_string(size);
    cases.push_back(soundCase("text " + n, test::pseudoText(size, size)));
    cases.push_back(soundCase("runs " + n, test::variedRuns(size, size + 1)));
    cases.push_back(soundCase("period " + n, test::periodic("abcdefghij", size)));
    cases.push_back(soundCase("letters " + n, test::randomBytes(size, size + 2, 4)));
  }
  return cases;
}

// Damaged variants of a few sound sections: output too short or too long,
// data cut at its start, bytes changed, ch changed, no data at all.
std::vector<Case> damagedCases(const std::vector<Case>& sound) {
  std::vector<Case> cases;
  test::SampleRandom random{77};
  for (const Case& s : sound) {
    if (s.size < 700) {
      continue;
    }
    cases.push_back({s.name + ", output short", s.data, s.ch, s.size - 1});
    cases.push_back({s.name + ", output 1 long", s.data, s.ch, s.size + 1});
    cases.push_back(
        {s.name + ", output 500 long", s.data, s.ch, std::min<std::int32_t>(s.size + 500, 65535)});
    cases.push_back(
        {s.name + ", first bytes cut", Bytes(s.data.begin() + 5, s.data.end()), s.ch, s.size});
    Case changed{s.name + ", bytes changed", s.data, s.ch, s.size};
    for (int k = 0; k < 4; ++k) {
      changed.data[random.below(static_cast<std::uint32_t>(changed.data.size()))] ^=
          static_cast<std::uint8_t>(1 + random.below(255));
    }
    cases.push_back(changed);
    cases.push_back({s.name + ", ch changed", s.data, static_cast<std::uint8_t>(s.ch ^ 3), s.size});
  }
  // Streams of one byte again and again, which run out at many points: a
  // lane at fault while the others are at the end of their room.
  for (const std::uint8_t b : {std::uint8_t{0x1C}, std::uint8_t{0x55}, std::uint8_t{0xE3}}) {
    for (const std::size_t n : {std::size_t{100}, std::size_t{277}, std::size_t{1000}}) {
      for (const std::uint8_t ch : {std::uint8_t{0}, std::uint8_t{8}}) {
        cases.push_back(
            {"byte " + std::to_string(b) + " x" + std::to_string(n) + ", ch " + std::to_string(ch),
             Bytes(n, b), ch, 21532});
      }
    }
  }
  cases.push_back({"no data", {}, 8, 100});
  cases.push_back({"no output", sound.back().data, sound.back().ch, 0});
  cases.push_back({"noise", test::randomBytes(3000, 5), 200, 20000});
  return cases;
}

// Decodes cases[first .. first+length-1] (wrapping around) as one batch
// and checks every section against the reference.
void expectBatchAgrees(const std::vector<Case>& cases, std::size_t first, std::size_t length,
                       FastLoop loop, int width) {
  std::vector<std::unique_ptr<std::uint8_t[]>> sources, targets;
  std::vector<FastJob> jobs;
  std::vector<std::size_t> picked;
  for (std::size_t k = 0; k < length; ++k) {
    const std::size_t at = (first + k) % cases.size();
    const Case& c = cases[at];
    // Heap blocks of the exact sizes, one of at least a byte for no data.
    sources.emplace_back(new std::uint8_t[std::max<std::size_t>(c.data.size(), 1)]);
    std::copy(c.data.begin(), c.data.end(), sources.back().get());
    targets.emplace_back(
        new std::uint8_t[static_cast<std::size_t>(std::max<std::int32_t>(c.size, 1))]);
    for (std::size_t i = 0; i < static_cast<std::size_t>(c.size); ++i) {
      targets.back()[i] = priorByte(k, i);
    }
    jobs.push_back({sources.back().get(), targets.back().get(), c.ch,
                    static_cast<std::int32_t>(c.data.size()), c.size});
    picked.push_back(at);
  }
  std::vector<DecodeResult> results(length, DecodeResult{0xDEAD, DecodeFault::tooLarge, -7});
  decodeSectionsFastUsing(loop, width, jobs.data(), results.data(), length);
  for (std::size_t k = 0; k < length; ++k) {
    const Case& c = cases[picked[k]];
    const Decoded expected = decodeByReference(c, k);
    const std::string where = c.name + ", width " + std::to_string(width) + ", batch of " +
                              std::to_string(length) + " from " + std::to_string(first) +
                              (loop == FastLoop::best ? ", best loop" : ", portable loop");
    EXPECT_EQ(results[k].checksum, expected.result.checksum) << where;
    EXPECT_EQ(results[k].fault, expected.result.fault) << where;
    EXPECT_EQ(results[k].unreadBytes, expected.result.unreadBytes) << where;
    EXPECT_TRUE(std::equal(expected.output.begin(), expected.output.end(), targets[k].get()))
        << where;
  }
}

constexpr FastLoop bothLoops[] = {FastLoop::best, FastLoop::portable};

TEST(BatchDecoder, SoundSectionsAtEveryWidthAndBatchLength) {
  const std::vector<Case> cases = soundCases();
  for (const FastLoop loop : bothLoops) {
    for (int width = 1; width <= widestInterleave; ++width) {
      for (std::size_t length = 0; length <= 2 * widestInterleave + 1; ++length) {
        expectBatchAgrees(cases, 3 * length, length, loop, width);
      }
      expectBatchAgrees(cases, 0, cases.size(), loop, width);
    }
  }
}

TEST(BatchDecoder, DamagedSectionsBesideSoundOnes) {
  const std::vector<Case> sound = soundCases();
  const std::vector<Case> damaged = damagedCases(sound);
  // The damage covers every fault kind a decoder of valid sizes reports.
  std::set<DecodeFault> faults;
  for (std::size_t k = 0; k < damaged.size(); ++k) {
    faults.insert(decodeByReference(damaged[k], k).result.fault);
  }
  EXPECT_EQ(faults,
            (std::set<DecodeFault>{DecodeFault::none, DecodeFault::streamExhausted,
                                   DecodeFault::outputOverflow, DecodeFault::copyOutOfRange}));
  // Each damaged section between sound ones, and the damaged ones
  // together, at every place in the batch.
  std::vector<Case> mixed;
  for (std::size_t k = 0; k < damaged.size(); ++k) {
    mixed.push_back(sound[(k * 7) % sound.size()]);
    mixed.push_back(damaged[k]);
    mixed.push_back(sound[(k * 7 + 18) % sound.size()]);
  }
  for (const FastLoop loop : bothLoops) {
    for (int width = 1; width <= widestInterleave; ++width) {
      expectBatchAgrees(mixed, 0, mixed.size(), loop, width);
      for (std::size_t length = 1; length <= widestInterleave + 1; ++length) {
        for (std::size_t first = 0; first < damaged.size(); first += 5) {
          expectBatchAgrees(damaged, first, length, loop, width);
        }
      }
    }
  }
}

// Each section beside two variants of itself (its data without the first
// byte, and half its output), which fail or finish at nearby points: a lane
// at fault or out of room while the others are at the end of theirs.
TEST(BatchDecoder, SectionsBesideTheirVariants) {
  const std::vector<Case> sound = soundCases();
  std::vector<Case> cases = damagedCases(sound);
  cases.insert(cases.end(), sound.begin(), sound.end());
  for (const Case& c : cases) {
    const Bytes cut = c.data.empty() ? Bytes{} : Bytes(c.data.begin() + 1, c.data.end());
    const std::vector<Case> batch = {c,
                                     {c.name + " without its first byte", cut, c.ch, c.size},
                                     {c.name + " with half its output", c.data, c.ch, c.size / 2}};
    for (const FastLoop loop : bothLoops) {
      for (int width = 2; width <= widestInterleave; ++width) {
        expectBatchAgrees(batch, 0, batch.size(), loop, width);
      }
    }
  }
}

// The public call: the same as decodeSectionData section by section,
// including sizes no section has, and only as many jobs as results.
TEST(BatchDecoder, PublicCallMatchesOneSectionAtATime) {
  const std::vector<Case> sound = soundCases();
  std::vector<Case> cases = {{"data too long", Bytes(65536, 0x55), 8, 100},
                             {"output too long", sound.back().data, sound.back().ch, 65536}};
  const std::vector<Case> damaged = damagedCases(sound);
  cases.insert(cases.end(), damaged.begin(), damaged.end());
  cases.insert(cases.end(), sound.begin(), sound.end());
  // More than one group of the public call's.
  while (cases.size() < 80) {
    cases.push_back(sound[cases.size() % sound.size()]);
  }
  std::vector<Bytes> outputs, expectedOutputs;
  std::vector<SectionJob> jobs;
  std::vector<DecodeResult> expected;
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    Bytes prior(static_cast<std::size_t>(c.size));
    for (std::size_t i = 0; i < prior.size(); ++i) {
      prior[i] = priorByte(k, i);
    }
    outputs.push_back(prior);
    expectedOutputs.push_back(prior);
    expected.push_back(decodeSectionData(c.data, c.ch, expectedOutputs.back()));
  }
  for (std::size_t k = 0; k < cases.size(); ++k) {
    jobs.push_back({cases[k].data, cases[k].ch, outputs[k]});
  }
  const std::size_t shorter = cases.size() - 3;
  std::vector<DecodeResult> results(cases.size(), DecodeResult{0xDEAD, DecodeFault::none, -7});
  decodeSections(jobs, std::span(results).first(shorter));
  for (std::size_t k = 0; k < cases.size(); ++k) {
    if (k >= shorter) {
      EXPECT_EQ(results[k].checksum, 0xDEADu) << cases[k].name << " was not to be decoded";
      EXPECT_NE(outputs[k], expectedOutputs[k]) << cases[k].name << " was not to be decoded";
      continue;
    }
    EXPECT_EQ(results[k].checksum, expected[k].checksum) << cases[k].name;
    EXPECT_EQ(results[k].fault, expected[k].fault) << cases[k].name;
    EXPECT_EQ(results[k].unreadBytes, expected[k].unreadBytes) << cases[k].name;
    EXPECT_EQ(outputs[k], expectedOutputs[k]) << cases[k].name;
  }
  EXPECT_EQ(results[0].fault, DecodeFault::tooLarge);
  EXPECT_EQ(results[1].fault, DecodeFault::tooLarge);
}

}  // namespace
}  // namespace quarnel
