// Checking a batch of sections.
#include "pack/section_batch.h"

#include <pthread.h>

#include <memory>
#include <new>

namespace quarnel::pack {
namespace {

// This thread's own buffers stay in its cache; the batch's were last
// written by whichever thread had the batch before.
struct Scratch {
  std::vector<std::uint8_t> data;
  std::vector<std::uint8_t> output;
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

}  // namespace

void checkBatch(SectionBatch& batch, BatchKeeps keeps) {
  Scratch& scratch = scratchOfThisThread();
  for (std::size_t i = 0; i < batch.count; ++i) {
    CheckedSection& s = batch.sections[i];
    const bool borrowData = s.record.pendingFile >= 0 && keeps != BatchKeeps::dataAndOutput;
    if (borrowData) {
      s.record.data.swap(scratch.data);
    }
    const bool read = readPendingData(s.record, batch.readError);
    if (read) {
      s.verdict = checkSection(s.record, keeps == BatchKeeps::verdicts ? scratch.output : s.output);
    }
    if (borrowData) {
      s.record.data.swap(scratch.data);
      s.record.data.clear();
    }
    if (!read) {
      batch.count = i;
      return;
    }
  }
}

}  // namespace quarnel::pack
