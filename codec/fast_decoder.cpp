// The fast section decoder: a mirrored copy of the stream walked command by
// command, building the output in a private area with room below index 0.
//
// Format notes for this reading of the stream. Data bytes are taken from the
// last toward the first and each byte's bits from bit 0 upward. The stream
// is first copied with every byte's bits mirrored into a private area, so a
// little-endian load of eight bytes ending at a byte's copy gives that byte
// and the seven that follow it in the stream, first bit on top: a field of
// n bits is the word's top n bits and eight literal bits are the literal
// byte itself (on x86-64 machines with GFNI, one affine transform mirrors
// 64 bytes). The last data byte gives only ch bits (with ch above 8, the
// bits past its eighth are zeros); its copy is padded on the top side, so
// that the stream proper starts at a small bit offset and every later byte
// starts on a byte boundary.
//
// Every command is decoded from one peek at its top 11 bits, in a table of
// 2048 commands made from the grammar (codec/fast_commands.h). A short
// literal run (1 to 8 bytes) and a copy of up to 32 bytes whose distance is
// at least its length take one path: one fixed 32-byte store of either eight
// literal bytes from the stream or 32 bytes from the output, chosen without
// a branch (storeFastCommand). The bytes the store puts below the command
// are scratch that later commands overwrite, which is why the output is
// built in the private area and only its finished part is copied into the
// caller's buffer at the end: nothing outside [0, decompressedSize) is
// written there, and bytes a damaged stream never reaches keep their value.
// The fast path runs while there is room: t at least 32, so no fast command
// can overflow, and the stream holding the bits of any fast command.
// Everything else (a long run or copy, an overlapping copy, a copy reaching
// beyond the output) leaves it through one check into finishCommand, which
// makes the reference's checks in the reference's order. Behind that check,
// before finishCommand, a copy over 32 bytes whose distance is at least 32,
// that starts inside what is written and whose 32-byte blocks all land at or
// above index 0, is copied block by block in the single-section loops
// (copyBlocks): source-like content is full of them. The interleaved walk
// still leaves them to finishCommand: taking them there measured slower.
//
// There are four command loops, all over those same helpers, so each check
// and each store is written once. Three are fast paths that differ only in
// how they find the next command, which is what bounds the speed: each
// command's position depends on the one before it, so the walk is a chain
// of dependent loads, and each loop shortens or hides that chain its own way.
// - decodeRoomy, the portable loop, takes the next command's bits from the
//   words peeked for the current one, so that the table look-ups follow
//   each other without waiting on a load at the new position.
// - decodeMapped (codec/fast_decoder_x86.cpp, on x86-64 machines with
//   AVX-512 VBMI) first maps how far a command starting at each bit position
//   reaches, 64 positions in three vector instructions; the chain is then one
//   byte load and one add a command, and the look-up, the checks and the
//   store hang off it. It is a loop of its own because the map changes what
//   each step waits on, not only how a step is computed.
// - walkInterleaved decodes up to four sections in turn, one command of each:
//   their chains are independent, so where there is no advance map the core
//   works on one section's command while another's look-up is under way.
// The fourth, decodeRest, takes every command after the room ends through
// finishCommand, exactly and one by one.
#include "codec/fast_decoder.h"

#include <algorithm>
#include <cstring>

#include "codec/fast_commands.h"
#include "codec/section_decoder.h"
#include "quarnel/section_header.h"

namespace quarnel {
namespace {

using namespace fast;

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
      if (blocksTake(c, offset, t, size)) {
        copyBlocks(output + t, countOf(c), offset + 1);
        t -= countOf(c);
        position += fieldBitsOf(c);
        w = peekTwice(s, position);
        c = commandAt(w.bits);
        continue;
      }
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
[[gnu::noinline]] void decodeInLanes(FastLoop loop, const FastJob* jobs, DecodeResult* results,
                                     std::size_t count) {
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
