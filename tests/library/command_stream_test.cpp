// The command stream through the installed headers alone (this test sees
// include/ and nothing else): sections of every shape traced, each trace
// checked against decodeSectionData and against the kinds' layout, and
// assembled back from its commands into the very bytes it was traced from.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "quarnel/command_stream.h"
#include "quarnel/decode.h"
#include "quarnel/encode.h"
#include "quarnel/section_header.h"

namespace quarnel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A section's data, its ch and its decompressed size.
struct Section {
  Bytes data;
  std::uint8_t ch = 0;
  std::size_t size = 0;
};

// Encodes the input and splits the result: ch comes from the header and the data is what follows
// it, which is the form traceStream and decodeSectionData take.
Section encoded(const Bytes& input) {
  const EncodedSection e = encodeSection(input);
  EXPECT_EQ(e.status, EncodeStatus::ok);
  const std::span<const std::uint8_t> bytes(e.bytes);
  const SectionHeader h = headerFromBytes(bytes.first<sectionHeaderSize>());
  return {Bytes(e.bytes.begin() + sectionHeaderSize, e.bytes.end()), h.ch, input.size()};
}

// Appends the bytes to the plan's shared literal pool and returns a command that points at them.
// The caller still has to push the command. The field count holds the encoded value, not the
// number of bytes; that number goes to literalCount.
PlannedCommand literalRun(StreamPlan& plan, const Bytes& bytes) {
  PlannedCommand c;
  c.kind =
      bytes.size() <= maxShortLiterals ? CommandKind::shortLiterals : CommandKind::longLiterals;
  c.count = static_cast<std::uint16_t>(literalCountField(c.kind, bytes.size()));
  // Read before the insert below, while the pool's size is still the index of this run's first
  // byte.
  c.literalFirst = plan.literals.size();
  c.literalCount = bytes.size();
  plan.literals.insert(plan.literals.end(), bytes.begin(), bytes.end());
  return c;
}

// The kinds of fixed length leave count at 0. A long copy passes its encoded count, one less than
// its length: 9 copies 10 bytes.
PlannedCommand copy(CommandKind kind, std::uint16_t offset, std::uint16_t count = 0) {
  PlannedCommand c;
  c.kind = kind;
  c.count = count;
  c.offset = offset;
  return c;
}

// The data a plan states, given a rest of as many bits as it lacks to end
// on a byte; the plan must be sound otherwise.
Section assembled(StreamPlan plan, std::size_t size) {
  // The first attempt serves to learn how many bits are lacking. The plan was taken by value, so
  // adding a rest here leaves the caller's plan as it was.
  AssembledStream a = assembleStream(plan);
  if (a.fault == PlanFault::streamUnfinished) {
    const auto width = static_cast<std::uint8_t>(a.expectedBits);
    // The mask keeps the filler within the width asked for: with 4 bits lacking, 0x5A & 0x0F gives
    // 0x0A.
    plan.rest = BitRun{static_cast<std::uint8_t>(0x5A & ((1u << width) - 1)), width};
    a = assembleStream(plan);
  }
  EXPECT_EQ(a.fault, PlanFault::none) << planFaultName(a.fault);
  return {a.data, a.ch, size};
}

// The plan that states what a trace found, literals taken from the output.
StreamPlan planOf(const StreamTrace& t, const Section& s, const Bytes& output) {
  StreamPlan plan;
  plan.ch = s.ch;
  // The stream is read from the last byte towards the first, so the whole bytes it did not reach
  // are the ones at the front of the data.
  plan.raw.assign(s.data.begin(), s.data.begin() + t.rawBytes);
  if (t.spare.width != 0) {
    plan.spare = t.spare;
  }
  for (const TracedCommand& c : t.commands) {
    PlannedCommand p = copy(c.kind, c.offset, c.count);
    if (isLiteralRun(c.kind)) {
      p.literalFirst = plan.literals.size();
      p.literalCount = static_cast<std::size_t>(c.length);
      // Output is filled from its end downwards, and outputEnd is one past the command's highest
      // byte. A run of 2 with outputEnd 4 therefore takes its literals from output[2] and
      // output[3].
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

Bytes randomBytes(std::size_t count, std::uint32_t seed) {
  std::mt19937 random(seed);
  Bytes bytes(count);
  for (auto& b : bytes) {
    b = static_cast<std::uint8_t>(random());
  }
  return bytes;
}

Bytes text(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

// One row of the table: a section, the fault both readers must report, and the command that proves
// the row exercises what its name says. Rows that end in a fault leave kind empty.
struct TracedSection {
  const char* name;
  Section section;
  DecodeFault fault;
  // A command the trace must hold, complete, at least this long, to show
  // the row covers it.
  std::optional<CommandKind> kind;
  int length = 0;
};

// Builds the rows, some from the encoder and some from hand-written plans for shapes that must be
// exact. The failing rows are made by altering sound prose or by planning a copy with no source.
std::vector<TracedSection> tracedSections() {
  std::vector<TracedSection> rows;
  const Section prose = encoded(text("the cat sat on the mat, the cat sat on the hat"));
  rows.push_back({"sound prose", prose, DecodeFault::none, CommandKind::copy4, 4});

  // Decoding starts at the tail, then meets 300 equal bytes, which give a copy of the greatest
  // length something to cover.
  Bytes repeated(300, 'a');
  const Bytes tail = text("and then some other bytes");
  repeated.insert(repeated.end(), tail.begin(), tail.end());
  rows.push_back(
      {"a long copy", encoded(repeated), DecodeFault::none, CommandKind::copyLong, maxCopyLength});

  rows.push_back(
      {"a literal run of 1", encoded(text("x")), DecodeFault::none, CommandKind::shortLiterals, 1});

  StreamPlan longest;
  longest.commands.push_back(literalRun(longest, randomBytes(maxLongLiterals, 7)));
  rows.push_back({"a literal run of 264", assembled(longest, maxLongLiterals), DecodeFault::none,
                  CommandKind::longLiterals, maxLongLiterals});

  StreamPlan spare;
  spare.ch = 3;
  // With ch 3, the last byte gives 3 bits to the stream and the other 5 are spare.
  spare.spare = BitRun{0b10110, 5};
  spare.commands.push_back(literalRun(spare, text("ab")));
  // An offset field of 1 means a distance of 2, so the copy repeats "ab". The literal run takes 2
  // + 3 + 16 = 21 bits and the copy 10; 3 of those 31 lie in the last byte, and the other 28 leave
  // 4 bits to fill.
  spare.commands.push_back(copy(CommandKind::copy2, 1));  // 31 bits: a rest of 4 ends the byte
  rows.push_back(
      {"spare bits and a rest", assembled(spare, 4), DecodeFault::none, CommandKind::copy2, 2});

  StreamPlan ch0;
  ch0.ch = 0;
  ch0.spare = BitRun{0xA5, 8};
  ch0.commands.push_back(literalRun(ch0, text("hello")));
  ch0.commands.push_back(copy(CommandKind::copy3, 4));
  // The three commands write 5 + 3 + 10 = 18 bytes, the size handed to assembled below.
  ch0.commands.push_back(copy(CommandKind::copyLong, 2, 9));
  rows.push_back({"ch 0: the last byte is all spare", assembled(ch0, 18), DecodeFault::none,
                  CommandKind::copyLong, 10});

  StreamPlan wide;
  wide.ch = 12;  // the first 4 bits read are past the last byte's eighth, all 0
  // Prefix and count take 5 bits, then the literals follow from the last one back, highest bit
  // first. Bits 7-5 of 0xE1 fill the last byte's remaining 3 places, so its bits 4-1 land on
  // positions 8 to 11, where ch 12 yields zeros. Another value with a 1 among those bits could not
  // be stated.
  wide.commands.push_back(literalRun(wide, {0x00, 0xE1}));  // 0xE1's bits 4-1 are those 4
  rows.push_back(
      {"ch above 8", assembled(wide, 2), DecodeFault::none, CommandKind::shortLiterals, 2});

  Section unread = prose;
  // Put in front, these bytes lie beyond the point where the stream ends, so decoding succeeds and
  // they come back as raw bytes.
  unread.data.insert(unread.data.begin(), {0xDE, 0xAD, 0xBE});
  rows.push_back(
      {"whole bytes before the stream", unread, DecodeFault::none, CommandKind::copy4, 4});

  Section cut = prose;
  // Taking bytes from the front removes the end of the stream, because reading begins at the last
  // byte.
  cut.data.erase(cut.data.begin(), cut.data.begin() + 3);
  rows.push_back({"stream exhausted", cut, DecodeFault::streamExhausted, std::nullopt, 0});

  Section small = prose;
  // With room for one byte less, the commands no longer fit the output, although the stream itself
  // is unchanged.
  small.size -= 1;
  rows.push_back({"output overflow", small, DecodeFault::outputOverflow, std::nullopt, 0});

  StreamPlan early;
  // Nothing has been written yet, and offset 0 means a distance of 1, so the first byte would come
  // from just behind the output.
  early.commands.push_back(copy(CommandKind::copy2, 0));  // its source lies past the end
  rows.push_back(
      {"copy out of range", assembled(early, 2), DecodeFault::copyOutOfRange, std::nullopt, 0});
  return rows;
}

TEST(CommandStream, TracesEverySectionAsTheDecoderReadsItAndAssemblesItBack) {
  for (const TracedSection& row : tracedSections()) {
    SCOPED_TRACE(row.name);
    const Section& s = row.section;
    // Both buffers start with the same filler, so the comparison also holds the two readers to
    // leaving the same bytes unwritten after a fault.
    Bytes output(s.size, 0x5A);
    Bytes reference(s.size, 0x5A);
    const StreamTrace t = traceStream(s.data, s.ch, output);
    const DecodeResult r = decodeSectionData(s.data, s.ch, reference);
    EXPECT_EQ(t.fault, row.fault) << faultName(t.fault);
    EXPECT_EQ(r.fault, row.fault);
    EXPECT_EQ(output, reference);
    EXPECT_EQ(t.checksum, r.checksum);

    // The commands follow one another, each taking its layout's bits.
    std::uint32_t position = 0;
    // Rows without a kind start as found. That also keeps the loop from reading the empty
    // optional, as the test of found comes first, and the failure message below is then not built.
    bool found = !row.kind;
    for (const TracedCommand& c : t.commands) {
      const CommandLayout layout = commandLayout(c.kind);
      const int literalBits = isLiteralRun(c.kind) ? 8 * c.length : 0;
      EXPECT_EQ(c.position, position);
      // A run of 2 literals, for example, takes 2 prefix bits, 3 count bits, no offset and 16
      // literal bits: 21 in all.
      EXPECT_EQ(c.bits, static_cast<std::uint32_t>(layout.prefixWidth + layout.countWidth +
                                                   layout.offsetWidth + literalBits));
      EXPECT_EQ(c.length, commandLength(c.kind, c.count));
      position += c.bits;
      found = found || (c.kind == *row.kind && c.length >= row.length);
    }
    EXPECT_TRUE(found) << "no " << commandKindName(*row.kind) << " of " << row.length << " or more";
    EXPECT_EQ(t.endPosition, position);
    if (t.fault == DecodeFault::none) {
      ASSERT_FALSE(t.commands.empty());
      // The last command must reach down to index 0, or part of the output was left unfilled
      // without a fault.
      EXPECT_EQ(t.commands.back().outputEnd - t.commands.back().length, 0);
    } else {
      // The command that failed is kept apart from the complete ones and starts at the bit where
      // they end.
      EXPECT_EQ(t.failed.command.position, position);
    }

    // Traces that stopped are assembled too: what no complete command took must return through the
    // raw bytes, the spare bits and the rest, or the data would differ.
    const AssembledStream back = assembleStream(planOf(t, s, output));
    ASSERT_EQ(back.fault, PlanFault::none) << planFaultName(back.fault);
    EXPECT_EQ(back.data, s.data);
    EXPECT_EQ(back.ch, s.ch);
    // A stopped trace has not filled the output, so its size cannot be compared. The trace's
    // checksum is wider than the section's, hence the mask to its low byte.
    if (t.fault == DecodeFault::none && t.rawBytes == 0) {
      EXPECT_EQ(back.checksum, t.checksum & 0xFFu);
      EXPECT_EQ(back.outputBytes, s.size);
    }
  }
}

TEST(CommandStream, PlacesTheWorkedExampleCommandsInTheirBytes) {
  // Within a byte, the lowest bit is read first. 0x50 gives 0 0, then 0 0 1 for a count of 1,
  // meaning 2 literals. The next 16 bits spell 'B' and then 'A'. At bit 21 comes 0 1 for copy2
  // with offset 0, which repeats the 'A' next to it twice.
  const Bytes data = {0x00, 0xA0, 0x90, 0x50};
  Bytes output(4);
  const StreamTrace t = traceStream(data, 7, output);
  EXPECT_EQ(output, (Bytes{'A', 'A', 'A', 'B'}));
  ASSERT_EQ(t.commands.size(), 2u);
  EXPECT_EQ(t.commands[0].kind, CommandKind::shortLiterals);
  EXPECT_EQ(t.commands[0].bits, 21u);
  EXPECT_EQ(t.commands[1].kind, CommandKind::copy2);
  EXPECT_EQ(t.commands[1].position, 21u);
  EXPECT_EQ(t.commands[1].bits, 10u);
  // Byte 3 holds positions 0 to 6, byte 2 holds 7 to 14 and byte 1 starts at 15, so position 21 is
  // bit 21 - 15 = 6 of byte 1.
  const BitPlace place = placeOfBit(t.commands[1].position, 7, 4);
  EXPECT_EQ(place.byte, 1);
  EXPECT_EQ(place.bit, 6);
  EXPECT_EQ(t.spare.width, 1);  // bit 7 of the last byte, never read with ch 7
  EXPECT_EQ(placeOfBit(7, 7, 4).byte, 2);
  // Four bytes with ch 7 hold 7 + 24 = 31 bits, positions 0 to 30. Position 31 is one past them
  // and has no byte.
  EXPECT_EQ(placeOfBit(7 + 3 * 8, 7, 4).byte, -1);
}

TEST(CommandStream, AFailedCommandCountsTheBitsReadBeforeTheStop) {
  // ch 8: prefix 0 0 and n = 7 (8 literals), 5 bits, then no room for them.
  const Bytes data = {0xA5, 0xC3, 0x1C};
  Bytes output(2);
  const StreamTrace t = traceStream(data, 8, output);
  EXPECT_EQ(t.fault, DecodeFault::outputOverflow);
  EXPECT_TRUE(t.commands.empty());
  EXPECT_TRUE(t.failed.countRead);
  EXPECT_EQ(t.failed.command.kind, CommandKind::shortLiterals);
  // The 64 literal bits are not counted, as the check for room comes before they are read. The
  // length is still known, since the count had been read.
  EXPECT_EQ(t.failed.command.bits, 5u);
  EXPECT_EQ(t.failed.command.length, 8);
}

TEST(CommandStream, RefusesSpansNoSectionHasWithoutTouchingTheOutput) {
  const Bytes huge(maxSectionBytes + 1, 0);
  Bytes output(4, 0x77);
  const StreamTrace large = traceStream(huge, 8, output);
  EXPECT_EQ(large.fault, DecodeFault::tooLarge);
  EXPECT_TRUE(large.commands.empty());
  EXPECT_EQ(output, Bytes(4, 0x77));
  Bytes hugeOutput(maxSectionBytes + 1, 0x77);
  // The data here is sound and the output alone is too large, so each span is shown to be checked
  // by itself.
  EXPECT_EQ(traceStream(Bytes{0x00, 0xA0, 0x90, 0x50}, 7, hugeOutput).fault, DecodeFault::tooLarge);
  EXPECT_EQ(hugeOutput, Bytes(maxSectionBytes + 1, 0x77));
  // No data at all is within the limits, so it counts as a stream that ran out and not as a
  // refused size.
  EXPECT_EQ(traceStream(Bytes{}, 8, output).fault, DecodeFault::streamExhausted);
  EXPECT_EQ(output, Bytes(4, 0x77));
}

TEST(CommandStream, NamesEveryKindAndFaultApart) {
  const char* const words[] = {"lit", "copy2", "copy3", "copy4", "longcopy", "longlit"};
  for (std::size_t i = 0; i < std::size(commandKinds); ++i) {
    EXPECT_STREQ(commandKindName(commandKinds[i]), words[i]);
    // The values of the kinds must equal their places in commandKinds, so the order of the
    // enumeration matters as well as the names.
    EXPECT_EQ(static_cast<std::size_t>(commandKinds[i]), i);
  }
  std::set<std::string> names;
  // The loop takes tooManyBytes as the last fault and the values as gapless from 0. A fault added
  // after it would go unchecked until this bound is moved.
  for (int f = 0; f <= static_cast<int>(PlanFault::tooManyBytes); ++f) {
    names.insert(planFaultName(static_cast<PlanFault>(f)));
  }
  EXPECT_EQ(names.size(), static_cast<std::size_t>(PlanFault::tooManyBytes) + 1);
  EXPECT_EQ(names.count("unknown fault"), 0u);
  EXPECT_STREQ(planFaultName(PlanFault::streamUnfinished), "stream unfinished");
}

TEST(CommandStream, AssemblerRefusesAPlanAtItsFaultyCommand) {
  StreamPlan plan;
  plan.commands.push_back(literalRun(plan, text("abc")));
  // Only the second command is faulty, so the result must name index 1 and give no data, not even
  // that of the sound first command.
  plan.commands.push_back(copy(CommandKind::copy3, 512));  // d has 9 bits: 511 at most
  const AssembledStream a = assembleStream(plan);
  EXPECT_EQ(a.fault, PlanFault::offsetTooLarge);
  EXPECT_EQ(a.part, PlanPart::command);
  EXPECT_EQ(a.commandIndex, 1u);
  EXPECT_TRUE(a.data.empty());
  EXPECT_EQ(checkPlannedCommand(plan.commands[1]), PlanFault::offsetTooLarge);
  EXPECT_EQ(checkPlannedCommand(plan.commands[0]), PlanFault::none);
}

}  // namespace
}  // namespace quarnel
