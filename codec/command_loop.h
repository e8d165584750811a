// The reference decoder's command loop, read from the grammar table and
// written once for its two users: the decoder itself, with an observer that
// does nothing (and compiles away), and the trace, whose observer records
// each command's fields and stream positions. Both therefore make the same
// reads and the same checks in the same order, and stop at the same place.
//
// An observer has these calls, each made only when what it reports was read
// or done without a fault:
//   commandStarts(state)   before a command's first bit
//   bitsRead(width)        after every field, prefix bits and literal bytes included
//   kindRead(kind)         after the whole prefix
//   countRead(count)       after the count field, for kinds that have one
//   lengthKnown(length)    once the bytes the command produces are known
//   offsetRead(offset)     after a copy's distance field (distance - 1)
//   literalStored()        after each literal byte is stored
//   commandEnds(state)     after the command, complete or stopped by a fault
#pragma once

#include <cstdint>

#include "codec/command_grammar.h"
#include "codec/section_decoder.h"

namespace quarnel {

struct NoObserver {
  void commandStarts(const DecoderState&) {}
  void bitsRead(int) {}
  void kindRead(CommandKind) {}
  void countRead(std::uint32_t) {}
  void lengthKnown(int) {}
  void offsetRead(std::int32_t) {}
  void literalStored() {}
  void commandEnds(const DecoderState&) {}
};

template <typename Observer>
std::uint32_t readField(int width, DecoderState& state, Observer& observer) {
  const std::uint32_t value = readBits(width, state);
  if (state.fault == DecodeFault::none) {
    observer.bitsRead(width);
  }
  return value;
}

// The first prefix bit, then the rest of the prefix as one field.
template <typename Observer>
CommandKind readKind(DecoderState& state, Observer& observer) {
  const PrefixBranch& branch = prefixBranches[readField(1, state, observer) & 1u];
  const std::uint32_t rest = readField(branch.restWidth, state, observer);
  return branch.kinds[rest & ((1u << branch.restWidth) - 1)];
}

// Copies length bytes from distance d + 1, where d is the next offsetBits
// bits. Byte by byte, so that a source overlapping the bytes this copy has
// just written repeats them.
template <typename Observer>
void copyBack(int length, int offsetBits, DecoderState& state, Observer& observer) {
  const auto d = static_cast<std::int32_t>(readField(offsetBits, state, observer));
  if (state.fault != DecodeFault::none) {
    return;
  }
  observer.offsetRead(d);
  if (length > state.targetIndex) {
    state.fault = DecodeFault::outputOverflow;
    return;
  }
  // The first byte copied is the highest; every later one lies below it.
  if (state.targetIndex + d >= state.decompressedSize) {
    state.fault = DecodeFault::copyOutOfRange;
    return;
  }
  for (int i = 0; i < length; ++i) {
    --state.targetIndex;
    state.target[state.targetIndex] = state.target[state.targetIndex + d + 1];
  }
}

template <typename Observer>
void copyLiterals(int n, DecoderState& state, Observer& observer) {
  if (n > state.targetIndex) {
    state.fault = DecodeFault::outputOverflow;
    return;
  }
  for (int i = 0; i < n; ++i) {
    const auto byte = static_cast<std::uint8_t>(readField(8, state, observer));
    if (state.fault != DecodeFault::none) {
      return;  // the byte being assembled is not stored
    }
    --state.targetIndex;
    state.target[state.targetIndex] = byte;
    observer.literalStored();
  }
}

template <typename Observer>
void decodeCommand(DecoderState& state, Observer& observer) {
  const CommandKind kind = readKind(state, observer);
  if (state.fault != DecodeFault::none) {
    return;
  }
  observer.kindRead(kind);
  const CommandRule& rule = ruleOf(kind);
  std::uint32_t count = 0;
  if (rule.countWidth > 0) {
    count = readField(rule.countWidth, state, observer);
    if (state.fault != DecodeFault::none) {
      return;
    }
    observer.countRead(count);
  }
  const int length = static_cast<int>(count) + rule.bias;
  observer.lengthKnown(length);
  if (rule.literals) {
    copyLiterals(length, state, observer);
  } else {
    copyBack(length, rule.offsetWidth, state, observer);
  }
}

// Commands until the output is full or the stream is at fault, at least one.
template <typename Observer>
void decodeCommands(DecoderState& state, Observer& observer) {
  do {
    observer.commandStarts(state);
    decodeCommand(state, observer);
    observer.commandEnds(state);
  } while (state.fault == DecodeFault::none && state.targetIndex > 0);
}

}  // namespace quarnel
