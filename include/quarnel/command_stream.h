// A section's data as its stream of commands, both ways: traceStream takes
// the data apart into the commands the decoder reads, with the stream
// position, bit count, fields and output range of each, the command where a
// damaged stream stops and the bits and bytes no command accounts for;
// assembleStream writes the data back from such a list of commands. Whatever
// traceStream finds in any data, assembled with the same ch, gives that data
// back bit for bit.
//
// Stream positions count the bits in the order the decoder reads them. The
// first ch come from the last data byte (those past its eighth are not in
// the file and read as 0); each earlier byte then gives 8, from bit 0 up.
// Every field is read most significant bit first; a literal run's bytes
// follow its fields, 8 bits each, in the order they are stored, which is
// from the end of the output toward its start.
//
// Neither call throws anything but std::bad_alloc, like any allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "quarnel/api.h"
#include "quarnel/decode.h"

namespace quarnel {

// ---- The commands ----------------------------------------------------------

enum class CommandKind : std::uint8_t {
  shortLiterals,  // 0 0, 3-bit n: n + 1 literal bytes (1-8)
  copy2,          // 0 1, 8-bit d: 2 bytes from distance d + 1
  copy3,          // 1 0 0, 9-bit d: 3 bytes from distance d + 1
  copy4,          // 1 0 1, 10-bit d: 4 bytes from distance d + 1
  copyLong,       // 1 1 0, 8-bit L, 12-bit d: L + 1 bytes from distance d + 1
  longLiterals,   // 1 1 1, 8-bit n: n + 9 literal bytes (9-264)
};

inline constexpr CommandKind commandKinds[] = {
    CommandKind::shortLiterals, CommandKind::copy2,    CommandKind::copy3,
    CommandKind::copy4,         CommandKind::copyLong, CommandKind::longLiterals,
};

inline constexpr int maxShortLiterals = 8;
inline constexpr int minLongLiterals = 9;
inline constexpr int maxLongLiterals = 264;
inline constexpr int maxCopyLength = 256;

// A kind's fields in the order the decoder reads them: the prefix that names
// it, then the n or L field (countWidth 0 when it has none), then the d
// field (offsetWidth 0 for literal runs).
struct CommandLayout {
  std::uint32_t prefix;
  int prefixWidth;
  int countWidth;
  int offsetWidth;
};

constexpr CommandLayout commandLayout(CommandKind kind) {
  switch (kind) {
    case CommandKind::shortLiterals:
      return {0b00, 2, 3, 0};
    case CommandKind::copy2:
      return {0b01, 2, 0, 8};
    case CommandKind::copy3:
      return {0b100, 3, 0, 9};
    case CommandKind::copy4:
      return {0b101, 3, 0, 10};
    case CommandKind::copyLong:
      return {0b110, 3, 8, 12};
    case CommandKind::longLiterals:
      break;
  }
  return {0b111, 3, 8, 0};
}

constexpr bool isLiteralRun(CommandKind kind) {
  return kind == CommandKind::shortLiterals || kind == CommandKind::longLiterals;
}

// The bytes a command produces, from its n or L field as stored (the
// fixed-length copies have none).
constexpr int commandLength(CommandKind kind, std::uint32_t count) {
  switch (kind) {
    case CommandKind::shortLiterals:
    case CommandKind::copyLong:
      return static_cast<int>(count) + 1;
    case CommandKind::longLiterals:
      return static_cast<int>(count) + minLongLiterals;
    case CommandKind::copy2:
      return 2;
    case CommandKind::copy3:
      return 3;
    case CommandKind::copy4:
      return 4;
  }
  return 0;
}

// "lit", "copy2", "copy3", "copy4", "longcopy", "longlit": the words a
// listing names the kinds by.
[[nodiscard]] QUARNEL_API const char* commandKindName(CommandKind kind);

// ---- Taking the data apart -------------------------------------------------

// Up to 8 bits of one data byte: value holds them from bit 0, width counts them.
struct BitRun {
  std::uint8_t value = 0;
  std::uint8_t width = 0;
};

// Where stream position `position` lies in the data: byte index (file
// order) and bit within it. bit is 8 or more for the bits past the eighth
// of the last byte, which are not in the file; byte is negative past the
// first data byte.
struct BitPlace {
  std::int32_t byte;
  std::int32_t bit;
};
[[nodiscard]] QUARNEL_API BitPlace placeOfBit(std::uint32_t position, std::uint8_t ch,
                                              std::int32_t dataLength);

struct TracedCommand {
  CommandKind kind = CommandKind::shortLiterals;
  std::uint32_t position = 0;  // stream position of its first bit
  std::uint32_t bits = 0;      // stream bits it takes, literal bytes included
  std::uint16_t count = 0;     // the n or L field, as stored; 0 for kinds without one
  std::uint16_t offset = 0;    // the d field (distance - 1); 0 for literal runs
  std::int32_t outputEnd = 0;  // one past the highest output index it writes
  std::int32_t length = 0;     // output bytes it writes
};

// How far the decoder got into the command where it stopped. Its bits are
// those read before the stop.
struct FailedCommand {
  bool kindRead = false;   // the prefix bits were all read
  bool countRead = false;  // the n or L field was read (kinds that have one)
  bool offsetRead = false;
  std::int32_t literalsStored = 0;  // literal bytes it stored before the stream ran out
  TracedCommand command;            // fields as far as read; position always valid
};

struct StreamTrace {
  std::vector<TracedCommand> commands;  // the complete commands, in decoding order
  DecodeFault fault = DecodeFault::none;
  FailedCommand failed;        // meaningful when fault is not none
  std::uint32_t checksum = 0;  // XOR of the data bytes fetched, as decodeSectionData gives it
  // Where the accounted-for part of the stream ends: after the last command
  // of a sound stream, at the start of the failed command of a damaged one.
  std::uint32_t endPosition = 0;
  BitRun spare;  // the high bits of the last byte that ch leaves unread (ch below 8)
  BitRun rest;   // the bits from endPosition to the end of its byte, when it ends inside one
  std::int32_t rawBytes = 0;  // data[0 .. rawBytes) lie wholly before endPosition's byte
};

// Decodes data into output (the section's decompressedSize bytes) exactly as
// decodeSectionData does, recording each command: the same output bytes,
// checksum and fault on any input. A literal run's bytes are the output
// bytes of its range. Data longer than maxSectionBytes, or output longer,
// gives fault tooLarge with nothing read or written; empty data gives
// streamExhausted. Reads and writes only inside the two spans.
[[nodiscard]] QUARNEL_API StreamTrace traceStream(std::span<const std::uint8_t> data,
                                                  std::uint8_t ch, std::span<std::uint8_t> output);

// ---- Putting it back -------------------------------------------------------

// Data bytes a section can have at most (a 16-bit compressed size, less
// nothing: a size below 10 wraps to as many as 65535 data bytes).
inline constexpr std::size_t maxDataBytes = 65535;

struct PlannedCommand {
  CommandKind kind = CommandKind::shortLiterals;
  std::uint16_t count = 0;       // the n or L field; for literal runs it must fit literalCount
  std::uint16_t offset = 0;      // the d field
  std::size_t literalFirst = 0;  // the run's bytes in StreamPlan::literals, in output order
  std::size_t literalCount = 0;
};

// A section's data in parts, as traceStream finds them. When ch is left to
// the assembler, it is the ch that makes the commands and the rest end
// exactly at the end of a byte, as the encoder chooses it.
struct StreamPlan {
  std::optional<std::uint8_t> ch;  // empty: chosen by the assembler
  std::optional<BitRun> spare;     // empty: zero bits
  std::vector<PlannedCommand> commands;
  std::vector<std::uint8_t> literals;
  std::optional<BitRun> rest;
  std::vector<std::uint8_t> raw;  // the bytes before the stream, in file order
};

enum class PlanFault : std::uint8_t {
  none,
  countTooLarge,     // a command's n or L field does not fit its width
  offsetTooLarge,    // a copy's d does not fit its width
  literalsMismatch,  // a literal run's byte count does not suit its kind and n
  phantomBitSet,     // a bit past the eighth of the last byte (ch above 8) is not 0
  spareWidth,        // the spare bits are not 8 - ch of them
  spareNotAllowed,   // ch is 8 or more: the last byte has no spare bits
  restWidth,         // the rest does not end exactly at the end of its byte
  restNotNeeded,     // the commands already end at the end of a byte
  streamUnfinished,  // the commands end inside a byte and no rest completes it
  tooManyBytes,      // more than maxDataBytes data bytes
};

// "none", "count too large", "offset too large", "literals mismatch",
// "phantom bit set", "spare width", "spare not allowed", "rest width",
// "rest not needed", "stream unfinished", "too many bytes".
[[nodiscard]] QUARNEL_API const char* planFaultName(PlanFault fault);

// Where a fault lies: the command at commandIndex, or one of the other parts.
enum class PlanPart : std::uint8_t { none, command, spare, rest, raw };

struct AssembledStream {
  PlanFault fault = PlanFault::none;
  PlanPart part = PlanPart::none;
  std::size_t commandIndex = 0;
  int expectedBits = 0;            // for spareWidth, restWidth and streamUnfinished
  std::vector<std::uint8_t> data;  // the data bytes in file order; empty on a fault
  std::uint8_t ch = 0;
  std::uint8_t checksum = 0;      // XOR of every data byte but the raw ones
  std::uint32_t outputBytes = 0;  // the bytes the commands produce
};

// Checks one command on its own: field widths and literal count. Gives
// none, countTooLarge, offsetTooLarge or literalsMismatch.
[[nodiscard]] QUARNEL_API PlanFault checkPlannedCommand(const PlannedCommand& command);

// The n field of a literal run of this kind holding count bytes; -1 when
// the kind cannot hold that many.
[[nodiscard]] QUARNEL_API int literalCountField(CommandKind kind, std::size_t count);

// The data the plan states, or the first thing wrong with it.
[[nodiscard]] QUARNEL_API AssembledStream assembleStream(const StreamPlan& plan);

}  // namespace quarnel
