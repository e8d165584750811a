// What an EncoderWorkspace holds: the working memory of every stage of one
// encoding, each sized for the largest section, and the section itself.
#pragma once

#include <array>
#include <cstdint>

#include "codec/match_finder.h"
#include "codec/optimal_parse.h"
#include "quarnel/encode.h"
#include "quarnel/section_header.h"

namespace quarnel {

struct EncoderMemory {
  std::array<std::uint8_t, maxSectionBytes> backwards;  // the data, last byte first
  MatchFinderMemory matches;
  ParseMemory parse;  // with the match finder's scratch words
  static_assert(MatchFinderMemory::scratchWords >= parseScratchWords);
  std::array<std::uint8_t, maxSectionBytes> section;  // header, then the stream
};

}  // namespace quarnel
