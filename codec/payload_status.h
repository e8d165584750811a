// The status of a walk's entry as a walk's end sees it: its section's
// verdict, or trailing bytes.
#pragma once

#include <span>

#include "quarnel/payload.h"
#include "quarnel/section_walk.h"

namespace quarnel {

static_assert(static_cast<int>(PayloadStatus::empty) == static_cast<int>(SectionStatus::empty));

inline PayloadStatus payloadStatusOf(SectionStatus status) {
  return static_cast<PayloadStatus>(status);
}

// Checks the entry into output (see checkEntry).
inline PayloadStatus entryStatus(const SectionEntry& entry, std::span<std::uint8_t> output) {
  if (entry.kind == EntryKind::trailingBytes) {
    return PayloadStatus::trailingBytes;
  }
  return payloadStatusOf(checkEntry(entry, output).status);
}

}  // namespace quarnel
