// The trace: the reference decoder's own command loop (codec/command_loop.h)
// with an observer that records each command's fields and stream positions,
// so it makes the reference's reads and checks in the reference's order.
#include "quarnel/command_stream.h"

#include "codec/command_loop.h"
#include "codec/section_decoder.h"
#include "quarnel/section_header.h"

namespace quarnel {
namespace {

// Records the commands into trace, the one decoding stops in into
// trace.failed.
struct TraceObserver {
  StreamTrace& trace;
  std::uint32_t position = 0;  // stream bits read so far
  FailedCommand c{};

  // Starting from a fresh record keeps the previous command's flags and literal count out of this
  // one, so kindRead, countRead and offsetRead are true only if this command got that far.
  void commandStarts(const DecoderState& state) {
    c = FailedCommand{};
    c.command.position = position;
    c.command.outputEnd = state.targetIndex;
  }
  void bitsRead(int width) { position += static_cast<std::uint32_t>(width); }
  void kindRead(CommandKind kind) {
    c.kindRead = true;
    c.command.kind = kind;
  }
  void countRead(std::uint32_t count) {
    c.countRead = true;
    c.command.count = static_cast<std::uint16_t>(count);
  }
  void lengthKnown(int length) { c.command.length = length; }
  void offsetRead(std::int32_t offset) {
    c.offsetRead = true;
    c.command.offset = static_cast<std::uint16_t>(offset);
  }
  void literalStored() { ++c.literalsStored; }
  // A command that faults goes to trace.failed and not into the list, so trace.commands holds
  // complete commands only.
  void commandEnds(const DecoderState& state) {
    c.command.bits = position - c.command.position;
    if (state.fault == DecodeFault::none) {
      trace.commands.push_back(c.command);
    } else {
      trace.failed = c;
    }
  }
};

// The spare bits, the rest of the byte where the listed part ends, and the
// whole bytes below it.
void measureLeftover(StreamTrace& trace, const std::uint8_t* data, std::int32_t dataLength,
                     std::uint8_t ch) {
  // Needs at least one data byte, which traceStream ensures by returning early on empty input.
  const std::uint8_t last = data[dataLength - 1];
  if (ch < 8) {
    trace.spare = {static_cast<std::uint8_t>(last >> ch), static_cast<std::uint8_t>(8 - ch)};
  }
  const std::uint32_t end = trace.endPosition;
  // The listed part ends among the first ch bits. With ch 6 and end 2, bits 2 to 5 of the last
  // byte are the rest, width 4. For ch above 8, positions from 8 up have no bit in the byte, so
  // the rest stops at bit 8.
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
  // A negative index means the stream used up the first data byte as well: one byte, ch 8 and end
  // 8 give byte -1.
  if (place.byte < 0) {
    trace.rawBytes = 0;
  } else if (place.bit > 0) {
    trace.rest = {static_cast<std::uint8_t>(data[place.byte] >> place.bit),
                  static_cast<std::uint8_t>(8 - place.bit)};
    trace.rawBytes = place.byte;
  } else {
    // Bit 0 is the next to be read, so this byte is untouched and counts as raw too.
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

// After the last byte's ch bits the stream runs backwards through the data, bit 0 of each byte
// first. With ch 3 and 4 bytes, position 2 is byte 3 bit 2, and position 8 is byte 2 bit 5. For ch
// above 8 the bit can be 8 or more.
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
  DecoderState state =
      startOfStream(data, dataLength, ch, target.data(), static_cast<std::int32_t>(target.size()));
  TraceObserver observer{trace};
  decodeCommands(state, observer);

  trace.fault = state.fault;
  trace.checksum = state.computedChecksum;
  // On a fault the end is where the failing command began, so the bits it had read are measured as
  // leftover.
  trace.endPosition =
      state.fault == DecodeFault::none ? observer.position : trace.failed.command.position;
  measureLeftover(trace, data, dataLength, ch);
  return trace;
}

}  // namespace quarnel
