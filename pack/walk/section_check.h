// What one section read from a file amounts to, in the library's verdict
// (quarnel/section_check.h): the record's data is already laid out as the
// verdict wants it, zero past the end of the file. Batches of sections are
// checked together through quarnel::checkSections (section_batch.cpp).
#pragma once

#include <cstdint>
#include <vector>

#include "pack/walk/section_reader.h"
#include "quarnel/section_check.h"

namespace quarnel::pack {

// The verdict on the record, its decoded bytes in output (resized to the
// section's decompressedSize; bytes the decoding never reached are 0).
SectionVerdict checkSection(const SectionRecord& record, std::vector<std::uint8_t>& output);

}  // namespace quarnel::pack
