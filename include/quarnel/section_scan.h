// Finding sections anywhere in a buffer. A file of sections has no mark
// and no index, so a section is known only by being sound where it stands:
// its header's sizes fit the buffer, its data decodes without a fault, the
// decoding fetches every data byte exactly, and the checksum matches. Sound
// sections that follow each other with nothing between them form a run.
//
// A cheap look at the header's sizes rejects almost every offset of data
// that holds no sections, and a running XOR of the data bytes against the
// header's checksum almost every one left, before anything is decoded.
// Nothing here allocates, throws or reads outside the buffer; the scratch
// a call takes receives decoded bytes and must hold scanDecodeBytes, and
// the search for a run is fastest with scanScratchBytes, whose rest holds
// the running XOR.
#pragma once

#include <cstdint>
#include <span>

#include "quarnel/api.h"
#include "quarnel/section_header.h"

namespace quarnel {

inline constexpr std::size_t scanDecodeBytes = maxSectionBytes;
// A section's data ends at most maxSectionBytes past where its header
// starts; the running XORs are kept that far ahead of the search and some
// way further, so that they move on a few times per 64 KiB, and twice that
// many back from the furthest one cover every section the search tests.
inline constexpr std::size_t scanXorBytes = std::size_t{1} << 17;
inline constexpr std::size_t scanScratchBytes = scanDecodeBytes + scanXorBytes;

// Sound sections that chain: the first at offset, each next header right
// after the one before, length bytes in all.
struct SectionRun {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  std::uint64_t sections = 0;
  std::uint64_t decodedBytes = 0;
};

// Whether the 10 bytes at offset could start a section an encoder writes:
// its data is at least one byte and inside the buffer, ch is 1 to 8 and the
// decoded size is within what that many bits can decode to. Only the
// header is read. The search for a section takes only these offsets; a
// section that chains from a sound one need only be sound.
[[nodiscard]] QUARNEL_API bool plausibleSectionAt(std::span<const std::uint8_t> buffer,
                                                  std::uint64_t offset) noexcept;

// The size in the buffer of the sound section at offset, header included;
// 0 when none starts there.
[[nodiscard]] QUARNEL_API std::uint32_t soundSectionAt(std::span<const std::uint8_t> buffer,
                                                       std::uint64_t offset,
                                                       std::span<std::uint8_t> scratch) noexcept;

// The run of sound sections that starts at offset (no sections when none
// starts there).
[[nodiscard]] QUARNEL_API SectionRun runAt(std::span<const std::uint8_t> buffer,
                                           std::uint64_t offset,
                                           std::span<std::uint8_t> scratch) noexcept;

// The offset of the first sound section that starts in [from, until), or
// until when none does (until is taken as at most the buffer's size). A
// section is judged on the bytes it covers alone, so a reader that holds a
// stream in blocks finds the same sections as in the whole stream at every
// offset that lies maxSectionBytes or more before its block's end.
[[nodiscard]] QUARNEL_API std::uint64_t nextSoundSection(std::span<const std::uint8_t> buffer,
                                                         std::uint64_t from, std::uint64_t until,
                                                         std::span<std::uint8_t> scratch) noexcept;

// The first run that starts at or after from and either holds at least
// minSections sections or ends exactly at the buffer's end; a run with no
// sections, at the buffer's end, when there is none. Offsets inside a
// shorter run are searched too, since a false start may hide a true one.
// With less scratch than scanScratchBytes (but at least scanDecodeBytes)
// the verdicts are the same, found without the running XOR.
[[nodiscard]] QUARNEL_API SectionRun nextSectionRun(std::span<const std::uint8_t> buffer,
                                                    std::uint64_t from, std::uint64_t minSections,
                                                    std::span<std::uint8_t> scratch) noexcept;

// What the scan of data of unknown kind reports. A lone section of a few
// bytes turns up by chance in machine code now and then; two that chain,
// or one of loneSectionMinBytes bytes or more, never did in any data
// measured. all reports every run.
enum class ScanStrength : std::uint8_t { sure, all };

inline constexpr std::uint64_t loneSectionMinBytes = 64;

// The first run at or after from that the strength reports; a run with no
// sections, at the buffer's end, when there is none. The next call takes
// from = run.offset + run.length.
[[nodiscard]] QUARNEL_API SectionRun scanNextRun(std::span<const std::uint8_t> buffer,
                                                 std::uint64_t from, ScanStrength strength,
                                                 std::span<std::uint8_t> scratch) noexcept;

// A search over one buffer that keeps its place between calls: the
// candidates found ahead and the running XOR, which a fresh search builds
// again over about 100 KiB. Each call returns what the free function of
// its name returns for the same arguments; a walk whose calls take
// increasing offsets (until may change from call to call, minSections not)
// searches the buffer once. A call that goes back before the offsets
// already judged, or asks for the other kind or another minSections,
// starts the search afresh.
//
// The scratch is as the free functions take it. Each call overwrites its
// first scanDecodeBytes; the rest holds the running XOR between calls, so
// nothing else may write there while the search is in use.
class QUARNEL_API SectionSearch {
 public:
  SectionSearch(std::span<const std::uint8_t> buffer, std::span<std::uint8_t> scratch) noexcept;
  SectionSearch(const SectionSearch&) = delete;
  SectionSearch& operator=(const SectionSearch&) = delete;

  // As the free nextSoundSection over the buffer.
  [[nodiscard]] std::uint64_t nextSoundSection(std::uint64_t from, std::uint64_t until) noexcept;
  // As the free nextSectionRun over the buffer.
  [[nodiscard]] SectionRun nextSectionRun(std::uint64_t from, std::uint64_t minSections) noexcept;
  // As the free scanNextRun over the buffer.
  [[nodiscard]] SectionRun scanNextRun(std::uint64_t from, ScanStrength strength) noexcept;

  // The room the candidate search takes inside the object.
  static constexpr std::size_t placeBytes = 8448;

 private:
  enum class Kind : std::uint8_t { none, sound, run };

  std::span<const std::uint8_t> buffer_;
  std::span<std::uint8_t> scratch_;
  std::uint8_t filter_;
  Kind kind_ = Kind::none;
  std::uint64_t bound_ = 0;     // the minSections of the calls since the start
  std::uint64_t started_ = 0;   // where the search started
  std::uint64_t resumeAt_ = 0;  // every candidate in [started_, it) was turned away
  alignas(8) unsigned char place_[placeBytes];

  friend struct SectionSearchAccess;
};

}  // namespace quarnel
