// Finding the longest prefix that fits, from the top down. The encoder's
// stream is the shortest there is, so when the prefix of length m is over
// the limit by e bits, every prefix longer than m - ceil(e / 13) is over
// it too (each byte removed saves at most 13 bits); those are skipped
// without encoding them. A prefix of one byte always fits, so the search
// ends, on the longest prefix that fits, after a handful of encodings even
// for incompressible data, and after one for anything that compresses.
// Binary search would need the sizes to be monotone in the length, and
// they are not.
#include "codec/section_split.h"

#include <algorithm>
#include <utility>

namespace quarnel {

SplitPiece encodeLongestPrefix(const std::uint8_t* data, std::size_t size) {
  constexpr std::uint64_t limitBits = 8 * std::uint64_t{maxSectionBytes - sectionHeaderSize};
  std::size_t length = std::min(size, maxSectionBytes);
  for (;;) {
    EncodeAttempt attempt = tryEncodeSection({data, length});
    if (attempt.section.status != EncodeStatus::sectionTooLarge) {
      return {attempt.section.status == EncodeStatus::ok ? length : 0, std::move(attempt.section)};
    }
    const std::uint64_t excess = attempt.streamBits - limitBits;
    length -= static_cast<std::size_t>((excess + mostBitsPerAddedByte - 1) / mostBitsPerAddedByte);
  }
}

}  // namespace quarnel
