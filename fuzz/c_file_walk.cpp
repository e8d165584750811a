// Property: quarnel_walk and quarnel_decompress stay inside their buffers on any file, agree on
// every verdict, and decompress(compress(x)) == x.
//
// The first input byte chooses the destination's capacity for
// quarnel_decompress (bits 0-1: exactly what the walk says it needs, a
// byte less, some bytes more) and whether the rest also makes a round trip
// as a payload (bit 2); the rest is the file. Every buffer is a heap block
// of exactly its size. The walk must cover the file with entries whose
// fields are consistent, trailing bytes and a section cut short only at
// the end; decompress must give the walk's decoded bytes up to its first
// entry that is not ok and that entry's error, or the room it lacked.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "quarnel/quarnel.h"

namespace {

using Buffer = std::unique_ptr<std::uint8_t[]>;

constexpr std::uint8_t untouched = 0xA5;

Buffer copyOf(const std::uint8_t* data, std::size_t size) {
  Buffer copy(new std::uint8_t[size]);
  std::copy_n(data, size, copy.get());
  return copy;
}

std::int64_t errorOfStatus(std::int32_t status) {
  switch (status) {
    case QUARNEL_STATUS_CHECKSUM_MISMATCH:
      return QUARNEL_ERROR_CHECKSUM_MISMATCH;
    case QUARNEL_STATUS_DAMAGED:
      return QUARNEL_ERROR_DAMAGED;
    case QUARNEL_STATUS_TRUNCATED:
      return QUARNEL_ERROR_TRUNCATED;
    case QUARNEL_STATUS_EMPTY:
      return QUARNEL_ERROR_EMPTY;
    case QUARNEL_STATUS_TRAILING_BYTES:
      return QUARNEL_ERROR_TRAILING_BYTES;
    default:
      return 0;
  }
}

struct Walked {
  std::vector<std::uint8_t> joined;       // decoded bytes of the entries before the first not ok
  std::int32_t stop = QUARNEL_STATUS_OK;  // the status of that entry
  std::uint64_t allUnpacked = 0;
  bool endsCleanly = true;  // neither cut short nor trailing bytes at the end
};

// Checks one entry's fields against the file and each other.
void checkEntry(const quarnel_section& s, const std::uint8_t* file, std::size_t size,
                std::size_t offset) {
  FUZZ_CHECK(s.offset == offset && s.size > 0 && s.size <= size - offset);
  FUZZ_CHECK(s.status >= QUARNEL_STATUS_OK && s.status <= QUARNEL_STATUS_TRAILING_BYTES);
  FUZZ_CHECK(s.fault >= QUARNEL_FAULT_NONE && s.fault <= QUARNEL_FAULT_COPY_OUT_OF_RANGE);
  const std::size_t headerBytes = std::min<std::size_t>(10, size - offset);
  FUZZ_CHECK(std::memcmp(s.header, file + offset, headerBytes) == 0);
  FUZZ_CHECK(std::all_of(s.header + headerBytes, s.header + 10, [](auto b) { return b == 0; }));
  FUZZ_CHECK(s.ch == s.header[0] && s.checksum == s.header[1]);
  FUZZ_CHECK(s.unpacked_size == (s.header[4] * 256u + s.header[5]));
  FUZZ_CHECK(s.packed_size == (s.header[8] * 256u + s.header[9]));
  FUZZ_CHECK(s.data_length == ((s.packed_size - 10u) & 0xFFFFu));
  const bool last = offset + s.size == size;
  if (s.status == QUARNEL_STATUS_TRAILING_BYTES) {
    FUZZ_CHECK(last && s.size < 10 && s.computed_checksum == -1 && s.unread_bytes == -1);
    return;
  }
  FUZZ_CHECK(s.size == 10 + s.data_length - s.missing_bytes);
  FUZZ_CHECK(s.missing_bytes == 0 || (last && s.status == QUARNEL_STATUS_TRUNCATED));
  const bool decoded = s.unpacked_size != 0 && s.data_length != 0;
  FUZZ_CHECK(decoded == (s.computed_checksum >= 0) && decoded == (s.unread_bytes >= 0));
  FUZZ_CHECK(s.computed_checksum < 256 && s.unread_bytes <= static_cast<int32_t>(s.data_length));
  FUZZ_CHECK((s.status == QUARNEL_STATUS_DAMAGED) ==
             (s.missing_bytes == 0 && decoded && s.fault != QUARNEL_FAULT_NONE));
}

Walked walkFile(const std::uint8_t* file, std::size_t size) {
  Walked w;
  std::size_t offset = 0;
  for (;;) {
    quarnel_section s{};
    const std::int64_t n = quarnel_walk(file, size, offset, &s, nullptr, 0);
    FUZZ_CHECK(n >= 0);
    if (n == 0) {
      break;
    }
    checkEntry(s, file, size, offset);
    // The same entry into a destination of exactly its size.
    const Buffer output(new std::uint8_t[s.unpacked_size + 1]);
    quarnel_section again{};
    FUZZ_CHECK(quarnel_walk(file, size, offset, &again, output.get(), s.unpacked_size) == n);
    FUZZ_CHECK(std::memcmp(&again, &s, sizeof s) == 0);
    // Trailing bytes decode to nothing and need no room.
    if (s.unpacked_size > 0 && s.status != QUARNEL_STATUS_TRAILING_BYTES) {
      FUZZ_CHECK(quarnel_walk(file, size, offset, &again, output.get(), s.unpacked_size - 1) ==
                 QUARNEL_ERROR_CAPACITY_TOO_SMALL);
    }
    if (s.status != QUARNEL_STATUS_TRAILING_BYTES) {
      w.allUnpacked += s.unpacked_size;
    }
    w.endsCleanly = s.status != QUARNEL_STATUS_TRAILING_BYTES && s.missing_bytes == 0;
    if (w.stop == QUARNEL_STATUS_OK) {
      if (s.status == QUARNEL_STATUS_OK) {
        w.joined.insert(w.joined.end(), output.get(), output.get() + s.unpacked_size);
      } else {
        w.stop = s.status;
      }
    }
    offset += static_cast<std::size_t>(n);
  }
  FUZZ_CHECK(offset == size);
  FUZZ_CHECK(quarnel_walk(file, size, size + 1, nullptr, nullptr, 0) == QUARNEL_ERROR_NULL_BUFFER);
  return w;
}

void checkDecompress(const std::uint8_t* file, std::size_t size, const Walked& w, int room) {
  std::size_t capacity = w.joined.size();
  if (room == 1 && capacity > 0) {
    capacity -= 1;
  } else if (room >= 2) {
    capacity += 7;
  }
  const Buffer output(new std::uint8_t[capacity + 1]);
  std::fill_n(output.get(), capacity + 1, untouched);
  const std::int64_t n = quarnel_decompress(file, size, output.get(), capacity);
  FUZZ_CHECK(output[capacity] == untouched);
  if (w.stop != QUARNEL_STATUS_OK) {
    // The room runs out before the broken section, or that section ends it.
    FUZZ_CHECK(n == errorOfStatus(w.stop) ||
               (capacity < w.joined.size() && n == QUARNEL_ERROR_CAPACITY_TOO_SMALL));
  } else if (capacity < w.joined.size()) {
    FUZZ_CHECK(n == QUARNEL_ERROR_CAPACITY_TOO_SMALL);
  } else {
    FUZZ_CHECK(n == static_cast<std::int64_t>(w.joined.size()));
  }
  if (n >= 0 || n != QUARNEL_ERROR_CAPACITY_TOO_SMALL) {
    FUZZ_CHECK(std::equal(w.joined.begin(), w.joined.end(), output.get()));
  }
  const std::int64_t total = quarnel_decompressed_size(file, size);
  FUZZ_CHECK(w.endsCleanly
                 ? total == static_cast<std::int64_t>(w.allUnpacked)
                 : total == QUARNEL_ERROR_TRUNCATED || total == QUARNEL_ERROR_TRAILING_BYTES);
}

void checkRoundTrip(const std::uint8_t* payload, std::size_t size) {
  const std::int64_t bound = quarnel_compress_bound(size);
  FUZZ_CHECK(bound >= 0);
  const Buffer file(new std::uint8_t[static_cast<std::size_t>(bound) + 1]);
  const std::int64_t n =
      quarnel_compress(payload, size, file.get(), static_cast<std::size_t>(bound));
  FUZZ_CHECK(n >= 0 && n <= bound && (n == 0) == (size == 0));
  const auto length = static_cast<std::size_t>(n);
  FUZZ_CHECK(quarnel_decompressed_size(file.get(), length) == static_cast<std::int64_t>(size));
  const Buffer back(new std::uint8_t[size + 1]);
  FUZZ_CHECK(quarnel_decompress(file.get(), length, back.get(), size) ==
             static_cast<std::int64_t>(size));
  FUZZ_CHECK(std::memcmp(back.get(), payload, size) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) {
    return 0;
  }
  const std::size_t fileSize = size - 1;
  const Buffer file = copyOf(data + 1, fileSize);
  const Walked walked = walkFile(file.get(), fileSize);
  checkDecompress(file.get(), fileSize, walked, data[0] & 3);
  if ((data[0] & 4) != 0 && fileSize <= 4096) {
    checkRoundTrip(file.get(), fileSize);
  }
  FUZZ_CHECK(std::memcmp(file.get(), data + 1, fileSize) == 0);
  return 0;
}
