// Joining the decoded bytes of a file's sections, and their sum from the
// headers alone.
#include <new>

#include "codec/payload_status.h"
#include "quarnel/payload.h"
#include "quarnel/section_walk.h"

namespace quarnel {

const char* payloadStatusName(PayloadStatus status) noexcept {
  switch (status) {
    case PayloadStatus::ok:
    case PayloadStatus::checksumMismatch:
    case PayloadStatus::damaged:
    case PayloadStatus::truncated:
    case PayloadStatus::empty:
      // The cast back relies on both enums giving these five statuses the same numbers;
      // codec/payload_status.h asserts that for empty.
      return statusName(static_cast<SectionStatus>(status));
    case PayloadStatus::trailingBytes:
      return "trailing bytes";
    case PayloadStatus::outOfMemory:
      return "out of memory";
  }
  return "?";
}

// Adds up what the headers state and decodes nothing, so a section with a wrong checksum still
// counts. At the first trailing or cut-off entry it stops, leaving in size the sum of the entries
// before it.
PayloadSize decodedPayloadSize(std::span<const std::uint8_t> file) noexcept {
  PayloadSize total;
  for (const SectionEntry& entry : SectionWalk(file)) {
    if (entry.kind == EntryKind::trailingBytes) {
      total.status = PayloadStatus::trailingBytes;
      break;
    }
    if (entry.missingBytes != 0) {
      total.status = PayloadStatus::truncated;
      break;
    }
    total.size += entry.header.decompressedSize;
  }
  return total;
}

DecodedPayload decodePayload(std::span<const std::uint8_t> file) noexcept {
  DecodedPayload decoded;
  try {
    for (const SectionEntry& entry : SectionWalk(file)) {
      decoded.stopOffset = entry.offset;
      const std::size_t had = decoded.bytes.size();
      decoded.bytes.resize(had + entry.header.decompressedSize);
      // The span is taken after the resize, which may have moved the bytes.
      const PayloadStatus status = entryStatus(entry, std::span(decoded.bytes).subspan(had));
      if (status != PayloadStatus::ok) {
        decoded.status = status;
        // Drops the failing section's output, so the caller keeps the sections before it, with
        // stopOffset at the entry that failed.
        decoded.bytes.resize(had);
        return decoded;
      }
    }
  } catch (const std::bad_alloc&) {
    // Here the bytes already joined are given up too; stopOffset still names the entry in hand.
    return {PayloadStatus::outOfMemory, decoded.stopOffset, {}};
  }
  decoded.stopOffset = file.size();
  return decoded;
}

}  // namespace quarnel
