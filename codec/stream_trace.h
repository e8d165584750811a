// A section's data taken apart the way the reference decoder reads it: every
// command with the stream position where it starts and its field values,
// the command where a damaged stream stops, and the bits and bytes that the
// commands do not account for. Together with the header this accounts for
// every bit of the data, so the way back (stream_assembly.h) can rebuild the
// data exactly from it.
//
// Stream positions count the bits in the order the decoder reads them. The
// first ch come from the last data byte (those past its eighth are not in
// the file and read as 0); each earlier byte then gives 8, from bit 0 up.
#pragma once

#include <cstdint>
#include <vector>

#include "codec/command_cost_model.h"
#include "codec/section_decoder.h"

namespace quarnel {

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
BitPlace placeOfBit(std::uint32_t position, std::uint8_t ch, std::int32_t dataLength);

struct TracedCommand {
  CommandKind kind = CommandKind::shortLiterals;
  std::uint32_t position = 0;  // stream position of its first bit
  std::uint16_t count = 0;     // the n or L field, as stored; 0 for kinds without one
  std::uint16_t offset = 0;    // the d field (distance - 1); 0 for literal runs
  std::int32_t outputEnd = 0;  // one past the highest output index it writes
  std::int32_t length = 0;     // output bytes it writes
};

// How far the decoder got into the command where it stopped.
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
  FailedCommand failed;  // meaningful when fault is not none
  std::uint32_t checksum = 0;
  // Where the accounted-for part of the stream ends: after the last command
  // of a sound stream, at the start of the failed command of a damaged one.
  std::uint32_t endPosition = 0;
  BitRun spare;  // the high bits of the last byte that ch leaves unread (ch below 8)
  BitRun rest;   // the bits from endPosition to the end of its byte, when it ends inside one
  std::int32_t rawBytes = 0;  // data[0 .. rawBytes) lie wholly before endPosition's byte
};

// Decodes dataLength (at least 1) bytes of data into output (room for
// decompressedSize bytes) exactly as decodeSectionChecked does, recording
// each command. Reads and writes only inside the two buffers.
StreamTrace traceStream(const std::uint8_t* data, std::int32_t dataLength, std::uint8_t ch,
                        std::uint8_t* output, std::int32_t decompressedSize);

}  // namespace quarnel
