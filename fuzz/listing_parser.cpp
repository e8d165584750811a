// Property: any text assembles or is refused at a place inside it, and what it assembles comes back
// from its own dump.
//
// The input is a listing, as `assemble` reads it: hostile text of any kind.
// A refusal names a line and column within the text and writes nothing; an
// accepted listing's bytes, dumped and assembled again, are those bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "pack/listing/listing_parser.h"
#include "pack/listing/listing_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const quarnel::pack::AssembledListing first = quarnel::pack::assembleListing(text);
  if (!first.ok) {
    FUZZ_CHECK(first.bytes.empty());
    const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    FUZZ_CHECK(first.error.line >= 1 && first.error.line <= lines + 1);
    FUZZ_CHECK(first.error.column >= 1 && first.error.column <= size + 1);
    FUZZ_CHECK(!first.error.message.empty());
    return 0;
  }
  const std::string listing =
      quarnel::pack::listFile(first.bytes.data(), first.bytes.size(), "assembled");
  const quarnel::pack::AssembledListing again = quarnel::pack::assembleListing(listing);
  FUZZ_CHECK(again.ok);
  FUZZ_CHECK(again.bytes == first.bytes);
  return 0;
}
