// Checking a batch of sections.
#include "pack/section_batch.h"

namespace quarnel::pack {

void checkBatch(SectionBatch& batch) {
  for (std::size_t i = 0; i < batch.count; ++i) {
    CheckedSection& s = batch.sections[i];
    if (!readPendingData(s.record, batch.readError)) {
      batch.count = i;
      return;
    }
    s.verdict = checkSection(s.record, s.output);
  }
}

void checkBatchForVerdicts(SectionBatch& batch) {
  thread_local std::vector<std::uint8_t> data;
  thread_local std::vector<std::uint8_t> output;
  for (std::size_t i = 0; i < batch.count; ++i) {
    CheckedSection& s = batch.sections[i];
    const bool pending = s.record.pendingFile >= 0;
    if (pending) {
      s.record.data.swap(data);
    }
    const bool read = readPendingData(s.record, batch.readError);
    if (read) {
      s.verdict = checkSection(s.record, output);
    }
    if (pending) {
      s.record.data.swap(data);
      s.record.data.clear();
    }
    if (!read) {
      batch.count = i;
      return;
    }
  }
}

}  // namespace quarnel::pack
