// Taking a stream apart and putting it back: traceStream against the
// reference decoder (same output, checksum and fault on any input), the
// worked example's commands at their positions, and assembleStream giving
// back, from what traceStream found, exactly the data it was given; then the
// plans that assembleStream must refuse.
#include "quarnel/command_stream.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <vector>

#include "codec/section_decoder.h"
#include "tests/support/hex.h"

namespace quarnel {
namespace {

using test::fromHex;
using Bytes = std::vector<std::uint8_t>;

// The plan that states what the trace found, literals taken from the output.
StreamPlan planOf(const StreamTrace& t, const Bytes& data, const Bytes& output, std::uint8_t ch) {
  StreamPlan plan;
  plan.ch = ch;
  // The stream is read from the last byte of the data back, so the bytes it never fetched lie at
  // the front. They are carried over unchanged, or the assembled data would come out shorter than
  // what was traced.
  plan.raw.assign(data.begin(), data.begin() + t.rawBytes);
  // Copied only when there are such bits: assembleStream refuses a plan that states spare bits
  // with ch 8, and likewise a rest after a stream that ends on a byte.
  if (t.spare.width != 0) {
    plan.spare = t.spare;
  }
  for (const TracedCommand& c : t.commands) {
    PlannedCommand p;
    p.kind = c.kind;
    p.count = c.count;
    p.offset = c.offset;
    if (isLiteralRun(c.kind)) {
      // Taken before the insert below, so that it is the index of this run's first byte in the
      // literals that all runs of the plan share.
      p.literalFirst = plan.literals.size();
      // Together with count this states the run's length twice; a plan where the two disagree is
      // refused with literalsMismatch.
      p.literalCount = static_cast<std::size_t>(c.length);
      // The output is filled from its end towards its front, so outputEnd is one past the run's
      // last byte. In the worked example 4 - 2 = 2, and the run is output[2] and output[3].
      const auto first = output.begin() + (c.outputEnd - c.length);
      plan.literals.insert(plan.literals.end(), first, first + c.length);
    }
    plan.commands.push_back(p);
  }
  if (t.rest.width != 0) {
    plan.rest = t.rest;
  }
  return plan;
}

TEST(StreamTrace, WorkedExampleCommandsAtTheirPositions) {
  const Bytes data = fromHex("00 A0 90 50");
  Bytes output(4);
  const StreamTrace t = traceStream(data, 7, output);
  EXPECT_EQ(output, fromHex("41 41 41 42"));
  EXPECT_EQ(t.fault, DecodeFault::none);
  // The XOR of the four data bytes: 00 ^ A0 ^ 90 ^ 50 = 60.
  EXPECT_EQ(t.checksum, 0x60u);
  ASSERT_EQ(t.commands.size(), 2u);
  EXPECT_EQ(t.commands[0].kind, CommandKind::shortLiterals);
  // The count field of a short run holds one less than its length, so 1 stands for the 2 literals
  // checked below.
  EXPECT_EQ(t.commands[0].count, 1);
  EXPECT_EQ(t.commands[0].outputEnd, 4);
  EXPECT_EQ(t.commands[0].length, 2);
  EXPECT_EQ(t.commands[1].kind, CommandKind::copy2);
  EXPECT_EQ(t.commands[1].offset, 0);
  // The literal run before it takes 2 bits for its kind, 3 for its count and 16 for its two bytes,
  // which are positions 0 to 20.
  EXPECT_EQ(t.commands[1].position, 21u);
  // With ch 7 the last byte supplies positions 0-6, byte 2 supplies 7-14 and byte 1 supplies
  // 15-22, so position 21 is bit 21 - 15 = 6 of byte 1.
  const BitPlace place = placeOfBit(21, 7, 4);
  EXPECT_EQ(place.byte, 1);  // bits 6 and 7 of 0xA0, as the worked example reads them
  EXPECT_EQ(place.bit, 6);
  EXPECT_EQ(t.spare.width, 1);  // bit 7 of 0x50, never read with ch 7
  // The copy takes 10 bits, positions 21 to 30, and the data offers 7 + 3 * 8 = 31: the stream
  // ends exactly on a byte, with neither a rest nor raw bytes.
  EXPECT_EQ(t.rest.width, 0);
  EXPECT_EQ(t.rawBytes, 0);
}

TEST(StreamTrace, DamagedStreamStopsAtTheCommandAndLeavesTheRest) {
  // ch 8: bits 0 0, n = 7 (8 literals) but only 2 bytes of output: the
  // count is read, then the run overflows before any byte is read.
  const Bytes data = fromHex("A5 C3 1C");
  Bytes output(2);
  const StreamTrace t = traceStream(data, 8, output);
  EXPECT_EQ(t.fault, DecodeFault::outputOverflow);
  // A command that fails is not listed but described in failed, with flags for how much of it had
  // been read. Its length of 8 is the count 7 plus one.
  EXPECT_TRUE(t.commands.empty());
  EXPECT_TRUE(t.failed.kindRead);
  EXPECT_TRUE(t.failed.countRead);
  EXPECT_EQ(t.failed.command.length, 8);
  EXPECT_EQ(t.endPosition, 0u);  // the listed part ends where the failed command starts
  // With nothing listed, all 8 bits of the last byte become the rest, and the two bytes before it
  // count as raw. That is what lets a damaged stream still be put back whole.
  EXPECT_EQ(t.rest.width, 8);
  EXPECT_EQ(t.rest.value, 0x1C);
  EXPECT_EQ(t.rawBytes, 2);
}

TEST(StreamTrace, AgreesWithTheReferenceAndAssemblesBackOnRandomInput) {
  // The fixed seed gives the same inputs on each run, so the round number in a failure message is
  // enough to reproduce it.
  std::mt19937 random(20261224);
  for (int round = 0; round < 20000; ++round) {
    const auto length = static_cast<int>(1 + random() % 40);
    Bytes data(static_cast<std::size_t>(length));
    for (auto& b : data) {
      b = static_cast<std::uint8_t>(random());
    }
    const int choice = static_cast<int>(random() % 4);
    // One round in four takes ch from the full byte range, the others from 0 to 8, so that values
    // above 8 are tried without crowding out the ordinary ones.
    const auto ch = static_cast<std::uint8_t>(choice == 0 ? random() % 256 : random() % 9);
    const auto size = static_cast<int>(random() % 60);
    // Both buffers start zeroed and are compared whole, so after a fault the bytes left unwritten
    // must agree as well.
    Bytes reference(static_cast<std::size_t>(size));
    Bytes traced(static_cast<std::size_t>(size));
    const DecodeResult r = decodeSectionChecked(data.data(), reference.data(), ch, length, size);
    const StreamTrace t = traceStream(data, ch, traced);
    ASSERT_EQ(traced, reference) << "round " << round;
    ASSERT_EQ(t.checksum, r.checksum) << "round " << round;
    ASSERT_EQ(t.fault, r.fault) << "round " << round;

    // Done for faulty streams too: whatever follows the last good command travels in rest and raw,
    // so the data must come back complete whatever the fault was.
    const AssembledStream back = assembleStream(planOf(t, data, traced, ch));
    ASSERT_EQ(back.fault, PlanFault::none) << "round " << round;
    ASSERT_EQ(back.data, data) << "round " << round;
    ASSERT_EQ(back.ch, ch);
  }
}

struct RefusedPlan {
  const char* name;
  StreamPlan plan;
  PlanFault fault;
  PlanPart part;
  // The width the faulty part should have had, or the bits still missing to the byte's end; 0 in
  // the rows where no width is at issue.
  int expectedBits;
};

PlannedCommand literals(StreamPlan& plan, const Bytes& bytes) {
  PlannedCommand c;
  // A short run's 3-bit count reaches 7, which is 8 literals; a longer run needs the other kind.
  c.kind = bytes.size() <= 8 ? CommandKind::shortLiterals : CommandKind::longLiterals;
  c.count = static_cast<std::uint16_t>(literalCountField(c.kind, bytes.size()));
  c.literalFirst = plan.literals.size();
  c.literalCount = bytes.size();
  plan.literals.insert(plan.literals.end(), bytes.begin(), bytes.end());
  return c;
}

StreamPlan withLiterals(std::optional<std::uint8_t> ch, const Bytes& bytes) {
  StreamPlan plan;
  plan.ch = ch;
  // The call adds to plan.literals and leaves plan.commands alone, and it has returned before
  // push_back changes the list.
  plan.commands.push_back(literals(plan, bytes));
  return plan;
}

TEST(StreamAssembly, RefusesPlansThatNoDataStates) {
  std::vector<RefusedPlan> rows;
  // 13 bits: with ch 12, bits 8-11 read as 0, and the literal 0xFF puts 1s there.
  StreamPlan phantom = withLiterals(12, {0xFF});
  // One literal takes 2 + 3 + 8 = 13 bits. After the 12 of ch, one bit comes from the next byte
  // and 7 remain, so this rest has the right width and only the phantom bits are wrong.
  phantom.rest = BitRun{0, 7};
  rows.push_back({"a one past the eighth bit of the last byte", phantom, PlanFault::phantomBitSet,
                  PlanPart::command, 0});
  StreamPlan spare = withLiterals(3, {'a'});
  // One bit short of 8 - 3 = 5. The 13-bit stream would also end inside a byte here, so the row
  // shows that the spare bits are reported first.
  spare.spare = BitRun{0, 4};
  rows.push_back(
      {"spare bits other than 8 - ch", spare, PlanFault::spareWidth, PlanPart::spare, 5});
  StreamPlan spareAt8 = withLiterals(8, {'a'});
  spareAt8.spare = BitRun{0, 1};
  rows.push_back(
      {"spare bits with ch 8", spareAt8, PlanFault::spareNotAllowed, PlanPart::spare, 0});
  // 13 bits are 8 + 5, which leaves 3 bits of the second byte unstated.
  rows.push_back({"a stream ending inside a byte", withLiterals(8, {'a'}),
                  PlanFault::streamUnfinished, PlanPart::command, 3});
  StreamPlan shortRest = withLiterals(8, {'a'});
  shortRest.rest = BitRun{0, 2};
  rows.push_back(
      {"a rest short of the byte's end", shortRest, PlanFault::restWidth, PlanPart::rest, 3});
  StreamPlan needless = withLiterals(5, {'a'});
  // 5 + 8 = 13, so the stream already ends on a byte and even a single bit is too much.
  needless.rest = BitRun{1, 1};
  rows.push_back({"a rest after a stream ending on a byte", needless, PlanFault::restNotNeeded,
                  PlanPart::rest, 0});
  StreamPlan mismatch = withLiterals(std::nullopt, {'a', 'b'});
  // A count of 0 means one literal, while the command still points at two.
  mismatch.commands[0].count = 0;
  rows.push_back(
      {"n not matching the bytes", mismatch, PlanFault::literalsMismatch, PlanPart::command, 0});
  StreamPlan wideOffset;
  // The offset field of copy2 has 8 bits, so 255 is the largest that fits.
  wideOffset.commands.push_back({CommandKind::copy2, 0, 256, 0, 0});
  rows.push_back(
      {"d wider than its field", wideOffset, PlanFault::offsetTooLarge, PlanPart::command, 0});
  StreamPlan huge;
  huge.raw.assign(maxDataBytes + 1, 0);
  rows.push_back(
      {"more bytes than a section holds", huge, PlanFault::tooManyBytes, PlanPart::raw, 0});
  for (const RefusedPlan& row : rows) {
    const AssembledStream a = assembleStream(row.plan);
    EXPECT_EQ(a.fault, row.fault) << row.name;
    EXPECT_EQ(a.part, row.part) << row.name;
    EXPECT_EQ(a.expectedBits, row.expectedBits) << row.name;
    EXPECT_TRUE(a.data.empty()) << row.name;
  }
}

TEST(StreamAssembly, AutomaticChEndsTheStreamOnAByte) {
  // A run of 3 literals takes 2 + 3 + 24 = 29 bits: ch 5 ends it on a byte.
  const AssembledStream a = assembleStream(withLiterals(std::nullopt, {'a', 'b', 'c'}));
  ASSERT_EQ(a.fault, PlanFault::none);
  EXPECT_EQ(a.ch, 29 % 8);
  // 5 bits from the last byte and 24 from three more make the 29.
  EXPECT_EQ(a.data.size(), 4u);
  EXPECT_EQ(a.outputBytes, 3u);
  Bytes output(3);
  const DecodeResult r = decodeSectionChecked(a.data.data(), output.data(), a.ch, 4, 3);
  EXPECT_EQ(r.fault, DecodeFault::none);
  // Decoding the result with the separate decoder must use up all 4 bytes; an unread one would
  // mean that ch or the length was chosen wrongly.
  EXPECT_EQ(r.unreadBytes, 0);
  EXPECT_EQ(r.checksum, a.checksum);
  EXPECT_EQ(output, (Bytes{'a', 'b', 'c'}));
}

}  // namespace
}  // namespace quarnel
