// The commands the encoder emits and the bits each one takes, made from the
// grammar in codec/command_grammar.h. The optimal parse minimises
// exactly these costs and the stream writer emits exactly these fields, both
// through commandFields, so the length the parse predicts is the length the
// writer produces.
#pragma once

#include <cstdint>

#include "codec/command_grammar.h"
#include "quarnel/command_stream.h"

namespace quarnel {

// The largest distance each copy form can state.
inline constexpr int copy2Reach = reachOf(ruleOf(CommandKind::copy2));
inline constexpr int copy3Reach = reachOf(ruleOf(CommandKind::copy3));
inline constexpr int copy4Reach = reachOf(ruleOf(CommandKind::copy4));
inline constexpr int copyLongReach = reachOf(ruleOf(CommandKind::copyLong));

// One command as the decoder meets it. length is the number of bytes it
// produces; distance (copies only) is how far back, 1-based, it copies from.
struct Command {
  CommandKind kind;
  std::uint16_t length;
  std::uint16_t distance;
};

// A command's fields in the order the decoder reads them; each value is
// read most significant bit first. The literal bytes, 8 bits each, follow.
struct CommandFields {
  std::uint32_t prefix;
  int prefixWidth;
  std::uint32_t count;  // the literal count or copy length field
  int countWidth;
  std::uint32_t offset;  // distance - 1
  int offsetWidth;
  int literalBytes;
};

constexpr CommandFields commandFields(CommandKind kind, int length, int distance) {
  const CommandRule& rule = ruleOf(kind);
  return {rule.prefix,
          rule.prefixWidth,
          rule.countWidth == 0 ? 0u : static_cast<std::uint32_t>(length - rule.bias),
          rule.countWidth,
          rule.literals ? 0u : static_cast<std::uint32_t>(distance - 1),
          rule.offsetWidth,
          rule.literals ? length : 0};
}

// The bits a command of this kind and length takes in the stream; a copy's
// distance changes its fields' values, never their widths.
constexpr int commandBits(CommandKind kind, int length) {
  const CommandFields f = commandFields(kind, length, 1);
  return f.prefixWidth + f.countWidth + f.offsetWidth + 8 * f.literalBytes;
}

// True when the command can be stated in its kind's fields at all.
constexpr bool commandFits(const Command& c) {
  const int length = c.length;
  const int distance = c.distance;
  switch (c.kind) {
    case CommandKind::shortLiterals:
      return length >= 1 && length <= maxShortLiterals;
    case CommandKind::longLiterals:
      return length >= minLongLiterals && length <= maxLongLiterals;
    case CommandKind::copy2:
      return length == 2 && distance >= 1 && distance <= copy2Reach;
    case CommandKind::copy3:
      return length == 3 && distance >= 1 && distance <= copy3Reach;
    case CommandKind::copy4:
      return length == 4 && distance >= 1 && distance <= copy4Reach;
    case CommandKind::copyLong:
      return length >= 1 && length <= maxCopyLength && distance >= 1 && distance <= copyLongReach;
  }
  return false;
}

}  // namespace quarnel
