// The streaming encoder: once maxSectionBytes bytes are held, the next
// section is fixed, since the longest fitting prefix is sought among that
// many bytes and no more; at the end, what is held is cut the same way.
#include <algorithm>
#include <new>

#include "codec/section_split.h"
#include "quarnel/payload_stream.h"

namespace quarnel {
namespace {

void emitPiece(std::vector<std::uint8_t>& held, std::vector<std::uint8_t>& sections) {
  const SplitPiece piece = encodeLongestPrefix(held.data(), held.size());
  sections.insert(sections.end(), piece.section.bytes.begin(), piece.section.bytes.end());
  held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(piece.length));
}

}  // namespace

EncodeStatus PayloadEncoder::push(std::span<const std::uint8_t> bytes,
                                  std::vector<std::uint8_t>& sections) noexcept {
  try {
    held_.reserve(maxSectionBytes);
    while (!bytes.empty()) {
      const std::size_t take = std::min(maxSectionBytes - held_.size(), bytes.size());
      held_.insert(held_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
      bytes = bytes.subspan(take);
      if (held_.size() == maxSectionBytes) {
        emitPiece(held_, sections);
      }
    }
  } catch (const std::bad_alloc&) {
    return EncodeStatus::outOfMemory;
  }
  return EncodeStatus::ok;
}

EncodeStatus PayloadEncoder::finish(std::vector<std::uint8_t>& sections) noexcept {
  try {
    while (!held_.empty()) {
      emitPiece(held_, sections);
    }
  } catch (const std::bad_alloc&) {
    return EncodeStatus::outOfMemory;
  }
  return EncodeStatus::ok;
}

}  // namespace quarnel
