// The fast decoder's x86-64 paths: the stream mirrored 64 bytes a step by
// one GFNI affine transform, and decodeMapped, the fast loop over an
// advance map made with AVX-512 VBMI. Each is taken only where the machine
// runs it (canMirrorBlocks, canMapAdvances), and decodes exactly as the
// portable path of codec/fast_decoder.cpp; both are built from the
// command helpers of codec/fast_commands.h.
#include "codec/fast_commands.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <algorithm>

namespace quarnel::fast {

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

namespace {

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

// The advance map is made from a command's first six bits: for every fast
// command of the table, those must tell how far it reaches.
constexpr bool firstSixTellTheAdvance() {
  for (unsigned i = 0; i < commands.size(); ++i) {
    const PackedCommand c = commands[i];
    if (minOffsetOf(c) != alwaysOutOfLine &&
        advanceOf(c) != advanceByFirstSix[i >> (peekBits - 6)]) {
      return false;
    }
  }
  return true;
}
static_assert(firstSixTellTheAdvance());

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

}  // namespace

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
        const PackedCommand c = commandAt(bits);
        // A long copy with the blocks it needs among the rounds left takes
        // them as that many fast commands' room, and the walk goes on from
        // the map's next position (a copy's fields are what the map holds).
        const std::int32_t blocks = blocksOf(countOf(c));
        if (blocks <= rounds && blocksTake(c, static_cast<std::int32_t>(offset), written, size)) {
          copyBlocks(out, countOf(c), static_cast<std::int32_t>(offset) + 1);
          out -= countOf(c);
          r = next;
          rounds -= blocks - 1;
          continue;
        }
        const Progress p = finishCommand(s, output, size, {chunk + r, written, DecodeFault::none},
                                         c, static_cast<std::int32_t>(offset));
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

}  // namespace quarnel::fast

#endif
