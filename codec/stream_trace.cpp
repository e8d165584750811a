// The reference decoder's command loop once more, reading each field on its
// own so that its value and position can be recorded. It keeps the
// reference decoder's order of reads and checks exactly; a fuzz target
// compares the two on any input.
#include "quarnel/command_stream.h"

#include "codec/command_cost_model.h"
#include "codec/section_decoder.h"
#include "quarnel/section_header.h"

namespace quarnel {
namespace {

struct Tracer {
  DecoderState state{};
  std::uint32_t position = 0;  // stream bits read so far

  bool ok() const { return state.fault == DecodeFault::none; }

  std::uint32_t field(int width) {
    const std::uint32_t value = readBits(width, state);
    if (ok()) {
      position += static_cast<std::uint32_t>(width);
    }
    return value;
  }
};

// The kind named by the prefix bits, read one or two at a time as the
// decoder reads them. False when the stream ran out first.
bool readKind(Tracer& t, CommandKind& kind) {
  const std::uint32_t first = t.field(1);
  if (!t.ok()) {
    return false;
  }
  if (first == 1) {
    const std::uint32_t form = t.field(2);
    constexpr CommandKind forms[] = {CommandKind::copy3, CommandKind::copy4, CommandKind::copyLong,
                                     CommandKind::longLiterals};
    kind = forms[form & 3u];
  } else {
    kind = t.field(1) == 0 ? CommandKind::shortLiterals : CommandKind::copy2;
  }
  return t.ok();
}

// The fields of one command and what it writes, as far as the stream and
// the output allow. False when decoding stops in it.
bool traceFields(Tracer& t, FailedCommand& c) {
  DecoderState& s = t.state;
  CommandKind kind{};
  if (!readKind(t, kind)) {
    return false;
  }
  c.kindRead = true;
  c.command.kind = kind;
  // Field widths do not depend on the values, so any length will do here.
  const CommandFields widths = commandFields(kind, minLongLiterals, 1);
  std::uint32_t count = 0;
  if (widths.countWidth > 0) {
    count = t.field(widths.countWidth);
    if (!t.ok()) {
      return false;
    }
    c.countRead = true;
    c.command.count = static_cast<std::uint16_t>(count);
  }
  const int length = commandLength(kind, count);
  c.command.length = length;
  if (isLiteralRun(kind)) {
    if (length > s.targetIndex) {
      s.fault = DecodeFault::outputOverflow;
      return false;
    }
    for (int i = 0; i < length; ++i) {
      const auto byte = static_cast<std::uint8_t>(t.field(8));
      if (!t.ok()) {
        return false;  // the byte being assembled is not stored
      }
      --s.targetIndex;
      s.target[s.targetIndex] = byte;
      ++c.literalsStored;
    }
    return true;
  }
  const auto d = static_cast<std::int32_t>(t.field(widths.offsetWidth));
  if (!t.ok()) {
    return false;
  }
  c.offsetRead = true;
  c.command.offset = static_cast<std::uint16_t>(d);
  if (length > s.targetIndex) {
    s.fault = DecodeFault::outputOverflow;
    return false;
  }
  if (s.targetIndex + d >= s.decompressedSize) {
    s.fault = DecodeFault::copyOutOfRange;
    return false;
  }
  for (int i = 0; i < length; ++i) {
    --s.targetIndex;
    s.target[s.targetIndex] = s.target[s.targetIndex + d + 1];
  }
  return true;
}

// One command; c records it as far as it got. False when decoding stops in it.
bool traceCommand(Tracer& t, FailedCommand& c) {
  c = FailedCommand{};
  c.command.position = t.position;
  c.command.outputEnd = t.state.targetIndex;
  const bool complete = traceFields(t, c);
  c.command.bits = t.position - c.command.position;
  return complete;
}

// The spare bits, the rest of the byte where the listed part ends, and the
// whole bytes below it.
void measureLeftover(StreamTrace& trace, const std::uint8_t* data, std::int32_t dataLength,
                     std::uint8_t ch) {
  const std::uint8_t last = data[dataLength - 1];
  if (ch < 8) {
    trace.spare = {static_cast<std::uint8_t>(last >> ch), static_cast<std::uint8_t>(8 - ch)};
  }
  const std::uint32_t end = trace.endPosition;
  if (end < ch) {
    const std::uint32_t readable = ch < 8 ? ch : 8;
    if (end < readable) {
      const auto width = static_cast<std::uint8_t>(readable - end);
      const auto mask = static_cast<std::uint8_t>((1u << width) - 1);
      trace.rest = {static_cast<std::uint8_t>((last >> end) & mask), width};
    }
    trace.rawBytes = dataLength - 1;
    return;
  }
  const BitPlace place = placeOfBit(end, ch, dataLength);
  if (place.byte < 0) {
    trace.rawBytes = 0;
  } else if (place.bit > 0) {
    trace.rest = {static_cast<std::uint8_t>(data[place.byte] >> place.bit),
                  static_cast<std::uint8_t>(8 - place.bit)};
    trace.rawBytes = place.byte;
  } else {
    trace.rawBytes = place.byte + 1;
  }
}

}  // namespace

const char* commandKindName(CommandKind kind) {
  switch (kind) {
    case CommandKind::shortLiterals:
      return "lit";
    case CommandKind::copy2:
      return "copy2";
    case CommandKind::copy3:
      return "copy3";
    case CommandKind::copy4:
      return "copy4";
    case CommandKind::copyLong:
      return "longcopy";
    case CommandKind::longLiterals:
      return "longlit";
  }
  return "unknown command";
}

BitPlace placeOfBit(std::uint32_t position, std::uint8_t ch, std::int32_t dataLength) {
  if (position < ch) {
    return {dataLength - 1, static_cast<std::int32_t>(position)};
  }
  const std::uint32_t beyond = position - ch;
  return {dataLength - 2 - static_cast<std::int32_t>(beyond / 8),
          static_cast<std::int32_t>(beyond % 8)};
}

StreamTrace traceStream(std::span<const std::uint8_t> bytes, std::uint8_t ch,
                        std::span<std::uint8_t> target) {
  StreamTrace trace;
  if (bytes.size() > maxSectionBytes || target.size() > maxSectionBytes) {
    trace.fault = DecodeFault::tooLarge;
    return trace;
  }
  if (bytes.empty()) {
    trace.fault = DecodeFault::streamExhausted;
    return trace;
  }
  const std::uint8_t* data = bytes.data();
  const auto dataLength = static_cast<std::int32_t>(bytes.size());
  Tracer t;
  t.state =
      startOfStream(data, dataLength, ch, target.data(), static_cast<std::int32_t>(target.size()));
  DecoderState& s = t.state;
  do {
    FailedCommand c;
    if (!traceCommand(t, c)) {
      trace.failed = c;
      break;
    }
    trace.commands.push_back(c.command);
  } while (s.targetIndex > 0);

  trace.fault = s.fault;
  trace.checksum = s.computedChecksum;
  trace.endPosition = t.ok() ? t.position : trace.failed.command.position;
  measureLeftover(trace, data, dataLength, ch);
  return trace;
}

}  // namespace quarnel
