// quarnel_scan: the section scan behind the C interface.
#include <memory>
#include <new>
#include <span>

#include "quarnel/quarnel.h"
#include "quarnel/section_scan.h"

extern "C" {

int64_t quarnel_scan(const void* src, size_t src_size, size_t offset, int all,
                     quarnel_run* run) noexcept {
  if (run == nullptr || (src == nullptr && src_size != 0)) {
    return QUARNEL_ERROR_NULL_BUFFER;
  }
  // Too large for a small thread stack, so taken from the heap for the call.
  const std::unique_ptr<std::uint8_t[]> memory(new (std::nothrow)
                                                   std::uint8_t[quarnel::scanScratchBytes]);
  if (memory == nullptr) {
    return QUARNEL_ERROR_OUT_OF_MEMORY;
  }
  const std::span<std::uint8_t> scratch(memory.get(), quarnel::scanScratchBytes);
  const std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(src), src_size);
  const quarnel::SectionRun found = quarnel::scanNextRun(
      bytes, offset, all != 0 ? quarnel::ScanStrength::all : quarnel::ScanStrength::sure, scratch);
  if (found.sections == 0) {
    return 0;
  }
  *run = {found.offset, found.length, found.sections, found.decodedBytes};
  return 1;
}

}  // extern "C"
