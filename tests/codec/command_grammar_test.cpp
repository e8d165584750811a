// Every command kind at the extremes of its fields, written out both by the
// encoder's stream writer and by the assembler, then read by the reference
// decoder, the trace and both loops of the fast decoder: the two writers must
// give the same bytes, every decoder the same output, which must be what the
// command states, and the trace must find the command with its fields at its
// position. Each command is decoded once with output after it (inside the
// fast decoder's fast path) and once as the last command (its tail).
#include "codec/command_grammar.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "codec/command_cost_model.h"
#include "codec/fast_decoder.h"
#include "codec/section_decoder.h"
#include "codec/stream_writer.h"
#include "quarnel/command_stream.h"

namespace quarnel {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct ExtremeCase {
  const char* name;
  CommandKind kind;
  std::uint16_t count;   // the n or L field
  std::uint16_t offset;  // the d field
  int length;            // the bytes it produces
  int bits;              // its stream bits, literal bytes included
};

void PrintTo(const ExtremeCase& c, std::ostream* os) {
  *os << c.name;
}

// Written out by hand from the format, not from the table under test.
constexpr ExtremeCase extremeCases[] = {
    {"ShortRunOfOne", CommandKind::shortLiterals, 0, 0, 1, 5 + 8},
    {"ShortRunOfEight", CommandKind::shortLiterals, 7, 0, 8, 5 + 64},
    {"Copy2Nearest", CommandKind::copy2, 0, 0, 2, 10},
    {"Copy2Farthest", CommandKind::copy2, 0, 255, 2, 10},
    {"Copy3Nearest", CommandKind::copy3, 0, 0, 3, 12},
    {"Copy3Farthest", CommandKind::copy3, 0, 511, 3, 12},
    {"Copy4Nearest", CommandKind::copy4, 0, 0, 4, 13},
    {"Copy4Farthest", CommandKind::copy4, 0, 1023, 4, 13},
    {"LongCopyOfOneNearest", CommandKind::copyLong, 0, 0, 1, 23},
    {"LongCopyOfOneFarthest", CommandKind::copyLong, 0, 4095, 1, 23},
    {"LongCopyOf32", CommandKind::copyLong, 31, 31, 32, 23},
    {"LongCopyOf33", CommandKind::copyLong, 32, 32, 33, 23},
    {"LongCopyOf256Nearest", CommandKind::copyLong, 255, 0, 256, 23},
    {"LongCopyOf256Farthest", CommandKind::copyLong, 255, 4095, 256, 23},
    {"LongRunOfNine", CommandKind::longLiterals, 0, 0, 9, 11 + 72},
    {"LongRunOf264", CommandKind::longLiterals, 255, 0, 264, 11 + 2112},
};

// The commands of one section in the order the decoder meets them, and the
// bytes they produce in that order (the section's output from its end).
struct Section {
  std::vector<Command> commands;
  Bytes produced;
};

void addLiterals(Section& s, int n, std::uint32_t& seed) {
  const CommandKind kind =
      n <= maxShortLiterals ? CommandKind::shortLiterals : CommandKind::longLiterals;
  s.commands.push_back({kind, static_cast<std::uint16_t>(n), 0});
  for (int i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    s.produced.push_back(static_cast<std::uint8_t>(seed >> 16));
  }
}

// Literals far enough back for the farthest copy, the case's command, and
// after it, when `followed`, output enough for the fast path to take it.
Section sectionFor(const ExtremeCase& c, bool followed) {
  Section s;
  std::uint32_t seed = 20261226;
  while (s.produced.size() < 4200) {
    addLiterals(s, maxLongLiterals, seed);
  }
  if (isLiteralRun(c.kind)) {
    addLiterals(s, c.length, seed);
  } else {
    s.commands.push_back(
        {c.kind, static_cast<std::uint16_t>(c.length), static_cast<std::uint16_t>(c.offset + 1)});
    for (int i = 0; i < c.length; ++i) {
      // One byte at a time, so that an overlapping copy repeats its pattern.
      s.produced.push_back(s.produced[s.produced.size() - c.offset - 1]);
    }
  }
  if (followed) {
    addLiterals(s, maxLongLiterals, seed);
  }
  return s;
}

// The plan of the same commands, for the assembler.
StreamPlan planFor(const Section& s) {
  StreamPlan plan;
  std::size_t at = 0;
  for (const Command& c : s.commands) {
    PlannedCommand p;
    p.kind = c.kind;
    const CommandFields f = commandFields(c.kind, c.length, c.distance);
    p.count = static_cast<std::uint16_t>(f.count);
    p.offset = static_cast<std::uint16_t>(f.offset);
    if (isLiteralRun(c.kind)) {
      // In output order: the first produced is the highest.
      p.literalFirst = plan.literals.size();
      p.literalCount = c.length;
      for (std::size_t k = c.length; k > 0; --k) {
        plan.literals.push_back(s.produced[at + k - 1]);
      }
    }
    at += c.length;
    plan.commands.push_back(p);
  }
  return plan;
}

Bytes fileOrder(const Bytes& produced) {
  return Bytes(produced.rbegin(), produced.rend());
}

class GrammarExtremes : public testing::TestWithParam<ExtremeCase> {};

void checkCase(const ExtremeCase& c, bool followed) {
  const Section section = sectionFor(c, followed);
  const WrittenStream written = writeStream(section.commands, section.produced.data());
  const AssembledStream assembled = assembleStream(planFor(section));
  ASSERT_EQ(assembled.fault, PlanFault::none);
  ASSERT_EQ(assembled.data, written.bytes);
  ASSERT_EQ(assembled.ch, written.ch);

  const Bytes& data = written.bytes;
  const auto size = static_cast<std::int32_t>(section.produced.size());
  const auto length = static_cast<std::int32_t>(data.size());
  const Bytes expected = fileOrder(section.produced);

  Bytes reference(section.produced.size());
  const DecodeResult r =
      decodeSectionChecked(data.data(), reference.data(), written.ch, length, size);
  EXPECT_EQ(r.fault, DecodeFault::none);
  EXPECT_EQ(r.unreadBytes, 0);
  EXPECT_EQ(r.checksum, assembled.checksum);
  EXPECT_EQ(reference, expected);

  for (const FastLoop loop : {FastLoop::best, FastLoop::portable}) {
    Bytes fast(section.produced.size());
    const DecodeResult f =
        decodeSectionFastUsing(loop, data.data(), fast.data(), written.ch, length, size);
    EXPECT_EQ(f.fault, r.fault);
    EXPECT_EQ(f.checksum, r.checksum);
    EXPECT_EQ(f.unreadBytes, r.unreadBytes);
    EXPECT_EQ(fast, expected) << (loop == FastLoop::best ? "best loop" : "portable loop");
  }

  Bytes traced(section.produced.size());
  const StreamTrace t = traceStream(data, written.ch, traced);
  EXPECT_EQ(t.fault, DecodeFault::none);
  EXPECT_EQ(t.checksum, r.checksum);
  EXPECT_EQ(traced, expected);
  ASSERT_EQ(t.commands.size(), section.commands.size());
  const std::size_t index = followed ? t.commands.size() - 2 : t.commands.size() - 1;
  const TracedCommand& command = t.commands[index];
  std::uint32_t position = 0;
  std::int32_t produced = 0;
  for (std::size_t i = 0; i < index; ++i) {
    position += t.commands[i].bits;
    produced += t.commands[i].length;
  }
  EXPECT_EQ(command.kind, c.kind);
  EXPECT_EQ(command.count, c.count);
  EXPECT_EQ(command.offset, c.offset);
  EXPECT_EQ(command.length, c.length);
  EXPECT_EQ(command.bits, static_cast<std::uint32_t>(c.bits));
  EXPECT_EQ(command.position, position);
  EXPECT_EQ(command.outputEnd, size - produced);
  EXPECT_EQ(commandBits(c.kind, c.length), c.bits);
}

TEST_P(GrammarExtremes, FollowedByMoreOutput) {
  checkCase(GetParam(), true);
}

TEST_P(GrammarExtremes, AsTheLastCommand) {
  checkCase(GetParam(), false);
}

INSTANTIATE_TEST_SUITE_P(EveryKind, GrammarExtremes, testing::ValuesIn(extremeCases),
                         [](const testing::TestParamInfo<ExtremeCase>& param) {
                           return std::string(param.param.name);
                         });

// Every kind appears among the cases at the least and the most its count
// field holds, and a copy at its nearest and farthest distance, so that a
// row added to the table or widened is tested too.
TEST(GrammarExtremes, CoverEveryRowAtTheEndsOfItsFields) {
  for (const CommandRule& rule : commandGrammar) {
    bool shortest = false;
    bool longest = false;
    bool nearest = rule.literals;
    bool farthest = rule.literals;
    for (const ExtremeCase& c : extremeCases) {
      if (c.kind == rule.kind) {
        shortest = shortest || c.length == shortestLength(rule);
        longest = longest || c.length == longestLength(rule);
        nearest = nearest || c.offset == 0;
        farthest = farthest || c.offset + 1 == reachOf(rule);
      }
    }
    EXPECT_TRUE(shortest && longest && nearest && farthest) << commandKindName(rule.kind);
  }
}

}  // namespace
}  // namespace quarnel
