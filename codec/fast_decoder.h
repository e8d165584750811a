// A fast decoder of one section's compressed data, giving exactly the results
// of decodeSectionChecked (codec/section_decoder.h) on every input: the same
// output bytes, the same checksum, the same fault and the same count of
// unread bytes, also for damaged streams, where it stops before the same
// command and leaves the same bytes written.
//
// It keeps the safety promise of quarnel/decode.h, for source[0 ..
// dataLength-1] and target[0 .. decompressedSize-1]; decodeSectionData
// (quarnel/decode.h) is this decoder behind the public interface.
//
// How it goes fast: the stream is mirrored bit by bit into a private area
// first, so that fields and literal bytes are plain words; each command comes
// from one table look-up, and short runs and copies are one 32-byte store,
// built in a private output area and copied into the caller's buffer at the
// end (codec/fast_decoder.cpp tells the details). The private areas take
// about 144 KB of stack; sizes above 65535, which no section header gives,
// are decoded by the reference instead.
#pragma once

#include <cstddef>
#include <cstdint>

#include "quarnel/decode.h"

namespace quarnel {

DecodeResult decodeSectionFast(const std::uint8_t* source, std::uint8_t* target, std::uint8_t ch,
                               std::int32_t dataLength, std::int32_t decompressedSize);

// The loop that runs while there is room. `best` is the one over an advance
// map on x86-64 machines with AVX-512 VBMI, and the portable one elsewhere,
// and mirrors the stream 64 bytes a step on machines with AVX-512 and GFNI;
// `portable` is the portable loop and mirror everywhere, so that tests and
// fuzz targets check both of each on a machine that runs the other. Both
// give the same results.
enum class FastLoop { best, portable };

DecodeResult decodeSectionFastUsing(FastLoop loop, const std::uint8_t* source, std::uint8_t* target,
                                    std::uint8_t ch, std::int32_t dataLength,
                                    std::int32_t decompressedSize);

// What FastLoop::best runs on this machine, for the benchmarks to say
// which loop their figures measure.
struct BestLoop {
  bool mapsAdvances;   // the loop over an advance map (AVX-512 VBMI)
  bool mirrorsBlocks;  // the mirror 64 bytes a step (AVX-512 and GFNI)
};

BestLoop bestLoop();

// One section to decode, with the arguments of decodeSectionFast.
struct FastJob {
  const std::uint8_t* source;
  std::uint8_t* target;
  std::uint8_t ch;
  std::int32_t dataLength;
  std::int32_t decompressedSize;
};

// Decodes jobs[0 .. count-1] into results[0 .. count-1], each with exactly
// the result and output bytes decodeSectionFastUsing(loop, ...) gives it,
// up to `width` sections at a time (1 to widestInterleave): their command
// chains are independent, so the fast paths of several sections walked in
// turn keep the core busy while each one's walk waits on its table look-up.
// Width 1 decodes them one after the other. The fast path interleaved is
// decodeRoomy's; `loop` picks the mirror, and for width 1 the loop too. The
// private areas take about 131 KB of stack a section of the width, and a
// job the lanes do not take 144 KB more.
constexpr int widestInterleave = 4;

// The width that decodes a batch fastest on this machine with the best
// loop: 1 where the advance map's loop runs, which beats interleaving the
// portable loop, and 2 elsewhere.
int bestInterleave();

void decodeSectionsFastUsing(FastLoop loop, int width, const FastJob* jobs, DecodeResult* results,
                             std::size_t count);

}  // namespace quarnel
