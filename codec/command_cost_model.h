// The commands the encoder emits and the bits each one takes. The optimal
// parse minimises exactly these costs and the stream writer emits exactly
// these fields, both through commandFields, so the length the parse predicts
// is the length the writer produces.
#pragma once

#include <cstdint>

namespace quarnel {

enum class CommandKind : std::uint8_t {
  shortLiterals,  // 0 0, 3-bit n: n + 1 literal bytes (1-8)
  copy2,          // 0 1, 8-bit d: 2 bytes from distance d + 1
  copy3,          // 1 0 0, 9-bit d: 3 bytes from distance d + 1
  copy4,          // 1 0 1, 10-bit d: 4 bytes from distance d + 1
  copyLong,       // 1 1 0, 8-bit L, 12-bit d: L + 1 bytes from distance d + 1
  longLiterals,   // 1 1 1, 8-bit n: n + 9 literal bytes (9-264)
};

inline constexpr int maxShortLiterals = 8;
inline constexpr int minLongLiterals = 9;
inline constexpr int maxLongLiterals = 264;
inline constexpr int maxCopyLength = 256;
inline constexpr int copy2Reach = 256;  // the largest distance each copy form can state
inline constexpr int copy3Reach = 512;
inline constexpr int copy4Reach = 1024;
inline constexpr int copyLongReach = 4096;

constexpr bool isLiteralRun(CommandKind kind) {
  return kind == CommandKind::shortLiterals || kind == CommandKind::longLiterals;
}

// The bytes a command produces, from its n or L field as stored (the
// fixed-length copies have none): the inverse of commandFields' count.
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
  const auto offset = static_cast<std::uint32_t>(distance - 1);
  switch (kind) {
    case CommandKind::shortLiterals:
      return {0b00, 2, static_cast<std::uint32_t>(length - 1), 3, 0, 0, length};
    case CommandKind::copy2:
      return {0b01, 2, 0, 0, offset, 8, 0};
    case CommandKind::copy3:
      return {0b100, 3, 0, 0, offset, 9, 0};
    case CommandKind::copy4:
      return {0b101, 3, 0, 0, offset, 10, 0};
    case CommandKind::copyLong:
      return {0b110, 3, static_cast<std::uint32_t>(length - 1), 8, offset, 12, 0};
    case CommandKind::longLiterals:
      break;
  }
  return {0b111, 3, static_cast<std::uint32_t>(length - minLongLiterals), 8, 0, 0, length};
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
