// Property: assembling the dump of any bytes gives those bytes back exactly.
//
// The input is a file of sections as it lies on disk: sound, damaged,
// truncated or mere noise. Its listing, read back, must state every byte.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "pack/listing/listing_parser.h"
#include "pack/listing/listing_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string listing = quarnel::pack::listFile(data, size, "input");
  const quarnel::pack::AssembledListing back = quarnel::pack::assembleListing(listing);
  FUZZ_CHECK(back.ok);
  FUZZ_CHECK(back.bytes.size() == size);
  FUZZ_CHECK(size == 0 || std::equal(data, data + size, back.bytes.begin()));
  return 0;
}
