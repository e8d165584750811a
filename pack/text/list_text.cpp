// Formatting of list's table and JSON.
#include "pack/text/list_text.h"

#include <array>
#include <cstdio>
#include <string_view>

#include "pack/text/json_text.h"
#include "pack/text/messages.h"

namespace quarnel::pack {
namespace {

// The table's columns, in order; header, section rows and totals rows are
// all drawn from this. Every column but the last is right-aligned to its
// width, two spaces apart; the status comes last, as it is.
enum Column : std::uint8_t {
  // The values index the rules in columns and the cells of each row, so a new column needs its
  // rule, and its cell in both appendTableRow and tableTotals, at the same position. columnCount
  // stays last, because it sizes both arrays.
  sectionColumn,
  offsetColumn,
  chColumn,
  checksumColumn,
  computedColumn,
  packedColumn,
  unpackedColumn,
  ratioColumn,
  unreadColumn,
  statusColumn,
  columnCount
};

// The width is a minimum, not a limit: longer text is written in full and pushes the rest of its
// row to the right. A width of 0 means no padding at all.
struct ColumnRule {
  const char* title;
  std::size_t width;
  bool verboseOnly;
};

constexpr ColumnRule columns[columnCount] = {
    {"section", 7, false}, {"offset", 10, false}, {"CH", 3, false},       {"checksum", 8, false},
    {"computed", 8, true}, {"packed", 6, false},  {"unpacked", 8, false}, {"ratio", 6, false},
    {"unread", 6, true},   {"status", 0, false},
};

using Cells = std::array<std::string_view, columnCount>;

// Pads on the left to align right. With a width of 10, the offset "30" gets 8 spaces before it.
// The cells are views, so the text behind them must stay alive until the call returns.
void appendRow(std::string& out, const Cells& cells, bool verbose) {
  bool first = true;
  for (std::size_t c = 0; c < columnCount; ++c) {
    // The skip comes before the separator, so a hidden column leaves no gap. A caller fills these
    // cells in any case and leaves the choice to this test.
    if (columns[c].verboseOnly && !verbose) {
      continue;
    }
    if (!first) {
      out += "  ";
    }
    first = false;
    // The sizes are unsigned, so without this test a cell wider than its column would make the
    // subtraction wrap to a huge count.
    if (cells[c].size() < columns[c].width) {
      out.append(columns[c].width - cells[c].size(), ' ');
    }
    out += cells[c];
  }
  out += '\n';
}

// Packed / unpacked with three decimals, or `none` when nothing is unpacked.
void printRatio(char (&text)[32], std::uint64_t packed, std::uint64_t unpacked, const char* none) {
  // A division by zero would print as inf or nan, which JSON has no literal for, so the caller's
  // word for "no ratio" is written instead.
  if (unpacked == 0) {
    std::snprintf(text, sizeof text, "%s", none);
    return;
  }
  // 26 packed bytes for 14 unpacked give 1.857, so a ratio above 1 means that the section grew.
  // The largest 64-bit count over 1 takes 20 digits and 4 more characters, which fits the 32.
  std::snprintf(text, sizeof text, "%.3f",
                static_cast<double>(packed) / static_cast<double>(unpacked));
}

// The result is a bare JSON value, a number or null, and goes into the document without quotes.
std::string jsonRatio(std::uint64_t packed, std::uint64_t unpacked) {
  char text[32];
  printRatio(text, packed, unpacked, "null");
  return text;
}

}  // namespace

// Call it once for each section, whatever its status: the sizes come from the header, so a damaged
// section adds what its header states. The sums have 64 bits because many 32-bit sizes can pass
// the range of one.
void addToTotals(ListTotals& totals, const SectionRecord& record, const SectionVerdict& verdict) {
  totals.sections += 1;
  totals.packedBytes += record.header.compressedSize;
  totals.unpackedBytes += record.header.decompressedSize;
  if (verdict.status != SectionStatus::ok) {
    totals.problems += 1;
  }
}

std::string formatRatio(std::uint64_t packed, std::uint64_t unpacked) {
  char text[32];
  printRatio(text, packed, unpacked, "-");
  return text;
}

// The titles go through appendRow like any other cells, so they line up with the rows as long as
// both are given the same value of verbose.
std::string tableHeader(bool verbose) {
  Cells titles;
  for (std::size_t c = 0; c < columnCount; ++c) {
    titles[c] = columns[c].title;
  }
  std::string out;
  appendRow(out, titles, verbose);
  return out;
}

void appendTableRow(std::string& out, const SectionRecord& record, const SectionVerdict& verdict,
                    bool verbose) {
  const std::uint32_t packed = record.header.compressedSize;
  const std::uint32_t unpacked = record.header.decompressedSize;
  char number[24];
  char offset[24];
  char ch[8];
  char checksum[8];
  // These two dashes stand unless the section was decoded, since only then is there a computed
  // checksum or a count of unread bytes to show.
  char computed[8] = "-";
  char unread[16] = "-";
  char packedText[16];
  char unpackedText[16];
  char ratio[32];
  std::snprintf(number, sizeof number, "%llu", static_cast<unsigned long long>(record.number));
  std::snprintf(offset, sizeof offset, "%llu", static_cast<unsigned long long>(record.offset));
  std::snprintf(ch, sizeof ch, "%u", record.header.ch);
  std::snprintf(checksum, sizeof checksum, "0x%02x", record.header.checksum);
  if (verdict.decoded) {
    std::snprintf(computed, sizeof computed, "0x%02x", verdict.computedChecksum);
    std::snprintf(unread, sizeof unread, "%d", verdict.unreadBytes);
  }
  std::snprintf(packedText, sizeof packedText, "%u", packed);
  std::snprintf(unpackedText, sizeof unpackedText, "%u", unpacked);
  printRatio(ratio, packed, unpacked, "-");
  // The cells are listed in the order of Column and point into the local buffers above, which
  // outlive this call.
  appendRow(out,
            {number, offset, ch, checksum, computed, packedText, unpackedText, ratio, unread,
             statusName(verdict.status)},
            verbose);
}

// The end of the walk adds at most one, however many bytes trail: 2 sections that are not ok and 5
// trailing bytes make 3 problems. A file without sections has 1.
std::uint64_t fileProblems(const ListTotals& totals, const ListEnd& end) {
  return totals.problems + (end.end == WalkEnd::sound ? 0 : 1);
}

// The status gives the full count first, then its parts if the walk's end is one of them. With 2
// bad sections and trailing bytes it reads "3 problems: 2 sections, trailing bytes"; with a failed
// read alone, "1 problem: read failed"; with 2 bad sections and a sound end, just "2 problems".
std::string tableTotals(const ListTotals& totals, const ListEnd& end, bool verbose) {
  const std::uint64_t problems = fileProblems(totals, end);
  std::string status = problems == 0 ? "ok" : plural(problems, "problem", "problems");
  if (end.end != WalkEnd::sound) {
    status += ": ";
    if (totals.problems != 0) {
      status += plural(totals.problems, "section", "sections") + ", ";
    }
    status += walkEndName(end.end);
  }
  const std::string packed = std::to_string(totals.packedBytes);
  const std::string unpacked = std::to_string(totals.unpackedBytes);
  const std::string ratio = formatRatio(totals.packedBytes, totals.unpackedBytes);
  std::string out;
  // Empty cells are still padded to their width, which keeps the sums under their titles.
  appendRow(out, {"total", "", "", "", "", packed, unpacked, ratio, "", status}, verbose);
  return out;
}

std::string trailingLine(std::uint32_t trailingBytes) {
  if (trailingBytes == 0) {
    return "trailing bytes: 0\n";
  }
  return "trailing bytes: " + std::to_string(trailingBytes) +
         " (too few for a section header; not walked)\n";
}

// The pieces form a valid document only in this order: the start, then for each file
// jsonFileStart, its sections and jsonFileEnd, then jsonDocumentEnd. None of them writes the comma
// between two files, so that is left to the caller.
std::string jsonDocumentStart() {
  return "{\"schemaVersion\": 1, \"files\": [\n";
}

std::string jsonFileStart(const std::string& fileName) {
  return "{\"file\": " + jsonString(fileName) + ", \"sections\": [\n";
}

void appendJsonSection(std::string& out, const SectionRecord& record,
                       const SectionVerdict& verdict) {
  const std::uint32_t packed = record.header.compressedSize;
  const std::uint32_t unpacked = record.header.decompressedSize;
  // Unquoted null stands for a value that does not exist, where the table shows a dash. Checksums
  // are written in decimal here, because JSON has no hexadecimal numbers: the table's 0x47 is 71.
  char computed[8] = "null";
  char unread[16] = "null";
  if (verdict.decoded) {
    std::snprintf(computed, sizeof computed, "%u", verdict.computedChecksum);
    std::snprintf(unread, sizeof unread, "%d", verdict.unreadBytes);
  }
  char ratio[32];
  printRatio(ratio, packed, unpacked, "null");
  // Status and fault names are plain ASCII words, so quoting them is all
  // the JSON escaping they need.
  char fault[32] = "null";
  if (verdict.fault != DecodeFault::none) {
    std::snprintf(fault, sizeof fault, "\"%s\"", faultName(verdict.fault));
  }
  char text[512];
  // snprintf returns the length the whole text needs, and append copies that many characters, so
  // the object must stay shorter than the buffer. Check the size of text when adding a key. The
  // leading comma relies on sections being numbered from 1 in each file.
  const int n = std::snprintf(
      text, sizeof text,
      "%s{\"number\": %llu, \"offset\": %llu, \"ch\": %u, \"checksum\": %u, "
      "\"computedChecksum\": %s, \"packedSize\": %u, \"unpackedSize\": %u, \"ratio\": %s, "
      "\"status\": \"%s\", \"fault\": %s, \"unreadBytes\": %s, \"missingBytes\": %u}",
      record.number > 1 ? ",\n" : "", static_cast<unsigned long long>(record.number),
      static_cast<unsigned long long>(record.offset), record.header.ch, record.header.checksum,
      computed, packed, unpacked, ratio, statusName(verdict.status), fault, unread,
      record.missingBytes);
  out.append(text, n > 0 ? static_cast<std::size_t>(n) : 0);
}

// There is no default case, so a compiler that checks switches can point out an enumerator without
// a name. A value with no case gives "?".
const char* walkEndName(WalkEnd end) {
  switch (end) {
    case WalkEnd::sound:
      return "sound";
    case WalkEnd::readFailed:
      return "read failed";
    case WalkEnd::trailingBytes:
      return "trailing bytes";
    case WalkEnd::noSections:
      return "no sections";
  }
  return "?";
}

// Closes the array that jsonFileStart opened. The two "problems" differ: the one inside totals
// counts sections only, while the outer one is fileProblems and decides "ok". With 2 bad sections
// and trailing bytes they are 2 and 3, and ok is false.
std::string jsonFileEnd(const ListTotals& totals, const ListEnd& end) {
  std::string s = "\n], \"totals\": {\"sections\": " + std::to_string(totals.sections);
  s += ", \"packedSize\": " + std::to_string(totals.packedBytes);
  s += ", \"unpackedSize\": " + std::to_string(totals.unpackedBytes);
  s += ", \"ratio\": " + jsonRatio(totals.packedBytes, totals.unpackedBytes);
  s += ", \"problems\": " + std::to_string(totals.problems);
  s += "}, \"trailingBytes\": " + std::to_string(end.trailingBytes);
  s += ", \"error\": " + (end.error.empty() ? std::string("null") : jsonString(end.error));
  const std::uint64_t problems = fileProblems(totals, end);
  s += ", \"problems\": " + std::to_string(problems);
  s += ", \"ok\": " + std::string(problems == 0 ? "true" : "false");
  s += "}";
  return s;
}

// Closes the files array and the object opened by jsonDocumentStart.
std::string jsonDocumentEnd() {
  return "\n]}\n";
}

}  // namespace quarnel::pack
