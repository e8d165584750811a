// The text of `list`: table lines and JSON pieces, one section at a time so
// that the list of a file of any length is written as the file is read.
//
// Table: a header row, one row per section, a totals row, a trailing-bytes
// line. Columns: section number, offset of its header in the file, CH,
// stored checksum, (with -v: computed checksum,) packed size
// (compressedSize), unpacked size (decompressedSize), ratio = packed /
// unpacked, (with -v: stream bytes left unread,) status. The totals row's
// status counts every problem of the file, those found at the walk's end
// included.
//
// JSON: {"schemaVersion": 1, "files": [FILE, ...]}; the README documents
// every field.
#pragma once

#include <cstdint>
#include <string>

#include "pack/walk/section_check.h"
#include "pack/walk/section_reader.h"

namespace quarnel::pack {

struct ListTotals {
  std::uint64_t sections = 0;
  std::uint64_t packedBytes = 0;
  std::uint64_t unpackedBytes = 0;
  std::uint64_t problems = 0;  // sections whose status is not ok
};

void addToTotals(ListTotals& totals, const SectionRecord& record, const SectionVerdict& verdict);

// How a listed file ended: what walkEnd found (readFailed also when the file
// could not be opened), its trailing bytes, and the error's text.
struct ListEnd {
  WalkEnd end = WalkEnd::sound;
  std::uint32_t trailingBytes = 0;
  std::string error;  // "" unless end is readFailed
};

// Everything that makes the file's exit status 1: the sections that are not
// ok, and one more for a failed read, trailing bytes or no sections.
std::uint64_t fileProblems(const ListTotals& totals, const ListEnd& end);

// "read failed", "trailing bytes", "no sections"; "sound".
const char* walkEndName(WalkEnd end);

// packed / unpacked with three decimals, or "-" when unpacked is 0.
std::string formatRatio(std::uint64_t packed, std::uint64_t unpacked);

std::string tableHeader(bool verbose);
// Rows are appended to a buffer, so that a long list builds no string per
// section.
void appendTableRow(std::string& out, const SectionRecord& record, const SectionVerdict& verdict,
                    bool verbose);
std::string tableTotals(const ListTotals& totals, const ListEnd& end, bool verbose);
std::string trailingLine(std::uint32_t trailingBytes);
inline constexpr const char* unitsNote = "sizes and offsets in bytes; ratio = packed / unpacked\n";

std::string jsonDocumentStart();
std::string jsonFileStart(const std::string& fileName);
// The section's object, preceded by ",\n" unless it is the file's first.
void appendJsonSection(std::string& out, const SectionRecord& record,
                       const SectionVerdict& verdict);
std::string jsonFileEnd(const ListTotals& totals, const ListEnd& end);
std::string jsonDocumentEnd();

}  // namespace quarnel::pack
