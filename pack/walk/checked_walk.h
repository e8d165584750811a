// The one walk over a file's sections that test, list, extract, optimize
// and dump share: it owns the section reader, fills batches from it on the
// calling thread, checks them on the worker threads (see ordered_work.h)
// and hands them to the command in file order, then says how the walk
// ended. A data read that fails ends the walk as a failed header read does
// (consumeInFileOrder), so every command sees the same end.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "pack/cli/section_list.h"
#include "pack/walk/section_batch.h"
#include "pack/walk/section_reader.h"
#include "pack/work/ordered_work.h"

namespace quarnel::pack {

struct CheckedWalkOptions {
  unsigned threads = 1;
  BatchKeeps keeps = BatchKeeps::verdicts;
  // From a regular file, only the headers are read on the calling thread
  // (startReadingHeadersFirst); off, every section is read with its data
  // there.
  bool headersFirst = true;
  std::size_t slotsEach = batchSlotsPerThread;
  std::size_t mostSections = batchMostSections;  // a batch's
  // Only these sections go into batches, and nothing is read past the last
  // of them; null: every section.
  const SectionList* chosen = nullptr;
};

// How the walk ended, taken from its reader.
struct WalkResult {
  WalkEnd end = WalkEnd::sound;
  std::uint64_t sectionsRead = 0;
  std::uint64_t offset = 0;  // bytes walked, the trailing ones included
  std::uint32_t trailingBytes = 0;
  std::array<std::uint8_t, sectionHeaderSize> trailing{};  // the first trailingBytes of it
  std::string error;  // what the end says (describeWalkEnd); "" when sound
};

// The reader the walk starts with, and the state that fill and consume share.
struct CheckedWalk {
  SectionReader reader;
  const CheckedWalkOptions& options;
  std::uint64_t last = 0;  // of the chosen sections
  bool wanted = true;      // false once the consumer has asked for no more
};

CheckedWalk startCheckedWalk(std::FILE* file, const CheckedWalkOptions& options);

// Reads the next chosen section into record; false when there are no more
// or no more are wanted.
bool readChosenSection(CheckedWalk& walk, SectionRecord& record);

WalkResult endCheckedWalk(const CheckedWalk& walk);

// Walks the file. perBatch(Batch&) runs after a batch's check on whichever
// thread checked it (list formats its rows there); consume(Batch&) -> bool
// runs on the calling thread in file order, and false stops the reading
// (batches already read are still consumed). Batch is SectionBatch or a
// record derived from it that holds a command's own per-batch results.
template <typename Batch = SectionBatch, typename PerBatch, typename Consume>
WalkResult walkCheckedSections(std::FILE* file, const CheckedWalkOptions& options,
                               PerBatch perBatch, Consume consume) {
  CheckedWalk walk = startCheckedWalk(file, options);
  const std::size_t budget = batchBudgetFor(walk.reader);
  auto inOrder = consumeInFileOrder(walk.reader, [&](SectionBatch& batch) {
    if (!consume(static_cast<Batch&>(batch))) {
      walk.wanted = false;
    }
  });
  runInOrder<Batch>(
      options.threads,
      [&](Batch& batch) {
        return fillBatch(
            batch, [&](SectionRecord& record) { return readChosenSection(walk, record); }, budget,
            options.mostSections);
      },
      [&options, &perBatch](Batch& batch) {
        checkBatch(batch, options.keeps);
        perBatch(batch);
      },
      [&](Batch& batch) { inOrder(batch); }, options.slotsEach);
  return endCheckedWalk(walk);
}

// For a walk with no step of its own on the worker threads.
inline constexpr auto nothingPerBatch = [](SectionBatch&) {};

}  // namespace quarnel::pack
