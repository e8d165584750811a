// The fast section decoder. It follows the same grammar as the reference,
// command by command, and makes the reference's checks at the same moments:
// a command is checked once all its fields are read and before it writes.
//
// Format notes for this reading of the stream. Data bytes are taken from the
// last toward the first and each byte's bits from bit 0 upward; mirroring
// each byte as it enters the buffer turns that into a plain most-significant-
// first stream, so a field of n bits is the buffer's top n bits and eight
// literal bits are the literal byte itself. The last data byte gives only ch
// bits; with ch above 8 the bits past its eighth are zeros, which the reader
// adds as zeros before it loads the byte before.
#include "codec/fast_decoder.h"

#include <bit>
#include <climits>
#include <cstring>

namespace quarnel {
namespace {

static_assert(std::endian::native == std::endian::little,
              "the block loads and stores below assume a little-endian machine");

std::uint64_t load64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

std::uint32_t load32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

std::uint16_t load16(const std::uint8_t* p) {
  std::uint16_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void store64(std::uint8_t* p, std::uint64_t v) {
  std::memcpy(p, &v, sizeof v);
}

void store32(std::uint8_t* p, std::uint32_t v) {
  std::memcpy(p, &v, sizeof v);
}

void store16(std::uint8_t* p, std::uint16_t v) {
  std::memcpy(p, &v, sizeof v);
}

// Mirrors every byte of w: bit 0 of each byte becomes its bit 7.
constexpr std::uint64_t mirrorBytes(std::uint64_t w) {
  w = ((w >> 1) & 0x5555555555555555u) | ((w & 0x5555555555555555u) << 1);
  w = ((w >> 2) & 0x3333333333333333u) | ((w & 0x3333333333333333u) << 2);
  w = ((w >> 4) & 0x0F0F0F0F0F0F0F0Fu) | ((w & 0x0F0F0F0F0F0F0F0Fu) << 4);
  return w;
}

// Writes exactly the count (1 to 8) bytes below end with the top count bytes
// of v taken as a little-endian word, so v's top byte lands at end[-1]. Two
// overlapping stores cover any count without touching a byte outside.
void storeTop(std::uint8_t* end, std::uint64_t v, int count) {
  const int shift = 8 * (8 - count);
  if (count >= 4) {
    store32(end - 4, static_cast<std::uint32_t>(v >> 32));
    store32(end - count, static_cast<std::uint32_t>(v >> shift));
  } else if (count >= 2) {
    store16(end - 2, static_cast<std::uint16_t>(v >> 48));
    store16(end - count, static_cast<std::uint16_t>(v >> shift));
  } else {
    end[-1] = static_cast<std::uint8_t>(v >> 56);
  }
}

// The stream as a most-significant-first buffer. Below its `count` bits the
// buffer holds zeros or the very bits that follow, so loading the same byte
// again (an OR) changes nothing.
struct BitReader {
  std::uint64_t buffer;
  int count;                   // bits held, 0 to 63
  int zeroBits;                // zeros still to come from the last byte (ch above 8)
  std::int32_t next;           // index of the next byte to load, -1 once all are loaded
  std::int32_t eightByteFrom;  // next at which eight bytes are loaded in one step
  const std::uint8_t* source;
};

BitReader startReading(const std::uint8_t* source, std::uint8_t ch, std::int32_t dataLength) {
  BitReader r{};
  r.source = source;
  r.next = dataLength - 2;
  const std::uint64_t last = mirrorBytes(source[dataLength - 1]) << 56;
  if (ch >= 8) {
    r.buffer = last;
    r.count = 8;
    r.zeroBits = ch - 8;
  } else {
    r.buffer = ch == 0 ? 0 : last & ~(~std::uint64_t{0} >> ch);
    r.count = ch;
  }
  r.eightByteFrom = r.zeroBits > 0 ? INT32_MAX : 7;
  return r;
}

// The start of the data (fewer than eight bytes left) and the zeros of a
// large ch, byte by byte. The reader goes in and out by value, so that the
// caller's never has its address taken and can stay in registers.
[[gnu::noinline]] BitReader refilledSlowly(BitReader r) {
  if (r.zeroBits > 0) {
    const int add = r.zeroBits < 63 - r.count ? r.zeroBits : 63 - r.count;
    r.count += add;
    r.zeroBits -= add;
    if (r.zeroBits > 0) {
      return r;
    }
    r.eightByteFrom = 7;
  }
  while (r.count <= 55 && r.next >= 0) {
    r.buffer |= mirrorBytes(r.source[r.next]) << (56 - r.count);
    r.count += 8;
    --r.next;
  }
  return r;
}

// Afterwards the buffer holds at least 56 bits, or every bit the data has.
inline void refill(BitReader& r) {
  if (r.next >= r.eightByteFrom) {
    r.buffer |= mirrorBytes(load64(r.source + r.next - 7)) >> r.count;
    r.next -= (63 - r.count) >> 3;  // the whole bytes that fitted
    r.count |= 56;
  } else {
    r = refilledSlowly(r);
  }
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

// What the first three bits of a command make of the bits that follow.
struct CommandShape {
  std::uint8_t fieldBits;   // all of the command's bits but its literal bytes
  std::uint8_t countShift;  // count = (buffer >> countShift & countMask) + countBase
  std::uint8_t countMask;
  std::uint8_t countBase;
  std::uint8_t offsetShift;  // offset = buffer >> offsetShift & offsetMask
  std::uint16_t offsetMask;
  bool literal;
};

constexpr CommandShape commandShapes[8] = {
    {5, 59, 0x07, 1, 0, 0x000, true},     // 0 0, 3-bit n: n + 1 literals
    {5, 59, 0x07, 1, 0, 0x000, true},     //
    {10, 0, 0x00, 2, 54, 0x0FF, false},   // 0 1, 8-bit offset: 2 bytes
    {10, 0, 0x00, 2, 54, 0x0FF, false},   //
    {12, 0, 0x00, 3, 52, 0x1FF, false},   // 1 0 0, 9-bit offset: 3 bytes
    {13, 0, 0x00, 4, 51, 0x3FF, false},   // 1 0 1, 10-bit offset: 4 bytes
    {23, 53, 0xFF, 1, 41, 0xFFF, false},  // 1 1 0, 8-bit L, 12-bit offset: L + 1 bytes
    {11, 53, 0xFF, 9, 0, 0x000, true},    // 1 1 1, 8-bit n: n + 9 literals
};

// commandShapes[k].fieldBits for k = 0 to 7, one byte each, k = 0 lowest.
constexpr std::uint64_t fieldBitsByKind = [] {
  std::uint64_t packed = 0;
  for (int k = 7; k >= 0; --k) {
    packed = packed << 8 | commandShapes[k].fieldBits;
  }
  return packed;
}();

// Stores count literals below target[t], seven per buffer load. Returns false
// when the stream runs out; the whole literals read before then stay stored.
bool storeLiterals(BitReader& r, std::uint8_t* target, std::int32_t& t, std::int32_t count) {
  while (count > 0) {
    refill(r);
    const int step = count < 7 ? static_cast<int>(count) : 7;
    if (8 * step > r.count) {
      const int whole = r.count / 8;
      if (whole > 0) {
        storeTop(target + t, r.buffer, whole);
      }
      t -= whole;
      return false;
    }
    storeTop(target + t, r.buffer, step);
    r.buffer <<= 8 * step;
    r.count -= 8 * step;
    t -= step;
    count -= step;
  }
  return true;
}

// Copies length bytes below end from distance bytes higher, for distance of
// at least 8: each block of eight reads only bytes already final, so blocks
// give the byte-by-byte result.
void copyBlocks(std::uint8_t* end, std::int32_t length, std::int32_t distance) {
  while (length >= 8) {
    end -= 8;
    store64(end, load64(end + distance));
    length -= 8;
  }
  if (length > 0) {
    storeTop(end, load64(end + distance - 8), static_cast<int>(length));
  }
}

// Copies length bytes below target[t] from distance bytes higher, with the
// result of a byte-by-byte copy, overlapping or not. The caller has checked
// that the length fits below t and that target[t - 1 + distance] exists.
void copyMatch(std::uint8_t* target, std::int32_t t, std::int32_t length, std::int32_t distance) {
  std::uint8_t* end = target + t;
  if (distance >= 8) {
    copyBlocks(end, length, distance);
    return;
  }
  if (length <= distance) {
    // Short and apart; one load ending at the source's end, if inside.
    if (t + distance >= 8) {
      storeTop(end, load64(end + distance - 8), static_cast<int>(length));
      return;
    }
  } else if (distance == 1 || distance == 2 || distance == 4) {
    // The output repeats target[t .. t + distance - 1], whose period divides
    // eight, so every block of eight is the same word.
    std::uint64_t pattern = 0;
    if (distance == 1) {
      pattern = end[0] * 0x0101010101010101u;
    } else if (distance == 2) {
      pattern = load16(end) * 0x0001000100010001u;
    } else {
      pattern = load32(end) * 0x0000000100000001u;
    }
    for (; length >= 8; length -= 8) {
      end -= 8;
      store64(end, pattern);
    }
    if (length > 0) {
      storeTop(end, pattern, static_cast<int>(length));
    }
    return;
  } else {
    // Period 3, 5, 6 or 7: once one multiple of the period that is at least
    // 8 has been written byte by byte, the rest repeats from that distance.
    const std::int32_t period = distance * ((8 + distance - 1) / distance);
    if (length > period) {
      for (std::int32_t i = 0; i < period; ++i) {
        --end;
        *end = end[distance];
      }
      copyBlocks(end, length - period, period);
      return;
    }
  }
  for (std::int32_t i = 0; i < length; ++i) {
    --end;
    *end = end[distance];
  }
}

// While the output has plenty of room below t, every store is a whole
// eight-byte word, and the bytes of a word that lie below a command's output
// are written back with their prior content, kept in `below` (the eight
// bytes just under t), so no byte outside the command changes and no store
// waits on a byte-sized one before it.
constexpr std::int32_t roomyTarget = 16 + 264;  // room for any command, then a word to spare

std::uint64_t highBytes(int count) {
  return ~std::uint64_t{0} << (8 * (8 - count));  // count 1 to 8
}

// Stores the top count (1 to 7) bytes of v below end and moves `below` down
// by count bytes, reading the prior content that comes into it.
void storeShort(std::uint8_t* end, std::uint64_t v, int count, std::uint64_t& below) {
  const std::uint64_t keep = highBytes(count);
  store64(end - 8, (v & keep) | (below & ~keep));
  const int kept = 8 * count;
  below = (below << kept) | (load64(end - 16) >> (64 - kept));
}

// The data mirrored ahead of use, a window at a time, so that a refill is a
// single load: mirrored[i] is source[low + i] with its bits mirrored.
constexpr std::int32_t windowBytes = 1024;

struct MirrorWindow {
  std::uint8_t mirrored[windowBytes + 8];
};

// Mirrors the data bytes from index low up to and including top into the
// window, where top - low is at most windowBytes.
[[gnu::noinline]] void fillWindow(MirrorWindow& window, const std::uint8_t* source,
                                  std::int32_t low, std::int32_t top) {
  const std::int32_t count = top - low + 1;
  std::int32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    store64(window.mirrored + i, mirrorBytes(load64(source + low + i)));
  }
  for (; i < count; ++i) {
    window.mirrored[i] = static_cast<std::uint8_t>(mirrorBytes(source[low + i]));
  }
}

struct RoomyEnd {
  DecodeFault fault;
  BitReader reader;
  std::int32_t t;
};

// The reader and t are taken and given back by value: their addresses are
// never taken, so a store to the output (bytes, which may alias anything)
// cannot force them out of registers.
RoomyEnd decodeRoomy(BitReader r, std::uint8_t* target, std::int32_t t, std::int32_t size) {
  std::uint64_t below = load64(target + t - 8);
  MirrorWindow window;
  std::int32_t windowFrom = INT32_MAX;  // next from which a refill finds its bytes in the window
  // Returns false when it had to take the bytes one by one, at the start of
  // the data or among the zeros of a large ch.
  // mirrored - low - 7 as a plain number, so that forming it is defined
  // while it points before the window.
  std::uintptr_t windowBase = 0;
  auto refillFromWindow = [&]() {
    if (r.next < windowFrom && r.zeroBits == 0 && r.next >= 7) {
      const std::int32_t windowLow = r.next > windowBytes ? r.next - windowBytes : 0;
      fillWindow(window, r.source, windowLow, r.next);
      windowFrom = windowLow + 7;
      windowBase = reinterpret_cast<std::uintptr_t>(window.mirrored) -
                   static_cast<std::uintptr_t>(windowLow + 7);
    }
    if (r.next >= windowFrom) {
      const auto* word =
          reinterpret_cast<const std::uint8_t*>(windowBase + static_cast<std::uintptr_t>(r.next));
      r.buffer |= load64(word) >> r.count;
      r.next -= (63 - r.count) >> 3;
      r.count |= 56;
      return true;
    }
    r = refilledSlowly(r);
    return false;
  };
  refillFromWindow();
  // The next command is decoded from `view`, the buffer before its latest
  // load was added: it still holds the 23 bits a command needs, so decoding
  // need not wait for that load.
  std::uint64_t view = r.buffer;
  while (t >= roomyTarget) {
    const CommandShape& shape = commandShapes[view >> 61];
    // The field bits again, from a constant rather than the table: the next
    // command waits on this value, and a shift is quicker than a load.
    const auto fieldBits = static_cast<int>((fieldBitsByKind >> ((view >> 58) & 0x38)) & 0xFF);
    if (fieldBits > r.count) {
      return {DecodeFault::streamExhausted, r, t};
    }
    auto count =
        static_cast<std::int32_t>((view >> shape.countShift) & shape.countMask) + shape.countBase;
    const auto offset = static_cast<std::int32_t>((view >> shape.offsetShift) & shape.offsetMask);
    r.buffer <<= fieldBits;
    r.count -= fieldBits;
    // No command stores more than 264 bytes, so the output cannot overflow.
    if (shape.literal && 8 * count + 23 <= r.count) {
      // A short run inside the buffer, which then still holds the next
      // command's fields: no loop, and the next decoding need not wait.
      storeShort(target + t, r.buffer, static_cast<int>(count), below);
      r.buffer <<= 8 * count;
      r.count -= 8 * count;
      t -= count;
      view = r.buffer;
      if (!refillFromWindow()) {
        view = r.buffer;
      }
      continue;
    }
    if (shape.literal) {
      while (count > 0) {
        const int step = count < 7 ? static_cast<int>(count) : 7;
        if (8 * step > r.count) {
          refillFromWindow();
        }
        if (8 * step > r.count) {
          const int whole = r.count / 8;
          if (whole > 0) {
            storeShort(target + t, r.buffer, whole, below);
          }
          t -= whole;
          return {DecodeFault::streamExhausted, r, t};
        }
        storeShort(target + t, r.buffer, step, below);
        r.buffer <<= 8 * step;
        r.count -= 8 * step;
        t -= step;
        count -= step;
      }
      refillFromWindow();
      view = r.buffer;
      continue;
    }
    if (t + offset >= size) {
      return {DecodeFault::copyOutOfRange, r, t};
    }
    const std::int32_t distance = offset + 1;
    std::uint8_t* end = target + t;
    if (distance >= 8 && count < 8) {
      storeShort(end, load64(end + distance - 8), static_cast<int>(count), below);
    } else if (distance >= 8) {
      std::int32_t left = count;
      for (; left >= 8; left -= 8) {
        end -= 8;
        store64(end, load64(end + distance));
      }
      if (left > 0) {
        // The last word ends inside this copy's bytes, already final there.
        end -= left;
        store64(end, load64(end + distance));
      }
      below = load64(end - 8);
    } else {
      copyMatch(target, t, count, distance);
      below = load64(target + t - count - 8);
    }
    t -= count;
    view = r.buffer;
    if (!refillFromWindow()) {
      view = r.buffer;
    }
  }
  return {DecodeFault::none, r, t};
}

}  // namespace

DecodeResult decodeSectionFast(const std::uint8_t* source, std::uint8_t* target, std::uint8_t ch,
                               std::int32_t dataLength, std::int32_t decompressedSize) {
  if (dataLength <= 0) {
    return {0, DecodeFault::streamExhausted, 0};
  }
  const std::int32_t size = decompressedSize < 0 ? 0 : decompressedSize;
  BitReader r = startReading(source, ch, dataLength);
  std::int32_t t = size;  // index of the output byte written last
  DecodeFault fault = DecodeFault::none;
  if (t >= roomyTarget) {
    const RoomyEnd end = decodeRoomy(r, target, t, size);
    fault = end.fault;
    r = end.reader;
    t = end.t;
  }
  while (fault == DecodeFault::none) {
    refill(r);
    const CommandShape& shape = commandShapes[r.buffer >> 61];
    if (shape.fieldBits > r.count) {
      fault = DecodeFault::streamExhausted;
      break;
    }
    const auto count = static_cast<std::int32_t>((r.buffer >> shape.countShift) & shape.countMask) +
                       shape.countBase;
    const auto offset =
        static_cast<std::int32_t>((r.buffer >> shape.offsetShift) & shape.offsetMask);
    r.buffer <<= shape.fieldBits;
    r.count -= shape.fieldBits;
    if (count > t) {
      fault = DecodeFault::outputOverflow;
      break;
    }
    if (shape.literal) {
      if (!storeLiterals(r, target, t, count)) {
        fault = DecodeFault::streamExhausted;
      }
    } else if (t + offset >= size) {
      fault = DecodeFault::copyOutOfRange;
    } else {
      copyMatch(target, t, count, offset + 1);
      t -= count;
    }
    if (t <= 0) {
      break;
    }
  }

  // Running out means every byte was fetched; otherwise the fetched bytes
  // follow from the bits read, which are all bits minus those still unread.
  std::int32_t sourceIndex = 0;
  if (fault != DecodeFault::streamExhausted) {
    const std::int64_t allBits = ch + 8 * static_cast<std::int64_t>(dataLength - 1);
    const std::int64_t unread = r.count + r.zeroBits + 8 * static_cast<std::int64_t>(r.next + 1);
    sourceIndex = dataLength - 1 - bytesFetched(allBits - unread, ch);
  }
  return {xorOfBytes(source + sourceIndex, dataLength - sourceIndex), fault, sourceIndex};
}

}  // namespace quarnel
