// A run of consecutive sections read and checked together: the unit of work
// that test, list and extract hand to their worker threads. Handing over
// sections one at a time would cost more in thread hand-offs than decoding a
// small section takes, so a batch gathers sections up to a count and a byte
// budget; its buffers are kept and reused from batch to batch, which bounds
// the memory whatever the file's length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pack/section_check.h"
#include "pack/section_reader.h"

namespace quarnel::pack {

inline constexpr std::size_t batchMostSections = 256;
// Buffer bytes a batch holds, data and decoded bytes together; it always
// takes at least one section. Counting the buffers' capacity rather than
// the sizes in use keeps what a batch holds on to within the budget and one
// section, however the sizes of the sections vary from batch to batch.
inline constexpr std::size_t batchByteBudget = 64 * 1024;

struct CheckedSection {
  SectionRecord record;
  std::vector<std::uint8_t> output;  // the decoded bytes
  SectionVerdict verdict;
};

struct SectionBatch {
  std::vector<CheckedSection> sections;  // the first count are this batch's
  std::size_t count = 0;
  std::string text;  // what the batch's consumer will print, when it prints
};

// Fills the batch with sections from readOne(SectionRecord&), which returns
// false when there are no more. True when the batch holds any.
template <typename ReadOne>
bool fillBatch(SectionBatch& batch, ReadOne readOne) {
  batch.count = 0;
  std::size_t bytes = 0;
  while (batch.count < batchMostSections && bytes < batchByteBudget) {
    if (batch.sections.size() == batch.count) {
      batch.sections.emplace_back();
    }
    CheckedSection& next = batch.sections[batch.count];
    if (!readOne(next.record)) {
      break;
    }
    const std::size_t outputBytes = next.record.header.decompressedSize;
    bytes += next.record.data.capacity() +
             (next.output.capacity() > outputBytes ? next.output.capacity() : outputBytes);
    ++batch.count;
  }
  return batch.count != 0;
}

// Checks every section of the batch; a pure function of the records.
void checkBatch(SectionBatch& batch);

}  // namespace quarnel::pack
