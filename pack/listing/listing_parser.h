// Reading a listing (the text of `dump`, or one written by hand) back into
// the bytes it states, one line at a time so that a listing of any length
// is assembled as it is read. The grammar is in the manual page.
//
// In a section's header, ch, checksum, size and packed may be `auto`: the
// assembler then works them out from the stream (assembleStream).
// The first thing wrong stops the parse, named by line, column and what was
// expected there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/command_stream.h"
#include "quarnel/section_header.h"

namespace quarnel::pack {

struct ListingError {
  std::size_t line = 0;    // 1-based
  std::size_t column = 0;  // 1-based, in bytes
  std::string message;
};

// A header field as written: a value or `auto`, and where it stands.
struct HeaderField {
  bool seen = false;
  bool isAuto = false;
  std::uint32_t value = 0;
  std::size_t column = 0;
};

enum class ListingItem : std::uint8_t { none, section, truncated, trailing };

// Where a section's statements are up to; they come in this order.
enum class SectionStage : std::uint8_t { header, spare, commands, rest, raw };

struct ListingParser {
  std::size_t line = 0;  // the line being parsed
  bool failed = false;
  ListingError error;

  ListingItem item = ListingItem::none;
  SectionStage stage = SectionStage::header;
  std::size_t itemLine = 0;
  std::size_t headerLine = 0;
  HeaderField fields[8];  // ch, checksum, b2, b3, size, b6, b7, packed
  StreamPlan plan;
  std::vector<std::size_t> commandLines;
  std::vector<std::size_t> commandColumns;
  std::size_t spareLine = 0, spareColumn = 0;
  std::size_t restLine = 0, restColumn = 0;
  std::size_t rawLine = 0, rawColumn = 0;  // the section's first raw line
};

// Parses the next line (without its '\n'); the bytes of every item it
// completes are appended to out. False once anything is wrong (see error).
bool parseListingLine(ListingParser& parser, std::string_view line, std::vector<std::uint8_t>& out);

// Completes the last item after the last line.
bool finishListing(ListingParser& parser, std::vector<std::uint8_t>& out);

// "NAME:LINE:COLUMN", the place an error message starts with.
std::string listingErrorPlace(const std::string& listingName, const ListingError& error);

struct AssembledListing {
  std::vector<std::uint8_t> bytes;
  bool ok = false;
  ListingError error;
};

// A whole listing held in memory; lines end at '\n'.
AssembledListing assembleListing(std::string_view text);

}  // namespace quarnel::pack
