// Checking a batch of sections.
#include "pack/section_batch.h"

namespace quarnel::pack {

void checkBatch(SectionBatch& batch, BatchKeeps keeps) {
  // This thread's own buffers stay in its cache; the batch's were last
  // written by whichever thread had the batch before.
  thread_local std::vector<std::uint8_t> data;
  thread_local std::vector<std::uint8_t> output;
  for (std::size_t i = 0; i < batch.count; ++i) {
    CheckedSection& s = batch.sections[i];
    const bool borrowData = s.record.pendingFile >= 0 && keeps != BatchKeeps::dataAndOutput;
    if (borrowData) {
      s.record.data.swap(data);
    }
    const bool read = readPendingData(s.record, batch.readError);
    if (read) {
      s.verdict = checkSection(s.record, keeps == BatchKeeps::verdicts ? output : s.output);
    }
    if (borrowData) {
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
