// Cutting a payload of any length into sections: the next section holds the
// longest prefix of what is left whose section fits, that is at most
// maxSectionBytes decoded bytes and at most maxSectionBytes bytes for the
// whole section. An incompressible prefix of 65535 bytes needs a larger
// section, so such a piece holds fewer bytes.
//
// The piece is the longest fitting prefix, exactly: a pure function of the
// bytes, however the search for it goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "quarnel/encode.h"

namespace quarnel {

// encodeSection, and the length in bits of the shortest stream for the data
// even when its section would be too large (0 for an empty or too large
// input): how far over the limit an attempt went.
struct EncodeAttempt {
  EncodedSection section;
  std::uint64_t streamBits;
};

EncodeAttempt tryEncodeSection(std::span<const std::uint8_t> data);

// The same in a workspace, whose section it is; allocates nothing.
struct EncodeAttemptView {
  EncodedSectionView section;
  std::uint64_t streamBits;
};

EncodeAttemptView tryEncodeSection(EncoderWorkspace& workspace,
                                   std::span<const std::uint8_t> data) noexcept;

struct SplitPiece {
  std::size_t length;      // bytes of the payload the section holds
  EncodedSection section;  // ok unless the payload was empty
};

// The section for the longest prefix of data[0, size) that fits. size may
// exceed maxSectionBytes; no more than that is looked at. Every candidate
// prefix is encoded in the calling thread's workspace; the one allocation
// is the section returned.
SplitPiece encodeLongestPrefix(const std::uint8_t* data, std::size_t size);

// The same in a workspace, whose section it is; allocates nothing.
struct SplitPieceView {
  std::size_t length;
  EncodedSectionView section;
};

SplitPieceView encodeLongestPrefix(EncoderWorkspace& workspace, const std::uint8_t* data,
                                   std::size_t size) noexcept;

// The stream bits by which one more byte at the end of a prefix can raise
// its shortest stream, at most: a one-byte literal written first, then the
// shorter prefix's commands unchanged. The shortest stream can also shrink
// when a byte is added, so the sizes of prefixes are not monotone.
inline constexpr std::uint64_t mostBitsPerAddedByte = 13;

}  // namespace quarnel
