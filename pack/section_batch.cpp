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

}  // namespace quarnel::pack
