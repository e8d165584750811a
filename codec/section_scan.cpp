// The scan: a filter on the header's sizes, one on its checksum, then a
// full check.
#include "quarnel/section_scan.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "codec/section_decoder.h"

namespace quarnel {
namespace {

std::uint32_t sizeAt(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0] << 8 | bytes[1]);
}

// Whether the sizes at offset leave room for a section that decodes.
bool sizesFit(std::span<const std::uint8_t> buffer, std::uint64_t offset) {
  if (offset > buffer.size() || buffer.size() - offset <= sectionHeaderSize) {
    return false;
  }
  const std::uint8_t* header = buffer.data() + offset;
  const std::uint32_t compressed = sizeAt(header + 8);
  // A compressedSize of 10 or less leaves no data (or wraps past the
  // largest section), and a stream of data decodes to at least one byte.
  return compressed > sectionHeaderSize && compressed <= buffer.size() - offset &&
         sizeAt(header + 4) != 0;
}

// Whether the stream's first command, read from its last two bytes (last
// at [1]), is literals: "00" or "111". A copy first has nothing to copy
// from.
bool startsWithLiterals(const std::uint8_t* lastTwo, std::uint32_t ch) {
  const std::uint32_t bits = (lastTwo[1] & ((1u << ch) - 1)) | std::uint32_t{lastTwo[0]} << ch;
  return (bits & 3u) == 0 || (bits & 7u) == 7;
}

// The XOR of every byte from start up to each of the last scanXorBytes
// positions, so that the XOR of any range among them takes two loads. A
// sound section fetches each of its data bytes exactly once and its
// checksum is their XOR, so a header whose checksum differs from the XOR of
// its data needs no decoding.
class RunningXor {
 public:
  // ring holds scanXorBytes, or is empty and the object unused.
  RunningXor(std::span<const std::uint8_t> buffer, std::uint64_t start,
             std::span<std::uint8_t> ring)
      : bytes_(buffer.data()), ring_(ring.data()), reached_(start) {
    if (ring.size() >= scanXorBytes) {
      ring_[start & mask] = 0;
    }
  }

  // Whether the data of the plausible header at offset XORs to its
  // checksum. Every earlier call took an offset no greater, so the range
  // is still held: nothing reached lies more than maxSectionBytes past it.
  bool checksumMatches(std::uint64_t offset) {
    const std::uint8_t* header = bytes_ + offset;
    const std::uint64_t end = offset + sizeAt(header + 8);
    if (reached_ < end) {
      extendTo(end);
    }
    const std::uint64_t first = offset + sectionHeaderSize;
    return (ring_[first & mask] ^ ring_[end & mask]) == header[1];
  }

 private:
  static constexpr std::uint64_t mask = scanXorBytes - 1;

  // In locals: a store through the ring could be to any member.
  void extendTo(std::uint64_t end) {
    const std::uint8_t* bytes = bytes_;
    std::uint8_t* ring = ring_;
    std::uint8_t running = running_;
    std::uint64_t at = reached_;
#if defined(__SSE2__)
    // Sixteen at a time, each vector's running XOR in four shifted XORs,
    // from where the ring's slots are whole vectors (its size is a multiple
    // of 16), so that no store wraps.
    for (; at < end && ((at + 1) & 15) != 0; ++at) {
      running = static_cast<std::uint8_t>(running ^ bytes[at]);
      ring[(at + 1) & mask] = running;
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
        _mm_storeu_si128(reinterpret_cast<__m128i*>(ring + ((at + 1) & mask)), v);
        // The last byte in every lane: the carry into the next vector.
        const __m128i high = _mm_shufflehi_epi16(_mm_unpackhi_epi8(v, v), 0xFF);
        carry = _mm_unpackhi_epi64(high, high);
      }
      running = static_cast<std::uint8_t>(_mm_cvtsi128_si32(carry));
    }
#endif
    for (; at < end; ++at) {
      running = static_cast<std::uint8_t>(running ^ bytes[at]);
      ring[(at + 1) & mask] = running;
    }
    running_ = running;
    reached_ = end;
  }

  const std::uint8_t* bytes_;
  std::uint8_t* ring_;
  std::uint64_t reached_;
  std::uint8_t running_ = 0;
};

// The first offset from at up to until whose byte could be a header's ch
// (1 to 8), or until. On data that holds no sections nearly every offset
// is turned away here, so it goes sixteen bytes at a time where it can.
std::uint64_t nextPossibleCh(const std::uint8_t* bytes, std::uint64_t at, std::uint64_t until) {
#if defined(__SSE2__)
  const __m128i one = _mm_set1_epi8(1);
  const __m128i seven = _mm_set1_epi8(7);
  for (; at < until && until - at >= 16; at += 16) {
    const __m128i less =
        _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at)), one);
    const int hits = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(less, seven), less));
    if (hits != 0) {
      return at + static_cast<unsigned>(__builtin_ctz(static_cast<unsigned>(hits)));
    }
  }
#endif
  for (; at < until; ++at) {
    if (bytes[at] - 1u < 8u) {
      return at;
    }
  }
  return until;
}

// Whether the plausible header at offset, whose checksum already matched
// the XOR of its data, starts a sound section. Such a header almost surely
// does, so the fast decoder pays here: what it costs beyond the reference
// one (a copy of the stream before it starts) is small against decoding a
// whole section, and its verdict is checkSection's.
bool soundBehindChecksum(std::span<const std::uint8_t> buffer, std::uint64_t offset,
                         std::span<std::uint8_t> scratch) {
  const SectionHeader header = headerFromBytes(buffer.subspan(offset).first<sectionHeaderSize>());
  const auto data = buffer.subspan(offset + sectionHeaderSize, dataLength(header));
  const DecodeResult result =
      decodeSectionData(data, header.ch, scratch.first(header.decompressedSize));
  return result.fault == DecodeFault::none && result.unreadBytes == 0 &&
         (result.checksum & 0xFFu) == header.checksum;
}

// plausibleSectionAt's test, in line in the scan's loops (an exported
// function is called, not inlined, from the shared library). On data that
// holds no section about one offset in 32 has a ch of 1 to 8, and about
// one in three of those passes this test, at random: its parts are
// combined without branches, but for the one that keeps the last load in
// bounds.
inline bool plausibleAt(std::span<const std::uint8_t> buffer, std::uint64_t offset) {
  if (!sizesFit(buffer, offset)) {
    return false;
  }
  const std::uint8_t* header = buffer.data() + offset;
  const std::uint32_t ch = header[0];
  // Every command yields at least one byte for at most 23 bits (a 1-byte
  // copy with a 12-bit distance) and at most 256 bytes for at least 10,
  // and a sound stream uses every byte, all but at most 7 bits of its
  // first: so the decoded size is bounded by the stream's bits.
  const std::uint32_t compressed = sizeAt(header + 8);
  const std::uint32_t bits = 8 * (compressed - 11) + ch;  // 11: header and last byte
  const std::uint32_t size = sizeAt(header + 4);
  // ch held to 8 here, so that no shift in it goes past a word; a ch
  // outside 1 to 8 is refused below.
  const bool literalsFirst =
      startsWithLiterals(header + compressed - 2, std::min<std::uint32_t>(ch, 8));
  return (ch - 1u < 8u) & (23 * size + 7 >= bits) & (10 * size <= 256 * bits) & literalsFirst;
}

// Whether the offset is worth decoding from: a plausible header and, with
// the running XOR, data that XORs to its checksum (taken whether or not the
// header is plausible, so that only the answer branches).
inline bool candidateAt(std::span<const std::uint8_t> buffer, std::uint64_t offset, bool fast,
                        RunningXor& running) {
  if (!sizesFit(buffer, offset)) {
    return false;
  }
  const bool plausible = plausibleAt(buffer, offset);
  const bool checksumMatches = !fast || running.checksumMatches(offset);
  return plausible & checksumMatches;
}

}  // namespace

bool plausibleSectionAt(std::span<const std::uint8_t> buffer, std::uint64_t offset) noexcept {
  return plausibleAt(buffer, offset);
}

std::uint32_t soundSectionAt(std::span<const std::uint8_t> buffer, std::uint64_t offset,
                             std::span<std::uint8_t> scratch) noexcept {
  if (!sizesFit(buffer, offset) || scratch.size() < scanDecodeBytes) {
    return 0;
  }
  const auto headerBytes = buffer.subspan(offset).first<sectionHeaderSize>();
  const SectionHeader header = headerFromBytes(headerBytes);
  const auto data = buffer.subspan(offset + sectionHeaderSize, dataLength(header));
  // The reference decoder stops at the first fault, which data that holds
  // no section meets within a few commands (a copy before any literal is
  // out of range); the fast one copies the whole stream before it starts.
  const DecodeResult result =
      decodeSectionChecked(data.data(), scratch.data(), header.ch,
                           static_cast<std::int32_t>(data.size()), header.decompressedSize);
  // A sound stream fetches every byte it is given: data it leaves unread
  // belongs to no section.
  if (result.fault != DecodeFault::none || result.unreadBytes != 0 ||
      (result.checksum & 0xFFu) != header.checksum) {
    return 0;
  }
  return header.compressedSize;
}

SectionRun runAt(std::span<const std::uint8_t> buffer, std::uint64_t offset,
                 std::span<std::uint8_t> scratch) noexcept {
  SectionRun run{offset, 0, 0, 0};
  while (const std::uint32_t size = soundSectionAt(buffer, offset + run.length, scratch)) {
    run.decodedBytes += sizeAt(buffer.data() + offset + run.length + 4);
    run.length += size;
    ++run.sections;
  }
  return run;
}

std::uint64_t nextSoundSection(std::span<const std::uint8_t> buffer, std::uint64_t from,
                               std::uint64_t until, std::span<std::uint8_t> scratch) noexcept {
  until = std::min<std::uint64_t>(until, buffer.size());
  const bool fast = scratch.size() >= scanScratchBytes;
  RunningXor running(buffer, from,
                     fast ? scratch.subspan(scanDecodeBytes) : std::span<std::uint8_t>{});
  const auto decodeScratch = scratch.first(fast ? scanDecodeBytes : scratch.size());
  // Offsets that leave room for a header and a byte of data.
  const std::uint64_t last = std::min<std::uint64_t>(
      until, buffer.size() > sectionHeaderSize ? buffer.size() - sectionHeaderSize : 0);
  for (std::uint64_t offset = from; (offset = nextPossibleCh(buffer.data(), offset, last)) < last;
       ++offset) {
    if (!candidateAt(buffer, offset, fast, running)) {
      continue;
    }
    if (fast ? soundBehindChecksum(buffer, offset, decodeScratch)
             : soundSectionAt(buffer, offset, decodeScratch) != 0) {
      return offset;
    }
  }
  return until;
}

SectionRun nextSectionRun(std::span<const std::uint8_t> buffer, std::uint64_t from,
                          std::uint64_t minSections, std::span<std::uint8_t> scratch) noexcept {
  const bool fast = scratch.size() >= scanScratchBytes;
  RunningXor running(buffer, from,
                     fast ? scratch.subspan(scanDecodeBytes) : std::span<std::uint8_t>{});
  const auto decodeScratch = scratch.first(fast ? scanDecodeBytes : scratch.size());
  const std::uint64_t last =
      buffer.size() > sectionHeaderSize ? buffer.size() - sectionHeaderSize : 0;
  for (std::uint64_t offset = from; (offset = nextPossibleCh(buffer.data(), offset, last)) < last;
       ++offset) {
    if (!candidateAt(buffer, offset, fast, running)) {
      continue;
    }
    const SectionRun run = runAt(buffer, offset, decodeScratch);
    if (run.sections != 0 &&
        (run.sections >= minSections || run.offset + run.length == buffer.size())) {
      return run;
    }
  }
  return SectionRun{buffer.size(), 0, 0, 0};
}

SectionRun scanNextRun(std::span<const std::uint8_t> buffer, std::uint64_t from,
                       ScanStrength strength, std::span<std::uint8_t> scratch) noexcept {
  for (std::uint64_t at = from;;) {
    const SectionRun run = nextSectionRun(buffer, at, 1, scratch);
    if (run.sections == 0 || strength == ScanStrength::all || run.sections >= 2 ||
        run.length >= loneSectionMinBytes) {
      return run;
    }
    at = run.offset + 1;
  }
}

}  // namespace quarnel
