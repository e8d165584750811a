// The scan's first stage: the offsets of a buffer worth decoding from.
// An offset is a candidate when its header is plausible (plausibleSectionAt)
// and, with the running XOR, its data XORs to its checksum. On data that
// holds no sections almost every offset fails, so the search goes 64
// offsets a step: a vector test of the header's fields keeps the offsets
// that could pass (a byte of ch 1 to 8, a decoded size that is not 0, a
// stored size above 10), a few thousand at a time, and then each of those
// is tested in full in a loop without a branch.
//
// The XOR of a candidate's data comes from a ring of running XORs kept far
// enough ahead of the search, one vector at a time, that every candidate of
// a batch finds both ends of its data in it.
#pragma once

#include <cstdint>
#include <span>

#include "quarnel/section_scan.h"

namespace quarnel {

// The loops the first stage can run. They find the same candidates; the
// wider ones turn more offsets away per step. `portable` is plain C++ and
// runs everywhere, sse2 on every x86-64 machine, avx2 on those with AVX2,
// avx512 on those with AVX-512 BW.
enum class ScanFilter : std::uint8_t { portable, sse2, avx2, avx512 };

// Whether this machine runs the filter.
bool scanFilterRuns(ScanFilter filter) noexcept;
// The widest filter this machine runs.
ScanFilter bestScanFilter() noexcept;

// Whether the header at bytes could start a section an encoder writes,
// with room bytes from it to the buffer's end (more than 10).
bool plausibleHeader(const std::uint8_t* header, std::uint64_t room) noexcept;

// The offsets a search tests at once: their candidates are found in two
// loops, one that keeps the offsets whose fields could pass, and one with
// no branch that tests each in full, so that neither waits on the other.
inline constexpr std::size_t scanBatchBytes = 4096;

// What a search holds between calls.
struct CandidateState {
  const std::uint8_t* bytes = nullptr;
  std::uint64_t size = 0;
  std::uint64_t last = 0;        // offsets searched are below it
  std::uint8_t* ring = nullptr;  // scanXorBytes running XORs, or none
  std::uint64_t reached = 0;     // the ring holds the XORs up to here
  std::uint8_t running = 0;      // the XOR of the bytes from its start to reached
  std::uint64_t batch = 0;       // the offsets tested last: [batch, batchEnd)
  std::uint64_t batchEnd = 0;
  std::size_t count = 0;  // their candidates, as offsets from batch
  std::size_t taken = 0;  // how many of them next() has passed
  // The offsets kept, then the candidates among them; room for a vector's
  // worth written past the last.
  std::uint16_t offsets[scanBatchBytes + 16] = {};
};

// The candidates in [from, last) of a buffer, in increasing order.
class CandidateSearch {
 public:
  // last is at most the buffer's size less 10; ring holds scanXorBytes or
  // is empty, for a search on the header alone. A filter this machine does
  // not run is taken as portable.
  CandidateSearch(std::span<const std::uint8_t> buffer, std::uint64_t from, std::uint64_t last,
                  std::span<std::uint8_t> ring, ScanFilter filter) noexcept;

  // The first candidate at or after at, or last when none is left. at is
  // at least from and no less than any earlier call's.
  std::uint64_t next(std::uint64_t at) noexcept;

 private:
  CandidateState state_;
  void (*search_)(CandidateState&, std::uint64_t);
};

// nextSoundSection and nextSectionRun with the filter chosen, so that
// tests compare each filter this machine runs with the portable one.
std::uint64_t nextSoundSectionUsing(ScanFilter filter, std::span<const std::uint8_t> buffer,
                                    std::uint64_t from, std::uint64_t until,
                                    std::span<std::uint8_t> scratch) noexcept;
SectionRun nextSectionRunUsing(ScanFilter filter, std::span<const std::uint8_t> buffer,
                               std::uint64_t from, std::uint64_t minSections,
                               std::span<std::uint8_t> scratch) noexcept;

}  // namespace quarnel
