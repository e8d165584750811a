// The streaming decoder: an entry's bytes are gathered until its header
// and the data the header states are there, then the section is checked
// and its decoded bytes go straight to the caller's payload.
#include <algorithm>
#include <new>

#include "quarnel/payload_stream.h"
#include "quarnel/section_check.h"

namespace quarnel {
namespace {

std::size_t entryBytesNeeded(const std::vector<std::uint8_t>& entry) {
  if (entry.size() < sectionHeaderSize) {
    return sectionHeaderSize;
  }
  const SectionHeader header = headerFromBytes(std::span(entry).first<sectionHeaderSize>());
  return sectionHeaderSize + dataLength(header);
}

// Checks the whole section, its decoded bytes appended to payload when ok.
PayloadStatus takeSection(const std::vector<std::uint8_t>& section,
                          std::vector<std::uint8_t>& payload) {
  const SectionHeader header = headerFromBytes(std::span(section).first<sectionHeaderSize>());
  const std::size_t had = payload.size();
  payload.resize(had + header.decompressedSize);
  const SectionVerdict verdict = checkSection(header, std::span(section).subspan(sectionHeaderSize),
                                              0, std::span(payload).subspan(had));
  if (verdict.status != SectionStatus::ok) {
    payload.resize(had);
  }
  return static_cast<PayloadStatus>(verdict.status);
}

}  // namespace

PayloadStatus PayloadDecoder::push(std::span<const std::uint8_t> bytes,
                                   std::vector<std::uint8_t>& payload) noexcept {
  try {
    while (!stopped_ && !bytes.empty()) {
      const std::size_t take = std::min(entryBytesNeeded(section_) - section_.size(), bytes.size());
      section_.insert(section_.end(), bytes.begin(),
                      bytes.begin() + static_cast<std::ptrdiff_t>(take));
      bytes = bytes.subspan(take);
      if (section_.size() < entryBytesNeeded(section_)) {
        continue;
      }
      status_ = takeSection(section_, payload);
      stopped_ = status_ != PayloadStatus::ok;
      if (!stopped_) {
        offset_ += section_.size();
        section_.clear();
      }
    }
  } catch (const std::bad_alloc&) {
    status_ = PayloadStatus::outOfMemory;
    stopped_ = true;
  }
  return status_;
}

PayloadStatus PayloadDecoder::finish() noexcept {
  if (!stopped_ && !section_.empty()) {
    status_ = section_.size() < sectionHeaderSize ? PayloadStatus::trailingBytes
                                                  : PayloadStatus::truncated;
    stopped_ = true;
  }
  return status_;
}

}  // namespace quarnel
