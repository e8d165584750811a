// The text of `dump`: a listing that holds every byte of a file of
// sections, one item at a time so that a file of any length is listed as it
// is read. listing_parser.h reads it back; the grammar is in the manual page.
//
// Everything from '#' to the end of a line is for the reader: positions,
// output ranges, the computed checksum and the status (the stored checksum
// is the header's own field). The rest states the bytes: each section's
// header fields, the spare bits of its last data byte, its commands in
// decoding order (literal bytes in output order), the rest of the byte where
// the decoded part ends, and the bytes before it as raw bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pack/walk/section_check.h"
#include "pack/walk/section_reader.h"

namespace quarnel::pack {

// The opening comment lines, naming the file.
std::string listingPreamble(const std::string& fileName);

// Appends one section's item and returns the section's status. output is
// scratch space for the decoded bytes.
SectionStatus listSection(const SectionRecord& record, std::string& out,
                          std::vector<std::uint8_t>& output);

// The same item for a section already checked, with its verdict.
void listCheckedSection(const SectionRecord& record, const SectionVerdict& verdict,
                        std::string& out, std::vector<std::uint8_t>& output);

// Appends the item of 1 to 9 bytes after the last section, at file offset offset.
void listTrailing(const std::uint8_t* bytes, std::size_t count, std::uint64_t offset,
                  std::string& out);

// Appends the note that ends the listing of a file without sections.
void listNoSections(std::string& out);

// A literal run's bytes as a quoted string: printable ASCII as itself, '"'
// and '\' escaped, \n \t \r, and \xHH for every other byte.
std::string quotedBytes(const std::uint8_t* bytes, std::size_t count);

// The whole listing of a file held in memory.
std::string listFile(const std::uint8_t* bytes, std::size_t size, const std::string& fileName);

}  // namespace quarnel::pack
