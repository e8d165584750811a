// The search for candidates, a batch of offsets at a time: a mask of the
// offsets whose fields could pass, 64 a step (the vector part, one loop per
// machine), its bits written out as offsets; then the full test of each of
// those, which keeps the ones that pass. Each loop of the first kind keeps
// at least every offset the full test passes, so all give the same
// candidates.
#include "codec/scan_filter.h"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace quarnel {
namespace {

constexpr std::uint64_t step = 64;
constexpr std::uint64_t ringMask = scanXorBytes - 1;
// When the ring falls behind what a batch needs, it moves this much further
// ahead, so that it moves a few times per 64 KiB rather than every batch.
// What it then holds still starts before the data of the batch's offsets.
constexpr std::uint64_t ringLead = std::uint64_t{1} << 15;
static_assert(scanBatchBytes + maxSectionBytes + ringLead < scanXorBytes - sectionHeaderSize);
static_assert(scanBatchBytes % step == 0 && scanBatchBytes <= 65536);

std::uint32_t sizeAt(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0] << 8 | bytes[1]);
}

// Whether the stream's first command, read from its last two bytes (last
// at [1]), is literals: "00" or "111". A copy first has nothing to copy
// from.
inline bool startsWithLiterals(const std::uint8_t* lastTwo, std::uint32_t ch) {
  const std::uint32_t bits = (lastTwo[1] & ((1u << ch) - 1)) | std::uint32_t{lastTwo[0]} << ch;
  return (bits & 3u) == 0 || (bits & 7u) == 7;
}

// The stored size of the header when its sizes leave room for a section
// that decodes (data of at least a byte, inside the room, decoding to at
// least a byte), 0 otherwise.
inline std::uint32_t fittingSize(const std::uint8_t* header, std::uint64_t room) {
  const std::uint32_t compressed = sizeAt(header + 8);
  const bool fits =
      (compressed > sectionHeaderSize) & (compressed <= room) & (sizeAt(header + 4) != 0);
  return fits ? compressed : 0;
}

// plausibleHeader's test, given fittingSize's answer, with no branch: its
// parts are combined, and a size that does not fit is read as 11, which
// keeps the loads within the room.
inline bool plausibleWith(const std::uint8_t* header, std::uint32_t fitting) {
  const std::uint32_t ch = header[0];
  const std::uint32_t compressed = fitting != 0 ? fitting : sectionHeaderSize + 1;
  // Every command yields at least one byte for at most 23 bits (a 1-byte
  // copy with a 12-bit distance) and at most 256 bytes for at least 10,
  // and a sound stream uses every byte, all but at most 7 bits of its
  // first: so the decoded size is bounded by the stream's bits.
  const std::uint32_t bits = 8 * (compressed - 11) + ch;  // 11: header and last byte
  const std::uint32_t size = sizeAt(header + 4);
  // ch held to 8 here, so that no shift in it goes past a word; a ch
  // outside 1 to 8 is refused below.
  const bool literalsFirst =
      startsWithLiterals(header + compressed - 2, std::min<std::uint32_t>(ch, 8));
  return (fitting != 0) & (ch - 1u < 8u) & (23 * size + 7 >= bits) & (10 * size <= 256 * bits) &
         literalsFirst;
}

// Whether the offset is a candidate; the ring, when there is one, holds
// the running XORs from its data's first byte to its end.
template <bool withXor>
inline bool candidateAt(const CandidateState& s, std::uint64_t offset) {
  const std::uint8_t* header = s.bytes + offset;
  const std::uint32_t fitting = fittingSize(header, s.size - offset);
  bool passes = plausibleWith(header, fitting);
  if constexpr (withXor) {
    const std::uint64_t end = offset + (fitting != 0 ? fitting : sectionHeaderSize + 1);
    passes &=
        (s.ring[(offset + sectionHeaderSize) & ringMask] ^ s.ring[end & ringMask]) == header[1];
  }
  return passes;
}

// Writes out at offsets[n] on the bits of maybe as offsets from the
// batch, the step's at first; the count written. Eight are always written
// (those past the count are written over next), so that it takes a loop
// only for a step of more than eight.
inline std::size_t writeOffsets(std::uint16_t* offsets, std::size_t n, std::uint64_t maybe,
                                std::uint64_t first, int count) {
  constexpr std::uint64_t top = std::uint64_t{1} << 63;  // keeps ctz from a word of 0
  std::uint16_t* to = offsets + n;
  for (int k = 0; k < 8; ++k) {
    to[k] = static_cast<std::uint16_t>(first + static_cast<unsigned>(__builtin_ctzll(maybe | top)));
    maybe &= maybe - 1;
  }
  for (int k = 8; maybe != 0; ++k) {
    to[k] = static_cast<std::uint16_t>(first + static_cast<unsigned>(__builtin_ctzll(maybe)));
    maybe &= maybe - 1;
  }
  return n + static_cast<std::size_t>(count);
}

// Keeps, in place, those of the count offsets from batch that are
// candidates; how many.
template <bool withXor>
inline std::size_t keepCandidates(CandidateState& s, std::size_t count) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint16_t offset = s.offsets[i];
    s.offsets[kept] = offset;
    kept += candidateAt<withXor>(s, s.batch + offset);
  }
  return kept;
}

// The offsets among the count (at most 64) at bytes whose byte could be a
// header's ch, a bit each.
std::uint64_t possibleCh(const std::uint8_t* bytes, std::uint64_t count) {
  std::uint64_t maybe = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    maybe |= std::uint64_t{bytes[i] - 1u < 8u} << i;
  }
  return maybe;
}

// The running XORs one byte at a time, from reached to end.
void extendEach(CandidateState& s, std::uint64_t end) {
  std::uint8_t running = s.running;
  for (std::uint64_t at = s.reached; at < end; ++at) {
    running = static_cast<std::uint8_t>(running ^ s.bytes[at]);
    s.ring[(at + 1) & ringMask] = running;
  }
  s.running = running;
  s.reached = std::max(s.reached, end);
}

struct Portable {
  static std::uint64_t maybe(const std::uint8_t* bytes) { return possibleCh(bytes, step); }
  static int count(std::uint64_t maybe) { return __builtin_popcountll(maybe); }
  static std::size_t keep(CandidateState& s, std::size_t n) { return keepCandidates<true>(s, n); }
  static void extendTo(CandidateState& s, std::uint64_t end) { extendEach(s, end); }
};

#if defined(__x86_64__)
inline __m128i load16(const std::uint8_t* bytes) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

struct Sse2 {
  static int count(std::uint64_t maybe) { return __builtin_popcountll(maybe); }
  static std::size_t keep(CandidateState& s, std::size_t n) { return keepCandidates<true>(s, n); }

  // Sixteen offsets at a time: ch 1 to 8, bytes 4 and 5 not both 0, byte 8
  // not 0 or byte 9 above 10.
  static std::uint64_t maybe(const std::uint8_t* bytes) {
    const __m128i one = _mm_set1_epi8(1);
    const __m128i seven = _mm_set1_epi8(7);
    const __m128i ten = _mm_set1_epi8(10);
    const __m128i zero = _mm_setzero_si128();
    std::uint64_t maybe = 0;
    for (unsigned i = 0; i < step; i += 16) {
      const __m128i less = _mm_sub_epi8(load16(bytes + i), one);
      const __m128i ch = _mm_cmpeq_epi8(_mm_min_epu8(less, seven), less);
      const __m128i noSize =
          _mm_cmpeq_epi8(_mm_or_si128(load16(bytes + i + 4), load16(bytes + i + 5)), zero);
      const __m128i low = load16(bytes + i + 9);
      const __m128i small = _mm_and_si128(_mm_cmpeq_epi8(load16(bytes + i + 8), zero),
                                          _mm_cmpeq_epi8(_mm_max_epu8(low, ten), ten));
      const int hits = _mm_movemask_epi8(_mm_andnot_si128(_mm_or_si128(noSize, small), ch));
      maybe |= std::uint64_t{static_cast<unsigned>(hits)} << i;
    }
    return maybe;
  }

  // Sixteen at a time, each vector's running XOR in four shifted XORs,
  // from where the ring's slots are whole vectors (its size is a multiple
  // of 16), so that no store wraps.
  static void extendTo(CandidateState& s, std::uint64_t end) {
    const std::uint8_t* bytes = s.bytes;
    std::uint8_t* ring = s.ring;
    std::uint8_t running = s.running;
    std::uint64_t at = s.reached;
    for (; at < end && ((at + 1) & 15) != 0; ++at) {
      running = static_cast<std::uint8_t>(running ^ bytes[at]);
      ring[(at + 1) & ringMask] = running;
    }
    if (end - at >= 16) {
      __m128i carry = _mm_set1_epi8(static_cast<char>(running));
      for (; end - at >= 16; at += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        v = _mm_xor_si128(v, _mm_slli_si128(v, 1));
        v = _mm_xor_si128(v, _mm_slli_si128(v, 2));
        v = _mm_xor_si128(v, _mm_slli_si128(v, 4));
        v = _mm_xor_si128(v, _mm_slli_si128(v, 8));
        v = _mm_xor_si128(v, carry);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(ring + ((at + 1) & ringMask)), v);
        // The last byte in every lane: the carry into the next vector.
        const __m128i high = _mm_shufflehi_epi16(_mm_unpackhi_epi8(v, v), 0xFF);
        carry = _mm_unpackhi_epi64(high, high);
      }
      running = static_cast<std::uint8_t>(_mm_cvtsi128_si32(carry));
    }
    s.running = running;
    s.reached = at;
    extendEach(s, end);
  }
};

// GCC 12 takes the undefined vector some AVX-512 intrinsics start from
// for an uninitialized one once they are inlined here, and without
// optimisation the gathers are macros whose own casts change sign.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wconversion"
#endif

#define QUARNEL_AVX2 gnu::target("avx2,bmi,popcnt")

struct Avx2 {
  [[QUARNEL_AVX2]] static int count(std::uint64_t maybe) { return __builtin_popcountll(maybe); }

  [[QUARNEL_AVX2]] static __m256i load32(const std::uint8_t* bytes) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
  }

  // As Sse2::maybe, 32 offsets at a time.
  [[QUARNEL_AVX2]] static std::uint64_t maybe(const std::uint8_t* bytes) {
    const __m256i one = _mm256_set1_epi8(1);
    const __m256i seven = _mm256_set1_epi8(7);
    const __m256i ten = _mm256_set1_epi8(10);
    const __m256i zero = _mm256_setzero_si256();
    std::uint64_t maybe = 0;
    for (unsigned i = 0; i < step; i += 32) {
      const __m256i less = _mm256_sub_epi8(load32(bytes + i), one);
      const __m256i ch = _mm256_cmpeq_epi8(_mm256_min_epu8(less, seven), less);
      const __m256i noSize =
          _mm256_cmpeq_epi8(_mm256_or_si256(load32(bytes + i + 4), load32(bytes + i + 5)), zero);
      const __m256i low = load32(bytes + i + 9);
      const __m256i small = _mm256_and_si256(_mm256_cmpeq_epi8(load32(bytes + i + 8), zero),
                                             _mm256_cmpeq_epi8(_mm256_max_epu8(low, ten), ten));
      const int hits =
          _mm256_movemask_epi8(_mm256_andnot_si256(_mm256_or_si256(noSize, small), ch));
      maybe |= std::uint64_t{static_cast<unsigned>(hits)} << i;
    }
    return maybe;
  }

  [[QUARNEL_AVX2]] static __m256i wordsAt(const std::uint8_t* base, __m256i offsets) {
    return _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), reinterpret_cast<const int*>(base),
                                       offsets, _mm256_set1_epi32(-1), 1);
  }

  [[QUARNEL_AVX2]] static __m256i sizeOf(__m256i words) {
    return _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(words, 8), _mm256_set1_epi32(0xFF00)),
                           _mm256_srli_epi32(words, 24));
  }

  [[QUARNEL_AVX2]] static __m256i ringBytes(const std::uint8_t* ring, __m256i slots) {
    const __m256i start = _mm256_min_epu32(slots, _mm256_set1_epi32(ringMask - 3));
    const __m256i shift = _mm256_slli_epi32(_mm256_sub_epi32(slots, start), 3);
    return _mm256_and_si256(_mm256_srlv_epi32(wordsAt(ring, start), shift),
                            _mm256_set1_epi32(0xFF));
  }

  // As Avx512::keep, eight offsets at a time. Every value compared is
  // below 2^31, so signed comparisons serve.
  [[QUARNEL_AVX2]] static std::size_t keep(CandidateState& s, std::size_t n) {
    std::fill(s.offsets + n, s.offsets + ((n + 7) & ~std::size_t{7}), 0);
    const std::uint8_t* base = s.bytes + s.batch;
    const __m256i room = _mm256_set1_epi32(
        static_cast<int>(std::min<std::uint64_t>(s.size - s.batch, std::uint64_t{1} << 20)));
    const __m256i ringAt = _mm256_set1_epi32(static_cast<int>(s.batch & ringMask));
    const __m256i slot = _mm256_set1_epi32(ringMask);
    const __m256i eleven = _mm256_set1_epi32(sectionHeaderSize + 1);
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i byte = _mm256_set1_epi32(0xFF);
    const __m256i zero = _mm256_setzero_si256();
    std::size_t kept = 0;
    alignas(32) std::uint32_t lanes[8];
    for (std::size_t i = 0; i < n; i += 8) {
      const __m256i at =
          _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s.offsets + i)));
      const __m256i first = wordsAt(base, at);
      const __m256i ch = _mm256_and_si256(first, byte);
      const __m256i checksum = _mm256_and_si256(_mm256_srli_epi32(first, 8), byte);
      const __m256i size = sizeOf(wordsAt(base + 2, at));
      const __m256i compressed = sizeOf(wordsAt(base + 6, at));
      const __m256i fits = _mm256_andnot_si256(
          _mm256_or_si256(_mm256_cmpgt_epi32(compressed, _mm256_sub_epi32(room, at)),
                          _mm256_cmpeq_epi32(size, zero)),
          _mm256_cmpgt_epi32(compressed, _mm256_set1_epi32(sectionHeaderSize)));
      const __m256i held = _mm256_blendv_epi8(eleven, compressed, fits);
      const __m256i tail =
          wordsAt(base, _mm256_add_epi32(at, _mm256_sub_epi32(held, _mm256_set1_epi32(4))));
      const __m256i lastCh = _mm256_min_epi32(ch, _mm256_set1_epi32(8));
      const __m256i low = _mm256_and_si256(_mm256_srli_epi32(tail, 24),
                                           _mm256_sub_epi32(_mm256_sllv_epi32(one, lastCh), one));
      const __m256i bits = _mm256_or_si256(
          low, _mm256_sllv_epi32(_mm256_and_si256(_mm256_srli_epi32(tail, 16), byte), lastCh));
      const __m256i literalsFirst = _mm256_or_si256(
          _mm256_cmpeq_epi32(_mm256_and_si256(bits, _mm256_set1_epi32(3)), zero),
          _mm256_cmpeq_epi32(_mm256_and_si256(bits, _mm256_set1_epi32(7)), _mm256_set1_epi32(7)));
      const __m256i streamBits =
          _mm256_add_epi32(_mm256_slli_epi32(_mm256_sub_epi32(held, eleven), 3), ch);
      const __m256i unbounded = _mm256_or_si256(
          _mm256_cmpgt_epi32(streamBits,
                             _mm256_add_epi32(_mm256_mullo_epi32(size, _mm256_set1_epi32(23)),
                                              _mm256_set1_epi32(7))),
          _mm256_cmpgt_epi32(_mm256_mullo_epi32(size, _mm256_set1_epi32(10)),
                             _mm256_slli_epi32(streamBits, 8)));
      const __m256i chFits = _mm256_and_si256(_mm256_cmpgt_epi32(ch, zero),
                                              _mm256_cmpgt_epi32(_mm256_set1_epi32(9), ch));
      const __m256i atRing = _mm256_add_epi32(ringAt, at);
      const __m256i dataStart =
          _mm256_and_si256(_mm256_add_epi32(atRing, _mm256_set1_epi32(sectionHeaderSize)), slot);
      const __m256i dataEnd = _mm256_and_si256(_mm256_add_epi32(atRing, held), slot);
      const __m256i sums = _mm256_cmpeq_epi32(
          _mm256_xor_si256(ringBytes(s.ring, dataStart), ringBytes(s.ring, dataEnd)), checksum);
      const __m256i all = _mm256_andnot_si256(
          unbounded,
          _mm256_and_si256(_mm256_and_si256(fits, chFits), _mm256_and_si256(literalsFirst, sums)));
      unsigned pass = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(all)));
      pass &= n - i >= 8 ? 0xFFu : (1u << (n - i)) - 1;
      _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), at);
      for (; pass != 0; pass &= pass - 1) {
        s.offsets[kept++] = static_cast<std::uint16_t>(lanes[__builtin_ctz(pass)]);
      }
    }
    return kept;
  }

  // As Sse2::extendTo, 32 at a time: the running XOR within each 16-byte
  // lane, then the low lane's folded into the high one.
  [[QUARNEL_AVX2]] static void extendTo(CandidateState& s, std::uint64_t end) {
    const std::uint8_t* bytes = s.bytes;
    std::uint8_t* ring = s.ring;
    std::uint8_t running = s.running;
    std::uint64_t at = s.reached;
    for (; at < end && ((at + 1) & 31) != 0; ++at) {
      running = static_cast<std::uint8_t>(running ^ bytes[at]);
      ring[(at + 1) & ringMask] = running;
    }
    if (end - at >= 32) {
      const __m256i lastOfLane = _mm256_set1_epi8(15);
      __m256i carry = _mm256_set1_epi8(static_cast<char>(running));
      for (; end - at >= 32; at += 32) {
        __m256i v = load32(bytes + at);
        v = _mm256_xor_si256(v, _mm256_slli_si256(v, 1));
        v = _mm256_xor_si256(v, _mm256_slli_si256(v, 2));
        v = _mm256_xor_si256(v, _mm256_slli_si256(v, 4));
        v = _mm256_xor_si256(v, _mm256_slli_si256(v, 8));
        const __m256i totals = _mm256_shuffle_epi8(v, lastOfLane);
        v = _mm256_xor_si256(_mm256_xor_si256(v, _mm256_permute2x128_si256(totals, totals, 0x08)),
                             carry);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(ring + ((at + 1) & ringMask)), v);
        const __m256i last = _mm256_shuffle_epi8(v, lastOfLane);
        carry = _mm256_permute2x128_si256(last, last, 0x11);
      }
      running = static_cast<std::uint8_t>(_mm256_cvtsi256_si32(carry));
    }
    s.running = running;
    s.reached = at;
    extendEach(s, end);
  }
};

#define QUARNEL_AVX512 gnu::target("avx512f,avx512bw,bmi,popcnt")

struct Avx512 {
  [[QUARNEL_AVX512]] static int count(std::uint64_t maybe) { return __builtin_popcountll(maybe); }

  // As Sse2::maybe, 64 offsets in one pass.
  [[QUARNEL_AVX512]] static std::uint64_t maybe(const std::uint8_t* bytes) {
    const __mmask64 ch = _mm512_cmplt_epu8_mask(
        _mm512_sub_epi8(_mm512_loadu_si512(bytes), _mm512_set1_epi8(1)), _mm512_set1_epi8(8));
    const __m512i size =
        _mm512_or_si512(_mm512_loadu_si512(bytes + 4), _mm512_loadu_si512(bytes + 5));
    const __mmask64 sized = _mm512_test_epi8_mask(size, size);
    const __m512i high = _mm512_loadu_si512(bytes + 8);
    const __mmask64 stored =
        _mm512_test_epi8_mask(high, high) |
        _mm512_cmpgt_epu8_mask(_mm512_loadu_si512(bytes + 9), _mm512_set1_epi8(10));
    return ch & sized & stored;
  }

  // The 32-bit words at base + offsets, zero where the mask is clear.
  [[QUARNEL_AVX512]] static __m512i wordsAt(const std::uint8_t* base, __m512i offsets) {
    return _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), 0xFFFF, offsets, base, 1);
  }

  // The bytes 2 and 3 of each word as a big-endian size.
  [[QUARNEL_AVX512]] static __m512i sizeOf(__m512i words) {
    return _mm512_or_si512(_mm512_and_si512(_mm512_srli_epi32(words, 8), _mm512_set1_epi32(0xFF00)),
                           _mm512_srli_epi32(words, 24));
  }

  // The ring's bytes at the slots, each read in the word that holds it and
  // ends inside the ring.
  [[QUARNEL_AVX512]] static __m512i ringBytes(const std::uint8_t* ring, __m512i slots) {
    const __m512i start = _mm512_min_epu32(slots, _mm512_set1_epi32(ringMask - 3));
    const __m512i shift = _mm512_slli_epi32(_mm512_sub_epi32(slots, start), 3);
    return _mm512_and_si512(_mm512_srlv_epi32(wordsAt(ring, start), shift),
                            _mm512_set1_epi32(0xFF));
  }

  // Of the lanes that passed the rest, those whose stream starts with
  // literals. Its last bytes lie anywhere up to 64 KiB on, and it takes
  // about one lane in a few hundred to pass the running XOR, so they are
  // read one by one for those alone rather than gathered for every lane.
  static __mmask16 literalsFirst(const std::uint16_t* offsets, const std::uint8_t* base,
                                 __mmask16 lanes) {
    for (unsigned left = lanes; left != 0; left &= left - 1) {
      const std::uint8_t* header = base + offsets[__builtin_ctz(left)];
      if (!startsWithLiterals(header + sizeAt(header + 8) - 2, header[0])) {
        lanes = static_cast<__mmask16>(lanes & ~(1u << __builtin_ctz(left)));
      }
    }
    return lanes;
  }

  // keepCandidates<true>, sixteen offsets at a time, each field and each
  // byte of the running XOR gathered; the offsets past the count are set
  // to the batch's first, so that every load stays in the buffer.
  [[QUARNEL_AVX512]] static std::size_t keep(CandidateState& s, std::size_t n) {
    std::fill(s.offsets + n, s.offsets + ((n + 15) & ~std::size_t{15}), 0);
    const std::uint8_t* base = s.bytes + s.batch;
    const __m512i room = _mm512_set1_epi32(
        static_cast<int>(std::min<std::uint64_t>(s.size - s.batch, std::uint64_t{1} << 20)));
    const __m512i ringAt = _mm512_set1_epi32(static_cast<int>(s.batch & ringMask));
    const __m512i slot = _mm512_set1_epi32(ringMask);
    const __m512i eleven = _mm512_set1_epi32(sectionHeaderSize + 1);
    const __m512i one = _mm512_set1_epi32(1);
    const __m512i byte = _mm512_set1_epi32(0xFF);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; i += 16) {
      const __m512i at = _mm512_cvtepu16_epi32(
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s.offsets + i)));
      const __m512i first = wordsAt(base, at);  // ch, checksum
      const __m512i ch = _mm512_and_si512(first, byte);
      const __m512i checksum = _mm512_and_si512(_mm512_srli_epi32(first, 8), byte);
      const __m512i size = sizeOf(wordsAt(base + 2, at));
      const __m512i compressed = sizeOf(wordsAt(base + 6, at));
      const __mmask16 fits =
          _mm512_cmpgt_epu32_mask(compressed, _mm512_set1_epi32(sectionHeaderSize)) &
          _mm512_cmple_epu32_mask(compressed, _mm512_sub_epi32(room, at)) &
          _mm512_test_epi32_mask(size, size);
      const __m512i held = _mm512_mask_blend_epi32(fits, eleven, compressed);
      const __m512i streamBits =
          _mm512_add_epi32(_mm512_slli_epi32(_mm512_sub_epi32(held, eleven), 3), ch);
      const __mmask16 bounded =
          _mm512_cmpge_epu32_mask(_mm512_add_epi32(_mm512_mullo_epi32(size, _mm512_set1_epi32(23)),
                                                   _mm512_set1_epi32(7)),
                                  streamBits) &
          _mm512_cmple_epu32_mask(_mm512_mullo_epi32(size, _mm512_set1_epi32(10)),
                                  _mm512_slli_epi32(streamBits, 8));
      const __mmask16 chFits =
          _mm512_cmplt_epu32_mask(_mm512_sub_epi32(ch, one), _mm512_set1_epi32(8));
      const __m512i dataStart = _mm512_and_si512(
          _mm512_add_epi32(_mm512_add_epi32(ringAt, at), _mm512_set1_epi32(sectionHeaderSize)),
          slot);
      const __m512i dataEnd =
          _mm512_and_si512(_mm512_add_epi32(_mm512_add_epi32(ringAt, at), held), slot);
      const __mmask16 sums = _mm512_cmpeq_epi32_mask(
          _mm512_xor_si512(ringBytes(s.ring, dataStart), ringBytes(s.ring, dataEnd)), checksum);
      const __mmask16 lanes =
          n - i >= 16 ? __mmask16{0xFFFF} : static_cast<__mmask16>((1u << (n - i)) - 1);
      const __mmask16 pass =
          literalsFirst(s.offsets + i, base, fits & chFits & bounded & sums & lanes);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(s.offsets + kept),
                          _mm512_cvtepi32_epi16(_mm512_maskz_compress_epi32(pass, at)));
      kept += static_cast<std::size_t>(__builtin_popcount(pass));
    }
    return kept;
  }

  // 64 at a time: the running XOR within each 8-byte word in three shifts
  // (which leave the shuffle unit free), then the words before each folded
  // in. The XOR of the whole 64 bytes is found apart from what came before,
  // so that each step waits on the one before for a single XOR.
  [[QUARNEL_AVX512]] static void extendTo(CandidateState& s, std::uint64_t end) {
    const std::uint8_t* bytes = s.bytes;
    std::uint8_t* ring = s.ring;
    std::uint8_t running = s.running;
    std::uint64_t at = s.reached;
    for (; at < end && ((at + 1) & 63) != 0; ++at) {
      running = static_cast<std::uint8_t>(running ^ bytes[at]);
      ring[(at + 1) & ringMask] = running;
    }
    if (end - at >= 64) {
      const __m512i zero = _mm512_setzero_si512();
      // For the shuffle, which works within 16 bytes: byte 7 of each word.
      const std::int64_t low = 0x0707070707070707;
      const std::int64_t high = 0x0F0F0F0F0F0F0F0F;
      const __m512i wordIndex = _mm512_set_epi64(high, low, high, low, high, low, high, low);
      const __m512i lastWord = _mm512_set1_epi64(7);
      __m512i carry = _mm512_set1_epi8(static_cast<char>(running));
      for (; end - at >= 64; at += 64) {
        __m512i v = _mm512_loadu_si512(bytes + at);
        v = _mm512_xor_si512(v, _mm512_slli_epi64(v, 8));
        v = _mm512_xor_si512(v, _mm512_slli_epi64(v, 16));
        v = _mm512_xor_si512(v, _mm512_slli_epi64(v, 32));
        // Each word's XOR in all its bytes, then in each word the XOR of
        // it and the words before it; without its own, what goes before.
        const __m512i whole = _mm512_shuffle_epi8(v, wordIndex);
        __m512i upTo = _mm512_xor_si512(whole, _mm512_alignr_epi64(whole, zero, 7));
        upTo = _mm512_xor_si512(upTo, _mm512_alignr_epi64(upTo, zero, 6));
        upTo = _mm512_xor_si512(upTo, _mm512_alignr_epi64(upTo, zero, 4));
        const __m512i before = _mm512_xor_si512(upTo, whole);
        _mm512_storeu_si512(ring + ((at + 1) & ringMask),
                            _mm512_xor_si512(_mm512_xor_si512(v, before), carry));
        carry = _mm512_xor_si512(carry, _mm512_permutexvar_epi64(lastWord, upTo));
      }
      running = static_cast<std::uint8_t>(_mm512_cvtsi512_si32(carry));
    }
    s.running = running;
    s.reached = at;
    extendEach(s, end);
  }
};
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

// Moves the ring on when it does not reach the end of every section that
// can start in the batch; starts it afresh at the data of the batch's
// first offset when it lies behind it, as nothing before is asked for.
template <typename Filter>
[[gnu::always_inline]] inline void keepRingAhead(CandidateState& s) {
  const std::uint64_t firstData = s.batch + sectionHeaderSize;
  if (s.reached < firstData) {
    s.reached = std::min(firstData, s.size);
    s.running = 0;
    s.ring[s.reached & ringMask] = 0;
  }
  if (s.reached < std::min(s.size, s.batchEnd + maxSectionBytes)) {
    Filter::extendTo(s, std::min(s.size, s.batchEnd + maxSectionBytes + ringLead));
  }
}

// Tests the batch of offsets [s.batch, s.batchEnd): its candidates in
// s.offsets, their count in s.count.
template <typename Filter>
[[gnu::always_inline]] inline void testBatch(CandidateState& s) {
  std::size_t kept = 0;
  std::uint64_t at = s.batch;
  for (; s.batchEnd - at >= step; at += step) {
    const std::uint64_t maybe = Filter::maybe(s.bytes + at);
    kept = writeOffsets(s.offsets, kept, maybe, at - s.batch, Filter::count(maybe));
  }
  if (at < s.batchEnd) {
    const std::uint64_t maybe = possibleCh(s.bytes + at, s.batchEnd - at);
    kept = writeOffsets(s.offsets, kept, maybe, at - s.batch, __builtin_popcountll(maybe));
  }
  if (kept != 0 && s.ring != nullptr) {
    keepRingAhead<Filter>(s);
    kept = Filter::keep(s, kept);
  } else {
    kept = keepCandidates<false>(s, kept);
  }
  s.count = kept;
  s.taken = 0;
}

// Tests batch after batch from at until one holds a candidate, or the
// offsets end.
template <typename Filter>
[[gnu::always_inline]] inline void searchWith(CandidateState& s, std::uint64_t at) {
  for (;; at = s.batchEnd) {
    s.batch = at;
    s.batchEnd = at + std::min<std::uint64_t>(scanBatchBytes, s.last - at);
    testBatch<Filter>(s);
    if (s.count != 0 || s.batchEnd == s.last) {
      return;
    }
  }
}

void searchPortable(CandidateState& s, std::uint64_t at) {
  searchWith<Portable>(s, at);
}

#if defined(__x86_64__)
void searchSse2(CandidateState& s, std::uint64_t at) {
  searchWith<Sse2>(s, at);
}

[[QUARNEL_AVX2]] void searchAvx2(CandidateState& s, std::uint64_t at) {
  searchWith<Avx2>(s, at);
}

[[QUARNEL_AVX512]] void searchAvx512(CandidateState& s, std::uint64_t at) {
  searchWith<Avx512>(s, at);
}

bool hasAvx2() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
           __builtin_cpu_supports("popcnt");
  }();
  return has;
}

bool hasAvx512() {
  static const bool has = [] {
    __builtin_cpu_init();  // it may run before the library's constructors
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("bmi") && __builtin_cpu_supports("popcnt");
  }();
  return has;
}
#endif

}  // namespace

bool scanFilterRuns(ScanFilter filter) noexcept {
  switch (filter) {
    case ScanFilter::portable:
      return true;
#if defined(__x86_64__)
    case ScanFilter::sse2:
      return true;
    case ScanFilter::avx2:
      return hasAvx2();
    case ScanFilter::avx512:
      return hasAvx512();
#endif
    default:
      return false;
  }
}

ScanFilter bestScanFilter() noexcept {
  for (const ScanFilter f : {ScanFilter::avx512, ScanFilter::avx2, ScanFilter::sse2}) {
    if (scanFilterRuns(f)) {
      return f;
    }
  }
  return ScanFilter::portable;
}

bool plausibleHeader(const std::uint8_t* header, std::uint64_t room) noexcept {
  return plausibleWith(header, fittingSize(header, room));
}

CandidateSearch::CandidateSearch(std::span<const std::uint8_t> buffer, std::uint64_t from,
                                 std::uint64_t last, std::span<std::uint8_t> ring,
                                 ScanFilter filter) noexcept
    : search_(searchPortable) {
  state_.bytes = buffer.data();
  state_.size = buffer.size();
  state_.last = std::max(from, last);
  state_.batch = from;
  state_.batchEnd = from;
  state_.reached = from;
  if (ring.size() >= scanXorBytes) {
    state_.ring = ring.data();
    state_.ring[from & ringMask] = 0;
  }
#if defined(__x86_64__)
  if (filter == ScanFilter::sse2) {
    search_ = searchSse2;
  } else if (filter == ScanFilter::avx2 && hasAvx2()) {
    search_ = searchAvx2;
  } else if (filter == ScanFilter::avx512 && hasAvx512()) {
    search_ = searchAvx512;
  }
#else
  static_cast<void>(filter);
#endif
}

std::uint64_t CandidateSearch::next(std::uint64_t at) noexcept {
  CandidateState& s = state_;
  while (at < s.last) {
    if (at < s.batchEnd) {
      for (; s.taken < s.count; ++s.taken) {
        const std::uint64_t offset = s.batch + s.offsets[s.taken];
        if (offset >= at) {
          return offset;
        }
      }
      at = s.batchEnd;
    } else {
      search_(s, at);
      at = s.batch;  // the offsets before it hold no candidate
    }
  }
  return s.last;
}

}  // namespace quarnel
