// Formatting of list's table and JSON.
#include "pack/listing_format.h"

#include <cstdio>

#include "pack/json_text.h"

namespace quarnel::pack {
namespace {

// The columns shared by the header, section and totals rows.
std::string row(const std::string& number, const std::string& offset, const std::string& ch,
                const std::string& stored, const std::string& computed, const std::string& packed,
                const std::string& unpacked, const std::string& ratio, const std::string& unread,
                const std::string& status, bool verbose) {
  // appendTableRow repeats these widths in its own formats, so a change here must be made there
  // too, or the section rows no longer line up with the header and totals. A row longer than 255
  // characters is cut.
  char text[256];
  // computed and unread are dropped from the short form, so callers can pass them whatever verbose
  // is.
  if (verbose) {
    std::snprintf(text, sizeof text, "%7s  %10s  %3s  %8s  %8s  %6s  %8s  %6s  %6s  %s\n",
                  number.c_str(), offset.c_str(), ch.c_str(), stored.c_str(), computed.c_str(),
                  packed.c_str(), unpacked.c_str(), ratio.c_str(), unread.c_str(), status.c_str());
  } else {
    std::snprintf(text, sizeof text, "%7s  %10s  %3s  %8s  %6s  %8s  %6s  %s\n", number.c_str(),
                  offset.c_str(), ch.c_str(), stored.c_str(), packed.c_str(), unpacked.c_str(),
                  ratio.c_str(), status.c_str());
  }
  return text;
}

// Packed / unpacked with three decimals, or `none` when nothing is unpacked.
void printRatio(char (&text)[32], std::uint64_t packed, std::uint64_t unpacked, const char* none) {
  // A floating-point division by zero would print as inf or nan, which JSON does not accept, so
  // the caller's word is written instead.
  if (unpacked == 0) {
    std::snprintf(text, sizeof text, "%s", none);
    return;
  }
  // The widest result, the largest 64-bit value over 1, takes 24 characters and fits the 32-byte
  // array. 300 over 400 gives 0.750.
  std::snprintf(text, sizeof text, "%.3f",
                static_cast<double>(packed) / static_cast<double>(unpacked));
}

std::string jsonRatio(std::uint64_t packed, std::uint64_t unpacked) {
  char text[32];
  printRatio(text, packed, unpacked, "null");
  return text;
}

}  // namespace

void addToTotals(ListingTotals& totals, const SectionRecord& record,
                 const SectionVerdict& verdict) {
  totals.sections += 1;
  // Sizes are those the header states, whatever the status: a section stating 50 packed bytes adds
  // 50 even when some of them are missing from the file.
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

std::string tableHeader(bool verbose) {
  // The titles take their widths from row(), so verbose must be the same for the header, the
  // section rows and the totals.
  return row("section", "offset", "CH", "checksum", "computed", "packed", "unpacked", "ratio",
             "unread", "status", verbose);
}

void appendTableRow(std::string& out, const SectionRecord& record, const SectionVerdict& verdict,
                    bool verbose) {
  const std::uint32_t packed = record.header.compressedSize;
  const std::uint32_t unpacked = record.header.decompressedSize;
  // The dashes stay when the section was not decoded, because there is then no computed checksum
  // or unread count to show.
  char computed[8] = "-";
  char unread[16] = "-";
  if (verdict.decoded) {
    std::snprintf(computed, sizeof computed, "0x%02x", verdict.computedChecksum);
    std::snprintf(unread, sizeof unread, "%d", verdict.unreadBytes);
  }
  char ratio[32];
  printRatio(ratio, packed, unpacked, "-");
  const auto number = static_cast<unsigned long long>(record.number);
  const auto offset = static_cast<unsigned long long>(record.offset);
  const char* status = statusName(verdict.status);
  // The widths of row(): a checksum is always four characters, "0x" and two digits.
  char text[256];
  const int n =
      verbose
          ? std::snprintf(text, sizeof text,
                          "%7llu  %10llu  %3u      0x%02x  %8s  %6u  %8u  %6s  %6s  %s\n", number,
                          offset, record.header.ch, record.header.checksum, computed, packed,
                          unpacked, ratio, unread, status)
          : std::snprintf(text, sizeof text, "%7llu  %10llu  %3u      0x%02x  %6u  %8u  %6s  %s\n",
                          number, offset, record.header.ch, record.header.checksum, packed,
                          unpacked, ratio, status);
  // n is used without a cap, so the row has to stay under 256 characters. Its fields are numbers
  // and one status name; a field of open length would need a limit here.
  out.append(text, n > 0 ? static_cast<std::size_t>(n) : 0);
}

std::string tableTotals(const ListingTotals& totals, bool verbose) {
  std::string status;
  // Tested first because a file without sections also has no problems and would otherwise be
  // reported as ok.
  if (totals.sections == 0) {
    status = "no sections";
  } else if (totals.problems == 0) {
    status = "ok";
  } else {
    status = std::to_string(totals.problems) + (totals.problems == 1 ? " problem" : " problems");
  }
  // Blank cells keep the later columns in place. The ratio is that of the sums, not the mean of
  // the rows: 10/20 and 90/100 give 100/120, or 0.833, not 0.700.
  return row("total", "", "", "", "", std::to_string(totals.packedBytes),
             std::to_string(totals.unpackedBytes),
             formatRatio(totals.packedBytes, totals.unpackedBytes), "", status, verbose);
}

std::string trailingLine(std::uint32_t trailingBytes) {
  if (trailingBytes == 0) {
    return "trailing bytes: 0\n";
  }
  return "trailing bytes: " + std::to_string(trailingBytes) +
         " (too few for a section header; not walked)\n";
}

std::string jsonDocumentStart() {
  // Leaves an object and an array open for jsonDocumentEnd to close. The comma between two file
  // objects is not written by these functions and is left to the caller.
  return "{\"schemaVersion\": 1, \"files\": [\n";
}

std::string jsonFileStart(const std::string& fileName) {
  // jsonString supplies the quotes along with the escaping, so none are written around the name.
  // The sections array stays open until jsonFileEnd.
  return "{\"file\": " + jsonString(fileName) + ", \"sections\": [\n";
}

void appendJsonSection(std::string& out, const SectionRecord& record,
                       const SectionVerdict& verdict) {
  const std::uint32_t packed = record.header.compressedSize;
  const std::uint32_t unpacked = record.header.decompressedSize;
  // Without quotes these read as JSON null, the value for a section that was not decoded.
  char computed[8] = "null";
  char unread[16] = "null";
  if (verdict.decoded) {
    // Written in decimal, unlike in the table, since JSON has no hexadecimal numbers.
    std::snprintf(computed, sizeof computed, "%u", verdict.computedChecksum);
    std::snprintf(unread, sizeof unread, "%d", verdict.unreadBytes);
  }
  char ratio[32];
  printRatio(ratio, packed, unpacked, "null");
  // Status and fault names are plain ASCII words, so quoting them is all
  // the JSON escaping they need.
  char fault[32] = "null";
  // The quotes go into the buffer because null must stand without them; the status is never null
  // and has its quotes in the format. A name of up to 29 characters fits, and a longer one would
  // lose its closing quote.
  if (verdict.fault != DecodeFault::none) {
    std::snprintf(fault, sizeof fault, "\"%s\"", faultName(verdict.fault));
  }
  char text[512];
  // The separator depends on record.number, so numbering has to restart at 1 for each file;
  // otherwise the array would open with a comma. The arguments must keep the order of the keys.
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

// Closes the sections array and then the file object, so it comes after the last section. With no
// sections the array is left empty and the ratio is null.
std::string jsonFileEnd(const ListingTotals& totals, std::uint32_t trailingBytes,
                        const std::string& error) {
  std::string s = "\n], \"totals\": {\"sections\": " + std::to_string(totals.sections);
  s += ", \"packedSize\": " + std::to_string(totals.packedBytes);
  s += ", \"unpackedSize\": " + std::to_string(totals.unpackedBytes);
  s += ", \"ratio\": " + jsonRatio(totals.packedBytes, totals.unpackedBytes);
  s += ", \"problems\": " + std::to_string(totals.problems);
  s += "}, \"trailingBytes\": " + std::to_string(trailingBytes);
  s += ", \"error\": " + (error.empty() ? std::string("null") : jsonString(error));
  s += "}";
  return s;
}

std::string jsonDocumentEnd() {
  return "\n]}\n";
}

}  // namespace quarnel::pack
