// The C interface for whole files of sections: each call checks its
// buffers, works through the C++ interface (quarnel/payload.h,
// quarnel/section_walk.h) and turns every outcome into a size or an error
// code. Nothing here throws past the boundary.
#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <span>
#include <utility>

#include "codec/section_split.h"
#include "quarnel/payload.h"
#include "quarnel/quarnel.h"
#include "quarnel/section_check.h"
#include "quarnel/section_walk.h"

// Packs a buffer into sections laid end to end, unpacks such a run, and describes it entry by
// entry. Packing takes the longest prefix that makes a section, then goes on behind it. Unpacking
// walks the entries and checks neighbours in small groups while their output fits in dst; an entry
// that cannot join is checked alone after the waiting group. quarnel_walk keeps no state between
// calls: the caller adds the returned size to the offset and stops at 0. Statuses and faults cross
// the boundary by plain casts, so the assertions tie the C numbers to the C++ ones.
static_assert(QUARNEL_FAULT_COPY_OUT_OF_RANGE ==
              static_cast<int>(quarnel::DecodeFault::copyOutOfRange));
static_assert(QUARNEL_STATUS_EMPTY == static_cast<int>(quarnel::PayloadStatus::empty));
static_assert(QUARNEL_STATUS_TRAILING_BYTES ==
              static_cast<int>(quarnel::PayloadStatus::trailingBytes));

namespace {

using quarnel::PayloadStatus;
using Bytes = std::span<const std::uint8_t>;
using Scratch = std::unique_ptr<std::uint8_t[]>;

bool isNullBuffer(const void* pointer, std::size_t size) {
  return pointer == nullptr && size != 0;
}

Bytes bytesOf(const void* src, std::size_t size) {
  return {static_cast<const std::uint8_t*>(src), size};
}

std::int64_t errorOf(PayloadStatus status) {
  switch (status) {
    case PayloadStatus::ok:
      return 0;
    case PayloadStatus::checksumMismatch:
      return QUARNEL_ERROR_CHECKSUM_MISMATCH;
    case PayloadStatus::damaged:
      return QUARNEL_ERROR_DAMAGED;
    case PayloadStatus::truncated:
      return QUARNEL_ERROR_TRUNCATED;
    case PayloadStatus::empty:
      return QUARNEL_ERROR_EMPTY;
    case PayloadStatus::trailingBytes:
      return QUARNEL_ERROR_TRAILING_BYTES;
    case PayloadStatus::outOfMemory:
      return QUARNEL_ERROR_OUT_OF_MEMORY;
  }
  // Reached only by a value outside the enumerators, which a cast from an integer or another
  // enumeration could bring; it must not pass for success.
  return QUARNEL_ERROR_DAMAGED;
}

// Room for one section's decoded bytes, or nothing when memory is short.
Scratch sectionScratch() {
  // The array is left uninitialised, and a failed allocation gives null instead of throwing, so
  // callers must test for null.
  return Scratch(new (std::nothrow) std::uint8_t[quarnel::maxSectionBytes]);
}

// src shrinks from the front by the input each section took, while written grows by the encoded
// size. An empty src returns 0 and writes nothing. When a later section fails, the earlier ones
// are already in dst.
std::int64_t compressInto(Bytes src, std::uint8_t* dst, std::size_t capacity) {
  std::size_t written = 0;
  while (!src.empty()) {
    const quarnel::SplitPiece piece = quarnel::encodeLongestPrefix(src.data(), src.size());
    const std::vector<std::uint8_t>& section = piece.section.bytes;
    if (piece.section.status != quarnel::EncodeStatus::ok) {
      return QUARNEL_ERROR_SECTION_TOO_LARGE;  // cannot happen: one byte always fits
    }
    // written never passes capacity, so the subtraction cannot wrap. With capacity 100 and 60
    // written, a section of 40 still fits and one of 41 is refused.
    if (capacity - written < section.size()) {
      return QUARNEL_ERROR_CAPACITY_TOO_SMALL;
    }
    std::copy(section.begin(), section.end(), dst + written);
    written += section.size();
    src = src.subspan(piece.length);
  }
  return static_cast<std::int64_t>(written);
}

// The entry's status, its decoded bytes in output or, when output is too
// small for them, in scratch (allocated on first need).
PayloadStatus checkJoined(const quarnel::SectionEntry& entry, std::span<std::uint8_t> output,
                          Scratch& scratch) {
  if (entry.kind == quarnel::EntryKind::trailingBytes) {
    return PayloadStatus::trailingBytes;
  }
  // Decoding into scratch lets a faulty section be reported as faulty even when the caller's room
  // is short; the caller compares the room only after an ok status.
  if (output.size() < entry.header.decompressedSize) {
    if (scratch == nullptr) {
      scratch = sectionScratch();
    }
    if (scratch == nullptr) {
      return PayloadStatus::outOfMemory;
    }
    output = {scratch.get(), quarnel::maxSectionBytes};
  }
  // The cast needs the section statuses to carry the same numbers as the payload statuses.
  return static_cast<PayloadStatus>(quarnel::checkEntry(entry, output).status);
}

// Sections whose decoded bytes fit in dst one after another, checked
// together through quarnel::checkSections so that several may be decoded
// at once on this core.
class JoinedGroup {
 public:
  static constexpr std::size_t most = 4;

  bool full() const { return count_ == most; }

  // The group must not be full: the index is not checked. decompressInto keeps to this by calling
  // check() as soon as the last place is taken.
  void add(const quarnel::SectionEntry& entry, std::span<std::uint8_t> output) {
    jobs_[count_++] = {entry.header, entry.data, 0, output};
  }

  // The bytes its sections wrote, or the error of the first that is not
  // ok, as checking them one by one would end (what the later ones wrote
  // is then among dst's unspecified bytes). Empty afterwards.
  std::int64_t check() {
    // The count is reset before anything can return, so the group is empty after an error too.
    // With nothing waiting the loop does not run and the result is 0, which makes the closing call
    // in decompressInto harmless.
    const std::size_t count = std::exchange(count_, 0);
    quarnel::checkSections(std::span(jobs_).first(count), std::span(verdicts_).first(count));
    std::int64_t written = 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (verdicts_[i].status != quarnel::SectionStatus::ok) {
        return errorOf(static_cast<PayloadStatus>(verdicts_[i].status));
      }
      written += jobs_[i].header.decompressedSize;
    }
    return written;
  }

 private:
  std::array<quarnel::SectionCheckJob, most> jobs_;
  std::array<quarnel::SectionVerdict, most> verdicts_;
  std::size_t count_ = 0;
};

// Example with capacity 100 and three sound sections of 40 bytes each: the first two join and
// placed becomes 80. The third finds 20 left, so the group is checked, written becomes 80, and the
// third is decoded into scratch. It is ok but has no room, so the result is
// QUARNEL_ERROR_CAPACITY_TOO_SMALL. Had it been damaged, that error would be returned instead.
std::int64_t decompressInto(Bytes src, std::uint8_t* dst, std::size_t capacity) {
  std::size_t written = 0;  // by the sections found ok
  std::size_t placed = 0;   // and by those waiting in the group
  Scratch scratch;
  JoinedGroup group;
  for (const quarnel::SectionEntry& entry : quarnel::SectionWalk(src)) {
    const std::size_t size = entry.header.decompressedSize;
    // written <= placed <= capacity holds throughout, so this subtraction cannot wrap. The two are
    // equal whenever the group is empty.
    const bool joins = entry.kind == quarnel::EntryKind::section && entry.missingBytes == 0 &&
                       capacity - placed >= size;
    if (joins) {
      group.add(entry, {dst + placed, size});
      placed += size;
      if (!group.full()) {
        continue;
      }
    }
    // Reached when the group is full or this entry cannot join. The waiting sections come earlier
    // in src, so they are settled first and the first error in file order is the one returned.
    const std::int64_t checked = group.check();
    if (checked < 0) {
      return checked;
    }
    written += static_cast<std::size_t>(checked);
    // An entry that joined was the one that filled the group, and has just been checked with it.
    if (joins) {
      continue;
    }
    // Trailing bytes, a section cut short or one without room: on its own.
    const std::span<std::uint8_t> room(dst + written, capacity - written);
    const PayloadStatus status = checkJoined(entry, room, scratch);
    if (status != PayloadStatus::ok) {
      return errorOf(status);
    }
    if (room.size() < size) {
      return QUARNEL_ERROR_CAPACITY_TOO_SMALL;
    }
    written += size;
    // Brings placed level with written again, so the next group starts right behind this section's
    // output.
    placed = written;
  }
  // Sections may still be waiting when the walk ends; without this last check they would be
  // neither decoded nor counted.
  const std::int64_t checked = group.check();
  return checked < 0 ? checked : static_cast<std::int64_t>(written) + checked;
}

// Fills the entry as if it were trailing bytes, with no verdict yet; walkAt has addVerdict
// overwrite that for real sections. The -1 values mean "not computed", as 0 can be a true result.
quarnel_section describeEntry(const quarnel::SectionEntry& entry) {
  quarnel_section s{};
  s.offset = entry.offset;
  s.size = entry.size;
  std::copy(entry.headerBytes.begin(), entry.headerBytes.end(), s.header);
  s.ch = entry.header.ch;
  s.checksum = entry.header.checksum;
  s.unpacked_size = entry.header.decompressedSize;
  s.packed_size = entry.header.compressedSize;
  s.data_length = quarnel::dataLength(entry.header);
  s.missing_bytes = entry.missingBytes;
  s.status = QUARNEL_STATUS_TRAILING_BYTES;
  s.fault = QUARNEL_FAULT_NONE;
  s.computed_checksum = -1;
  s.unread_bytes = -1;
  return s;
}

void addVerdict(quarnel_section& s, const quarnel::SectionVerdict& verdict) {
  s.status = static_cast<std::int32_t>(verdict.status);
  s.fault = static_cast<std::int32_t>(verdict.fault);
  // Without a complete decode these two have no meaning and keep their -1.
  if (verdict.decoded) {
    s.computed_checksum = verdict.computedChecksum;
    s.unread_bytes = verdict.unreadBytes;
  }
}

std::int64_t walkAt(Bytes src, std::size_t offset, quarnel_section& section, std::uint8_t* dst,
                    std::size_t capacity) {
  // An offset equal to the size is allowed, so a caller stepping by the returned sizes can end
  // there and get 0 rather than an error.
  if (offset > src.size()) {
    return QUARNEL_ERROR_BAD_OFFSET;
  }
  const std::optional<quarnel::SectionEntry> entry = quarnel::entryAt(src, offset);
  if (!entry) {
    return 0;
  }
  quarnel_section s = describeEntry(*entry);
  if (entry->kind == quarnel::EntryKind::section) {
    const std::size_t size = entry->header.decompressedSize;
    Scratch scratch;
    // A null dst asks for the description alone, but the verdict still needs a decode, so scratch
    // takes the output. With size 0 no allocation is made: a null dst has capacity 0 by the entry
    // check, which is enough.
    if (dst == nullptr && size != 0) {
      scratch = sectionScratch();
      if (scratch == nullptr) {
        return QUARNEL_ERROR_OUT_OF_MEMORY;
      }
      dst = scratch.get();
    } else if (capacity < size) {
      return QUARNEL_ERROR_CAPACITY_TOO_SMALL;
    }
    // A bad section is not an error of the call: the fault goes into the status fields and the
    // entry's size is still returned, so the caller can walk past it.
    addVerdict(s, quarnel::checkEntry(*entry, {dst, size}));
  }
  // Assigned only here, so the caller's struct stays unchanged on every error and at the end of
  // the walk.
  section = s;
  return static_cast<std::int64_t>(s.size);
}

}  // namespace

extern "C" {

int64_t quarnel_compress_bound(size_t src_size) noexcept {
  const std::optional<std::uint64_t> bound = quarnel::encodedPayloadBound(src_size);
  return bound ? static_cast<std::int64_t>(*bound) : QUARNEL_ERROR_INPUT_TOO_LARGE;
}

int64_t quarnel_compress(const void* src, size_t src_size, void* dst,
                         size_t dst_capacity) noexcept {
  if (isNullBuffer(src, src_size) || isNullBuffer(dst, dst_capacity)) {
    return QUARNEL_ERROR_NULL_BUFFER;
  }
  try {
    return compressInto(bytesOf(src, src_size), static_cast<std::uint8_t*>(dst), dst_capacity);
  } catch (...) {  // std::bad_alloc from the encoder's working memory
    return QUARNEL_ERROR_OUT_OF_MEMORY;
  }
}

int64_t quarnel_encode_prefix(const void* src, size_t src_size, void* dst, size_t dst_capacity,
                              size_t* consumed) noexcept {
  // Once these pointers pass, consumed is set to 0 and gets its real value only after the section
  // is copied. Later errors therefore leave it at 0, while a null buffer error leaves it
  // untouched.
  if (consumed == nullptr || isNullBuffer(src, src_size) || isNullBuffer(dst, dst_capacity)) {
    return QUARNEL_ERROR_NULL_BUFFER;
  }
  *consumed = 0;
  if (src_size == 0) {
    return QUARNEL_ERROR_EMPTY;
  }
  const quarnel::PrefixSection prefix = quarnel::encodePrefix(bytesOf(src, src_size));
  const std::vector<std::uint8_t>& section = prefix.section.bytes;
  if (prefix.section.status == quarnel::EncodeStatus::outOfMemory) {
    return QUARNEL_ERROR_OUT_OF_MEMORY;
  }
  if (prefix.section.status != quarnel::EncodeStatus::ok) {
    return QUARNEL_ERROR_SECTION_TOO_LARGE;  // cannot happen: one byte always fits
  }
  if (section.size() > dst_capacity) {
    return QUARNEL_ERROR_CAPACITY_TOO_SMALL;
  }
  std::copy(section.begin(), section.end(), static_cast<std::uint8_t*>(dst));
  *consumed = prefix.consumed;
  return static_cast<std::int64_t>(section.size());
}

int64_t quarnel_decompressed_size(const void* src, size_t src_size) noexcept {
  if (isNullBuffer(src, src_size)) {
    return QUARNEL_ERROR_NULL_BUFFER;
  }
  const quarnel::PayloadSize total = quarnel::decodedPayloadSize(bytesOf(src, src_size));
  if (total.status != PayloadStatus::ok) {
    return errorOf(total.status);
  }
  return static_cast<std::int64_t>(total.size);
}

// On an error dst may already hold the output of earlier sections; the code does not say how much.
int64_t quarnel_decompress(const void* src, size_t src_size, void* dst,
                           size_t dst_capacity) noexcept {
  if (isNullBuffer(src, src_size) || isNullBuffer(dst, dst_capacity)) {
    return QUARNEL_ERROR_NULL_BUFFER;
  }
  return decompressInto(bytesOf(src, src_size), static_cast<std::uint8_t*>(dst), dst_capacity);
}

int64_t quarnel_walk(const void* src, size_t src_size, size_t offset, quarnel_section* section,
                     void* dst, size_t dst_capacity) noexcept {
  if (section == nullptr || isNullBuffer(src, src_size) || isNullBuffer(dst, dst_capacity)) {
    return QUARNEL_ERROR_NULL_BUFFER;
  }
  return walkAt(bytesOf(src, src_size), offset, *section, static_cast<std::uint8_t*>(dst),
                dst_capacity);
}

const char* quarnel_status_name(int32_t status) noexcept {
  // The range is tested before the cast, so payloadStatusName is given only numbers between the
  // first and last status.
  if (status < QUARNEL_STATUS_OK || status > QUARNEL_STATUS_TRAILING_BYTES) {
    return "unknown";
  }
  return quarnel::payloadStatusName(static_cast<PayloadStatus>(status));
}

const char* quarnel_fault_name(int32_t fault) noexcept {
  if (fault < QUARNEL_FAULT_NONE || fault > QUARNEL_FAULT_COPY_OUT_OF_RANGE) {
    return "unknown";
  }
  return quarnel::faultName(static_cast<quarnel::DecodeFault>(fault));
}

}  // extern "C"
