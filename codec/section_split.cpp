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

namespace quarnel {

SplitPieceView encodeLongestPrefix(EncoderWorkspace& workspace, const std::uint8_t* data,
                                   std::size_t size) noexcept {
  constexpr std::uint64_t limitBits = 8 * std::uint64_t{maxSectionBytes - sectionHeaderSize};
  std::size_t length = std::min(size, maxSectionBytes);
  for (;;) {
    const EncodeAttemptView attempt = tryEncodeSection(workspace, {data, length});
    if (attempt.section.status != EncodeStatus::sectionTooLarge) {
      return {attempt.section.status == EncodeStatus::ok ? length : 0, attempt.section};
    }
    const std::uint64_t excess = attempt.streamBits - limitBits;
    length -= static_cast<std::size_t>((excess + mostBitsPerAddedByte - 1) / mostBitsPerAddedByte);
  }
}

SplitPiece encodeLongestPrefix(const std::uint8_t* data, std::size_t size) {
  const SplitPieceView piece = encodeLongestPrefix(threadEncoderWorkspace(), data, size);
  return {piece.length,
          {piece.section.status, {piece.section.bytes.begin(), piece.section.bytes.end()}}};
}

}  // namespace quarnel
