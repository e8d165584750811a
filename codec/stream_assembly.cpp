// The stream is written by the encoder's bit writer (codec/stream_writer.h):
// fields in the decoder's order into a forward buffer, turned round at the
// end. Two things only the assembler meets are handled around it: a ch
// above 8, whose stream bits past the eighth of the last byte are not in the
// file (they are checked to be 0 and left out), and the spare bits above the
// first ch of the last byte, put in once the bytes are turned round.
#include "quarnel/command_stream.h"

#include "codec/command_cost_model.h"
#include "codec/stream_writer.h"

namespace quarnel {
namespace {

// Bits a section's stream holds before the first data byte, for ch: the
// first ch from the last byte, then 8 per byte. Past the counts a section
// can have, so a runaway plan is caught before anything is allocated.
constexpr std::uint64_t mostStreamBits = 8 * maxDataBytes + 256;

// The bits of a field that lie at stream positions 8 to ch - 1 exist only as
// zeros: the writer gets the others, and a 1 among them is remembered.
struct StreamPlacer {
  BitWriter writer;
  std::uint8_t ch = 0;
  std::uint64_t position = 0;  // stream position of the next bit
  bool phantomSet = false;

  // A field, most significant bit first, as the decoder reads it (width at
  // most 16).
  void putField(std::uint32_t value, int width) {
    const std::uint64_t end = position + static_cast<std::uint64_t>(width);
    if (ch > 8 && position < ch && end > 8) {
      const std::uint64_t phantomFrom = position < 8 ? 8 : position;
      const std::uint64_t phantomTo = end < ch ? end : ch;
      const auto before = static_cast<int>(phantomFrom - position);
      const auto after = static_cast<int>(end - phantomTo);
      const int phantom = width - before - after;
      writer.put(value >> (width - before), before);
      phantomSet = phantomSet || ((value >> after) & ((1u << phantom) - 1)) != 0;
      writer.put(value, after);
    } else {
      writer.put(value, width);
    }
    position = end;
  }

  // Bits given from bit 0 up in the order the decoder reads them.
  void putInReadOrder(std::uint32_t bits, int width) {
    std::uint32_t field = 0;
    for (int k = 0; k < width; ++k) {
      field = field << 1 | ((bits >> k) & 1u);
    }
    putField(field, width);
  }
};

// Bits still needed after position to finish the byte it lies in.
int bitsToByteEnd(std::uint64_t position, std::uint8_t ch) {
  // Inside the first ch bits only the real bits of the last byte count: with ch 12, position 6
  // needs 2 more bits, while position 9 is already past the eighth and needs none.
  if (position < ch) {
    const std::uint64_t readable = ch < 8 ? ch : 8;
    return position < readable ? static_cast<int>(readable - position) : 0;
  }
  // With ch 5, position 15 lies 10 bits past the last byte, 2 into its own byte, so 6 are needed.
  const auto into = static_cast<int>((position - ch) % 8);
  return into == 0 ? 0 : 8 - into;
}

AssembledStream failure(PlanFault fault, PlanPart part, std::size_t index = 0, int expected = 0) {
  AssembledStream out;
  out.fault = fault;
  out.part = part;
  out.commandIndex = index;
  out.expectedBits = expected;
  return out;
}

}  // namespace

const char* planFaultName(PlanFault fault) {
  switch (fault) {
    case PlanFault::none:
      return "none";
    case PlanFault::countTooLarge:
      return "count too large";
    case PlanFault::offsetTooLarge:
      return "offset too large";
    case PlanFault::literalsMismatch:
      return "literals mismatch";
    case PlanFault::phantomBitSet:
      return "phantom bit set";
    case PlanFault::spareWidth:
      return "spare width";
    case PlanFault::spareNotAllowed:
      return "spare not allowed";
    case PlanFault::restWidth:
      return "rest width";
    case PlanFault::restNotNeeded:
      return "rest not needed";
    case PlanFault::streamUnfinished:
      return "stream unfinished";
    case PlanFault::tooManyBytes:
      return "too many bytes";
  }
  return "unknown fault";
}

int literalCountField(CommandKind kind, std::size_t count) {
  if (kind == CommandKind::shortLiterals && count >= 1 && count <= maxShortLiterals) {
    return static_cast<int>(count) - 1;
  }
  if (kind == CommandKind::longLiterals && count >= minLongLiterals && count <= maxLongLiterals) {
    return static_cast<int>(count) - minLongLiterals;
  }
  return -1;
}

PlanFault checkPlannedCommand(const PlannedCommand& c) {
  // The length and distance passed here are arbitrary, since the widths depend on the kind alone.
  // A field of width 0 is not shifted at all, so a value other than 0 is a fault for a kind
  // without that field.
  const CommandFields widths = commandFields(c.kind, minLongLiterals, 1);
  if (c.count >> widths.countWidth != 0) {
    return PlanFault::countTooLarge;
  }
  if (c.offset >> widths.offsetWidth != 0) {
    return PlanFault::offsetTooLarge;
  }
  if (isLiteralRun(c.kind)) {
    // The -1 for an unsuitable count can't equal the 16-bit field, which is widened to int for the
    // comparison, so it ends as a mismatch too.
    return literalCountField(c.kind, c.literalCount) == c.count ? PlanFault::none
                                                                : PlanFault::literalsMismatch;
  }
  return c.literalCount == 0 ? PlanFault::none : PlanFault::literalsMismatch;
}

AssembledStream assembleStream(const StreamPlan& plan) {
  std::uint64_t commandBits = 0;
  std::uint64_t outputBytes = 0;
  for (std::size_t i = 0; i < plan.commands.size(); ++i) {
    const PlannedCommand& c = plan.commands[i];
    PlanFault fault = checkPlannedCommand(c);
    if (c.literalFirst > plan.literals.size() ||
        c.literalCount > plan.literals.size() - c.literalFirst) {
      fault = PlanFault::literalsMismatch;
    }
    if (fault != PlanFault::none) {
      return failure(fault, PlanPart::command, i);
    }
    const int length = commandLength(c.kind, c.count);
    commandBits += static_cast<std::uint64_t>(quarnel::commandBits(c.kind, length));
    outputBytes += static_cast<std::uint64_t>(length);
    if (commandBits > mostStreamBits) {
      return failure(PlanFault::tooManyBytes, PlanPart::command, i);
    }
  }
  const bool hasStream = plan.spare || plan.rest || !plan.commands.empty();
  if (!hasStream) {
    if (plan.raw.size() > maxDataBytes) {
      return failure(PlanFault::tooManyBytes, PlanPart::raw);
    }
    AssembledStream out;
    out.ch = plan.ch.value_or(0);
    out.data = plan.raw;
    return out;
  }

  const std::uint64_t total = commandBits + (plan.rest ? plan.rest->width : 0);
  std::uint8_t ch = 0;
  if (plan.ch) {
    ch = *plan.ch;
  } else if (total != 0) {
    ch = static_cast<std::uint8_t>(total % 8 == 0 ? 8 : total % 8);
  }
  if (plan.spare) {
    if (ch >= 8) {
      return failure(PlanFault::spareNotAllowed, PlanPart::spare);
    }
    if (plan.spare->width != 8 - ch) {
      return failure(PlanFault::spareWidth, PlanPart::spare, 0, 8 - ch);
    }
  }
  const int needed = bitsToByteEnd(commandBits, ch);
  if (plan.rest) {
    if (needed == 0) {
      return failure(PlanFault::restNotNeeded, PlanPart::rest);
    }
    if (plan.rest->width != needed) {
      return failure(PlanFault::restWidth, PlanPart::rest, 0, needed);
    }
  } else if (needed != 0) {
    return failure(PlanFault::streamUnfinished,
                   plan.commands.empty() ? PlanPart::none : PlanPart::command,
                   plan.commands.empty() ? 0 : plan.commands.size() - 1, needed);
  }
  const std::uint64_t streamBytes = total <= ch ? 1 : 1 + (total - ch) / 8;
  if (streamBytes + plan.raw.size() > maxDataBytes) {
    return failure(PlanFault::tooManyBytes, plan.raw.empty() ? PlanPart::none : PlanPart::raw);
  }

  std::vector<std::uint8_t> stream(static_cast<std::size_t>(streamBytes));
  StreamPlacer placer{BitWriter{stream.data()}};
  placer.ch = ch;
  // Zeros ahead of the stream where the last byte holds fewer than 8 of its
  // bits, so that it ends on a byte boundary.
  const int padding = ch < 8 ? 8 - ch : 0;
  placer.writer.put(0, padding);
  for (std::size_t i = 0; i < plan.commands.size(); ++i) {
    const PlannedCommand& c = plan.commands[i];
    const CommandFields f = commandFields(c.kind, commandLength(c.kind, c.count), c.offset + 1);
    placer.putField(f.prefix, f.prefixWidth);
    placer.putField(c.count, f.countWidth);
    placer.putField(f.offset, f.offsetWidth);
    for (std::size_t k = c.literalCount; k > 0; --k) {
      placer.putField(plan.literals[c.literalFirst + k - 1], 8);
    }
    if (placer.phantomSet) {
      return failure(PlanFault::phantomBitSet, PlanPart::command, i);
    }
  }
  if (plan.rest) {
    placer.putInReadOrder(plan.rest->value, plan.rest->width);
  }
  turnStreamAround(stream.data(), placer.writer.size, padding);
  if (plan.spare) {
    const unsigned mask = (1u << plan.spare->width) - 1;
    stream.back() = static_cast<std::uint8_t>(stream.back() | (plan.spare->value & mask) << ch);
  }

  AssembledStream out;
  out.ch = ch;
  out.outputBytes = static_cast<std::uint32_t>(outputBytes);
  out.data = plan.raw;
  out.data.insert(out.data.end(), stream.begin(), stream.end());
  for (const std::uint8_t b : stream) {
    out.checksum ^= b;
  }
  return out;
}

}  // namespace quarnel
