// One section of `optimize`: re-encoded at the exact optimum when it is
// sound and that is smaller, with header bytes 2, 3, 6 and 7 kept; checked
// by judging it again as every section is judged (checkSection) and
// comparing its decoded bytes with the original's. A pure function of the checked section, so
// sections can be re-encoded on any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "pack/walk/section_batch.h"

namespace quarnel::pack {

enum class Reencoding : std::uint8_t {
  smaller,     // bytes holds the re-encoded section
  notSmaller,  // the optimum is not smaller: the section stays as it is
  unsound,     // the section is not ok: it stays as it is
  mismatch,    // the re-encoded section does not decode to the original
};

struct ReencodedSection {
  Reencoding outcome = Reencoding::notSmaller;
  std::vector<std::uint8_t> bytes;
};

void reencodeSection(const CheckedSection& section, ReencodedSection& result,
                     std::vector<std::uint8_t>& scratch);

// True when section (header and data) is sound and decodes to exactly expected.
bool decodesTo(const std::vector<std::uint8_t>& section, const std::vector<std::uint8_t>& expected,
               std::vector<std::uint8_t>& scratch);

// The section's length as it lies in the file.
std::size_t sizeInFile(const SectionRecord& record);

}  // namespace quarnel::pack
