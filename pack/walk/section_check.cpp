// A record's verdict from the library's.
#include "pack/walk/section_check.h"

#include <span>

namespace quarnel::pack {

SectionVerdict checkSection(const SectionRecord& record, std::vector<std::uint8_t>& output) {
  output.resize(record.header.decompressedSize);
  return quarnel::checkSection(record.header, record.data, record.missingBytes, output);
}

}  // namespace quarnel::pack
