// The scan: the candidates codec/scan_filter.h finds, each decoded.
#include "quarnel/section_scan.h"

#include <algorithm>
#include <new>
#include <type_traits>

#include "codec/scan_filter.h"
#include "codec/section_decoder.h"

namespace quarnel {
namespace {

std::uint32_t sizeAt(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0] << 8 | bytes[1]);
}

// Whether the sizes at offset leave room for a section that decodes.
bool sizesFit(std::span<const std::uint8_t> buffer, std::uint64_t offset) {
  if (offset > buffer.size() || buffer.size() - offset <= sectionHeaderSize) {
    return false;
  }
  const std::uint8_t* header = buffer.data() + offset;
  const std::uint32_t compressed = sizeAt(header + 8);
  // A compressedSize of 10 or less leaves no data (or wraps past the
  // largest section), and a stream of data decodes to at least one byte.
  return compressed > sectionHeaderSize && compressed <= buffer.size() - offset &&
         sizeAt(header + 4) != 0;
}

// A stream gets this many commands from the reference decoder, which
// stops at the first fault, before anything costs more: data that holds
// no section meets one within a few (a copy before any literal is out of
// range).
constexpr int firstCommands = 16;

bool startsSound(const SectionHeader& header, std::span<const std::uint8_t> data,
                 std::span<std::uint8_t> scratch) {
  return firstCommandsSound(data.data(), scratch.data(), header.ch,
                            static_cast<std::int32_t>(data.size()), header.decompressedSize,
                            firstCommands);
}

// The fast decoder's verdict, which is checkSection's: what it costs beyond
// the reference one (a copy of the stream before it starts) is small
// against decoding a whole section. A sound stream fetches every byte it is
// given: data it leaves unread belongs to no section.
bool decodesSound(const SectionHeader& header, std::span<const std::uint8_t> data,
                  std::span<std::uint8_t> scratch) {
  const DecodeResult result =
      decodeSectionData(data, header.ch, scratch.first(header.decompressedSize));
  return result.fault == DecodeFault::none && result.unreadBytes == 0 &&
         (result.checksum & 0xFFu) == header.checksum;
}

std::uint8_t xorOf(std::span<const std::uint8_t> data) {
  std::uint8_t sum = 0;
  for (const std::uint8_t b : data) {
    sum = static_cast<std::uint8_t>(sum ^ b);
  }
  return sum;
}

// Whether the plausible header at offset, whose checksum already matched
// the XOR of its data, starts a sound section. In machine code one in a
// few hundred plausible headers gets that far by chance, and its first
// commands turn almost every such one away.
bool soundBehindChecksum(std::span<const std::uint8_t> buffer, std::uint64_t offset,
                         std::span<std::uint8_t> scratch) {
  const SectionHeader header = headerFromBytes(buffer.subspan(offset).first<sectionHeaderSize>());
  const auto data = buffer.subspan(offset + sectionHeaderSize, dataLength(header));
  return startsSound(header, data, scratch) && decodesSound(header, data, scratch);
}

// Offsets that leave room for a header and a byte of data, up to until.
std::uint64_t lastOffset(std::span<const std::uint8_t> buffer, std::uint64_t until) {
  return std::min<std::uint64_t>(
      until, buffer.size() > sectionHeaderSize ? buffer.size() - sectionHeaderSize : 0);
}

// The running XOR's ring when the scratch holds one, else none.
std::span<std::uint8_t> ringOf(std::span<std::uint8_t> scratch) {
  return scratch.size() >= scanScratchBytes ? scratch.subspan(scanDecodeBytes, scanXorBytes)
                                            : std::span<std::uint8_t>{};
}

}  // namespace

// Where the candidate search of a SectionSearch lives and how a call takes
// it up: afresh when it goes back before the search's start or asks for
// another kind, else at the first offset not yet judged.
struct SectionSearchAccess {
  using Kind = SectionSearch::Kind;

  static CandidateSearch& candidates(SectionSearch& s) {
    return *std::launder(reinterpret_cast<CandidateSearch*>(s.place_));
  }

  static void setFilter(SectionSearch& s, ScanFilter filter) {
    s.filter_ = static_cast<std::uint8_t>(filter);
    s.kind_ = Kind::none;
  }

  static std::uint64_t resumeFrom(SectionSearch& s, std::uint64_t from, Kind kind,
                                  std::uint64_t bound) {
    if (s.kind_ == kind && s.bound_ == bound && from >= s.started_) {
      if (from > s.resumeAt_) {
        s.started_ = from;  // the offsets passed over were never judged
        s.resumeAt_ = from;
      }
      return s.resumeAt_;
    }
    new (s.place_) CandidateSearch(s.buffer_, from, lastOffset(s.buffer_, s.buffer_.size()),
                                   ringOf(s.scratch_), static_cast<ScanFilter>(s.filter_));
    s.kind_ = kind;
    s.bound_ = bound;
    s.started_ = from;
    s.resumeAt_ = from;
    return from;
  }
};

static_assert(sizeof(CandidateSearch) <= SectionSearch::placeBytes);
static_assert(alignof(CandidateSearch) <= 8);
static_assert(std::is_trivially_destructible_v<CandidateSearch>);

SectionSearch::SectionSearch(std::span<const std::uint8_t> buffer,
                             std::span<std::uint8_t> scratch) noexcept
    : buffer_(buffer), scratch_(scratch), filter_(static_cast<std::uint8_t>(bestScanFilter())) {}

std::uint64_t SectionSearch::nextSoundSection(std::uint64_t from, std::uint64_t until) noexcept {
  until = std::min<std::uint64_t>(until, buffer_.size());
  const std::uint64_t last = lastOffset(buffer_, until);
  if (from >= last) {
    return until;
  }
  const bool fast = scratch_.size() >= scanScratchBytes;
  const auto decodeScratch = scratch_.first(fast ? scanDecodeBytes : scratch_.size());
  CandidateSearch& search = SectionSearchAccess::candidates(*this);
  for (std::uint64_t offset = SectionSearchAccess::resumeFrom(*this, from, Kind::sound, 0);;
       ++offset) {
    offset = search.next(offset);
    resumeAt_ = offset;
    if (offset >= last) {
      return until;
    }
    if (fast ? soundBehindChecksum(buffer_, offset, decodeScratch)
             : soundSectionAt(buffer_, offset, decodeScratch) != 0) {
      return offset;
    }
  }
}

SectionRun SectionSearch::nextSectionRun(std::uint64_t from, std::uint64_t minSections) noexcept {
  const bool fast = scratch_.size() >= scanScratchBytes;
  const auto decodeScratch = scratch_.first(fast ? scanDecodeBytes : scratch_.size());
  const std::uint64_t last = lastOffset(buffer_, buffer_.size());
  CandidateSearch& search = SectionSearchAccess::candidates(*this);
  for (std::uint64_t offset = SectionSearchAccess::resumeFrom(*this, from, Kind::run, minSections);;
       ++offset) {
    offset = search.next(offset);
    resumeAt_ = offset;
    if (offset >= last) {
      return SectionRun{buffer_.size(), 0, 0, 0};
    }
    const SectionRun run = runAt(buffer_, offset, decodeScratch);
    if (run.sections != 0 &&
        (run.sections >= minSections || run.offset + run.length == buffer_.size())) {
      return run;
    }
  }
}

SectionRun SectionSearch::scanNextRun(std::uint64_t from, ScanStrength strength) noexcept {
  for (std::uint64_t at = from;;) {
    const SectionRun run = nextSectionRun(at, 1);
    if (run.sections == 0 || strength == ScanStrength::all || run.sections >= 2 ||
        run.length >= loneSectionMinBytes) {
      return run;
    }
    at = run.offset + 1;
  }
}

std::uint64_t nextSoundSectionUsing(ScanFilter filter, std::span<const std::uint8_t> buffer,
                                    std::uint64_t from, std::uint64_t until,
                                    std::span<std::uint8_t> scratch) noexcept {
  SectionSearch search(buffer, scratch);
  SectionSearchAccess::setFilter(search, filter);
  return search.nextSoundSection(from, until);
}

SectionRun nextSectionRunUsing(ScanFilter filter, std::span<const std::uint8_t> buffer,
                               std::uint64_t from, std::uint64_t minSections,
                               std::span<std::uint8_t> scratch) noexcept {
  SectionSearch search(buffer, scratch);
  SectionSearchAccess::setFilter(search, filter);
  return search.nextSectionRun(from, minSections);
}

bool plausibleSectionAt(std::span<const std::uint8_t> buffer, std::uint64_t offset) noexcept {
  return offset <= buffer.size() && buffer.size() - offset > sectionHeaderSize &&
         plausibleHeader(buffer.data() + offset, buffer.size() - offset);
}

std::uint32_t soundSectionAt(std::span<const std::uint8_t> buffer, std::uint64_t offset,
                             std::span<std::uint8_t> scratch) noexcept {
  if (!sizesFit(buffer, offset) || scratch.size() < scanDecodeBytes) {
    return 0;
  }
  const auto headerBytes = buffer.subspan(offset).first<sectionHeaderSize>();
  const SectionHeader header = headerFromBytes(headerBytes);
  const auto data = buffer.subspan(offset + sectionHeaderSize, dataLength(header));
  // A sound stream's checksum is the XOR of its bytes, each fetched once.
  if (!startsSound(header, data, scratch) || xorOf(data) != header.checksum ||
      !decodesSound(header, data, scratch)) {
    return 0;
  }
  return header.compressedSize;
}

SectionRun runAt(std::span<const std::uint8_t> buffer, std::uint64_t offset,
                 std::span<std::uint8_t> scratch) noexcept {
  SectionRun run{offset, 0, 0, 0};
  while (const std::uint32_t size = soundSectionAt(buffer, offset + run.length, scratch)) {
    run.decodedBytes += sizeAt(buffer.data() + offset + run.length + 4);
    run.length += size;
    ++run.sections;
  }
  return run;
}

std::uint64_t nextSoundSection(std::span<const std::uint8_t> buffer, std::uint64_t from,
                               std::uint64_t until, std::span<std::uint8_t> scratch) noexcept {
  return nextSoundSectionUsing(bestScanFilter(), buffer, from, until, scratch);
}

SectionRun nextSectionRun(std::span<const std::uint8_t> buffer, std::uint64_t from,
                          std::uint64_t minSections, std::span<std::uint8_t> scratch) noexcept {
  return nextSectionRunUsing(bestScanFilter(), buffer, from, minSections, scratch);
}

SectionRun scanNextRun(std::span<const std::uint8_t> buffer, std::uint64_t from,
                       ScanStrength strength, std::span<std::uint8_t> scratch) noexcept {
  SectionSearch search(buffer, scratch);
  return search.scanNextRun(from, strength);
}

}  // namespace quarnel
