// A run of consecutive sections read and checked together: the unit of work
// that test, list and extract hand to their worker threads. Handing over
// sections one at a time would cost more in thread hand-offs than decoding a
// small section takes, so a batch gathers sections up to a count and a byte
// budget; its buffers are kept and reused from batch to batch, which bounds
// the memory whatever the file's length.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pack/walk/section_check.h"
#include "pack/walk/section_reader.h"

namespace quarnel::pack {

inline constexpr std::size_t batchMostSections = 256;
// Buffer bytes a batch holds, data and decoded bytes together; it always
// takes at least one section. Counting the buffers' capacity rather than
// the sizes in use keeps what a batch holds on to within the budget and one
// section, however the sizes of the sections vary from batch to batch.
inline constexpr std::size_t batchByteBudget = 64 * 1024;
// From a file read headers first, where filling a batch never waits on the
// input, a few of the largest sections a batch: one a batch made the
// hand-offs between threads cost about as much as the decoding.
inline constexpr std::size_t headersFirstBatchByteBudget = 256 * 1024;

// Ring slots a thread for batches (see ordered_work.h). The calling thread
// decodes a batch now and then, and fills none meanwhile; four batches a
// thread keep the workers busy through that where two did not. Read
// headers first, a batch that keeps no bytes (BatchKeeps below) holds
// little more than the headers.
inline constexpr std::size_t batchSlotsPerThread = 4;

struct CheckedSection {
  SectionRecord record;
  std::vector<std::uint8_t> output;  // the decoded bytes
  SectionVerdict verdict;
};

struct SectionBatch {
  std::vector<CheckedSection> sections;  // the first count are this batch's
  std::size_t count = 0;
  std::string text;  // what the batch's consumer will print, when it prints
  // errno of a pending data read that failed; count then ends before the
  // section whose data it was, sections[count].
  int readError = 0;
};

// Fills the batch with sections from readOne(SectionRecord&), which returns
// false when there are no more, up to mostSections of them. True when the
// batch holds any.
template <typename ReadOne>
bool fillBatch(SectionBatch& batch, ReadOne readOne, std::size_t budget = batchByteBudget,
               std::size_t mostSections = batchMostSections) {
  batch.count = 0;
  batch.readError = 0;
  std::size_t bytes = 0;
  while (batch.count < mostSections && bytes < budget) {
    if (batch.sections.size() == batch.count) {
      batch.sections.emplace_back();
    }
    CheckedSection& next = batch.sections[batch.count];
    if (!readOne(next.record)) {
      break;
    }
    const std::size_t dataBytes = dataLength(next.record.header);  // maybe not read yet
    const std::size_t outputBytes = next.record.header.decompressedSize;
    bytes += std::max(next.record.data.capacity(), dataBytes) +
             std::max(next.output.capacity(), outputBytes);
    ++batch.count;
  }
  return batch.count != 0;
}

// The budget for batches from reader: a pipe's batches stay small, so that
// a section is checked and its results given as soon as it has arrived.
inline std::size_t batchBudgetFor(const SectionReader& reader) {
  return reader.headersFirstFile >= 0 ? headersFirstBatchByteBudget : batchByteBudget;
}

// What a checked batch holds besides the verdicts: the data and the decoded
// bytes (optimize), the decoded bytes alone (extract), or nothing (test,
// list).
enum class BatchKeeps : std::uint8_t { dataAndOutput, output, verdicts };

// Reads the data a headers-first walk left pending, then checks every
// section of the batch; a pure function of the records and the file. A
// read that fails ends the batch before its section (readError). What the
// batch does not keep goes into buffers of the thread that runs it, so a
// pending section's record then holds no data.
void checkBatch(SectionBatch& batch, BatchKeeps keeps);

// Wraps the consumer of batches from a headers-first walk so that a data
// read that failed ends the walk as the plain walk ends at a failed read:
// the sections before it are consumed, then the reader takes the error (so
// it reads no further and walkEnd says readFailed), and batches already
// read ahead are passed over.
template <typename Consume>
auto consumeInFileOrder(SectionReader& reader, Consume consume) {
  return [&reader, consume](SectionBatch& batch) mutable {
    if (reader.dataFailed) {
      return;
    }
    consume(batch);
    if (batch.readError != 0) {
      reader.dataFailed = true;
      reader.error = batch.readError;
      reader.sectionsRead = batch.sections[batch.count].record.number - 1;
      reader.trailingBytes = 0;
    }
  };
}

}  // namespace quarnel::pack
