// The way back from a traced stream (stream_trace.h): a section's data built
// from its parts, the spare bits of the last byte, commands with their field
// values and literal bytes, the rest of the byte where the commands end, and
// whole bytes that lie before the stream. Whatever traceStream found in any
// data, assembled with the same ch, gives that data back bit for bit.
//
// When ch is left to the assembler, it is the ch that makes the commands and
// the rest end exactly at the end of a byte, as the encoder chooses it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "codec/command_cost_model.h"
#include "codec/stream_trace.h"

namespace quarnel {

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
PlanFault checkPlannedCommand(const PlannedCommand& command);

// The n field of a literal run of this kind holding count bytes; -1 when
// the kind cannot hold that many.
int literalCountField(CommandKind kind, std::size_t count);

AssembledStream assembleStream(const StreamPlan& plan);

}  // namespace quarnel
