// The commands the encoder emits and the bits each one takes, made from the
// kinds' layout in quarnel/command_stream.h. The optimal parse minimises
// exactly these costs and the stream writer emits exactly these fields, both
// through commandFields, so the length the parse predicts is the length the
// writer produces.
#pragma once

#include <cstdint>

#include "quarnel/command_stream.h"

namespace quarnel {

inline constexpr int copy2Reach = 256;  // the largest distance each copy form can state
inline constexpr int copy3Reach = 512;
inline constexpr int copy4Reach = 1024;
inline constexpr int copyLongReach = 4096;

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
  const CommandLayout layout = commandLayout(kind);
  const int countBase = kind == CommandKind::longLiterals ? minLongLiterals : 1;
  const bool literals = isLiteralRun(kind);
  return {layout.prefix,
          layout.prefixWidth,
          layout.countWidth == 0 ? 0u : static_cast<std::uint32_t>(length - countBase),
          layout.countWidth,
          literals ? 0u : static_cast<std::uint32_t>(distance - 1),
          layout.offsetWidth,
          literals ? length : 0};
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
