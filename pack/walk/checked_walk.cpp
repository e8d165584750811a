// Starting and ending the checked walk, and the section filter between.
#include "pack/walk/checked_walk.h"

#include "pack/text/messages.h"

namespace quarnel::pack {

// Sets up a walk's reader and stopping point, passes on the wanted sections one by one, then turns
// the reader's final state into a result; the walk holds options by reference, so they must
// outlive it.
CheckedWalk startCheckedWalk(std::FILE* file, const CheckedWalkOptions& options) {
  return {options.headersFirst ? startReadingHeadersFirst(file) : startReading(file), options,
          options.chosen != nullptr ? lastSelected(*options.chosen) : 0, true};
}

bool readChosenSection(CheckedWalk& walk, SectionRecord& record) {
  const SectionList* chosen = walk.options.chosen;
  // With sections 2 and 5 chosen, last is 5: sections 1 to 5 are read, and the call after 5
  // returns false without reading.
  while (walk.wanted && (chosen == nullptr || walk.reader.sectionsRead < walk.last)) {
    if (readNextSection(walk.reader, record) != ReadStep::section) {
      return false;
    }
    // A section not chosen is still read and counted, then the next read reuses record.
    if (chosen == nullptr || selects(*chosen, record.number)) {
      return true;
    }
  }
  return false;
}

WalkResult endCheckedWalk(const CheckedWalk& walk) {
  const SectionReader& reader = walk.reader;
  WalkResult result;
  result.end = walkEnd(reader);
  result.sectionsRead = reader.sectionsRead;
  result.offset = reader.offset;
  result.trailingBytes = reader.trailingBytes;
  result.trailing = reader.trailing;
  result.error = describeWalkEnd(reader, result.end);
  return result;
}

}  // namespace quarnel::pack
