// The fast section decoder: one command loop over a mirrored copy of the
// stream, building the output in a private area with room below index 0.
//
// Format notes for this reading of the stream. Data bytes are taken from the
// last toward the first and each byte's bits from bit 0 upward. The stream
// is first copied with every byte's bits mirrored, into `bits` below, so a
// little-endian load of eight bytes ending at a byte's copy gives that byte
// and the seven that follow it in the stream, first bit on top: a field of
// n bits is the word's top n bits and eight literal bits are the literal
// byte itself (on x86-64 machines with GFNI, one affine transform mirrors
// 64 bytes). The last data byte gives only ch bits (with ch above 8, the
// bits past its eighth are zeros); its copy is padded on the top side, so
// that the stream proper starts at a small bit offset and every later byte
// starts on a byte boundary.
//
// Every command is decoded from one peek at the top 11 bits, in a table of
// 2048 commands. Two loops walk from command to command. The portable one,
// decodeRoomy, takes the next command's bits from the words peeked for the
// current one, so the table look-ups follow each other without waiting on a
// load at the new position. On x86-64 machines with AVX-512 VBMI,
// decodeMapped first maps how far a command starting at each bit position
// reaches, for a chunk of 16384 positions at a time and 64 positions in
// three vector instructions; the walk is then one byte load and one add a
// command, and the table look-up, the checks and the store all hang off it.
// A short literal run (1 to 8 bytes) and a copy of up to 32 bytes whose
// distance is at least its length take one path: one fixed 32-byte store of
// either eight literal bytes from the stream or 32 bytes from the output,
// chosen without a branch (storeFastCommand). The bytes the store puts
// below the command are scratch that later commands overwrite, which is why
// the output is built in the private area (with room below its index 0) and
// only its finished part is copied into the caller's buffer at the end:
// nothing outside [0, decompressedSize) is written there, and bytes a
// damaged stream never reaches keep their value. The fast path runs while
// there is room: t at least 32, so no fast command can overflow, and the
// stream holding the bits of any fast command. Everything else (a long run
// or copy, an overlapping copy, a copy reaching beyond the output) leaves
// it through one check, and every command after the room ends goes the
// same way: into finishCommand, which makes the reference's checks in the
// reference's order, so each check is written once.
#include "codec/fast_decoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "codec/section_decoder.h"
#include "quarnel/section_header.h"

namespace quarnel {
namespace {

static_assert(std::endian::native == std::endian::little,
              "the loads and stores below assume a little-endian machine");

constexpr auto largestSection = static_cast<std::int32_t>(maxSectionBytes);
constexpr std::int32_t outputSlack = 16;   // bytes below output index 0, for copyMatch's blocks
constexpr std::int32_t streamSlack = 72;   // zeros below the mirrored stream, for over-reads
                                           // (up to 55 bytes, by mapAdvances)
constexpr std::int32_t lastByteRoom = 32;  // bytes holding the last byte's ch (0 to 255) bits

std::uint64_t load64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void store64(std::uint8_t* p, std::uint64_t v) {
  std::memcpy(p, &v, sizeof v);
}

void copy16(std::uint8_t* to, const std::uint8_t* from) {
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

std::uint8_t mirrorByte(std::uint8_t b) {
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

Mirrored mirrorPairs(std::uint8_t* to, const std::uint8_t* source, std::int32_t n) {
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

#if defined(__x86_64__)
// Whether this machine runs mirrorBlocks.
bool canMirrorBlocks() {
  static const bool can = [] {
    __builtin_cpu_init();  // as in canMapAdvances
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("gfni");
  }();
  return can;
}

// As mirrorPairs, 64 bytes a step: one affine transform over GF(2) mirrors
// every byte, its matrix the bit-reversed identity.
[[gnu::target("avx512f,avx512bw,gfni")]] Mirrored mirrorBlocks(std::uint8_t* to,
                                                               const std::uint8_t* source,
                                                               std::int32_t n) {
  const __m512i reversed = _mm512_set1_epi64(static_cast<long long>(0x8040201008040201u));
  __m512i sum = _mm512_setzero_si512();
  std::int32_t i = 0;
  for (; i + 64 <= n; i += 64) {
    const __m512i w = _mm512_loadu_si512(source + i);
    sum = _mm512_xor_si512(sum, w);
    _mm512_storeu_si512(to + i, _mm512_gf2p8affine_epi64_epi8(w, reversed, 0));
  }
  alignas(64) std::uint64_t words[8];
  _mm512_store_si512(words, sum);
  std::uint64_t all = 0;
  for (const std::uint64_t w : words) {
    all ^= w;
  }
  const Mirrored rest = mirrorPairs(to + i, source + i, n - i);
  return {all ^ rest.xorOfWords, i + rest.bytes};
}
#endif

// The best loop takes mirrorBlocks where the machine can; the portable loop
// keeps mirrorPairs, so that both are checked wherever the other runs.
MirroredStream mirrorStream(std::uint8_t* area, const std::uint8_t* source, std::uint8_t ch,
                            std::int32_t dataLength, [[maybe_unused]] FastLoop loop) {
  std::uint8_t* low = area + streamSlack;
  std::memset(area, 0, streamSlack);
  const std::int32_t body = dataLength - 1;  // every byte but the last, in file order
#if defined(__x86_64__)
  const Mirrored done = loop == FastLoop::best && canMirrorBlocks()
                            ? mirrorBlocks(low, source, body)
                            : mirrorPairs(low, source, body);
#else
  const Mirrored done = mirrorPairs(low, source, body);
#endif
  std::uint64_t wide = done.xorOfWords;
  for (std::int32_t i = done.bytes; i < body; ++i) {
    wide ^= source[i];
    low[i] = mirrorByte(source[i]);
  }
  const std::uint8_t last = source[body];
  wide ^= last;
  wide ^= wide >> 32;
  wide ^= wide >> 16;
  wide ^= wide >> 8;

  // The last byte's ch bits, ending on a byte boundary: whole bytes of room
  // above the body, the stream starting part-way into the topmost.
  const std::int32_t room = (ch + 7) / 8;
  std::uint8_t* top = low + body + room - 1;  // the byte holding stream bit 0, when room > 0
  const int offset = 8 * room - ch;
  if (room > 0) {
    std::memset(low + body, 0, static_cast<std::size_t>(room));
    const std::uint8_t mirrored = mirrorByte(last);
    top[0] = static_cast<std::uint8_t>(mirrored >> offset);
    if (room > 1) {
      top[-1] = static_cast<std::uint8_t>(mirrored << (8 - offset));
    }
  }
  MirroredStream s{};
  s.first = room > 0 ? top : low + body - 1;
  s.start = offset;
  s.end = 8 * static_cast<std::int64_t>(room + body);
  s.xorOfAll = static_cast<std::uint32_t>(wide & 0xFFu);
  return s;
}

// Exactly the 64 bits from position p on.
std::uint64_t peekExact(const MirroredStream& s, std::int64_t p) {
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
std::int32_t offsetOf(PackedCommand c, std::uint64_t bits) {
  const auto mask = static_cast<std::uint32_t>((c >> 32) & 0xFFFF);
  return static_cast<std::int32_t>((bits >> ((64 - fieldBitsOf(c)) & 63)) & mask);
}

//   bits   then                          effect
//   0 0    3-bit n                       n + 1 literal bytes (1-8)
//   0 1    8-bit d                       copy 2 bytes from distance d + 1
//   1 0 0  9-bit d                       copy 3 bytes from distance d + 1
//   1 0 1  10-bit d                      copy 4 bytes from distance d + 1
//   1 1 0  8-bit L, then 12-bit d        copy L + 1 bytes from distance d + 1
//   1 1 1  8-bit n                       n + 9 literal bytes (9-264)
constexpr int shortRunFieldBits = 5;

constexpr PackedCommand commandFor(unsigned peeked) {
  const auto copy = [](int count, int fieldBits, int offsetBits) {
    const int minOffset = count <= longestFastCopy ? count - 1 : alwaysOutOfLine;
    return packCommand(fieldBits, count, (1 << offsetBits) - 1, minOffset);
  };
  const auto run = [](int count, int fieldBits, bool fast) {
    return packCommand(fieldBits, count, 0, fast ? 0 : alwaysOutOfLine);
  };
  const unsigned low8 = peeked & 0xFF;
  switch (peeked >> (peekBits - 3)) {
    case 0b000:
    case 0b001:
      return run(static_cast<int>((peeked >> 6) & 7) + 1, shortRunFieldBits, true);
    case 0b010:
    case 0b011:
      return copy(2, 10, 8);
    case 0b100:
      return copy(3, 12, 9);
    case 0b101:
      return copy(4, 13, 10);
    case 0b110:
      return copy(static_cast<int>(low8) + 1, 23, 12);
    default:
      return run(static_cast<int>(low8) + 9, 11, false);
  }
}

constexpr auto commands = [] {
  std::array<PackedCommand, 1u << peekBits> table{};
  for (unsigned i = 0; i < table.size(); ++i) {
    table[i] = commandFor(i);
  }
  return table;
}();

PackedCommand commandAt(std::uint64_t bits) {
  return commands[bits >> (64 - peekBits)];
}

// Stores count literals from position p on below end, eight at a time; the
// last store may reach below the run's first byte.
void storeLiterals(const MirroredStream& s, std::int64_t p, std::uint8_t* end, std::int32_t count) {
  for (std::int32_t i = 0; i < count; i += 8) {
    store64(end - 8 - i, peekExact(s, p + 8 * i));
  }
}

// Copies count bytes below end from distance bytes higher, with the result
// of a byte-by-byte copy, overlapping or not. Each block reads only bytes
// already final; the last one may reach up to 15 bytes below the copy.
void copyMatch(std::uint8_t* end, std::int32_t count, std::int32_t distance) {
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

struct Progress {
  std::int64_t position;  // stream bits read up to here
  std::int32_t t;         // index of the output byte written last
  DecodeFault fault;
};

// A command the fast path does not take, or any command near the ends of
// the output and the stream, with the reference's checks in its order: the fields must be in the
// stream, the bytes must fit, a copy must start inside what is written, and a run stores the whole
// literals the stream still holds before it runs out.
[[gnu::noinline]] Progress finishCommand(const MirroredStream& s, std::uint8_t* output,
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

Peeked peekTwice(const MirroredStream& s, std::int64_t p) {
  const std::uint8_t* byte = s.first - 7 - (p >> 3);
  const auto shift = static_cast<int>(p & 7);
  return {load64(byte) << shift, load64(byte - aheadBits / 8) << shift};
}

// The shifts take c as it is: only its lowest bits, the advance's, count.
std::uint64_t bitsAfter(Peeked w, PackedCommand c) {
  const std::uint64_t near = w.bits << (c & 63);
  const std::uint64_t far = w.ahead << ((c - aheadBits) & 63);
  return static_cast<std::uint8_t>(c) + peekBits <= 57 ? near : far;
}

// The eight bytes after a short run's fields. Both words hold the stream's
// own bits wherever they overlap, so an OR joins them.
std::uint64_t shortRunLiterals(Peeked w) {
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
void storeFastCommand(std::uint8_t* out, std::uint64_t offset, std::uint64_t run,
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

bool roomFor(std::int64_t position, std::int32_t t, std::int64_t roomyUntil) {
  return (t >= longestFastCopy) & (position <= roomyUntil);
}

Progress decodeRoomy(const MirroredStream s, std::uint8_t* output, const std::int32_t size,
                     Progress at) {
  const std::int64_t roomyUntil = s.end - longestFastAdvance;
  std::int64_t position = at.position;
  std::int32_t t = at.t;
  Peeked w = peekTwice(s, position);
  PackedCommand c = commandAt(w.bits);
  do {
    const std::int32_t advance = advanceOf(c);
    const std::int32_t offset = offsetOf(c, w.bits);
    // A copy out of range can only be one with an offset, or the first
    // command, which finishCommand then takes as it is.
    if (offset < minOffsetOf(c) || t + offset >= size) {
      const Progress p =
          finishCommand(s, output, size, {position, t, DecodeFault::none}, c, offset);
      if (p.fault != DecodeFault::none) {
        return p;
      }
      position = p.position;
      t = p.t;
      w = peekTwice(s, position);
      c = commandAt(w.bits);
      continue;
    }
    storeFastCommand(output + t, static_cast<std::uint64_t>(offset),
                     0 - static_cast<std::uint64_t>(isLiteralRun(c)), shortRunLiterals(w));
    t -= countOf(c);
    const std::uint64_t next = bitsAfter(w, c);
    position += advance;
    w = peekTwice(s, position);
    c = commandAt(next);
  } while (roomFor(position, t, roomyUntil));
  return {position, t, DecodeFault::none};
}

#if defined(__x86_64__)
// Whether this machine runs decodeMapped: mapAdvances needs the byte
// permutes and multishifts of AVX-512 VBMI, decodeMapped AVX2 and BMI2.
bool canMapAdvances() {
  static const bool can = [] {
    // Also for a caller that decodes before the program's constructors ran.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2") &&
           __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vbmi");
  }();
  return can;
}

// The advance map: for each bit position of a chunk of the stream, how far
// a command starting there reaches, from its first six bits alone (for a
// long run, whose length needs more, the entry is never used: a long run
// always goes out of line). With it the walk from command to command is one
// byte load and one add, and everything else a command does hangs off that
// chain instead of lengthening it, as the table look-up of decodeRoomy
// does.
// The commands counted in advance are bounded by what is left of the chunk,
// at the longest advance each: a long chunk makes for few stops to count.
constexpr std::int64_t mapPositions = 16384;

constexpr auto advanceByFirstSix = [] {
  std::array<std::uint8_t, 64> table{};
  for (unsigned i = 0; i < table.size(); ++i) {
    const PackedCommand c = commands[i << (peekBits - 6)];
    table[i] = static_cast<std::uint8_t>(isLiteralRun(c) ? advanceOf(c) : fieldBitsOf(c));
  }
  return table;
}();

// Fills map[i] for the positions chunk + i (chunk a multiple of 8) up to
// `until` and on to the end of that step, 64 positions a step: each 64-bit
// lane gets one stream byte on top and the byte after it below, a
// multishift takes the six bits starting at each of the byte's eight
// positions, and a permute looks them up. A step reads the 64 bytes below
// its first one, which streamSlack holds for any step that starts before
// the end of the stream.
[[gnu::target("avx512f,avx512bw,avx512vbmi")]] void mapAdvances(const MirroredStream& s,
                                                                std::int64_t chunk,
                                                                std::int64_t until,
                                                                std::uint8_t* map) {
  alignas(64) std::uint8_t gather[64];
  alignas(64) std::uint8_t shifts[64];
  for (int lane = 0; lane < 8; ++lane) {
    for (int i = 0; i < 8; ++i) {
      gather[8 * lane + i] = static_cast<std::uint8_t>(i == 7 ? 63 - lane : 62 - lane);
      shifts[8 * lane + i] = static_cast<std::uint8_t>(58 - i);
    }
  }
  const __m512i byteOrder = _mm512_load_si512(gather);
  const __m512i fieldStarts = _mm512_load_si512(shifts);
  const __m512i table = _mm512_loadu_si512(advanceByFirstSix.data());
  // The masked forms with every byte chosen: the plain ones start from an
  // undefined vector, which GCC takes for a read of an uninitialized one.
  constexpr __mmask64 everyByte = ~__mmask64{0};
  const std::uint8_t* top = s.first - (chunk >> 3) - 63;
  for (std::int64_t done = 0; done < mapPositions && chunk + done <= until; done += 64) {
    const __m512i bytes = _mm512_loadu_si512(top - done / 8);
    const __m512i lanes = _mm512_maskz_permutexvar_epi8(everyByte, byteOrder, bytes);
    const __m512i firstSix = _mm512_maskz_multishift_epi64_epi8(everyByte, fieldStarts, lanes);
    _mm512_storeu_si512(map + done, _mm512_maskz_permutexvar_epi8(everyByte, firstSix, table));
  }
}

// The fields of a fast command, each where a load takes it as it is.
struct FastEntry {
  std::uint8_t rotate;  // fieldBits: rotating the peeked word by it puts the offset lowest
  std::uint8_t count;
  std::int8_t run;  // -1 for a literal run: a load that sign-extends it makes the mask
  std::uint8_t unused;
  std::uint16_t offsetMask;
  std::uint16_t minOffset;
};

constexpr auto fastEntries = [] {
  std::array<FastEntry, 1u << peekBits> table{};
  for (unsigned i = 0; i < table.size(); ++i) {
    const PackedCommand c = commands[i];
    table[i] = FastEntry{.rotate = static_cast<std::uint8_t>(fieldBitsOf(c)),
                         .count = static_cast<std::uint8_t>(countOf(c)),
                         .run = static_cast<std::int8_t>(isLiteralRun(c) ? -1 : 0),
                         .unused = 0,
                         .offsetMask = static_cast<std::uint16_t>((c >> 32) & 0xFFFF),
                         .minOffset = static_cast<std::uint16_t>(minOffsetOf(c))};
  }
  return table;
}();

// The fast path of decodeRoomy over the advance map, a chunk of it at a
// time. The number of commands before the next check of the room is
// counted in advance: each takes at most longestFastAdvance bits and stores
// at most longestFastCopy bytes, so that many of them all start with room,
// and the loop itself checks only whether a command goes out of line. The
// next position is taken from the map before that is known; when a command
// does go out of line, finishCommand's position holds instead.
[[gnu::target("avx2,bmi,bmi2")]] Progress decodeMapped(const MirroredStream s, std::uint8_t* output,
                                                       const std::int32_t size, Progress at) {
  alignas(64) std::uint8_t map[mapPositions];
  const std::int64_t roomyUntil = s.end - longestFastAdvance;
  const std::uint8_t* const outputEnd = output + size;
  std::int64_t position = at.position;
  std::int32_t t = at.t;
  std::int64_t chunk = 0;
  std::int64_t chunkEnd = 0;
  for (;;) {
    if (chunkEnd - position < 8 * longestFastAdvance) {
      chunk = position & ~std::int64_t{7};
      chunkEnd = chunk + mapPositions;
      mapAdvances(s, chunk, roomyUntil, map);
    }
    const std::int64_t byOutput = t / longestFastCopy;
    const std::int64_t byStream =
        position > roomyUntil ? 0 : (roomyUntil - position) / longestFastAdvance + 1;
    const std::int64_t byMap = (chunkEnd - position) / longestFastAdvance;
    std::int64_t rounds = std::min(std::min(byOutput, byStream), byMap);
    if (rounds <= 0) {
      break;
    }
    // Positions relative to the chunk, and the chunk's first word in a
    // register of its own: left to itself, GCC splits it in two and runs
    // out of registers.
    const std::uint8_t* chunkWord = s.first - 7 - (chunk >> 3);
    asm("" : "+r"(chunkWord));
    std::int64_t r = position - chunk;
    std::uint8_t* out = output + t;
    do {
      const std::int64_t next = r + map[r];
      const std::uint8_t* byte = chunkWord - (r >> 3);
      const auto shift = static_cast<int>(r & 7);
      const std::uint64_t bits = load64(byte) << shift;
      const FastEntry& e = fastEntries[bits >> (64 - peekBits)];
      const std::uint64_t offset = std::rotl(bits, e.rotate) & e.offsetMask;
      if (offset < e.minOffset || offset >= static_cast<std::uint64_t>(outputEnd - out))
          [[unlikely]] {
        const auto written = static_cast<std::int32_t>(out - output);
        const Progress p = finishCommand(s, output, size, {chunk + r, written, DecodeFault::none},
                                         commandAt(bits), static_cast<std::int32_t>(offset));
        if (p.fault != DecodeFault::none) {
          return p;
        }
        r = p.position - chunk;
        out = output + p.t;
        break;
      }
      const Peeked w{bits, load64(byte - aheadBits / 8) << shift};
      storeFastCommand(out, offset, static_cast<std::uint64_t>(std::int64_t{e.run}),
                       shortRunLiterals(w));
      out -= e.count;
      r = next;
    } while (--rounds > 0);
    position = chunk + r;
    t = static_cast<std::int32_t>(out - output);
  }
  return {position, t, DecodeFault::none};
}
#endif

// The commands after the fast path, one by one through finishCommand, at
// least one command in all (as the reference).
Progress decodeRest(const MirroredStream& s, std::uint8_t* output, std::int32_t size, Progress at) {
  for (bool first = at.t == size; at.fault == DecodeFault::none && (at.t > 0 || first);
       first = false) {
    const std::uint64_t bits = peekTwice(s, at.position).bits;
    const PackedCommand c = commandAt(bits);
    at = finishCommand(s, output, size, at, c, offsetOf(c, bits));
  }
  return at;
}

// The fast path while there is room, then the rest command by command
// through finishCommand, at least one command in all (as the reference).
Progress decodeCommands(const MirroredStream& s, std::uint8_t* output, std::int32_t size,
                        [[maybe_unused]] FastLoop loop) {
  Progress at{s.start, size, DecodeFault::none};
  if (roomFor(at.position, at.t, s.end - longestFastAdvance)) {
#if defined(__x86_64__)
    if (loop == FastLoop::best && canMapAdvances()) {
      at = decodeMapped(s, output, size, at);
    } else {
      at = decodeRoomy(s, output, size, at);
    }
#else
    at = decodeRoomy(s, output, size, at);
#endif
  }
  return decodeRest(s, output, size, at);
}

// The data bytes fetched once `consumed` bits of the stream have been read.
std::int32_t bytesFetched(std::int64_t consumed, std::uint8_t ch) {
  return consumed <= ch ? 0 : static_cast<std::int32_t>((consumed - ch + 7) / 8);
}

std::uint32_t xorOfBytes(const std::uint8_t* p, std::int32_t n) {
  std::uint64_t wide = 0;
  std::int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    wide ^= load64(p + i);
  }
  for (; i < n; ++i) {
    wide ^= p[i];
  }
  wide ^= wide >> 32;
  wide ^= wide >> 16;
  wide ^= wide >> 8;
  return static_cast<std::uint32_t>(wide & 0xFFu);
}

// The end of a decoding: the finished part of the private output copied
// into the caller's buffer, and the checksum and unread bytes.
DecodeResult resultOf(const MirroredStream& s, const std::uint8_t* output, Progress p,
                      const FastJob& job) {
  if (p.t < job.decompressedSize) {
    std::memcpy(job.target + p.t, output + p.t,
                static_cast<std::size_t>(job.decompressedSize - p.t));
  }
  // Running out means every byte was fetched.
  std::int32_t unread = 0;
  if (p.fault != DecodeFault::streamExhausted) {
    unread = job.dataLength - 1 - bytesFetched(p.position - s.start, job.ch);
  }
  return {s.xorOfAll ^ xorOfBytes(job.source, unread), p.fault, unread};
}

// Sections decoded side by side: each one's state in a lane, and the fast
// path of decodeRoomy taken one command of each lane in turn. A lane leaves
// the interleaved walk when it has no room or its stream is at fault, and
// its rest goes through decodeRest, as with one section alone, so every
// check is still finishCommand's.
struct Lane {
  MirroredStream s;
  std::uint8_t* output;  // in the lane's private area
  std::int32_t size;
  std::int64_t roomyUntil;
  Progress at;
  std::size_t job;  // index of the section in the batch
};

// The fast commands a lane can take from here all with room: each takes at
// most longestFastAdvance bits and stores at most longestFastCopy bytes.
std::int64_t roundsOfRoom(std::int64_t position, std::int32_t t, std::int64_t roomyUntil) {
  const std::int64_t byOutput = t / longestFastCopy;
  const std::int64_t byStream =
      position > roomyUntil ? 0 : (roomyUntil - position) / longestFastAdvance + 1;
  return std::min(byOutput, byStream);
}

// Walks lanes[0 .. N-1], each with room on entry, until one leaves; saves
// every lane's progress and returns the index of the one that left. The
// rounds before the next check of the room are counted in advance, as in
// decodeMapped, and counted again after a command that goes out of line.
template <std::size_t N>
std::size_t walkInterleaved(Lane* const* lanes) {
  std::int64_t position[N];
  std::int32_t t[N];
  Peeked w[N];
  PackedCommand c[N];
  MirroredStream s[N];
  std::uint8_t* output[N];
  std::int32_t size[N];
  for (std::size_t i = 0; i < N; ++i) {
    s[i] = lanes[i]->s;
    output[i] = lanes[i]->output;
    size[i] = lanes[i]->size;
    position[i] = lanes[i]->at.position;
    t[i] = lanes[i]->at.t;
    w[i] = peekTwice(s[i], position[i]);
    c[i] = commandAt(w[i].bits);
  }
  std::size_t left = N;
  while (left == N) {
    std::int64_t rounds = roundsOfRoom(position[0], t[0], lanes[0]->roomyUntil);
    std::size_t tightest = 0;
    for (std::size_t i = 1; i < N; ++i) {
      const std::int64_t r = roundsOfRoom(position[i], t[i], lanes[i]->roomyUntil);
      if (r < rounds) {
        rounds = r;
        tightest = i;
      }
    }
    if (rounds <= 0) {
      left = tightest;
      break;
    }
    bool recount = false;
    do {
      for (std::size_t i = 0; i < N; ++i) {
        const std::int32_t offset = offsetOf(c[i], w[i].bits);
        if (offset < minOffsetOf(c[i]) || t[i] + offset >= size[i]) [[unlikely]] {
          const Progress p = finishCommand(s[i], output[i], size[i],
                                           {position[i], t[i], DecodeFault::none}, c[i], offset);
          position[i] = p.position;
          t[i] = p.t;
          if (p.fault != DecodeFault::none) {
            lanes[i]->at.fault = p.fault;
            left = i;
            break;
          }
          w[i] = peekTwice(s[i], position[i]);
          c[i] = commandAt(w[i].bits);
          recount = true;
          continue;
        }
        storeFastCommand(output[i] + t[i], static_cast<std::uint64_t>(offset),
                         0 - static_cast<std::uint64_t>(isLiteralRun(c[i])),
                         shortRunLiterals(w[i]));
        t[i] -= countOf(c[i]);
        const std::uint64_t next = bitsAfter(w[i], c[i]);
        position[i] += advanceOf(c[i]);
        w[i] = peekTwice(s[i], position[i]);
        c[i] = commandAt(next);
      }
    } while (left == N && !recount && --rounds > 0);
  }
  for (std::size_t i = 0; i < N; ++i) {
    lanes[i]->at.position = position[i];
    lanes[i]->at.t = t[i];
  }
  return left;
}

std::size_t walkInterleaved(Lane* const* lanes, std::size_t n) {
  switch (n) {
    case 2:
      return walkInterleaved<2>(lanes);
    case 3:
      return walkInterleaved<3>(lanes);
    default:
      return walkInterleaved<4>(lanes);
  }
}

// Decodes a job the lanes do not take (no data, or sizes above a section's)
// as decodeSectionFastUsing does, through it.
bool laneTakes(const FastJob& job) {
  return job.dataLength > 0 && job.dataLength <= largestSection &&
         job.decompressedSize <= largestSection;
}

// Puts a job in a lane: its stream mirrored, its progress at the start.
void startLane(Lane& lane, const FastJob& job, std::size_t index, std::uint8_t* streamArea,
               std::uint8_t* outputArea, FastLoop loop) {
  lane.s = mirrorStream(streamArea, job.source, job.ch, job.dataLength, loop);
  lane.output = outputArea + outputSlack;
  lane.size = job.decompressedSize < 0 ? 0 : job.decompressedSize;
  lane.roomyUntil = lane.s.end - longestFastAdvance;
  lane.at = {lane.s.start, lane.size, DecodeFault::none};
  lane.job = index;
}

DecodeResult finishLane(const Lane& lane, const FastJob& job) {
  const Progress p = decodeRest(lane.s, lane.output, lane.size, lane.at);
  FastJob sized = job;
  sized.decompressedSize = lane.size;
  return resultOf(lane.s, lane.output, p, sized);
}

struct LaneAreas {
  alignas(64) std::uint8_t stream[streamAreaBytes];
  alignas(64) std::uint8_t output[outputAreaBytes];
};

// The batch with W lanes. A lane that leaves is finished and takes the next
// job, so the walk stays as wide as the jobs left allow; a job with no room
// from its start is decoded whole in its lane at once. Never inlined: the
// lanes' areas are large, and a compiler that inlined every width into one
// caller would give it the frames of all of them at once (over 600 KB),
// which a width-1 batch, decoded one section at a time, would then pay.
template <std::size_t W>
[[gnu::noinline]] void decodeInLanes(FastLoop loop, const FastJob* jobs, DecodeResult* results, std::size_t count) {
  LaneAreas areas[W];
  Lane lanes[W];
  Lane* live[W];
  std::size_t liveCount = 0;
  std::size_t next = 0;
  // Fills lane k with the next job that has room, finishing those that
  // have none; false when the jobs are used up.
  const auto refill = [&](std::size_t k) {
    for (; next < count; ++next) {
      const FastJob& job = jobs[next];
      if (!laneTakes(job)) {
        results[next] = decodeSectionFastUsing(loop, job.source, job.target, job.ch, job.dataLength,
                                               job.decompressedSize);
        continue;
      }
      startLane(lanes[k], job, next, areas[k].stream, areas[k].output, loop);
      if (roomFor(lanes[k].at.position, lanes[k].at.t, lanes[k].roomyUntil)) {
        ++next;
        return true;
      }
      results[next] = finishLane(lanes[k], job);
    }
    return false;
  };
  for (std::size_t k = 0; k < W && refill(k); ++k) {
    live[liveCount++] = &lanes[k];
  }
  while (liveCount > 1) {
    const std::size_t i = walkInterleaved(live, liveCount);
    Lane& lane = *live[i];
    results[lane.job] = finishLane(lane, jobs[lane.job]);
    if (!refill(static_cast<std::size_t>(&lane - lanes))) {
      live[i] = live[--liveCount];
    }
  }
  if (liveCount == 1) {
    // The last one alone, as one section is decoded: the walk may have
    // left it with no room.
    Lane& lane = *live[0];
    if (roomFor(lane.at.position, lane.at.t, lane.roomyUntil)) {
      lane.at = decodeRoomy(lane.s, lane.output, lane.size, lane.at);
    }
    results[lane.job] = finishLane(lane, jobs[lane.job]);
  }
}

}  // namespace

DecodeResult decodeSectionFastUsing(FastLoop loop, const std::uint8_t* source, std::uint8_t* target,
                                    std::uint8_t ch, std::int32_t dataLength,
                                    std::int32_t decompressedSize) {
  if (dataLength <= 0) {
    return {0, DecodeFault::streamExhausted, 0};
  }
  const std::int32_t size = decompressedSize < 0 ? 0 : decompressedSize;
  if (dataLength > largestSection || size > largestSection) {
    // Sizes no section header can give; the private area is not that big.
    return decodeSectionChecked(source, target, ch, dataLength, size);
  }
  alignas(64) std::uint8_t streamArea[streamAreaBytes];
  alignas(64) std::uint8_t outputArea[outputAreaBytes];
  const MirroredStream s = mirrorStream(streamArea, source, ch, dataLength, loop);
  std::uint8_t* output = outputArea + outputSlack;
  const Progress p = decodeCommands(s, output, size, loop);
  return resultOf(s, output, p, {source, target, ch, dataLength, size});
}

DecodeResult decodeSectionFast(const std::uint8_t* source, std::uint8_t* target, std::uint8_t ch,
                               std::int32_t dataLength, std::int32_t decompressedSize) {
  return decodeSectionFastUsing(FastLoop::best, source, target, ch, dataLength, decompressedSize);
}

BestLoop bestLoop() {
#if defined(__x86_64__)
  return {canMapAdvances(), canMirrorBlocks()};
#else
  return {false, false};
#endif
}

int bestInterleave() {
#if defined(__x86_64__)
  return canMapAdvances() ? 1 : 2;
#else
  return 2;  // the mapped loop is x86-64's alone
#endif
}

void decodeSectionsFastUsing(FastLoop loop, int width, const FastJob* jobs, DecodeResult* results,
                             std::size_t count) {
  switch (width) {
    case 2:
      decodeInLanes<2>(loop, jobs, results, count);
      return;
    case 3:
      decodeInLanes<3>(loop, jobs, results, count);
      return;
    case 4:
      decodeInLanes<4>(loop, jobs, results, count);
      return;
    default:
      for (std::size_t i = 0; i < count; ++i) {
        const FastJob& job = jobs[i];
        results[i] = decodeSectionFastUsing(loop, job.source, job.target, job.ch, job.dataLength,
                                            job.decompressedSize);
      }
  }
}

}  // namespace quarnel
