// The walk over a file of sections held in memory: a 10-byte header, the
// data its compressedSize states, the next header right after. What the
// walk meets is an entry: a section, whole or cut short by the end of the
// buffer (the last entry then), or 1 to 9 trailing bytes after the last
// section, too few for a header.
//
//   for (const quarnel::SectionEntry& entry : quarnel::SectionWalk(file)) { ... }
//
// Entries point into the buffer, which must outlive them. Nothing here
// allocates, throws or reads outside the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>

#include "quarnel/api.h"
#include "quarnel/section_check.h"
#include "quarnel/section_header.h"

namespace quarnel {

enum class EntryKind : std::uint8_t { section, trailingBytes };

struct SectionEntry {
  EntryKind kind = EntryKind::section;
  std::uint64_t offset = 0;   // of the entry's first byte in the buffer
  std::uint64_t size = 0;     // bytes of the buffer it takes; the next entry is at offset + size
  HeaderBytes headerBytes{};  // trailing bytes: those bytes, then zeros
  SectionHeader header{};     // headerFromBytes(headerBytes)
  std::span<const std::uint8_t> data;  // the data bytes the buffer holds (none for trailing bytes)
  std::uint32_t missingBytes = 0;      // data bytes the buffer ends before
};

// The entry at offset, or nothing when offset is at or past the end.
[[nodiscard]] QUARNEL_API std::optional<SectionEntry> entryAt(std::span<const std::uint8_t> file,
                                                              std::uint64_t offset) noexcept;

// The verdict on a section entry, its decoded bytes in output (at least
// header.decompressedSize bytes; see checkSection). The data a truncated
// section lacks reads as 0; it is filled in on the stack, which costs 64 KB
// more than checking a whole section. Trailing bytes are no section: their
// verdict is truncated, not decoded, and output is not touched.
[[nodiscard]] QUARNEL_API SectionVerdict checkEntry(const SectionEntry& entry,
                                                    std::span<std::uint8_t> output) noexcept;

// The walk as a range of entries, in file order.
class SectionWalk {
 public:
  class iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = SectionEntry;
    using difference_type = std::ptrdiff_t;
    using pointer = const SectionEntry*;
    using reference = const SectionEntry&;

    iterator() = default;
    iterator(std::span<const std::uint8_t> file, std::uint64_t offset)
        : file_(file), entry_(entryAt(file, offset)) {}

    reference operator*() const { return *entry_; }
    pointer operator->() const { return &*entry_; }
    iterator& operator++() {
      entry_ = entryAt(file_, entry_->offset + entry_->size);
      return *this;
    }
    void operator++(int) { ++*this; }
    // Iterators are equal when both are at the end or at the same offset.
    friend bool operator==(const iterator& a, const iterator& b) {
      return a.entry_.has_value() == b.entry_.has_value() &&
             (!a.entry_ || a.entry_->offset == b.entry_->offset);
    }

   private:
    std::span<const std::uint8_t> file_;
    std::optional<SectionEntry> entry_;
  };

  explicit SectionWalk(std::span<const std::uint8_t> file) : file_(file) {}
  [[nodiscard]] iterator begin() const { return {file_, 0}; }
  [[nodiscard]] iterator end() const { return {}; }

 private:
  std::span<const std::uint8_t> file_;
};

}  // namespace quarnel
