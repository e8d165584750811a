// The text of `list`: table lines and JSON pieces, one section at a time so
// that a listing of any length is written as the file is read.
//
// Table: a header row, one row per section, a totals row, a trailing-bytes
// line. Columns: section number, offset of its header in the file, CH,
// stored checksum, (with -v: computed checksum,) packed size
// (compressedSize), unpacked size (decompressedSize), ratio = packed /
// unpacked, (with -v: stream bytes left unread,) status.
//
// JSON: {"schemaVersion": 1, "files": [FILE, ...]}; the README documents
// every field.
#pragma once

#include <cstdint>
#include <string>

#include "pack/section_check.h"
#include "pack/section_reader.h"

namespace quarnel::pack {

struct ListingTotals {
  std::uint64_t sections = 0;
  std::uint64_t packedBytes = 0;
  std::uint64_t unpackedBytes = 0;
  std::uint64_t problems = 0;  // sections whose status is not ok
};

void addToTotals(ListingTotals& totals, const SectionRecord& record, const SectionVerdict& verdict);

// packed / unpacked with three decimals, or "-" when unpacked is 0.
std::string formatRatio(std::uint64_t packed, std::uint64_t unpacked);

std::string tableHeader(bool verbose);
// Rows are appended to a buffer, so that a long listing builds no string per
// section.
void appendTableRow(std::string& out, const SectionRecord& record, const SectionVerdict& verdict,
                    bool verbose);
std::string tableTotals(const ListingTotals& totals, bool verbose);
std::string trailingLine(std::uint32_t trailingBytes);
inline constexpr const char* unitsNote = "sizes and offsets in bytes; ratio = packed / unpacked\n";

std::string jsonDocumentStart();
std::string jsonFileStart(const std::string& fileName);
// The section's object, preceded by ",\n" unless it is the file's first.
void appendJsonSection(std::string& out, const SectionRecord& record,
                       const SectionVerdict& verdict);
// error is "" when the whole file was read.
std::string jsonFileEnd(const ListingTotals& totals, std::uint32_t trailingBytes,
                        const std::string& error);
std::string jsonDocumentEnd();

}  // namespace quarnel::pack
