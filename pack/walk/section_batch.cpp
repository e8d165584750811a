// Checking a batch of sections.
#include "pack/walk/section_batch.h"

#include <pthread.h>

#include <algorithm>
#include <array>
#include <memory>
#include <new>

namespace quarnel::pack {
namespace {

// Sections checked together, so that the library may decode several at
// once on this core (quarnel::checkSections); as many as it interleaves at
// most.
constexpr std::size_t checkedTogether = 4;

// This thread's own buffers stay in its cache; the batch's were last
// written by whichever thread had the batch before. One pair a section
// checked together.
struct Scratch {
  std::array<std::vector<std::uint8_t>, checkedTogether> data;
  std::array<std::vector<std::uint8_t>, checkedTogether> output;
};

// Reached through a plain pointer, not thread_local vectors: the first use
// of a thread_local object with a destructor registers that destructor,
// and the C library ends the process when the registration finds no
// memory. The key's destructor frees the buffers when the thread ends.
thread_local Scratch* threadScratch = nullptr;

void freeScratch(void* scratch) {
  delete static_cast<Scratch*>(scratch);
}

struct ScratchKey {
  pthread_key_t key{};
  bool made = false;
  ScratchKey() : made(pthread_key_create(&key, freeScratch) == 0) {}
};

Scratch& scratchOfThisThread() {
  static const ScratchKey key;
  if (threadScratch == nullptr) {
    auto scratch = std::make_unique<Scratch>();
    // Neither fails but for want of memory or of the system's keys.
    if (!key.made || pthread_setspecific(key.key, scratch.get()) != 0) {
      throw std::bad_alloc();
    }
    threadScratch = scratch.release();
  }
  return *threadScratch;
}

// Reads the pending data of up to checkedTogether sections from first on
// and checks them together. False when a read failed; batch.count then ends
// before that section.
bool checkGroup(SectionBatch& batch, std::size_t first, BatchKeeps keeps, Scratch& scratch) {
  const std::size_t count = std::min(checkedTogether, batch.count - first);
  std::array<bool, checkedTogether> borrowed{};
  std::array<SectionCheckJob, checkedTogether> jobs;
  std::array<SectionVerdict, checkedTogether> verdicts;
  std::size_t ready = 0;
  bool readFailed = false;
  for (; ready < count; ++ready) {
    SectionRecord& record = batch.sections[first + ready].record;
    borrowed[ready] = record.pendingFile >= 0 && keeps != BatchKeeps::dataAndOutput;
    if (borrowed[ready]) {
      record.data.swap(scratch.data[ready]);
    }
    if (!readPendingData(record, batch.readError)) {
      readFailed = true;
      break;
    }
    std::vector<std::uint8_t>& output = keeps == BatchKeeps::verdicts
                                            ? scratch.output[ready]
                                            : batch.sections[first + ready].output;
    output.resize(record.header.decompressedSize);
    jobs[ready] = {record.header, record.data, record.missingBytes, output};
  }
  checkSections(std::span(jobs).first(ready), std::span(verdicts).first(ready));
  const std::size_t touched = readFailed ? ready + 1 : ready;
  for (std::size_t i = 0; i < touched; ++i) {
    CheckedSection& s = batch.sections[first + i];
    if (i < ready) {
      s.verdict = verdicts[i];
    }
    if (borrowed[i]) {
      s.record.data.swap(scratch.data[i]);
      s.record.data.clear();
    }
  }
  if (readFailed) {
    batch.count = first + ready;
  }
  return !readFailed;
}

}  // namespace

void checkBatch(SectionBatch& batch, BatchKeeps keeps) {
  Scratch& scratch = scratchOfThisThread();
  for (std::size_t first = 0; first < batch.count; first += checkedTogether) {
    if (!checkGroup(batch, first, keeps, scratch)) {
      return;
    }
  }
}

}  // namespace quarnel::pack
