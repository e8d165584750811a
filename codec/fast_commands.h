// The shared command helpers of the fast decoder (codec/fast_decoder.cpp
// and codec/fast_decoder_x86.cpp): the mirrored stream and how it is peeked,
// the table of 2048 commands made from the grammar (codec/command_grammar.h),
// the one store of a fast command, and finishCommand, which makes the
// reference's checks for every command that is not fast. Every loop of the
// fast decoder is built from these, so each check is written once.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "codec/command_grammar.h"
#include "codec/fast_decoder.h"
#include "quarnel/decode.h"
#include "quarnel/section_header.h"

namespace quarnel::fast {

static_assert(std::endian::native == std::endian::little,
              "the loads and stores below assume a little-endian machine");

constexpr auto largestSection = static_cast<std::int32_t>(maxSectionBytes);
constexpr std::int32_t outputSlack = 16;   // bytes below output index 0, for copyMatch's blocks
constexpr std::int32_t streamSlack = 72;   // zeros below the mirrored stream, for over-reads
                                           // (up to 55 bytes, by mapAdvances)
constexpr std::int32_t lastByteRoom = 32;  // bytes holding the last byte's ch (0 to 255) bits

inline std::uint64_t load64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void store64(std::uint8_t* p, std::uint64_t v) {
  std::memcpy(p, &v, sizeof v);
}

inline void copy16(std::uint8_t* to, const std::uint8_t* from) {
  std::uint8_t block[16];
  std::memcpy(block, from, sizeof block);
  std::memcpy(to, block, sizeof block);
}

// Mirrors every byte of w: bit 0 of each byte becomes its bit 7. For a
// word or a pair of words alike, so the stream is mirrored 16 bytes a step.
template <typename Word>
constexpr Word mirrorBytes(Word w) {
  w = ((w >> 1) & 0x5555555555555555u) | ((w & 0x5555555555555555u) << 1);
  w = ((w >> 2) & 0x3333333333333333u) | ((w & 0x3333333333333333u) << 2);
  w = ((w >> 4) & 0x0F0F0F0F0F0F0F0Fu) | ((w & 0x0F0F0F0F0F0F0F0Fu) << 4);
  return w;
}

using WordPair = std::uint64_t __attribute__((vector_size(16)));
using Lanes = std::uint64_t __attribute__((vector_size(32)));

inline std::uint8_t mirrorByte(std::uint8_t b) {
  return static_cast<std::uint8_t>(mirrorBytes(std::uint64_t{b}));
}

// The private areas of one decoding, apart so that a sanitizer would see a
// step outside either: the output with room below index 0, and the mirrored
// stream with zeros below it and the last byte's bits above.
constexpr std::size_t outputAreaBytes = outputSlack + largestSection;
constexpr std::size_t streamAreaBytes = streamSlack + largestSection + lastByteRoom;

// The mirrored stream, read by bit position. Position 0 is the top bit of
// the byte at `first`; position p lies in the byte p / 8 below it.
struct MirroredStream {
  const std::uint8_t* first;  // the byte holding stream bit 0
  std::int64_t start;         // position of the stream's first bit
  std::int64_t end;           // position just past its last bit
  std::uint32_t xorOfAll;     // XOR of every data byte
};

// Mirrors the first n bytes of source into to, 16 bytes a step; returns the
// XOR of the 8-byte words of the bytes it took, and how many it took.
struct Mirrored {
  std::uint64_t xorOfWords;
  std::int32_t bytes;
};

inline Mirrored mirrorPairs(std::uint8_t* to, const std::uint8_t* source, std::int32_t n) {
  WordPair pairs{0, 0};
  std::int32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    WordPair w;
    std::memcpy(&w, source + i, sizeof w);
    pairs ^= w;
    w = mirrorBytes(w);
    std::memcpy(to + i, &w, sizeof w);
  }
  return {pairs[0] ^ pairs[1], i};
}

// Exactly the 64 bits from position p on.
inline std::uint64_t peekExact(const MirroredStream& s, std::int64_t p) {
  const std::uint8_t* byte = s.first - (p >> 3);
  const auto shift = static_cast<int>(p & 7);
  return load64(byte - 7) << shift | std::uint64_t{byte[-8]} >> (8 - shift);
}

// What the first 11 bits of a command make of it, packed in one word so
// that it stays in a register, from the lowest byte:
// - advance (8 bits): the bits a fast command takes, literal bytes
//   included; the lowest byte, so that it is a shift count as it is;
// - fieldBits (8 bits): the bits before any literal byte;
// - count (16 bits): the bytes it stores;
// - offsetMask (16 bits): a copy's offset is the fields' last bits,
//   bits >> (64 - fieldBits) & offsetMask; 0 for a literal run, whose
//   offset is then 0;
// - minOffset (16 bits): the offsets that go out of line lie below it: a
//   short copy's count - 1 (a shorter distance overlaps), 0 for a short run,
//   and alwaysOutOfLine for a long run or copy.
using PackedCommand = std::uint64_t;

constexpr std::uint16_t alwaysOutOfLine = 0xFFFF;
constexpr int peekBits = 11;
constexpr int longestFastCopy = 32;

constexpr PackedCommand packCommand(int fieldBits, int count, int offsetMask, int minOffset) {
  const bool run = offsetMask == 0;
  const int advance = minOffset == alwaysOutOfLine ? 0 : fieldBits + (run ? 8 * count : 0);
  return static_cast<PackedCommand>(advance) | static_cast<PackedCommand>(fieldBits) << 8 |
         static_cast<PackedCommand>(count) << 16 | static_cast<PackedCommand>(offsetMask) << 32 |
         static_cast<PackedCommand>(minOffset) << 48;
}

constexpr std::int32_t advanceOf(PackedCommand c) {
  return static_cast<std::int32_t>(c & 0xFF);
}
constexpr std::int32_t fieldBitsOf(PackedCommand c) {
  return static_cast<std::int32_t>((c >> 8) & 0xFF);
}
constexpr std::int32_t countOf(PackedCommand c) {
  return static_cast<std::int32_t>((c >> 16) & 0xFFFF);
}
constexpr std::int32_t minOffsetOf(PackedCommand c) {
  return static_cast<std::int32_t>(c >> 48);
}
constexpr bool isLiteralRun(PackedCommand c) {
  return ((c >> 32) & 0xFFFF) == 0;
}

// A copy's offset (its distance - 1) from the bits peeked at its start.
inline std::int32_t offsetOf(PackedCommand c, std::uint64_t bits) {
  const auto mask = static_cast<std::uint32_t>((c >> 32) & 0xFFFF);
  return static_cast<std::int32_t>((bits >> ((64 - fieldBitsOf(c)) & 63)) & mask);
}

// The fields of a short literal run, after which its literal bytes begin;
// shortRunLiterals takes them from there.
constexpr int shortRunFieldBits =
    ruleOf(CommandKind::shortLiterals).prefixWidth + ruleOf(CommandKind::shortLiterals).countWidth;
// The literals a run's one fast store holds.
constexpr int longestFastRun = 8;

constexpr bool peekHoldsEveryCount() {
  for (const CommandRule& rule : commandGrammar) {
    if (rule.prefixWidth + rule.countWidth > peekBits) {
      return false;
    }
  }
  return true;
}
static_assert(peekHoldsEveryCount(), "a command's length must follow from its first 11 bits");

// The command that the 11 bits `peeked` start, by the grammar's rows: the
// prefix picks the row, the count field (when there is one) the length.
constexpr PackedCommand commandFor(unsigned peeked) {
  for (const CommandRule& rule : commandGrammar) {
    if (peeked >> (peekBits - rule.prefixWidth) != rule.prefix) {
      continue;
    }
    const int countShift = peekBits - rule.prefixWidth - rule.countWidth;
    const auto countMask = (1u << rule.countWidth) - 1;
    const int count = static_cast<int>((peeked >> countShift) & countMask) + rule.bias;
    const int fieldBits = rule.prefixWidth + rule.countWidth + rule.offsetWidth;
    if (rule.literals) {
      const bool fast = fieldBits == shortRunFieldBits && count <= longestFastRun;
      return packCommand(fieldBits, count, 0, fast ? 0 : alwaysOutOfLine);
    }
    const int minOffset = count <= longestFastCopy ? count - 1 : alwaysOutOfLine;
    return packCommand(fieldBits, count, (1 << rule.offsetWidth) - 1, minOffset);
  }
  return 0;  // no peek gets here: the prefixes name every bit pattern
}

inline constexpr auto commands = [] {
  std::array<PackedCommand, 1u << peekBits> table{};
  for (unsigned i = 0; i < table.size(); ++i) {
    table[i] = commandFor(i);
  }
  return table;
}();

inline PackedCommand commandAt(std::uint64_t bits) {
  return commands[bits >> (64 - peekBits)];
}

// Stores count literals from position p on below end, eight at a time; the
// last store may reach below the run's first byte.
inline void storeLiterals(const MirroredStream& s, std::int64_t p, std::uint8_t* end,
                          std::int32_t count) {
  for (std::int32_t i = 0; i < count; i += 8) {
    store64(end - 8 - i, peekExact(s, p + 8 * i));
  }
}

// Copies count bytes below end from distance bytes higher, with the result
// of a byte-by-byte copy, overlapping or not. Each block reads only bytes
// already final; the last one may reach up to 15 bytes below the copy.
inline void copyMatch(std::uint8_t* end, std::int32_t count, std::int32_t distance) {
  if (distance >= 16) {
    for (std::int32_t i = 0; i < count; i += 16) {
      copy16(end - 16 - i, end - 16 - i + distance);
    }
    return;
  }
  if (distance >= 8) {
    for (std::int32_t i = 0; i < count; i += 8) {
      store64(end - 8 - i, load64(end - 8 - i + distance));
    }
    return;
  }
  // A short period: eight bytes one by one, then blocks of eight from a
  // multiple of the period that is at least 8, all inside what repeats.
  for (std::int32_t i = 0; i < 8; ++i) {
    end[-1 - i] = end[-1 - i + distance];
  }
  const std::int32_t period = distance * ((8 + distance - 1) / distance);
  for (std::int32_t i = 8; i < count; i += 8) {
    store64(end - 8 - i, load64(end - 8 - i + period));
  }
}

// A copy over 32 bytes taken inside the fast loops in 32-byte blocks: with
// a distance of at least 32 each block reads only bytes that are final
// (above the copy, or stored by an earlier block), so the bytes are those
// of a byte-by-byte copy. The last block may reach up to 31 bytes below the
// copy: the blocks take 32 * blocksOf(count) bytes below index t.
constexpr std::int32_t longCopyBlock = 32;

constexpr std::int32_t blocksOf(std::int32_t count) {
  return (count + longCopyBlock - 1) / longCopyBlock;
}

inline void copyBlocks(std::uint8_t* end, std::int32_t count, std::int32_t distance) {
  for (std::int32_t i = 0; i < count; i += longCopyBlock) {
    Lanes block;
    static_assert(sizeof block == longCopyBlock);
    std::memcpy(&block, end - longCopyBlock - i + distance, sizeof block);
    std::memcpy(end - longCopyBlock - i, &block, sizeof block);
  }
}

// Whether a command that left the fast path is a copy copyBlocks takes
// with the same result as finishCommand: a copy (not a run) whose distance
// is at least 32, starting inside what is written, with room for its blocks
// at or above index 0 (so it cannot overflow either). Any other command,
// and every fault, stays finishCommand's.
inline bool blocksTake(PackedCommand c, std::int32_t offset, std::int32_t t, std::int32_t size) {
  return !isLiteralRun(c) && offset >= longCopyBlock - 1 &&
         longCopyBlock * blocksOf(countOf(c)) <= t && t + offset < size;
}

struct Progress {
  std::int64_t position;  // stream bits read up to here
  std::int32_t t;         // index of the output byte written last
  DecodeFault fault;
};

// A command the fast path does not take, or any command near the ends of
// the output and the stream, with the reference's checks in its order: the fields must be in the
// stream, the bytes must fit, a copy must start inside what is written, and a run stores the whole
// literals the stream still holds before it runs out.
[[gnu::noinline]] inline Progress finishCommand(const MirroredStream& s, std::uint8_t* output,
                                                std::int32_t size, Progress at, PackedCommand c,
                                                std::int32_t offset) {
  const bool literal = isLiteralRun(c);
  const std::int32_t count = countOf(c);
  const std::int32_t fieldBits = fieldBitsOf(c);
  if (at.position + fieldBits > s.end) {
    return {at.position, at.t, DecodeFault::streamExhausted};
  }
  at.position += fieldBits;
  if (count > at.t) {
    return {at.position, at.t, DecodeFault::outputOverflow};
  }
  if (literal) {
    const std::int64_t wholeLeft = (s.end - at.position) / 8;
    const auto stored = static_cast<std::int32_t>(wholeLeft < count ? wholeLeft : count);
    storeLiterals(s, at.position, output + at.t, stored);
    const DecodeFault fault = stored < count ? DecodeFault::streamExhausted : DecodeFault::none;
    return {at.position + 8 * stored, at.t - stored, fault};
  }
  if (at.t + offset >= size) {
    return {at.position, at.t, DecodeFault::copyOutOfRange};
  }
  copyMatch(output + at.t, count, offset + 1);
  return {at.position, at.t - count, DecodeFault::none};
}

// The words peeked at a command's position p (`bits`) and at p + 40
// (`ahead`), each with at least 57 valid bits on top. A fast command takes
// at most 69 bits, so one of the two holds the next command's first 11:
// taking them from there keeps the next table look-up from waiting on a
// load at the new position, and the literals come from the two as well.
constexpr int aheadBits = 40;

struct Peeked {
  std::uint64_t bits;
  std::uint64_t ahead;
};

inline Peeked peekTwice(const MirroredStream& s, std::int64_t p) {
  const std::uint8_t* byte = s.first - 7 - (p >> 3);
  const auto shift = static_cast<int>(p & 7);
  return {load64(byte) << shift, load64(byte - aheadBits / 8) << shift};
}

// The shifts take c as it is: only its lowest bits, the advance's, count.
inline std::uint64_t bitsAfter(Peeked w, PackedCommand c) {
  const std::uint64_t near = w.bits << (c & 63);
  const std::uint64_t far = w.ahead << ((c - aheadBits) & 63);
  return static_cast<std::uint8_t>(c) + peekBits <= 57 ? near : far;
}

// The eight bytes after a short run's fields. Both words hold the stream's
// own bits wherever they overlap, so an OR joins them.
inline std::uint64_t shortRunLiterals(Peeked w) {
  return w.bits << shortRunFieldBits | w.ahead >> (aheadBits - shortRunFieldBits);
}

// A fast command's one store, ending at out: a run's eight literals (run
// all ones) on top of 24 bytes from `zeros`, or the 32 bytes from offset + 1
// higher in the output for a copy; the bytes below the command are scratch.
// A run takes its block from `zeros` because a load from just below out
// would overlap the previous command's store and wait for it. The source is
// chosen without a branch, which would be as hard to predict as the
// commands themselves: by a conditional move on x86-64 (GCC makes a branch
// of a conditional expression here, whatever it is told of the odds), by
// the mask elsewhere. The block is loaded whole before it is stored, so a
// copy whose distance is at least its count reads only final bytes.
inline void storeFastCommand(std::uint8_t* out, std::uint64_t offset, std::uint64_t run,
                             std::uint64_t literals) {
  alignas(32) static constexpr std::uint8_t zeros[longestFastCopy] = {};
  const std::uint8_t* from = out + offset + 1 - longestFastCopy;
#if defined(__x86_64__)
  asm("test %2, %2\n\tcmovnz %1, %0" : "+r"(from) : "r"(zeros), "r"(run) : "cc");
#else
  const auto copyFrom = reinterpret_cast<std::uintptr_t>(from);
  from = reinterpret_cast<const std::uint8_t*>(
      copyFrom ^ ((copyFrom ^ reinterpret_cast<std::uintptr_t>(zeros)) & run));
#endif
  Lanes block;
  static_assert(sizeof block == longestFastCopy);
  std::memcpy(&block, from, sizeof block);
  block |= Lanes{0, 0, 0, literals & run};
  std::memcpy(out - longestFastCopy, &block, sizeof block);
}

// While there is room (t at least 32, so no fast command overflows, and
// the stream holding any fast command's bits), the fast path: only a
// command that goes out of line is checked, by finishCommand. The stream
// and the output's size come by value: stores to the output (bytes, which
// may alias anything) then cannot force them to be reloaded.
constexpr std::int32_t longestFastAdvance = shortRunFieldBits + 64;

inline bool roomFor(std::int64_t position, std::int32_t t, std::int64_t roomyUntil) {
  return (t >= longestFastCopy) & (position <= roomyUntil);
}

#if defined(__x86_64__)
// The x86-64 paths, in codec/fast_decoder_x86.cpp.

// Whether this machine runs mirrorBlocks.
inline bool canMirrorBlocks() {
  static const bool can = [] {
    __builtin_cpu_init();  // as in canMapAdvances
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("gfni");
  }();
  return can;
}

// As mirrorPairs, 64 bytes a step.
[[gnu::target("avx512f,avx512bw,gfni")]] Mirrored mirrorBlocks(std::uint8_t* to,
                                                               const std::uint8_t* source,
                                                               std::int32_t n);

// Whether this machine runs decodeMapped: mapAdvances needs the byte
// permutes and multishifts of AVX-512 VBMI, decodeMapped AVX2 and BMI2.
inline bool canMapAdvances() {
  static const bool can = [] {
    // Also for a caller that decodes before the program's constructors ran.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2") &&
           __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vbmi");
  }();
  return can;
}

// The fast path over an advance map: from `at`, with room, while there is room.
[[gnu::target("avx2,bmi,bmi2")]] Progress decodeMapped(MirroredStream s, std::uint8_t* output,
                                                       std::int32_t size, Progress at);
#endif

}  // namespace quarnel::fast
