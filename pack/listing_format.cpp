// Formatting of list's table and JSON.
#include "pack/listing_format.h"

#include <cstdio>

#include "pack/json_text.h"

namespace quarnel::pack {
namespace {

std::string hexByte(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02x", value);
  return text;
}

// The columns shared by the header, section and totals rows.
std::string row(const std::string& number, const std::string& offset, const std::string& ch,
                const std::string& stored, const std::string& computed, const std::string& packed,
                const std::string& unpacked, const std::string& ratio, const std::string& unread,
                const std::string& status, bool verbose) {
  char text[256];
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

std::string jsonNumberOrNull(bool present, long long value) {
  return present ? std::to_string(value) : "null";
}

std::string jsonRatio(std::uint64_t packed, std::uint64_t unpacked) {
  return unpacked == 0 ? "null" : formatRatio(packed, unpacked);
}

}  // namespace

void addToTotals(ListingTotals& totals, const SectionRecord& record,
                 const SectionVerdict& verdict) {
  totals.sections += 1;
  totals.packedBytes += compressedSize(record.header);
  totals.unpackedBytes += decompressedSize(record.header);
  if (verdict.status != SectionStatus::ok) {
    totals.problems += 1;
  }
}

std::string formatRatio(std::uint64_t packed, std::uint64_t unpacked) {
  if (unpacked == 0) {
    return "-";
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.3f",
                static_cast<double>(packed) / static_cast<double>(unpacked));
  return text;
}

std::string tableHeader(bool verbose) {
  return row("section", "offset", "CH", "checksum", "computed", "packed", "unpacked", "ratio",
             "unread", "status", verbose);
}

std::string tableRow(const SectionRecord& record, const SectionVerdict& verdict, bool verbose) {
  const std::uint32_t packed = compressedSize(record.header);
  const std::uint32_t unpacked = decompressedSize(record.header);
  return row(std::to_string(record.number), std::to_string(record.offset),
             std::to_string(record.header.ch), hexByte(record.header.checksum),
             verdict.decoded ? hexByte(verdict.computedChecksum) : "-", std::to_string(packed),
             std::to_string(unpacked), formatRatio(packed, unpacked),
             verdict.decoded ? std::to_string(verdict.unreadBytes) : "-",
             statusName(verdict.status), verbose);
}

std::string tableTotals(const ListingTotals& totals, bool verbose) {
  std::string status;
  if (totals.sections == 0) {
    status = "no sections";
  } else if (totals.problems == 0) {
    status = "ok";
  } else {
    status = std::to_string(totals.problems) + (totals.problems == 1 ? " problem" : " problems");
  }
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
  return "{\"schemaVersion\": 1, \"files\": [\n";
}

std::string jsonFileStart(const std::string& fileName) {
  return "{\"file\": " + jsonString(fileName) + ", \"sections\": [\n";
}

std::string jsonSection(const SectionRecord& record, const SectionVerdict& verdict) {
  const std::uint32_t packed = compressedSize(record.header);
  const std::uint32_t unpacked = decompressedSize(record.header);
  const bool hasFault = verdict.fault != DecodeFault::none;
  std::string s = "{\"number\": " + std::to_string(record.number);
  s += ", \"offset\": " + std::to_string(record.offset);
  s += ", \"ch\": " + std::to_string(record.header.ch);
  s += ", \"checksum\": " + std::to_string(record.header.checksum);
  s += ", \"computedChecksum\": " + jsonNumberOrNull(verdict.decoded, verdict.computedChecksum);
  s += ", \"packedSize\": " + std::to_string(packed);
  s += ", \"unpackedSize\": " + std::to_string(unpacked);
  s += ", \"ratio\": " + jsonRatio(packed, unpacked);
  s += ", \"status\": " + jsonString(statusName(verdict.status));
  s += ", \"fault\": " + (hasFault ? jsonString(faultName(verdict.fault)) : "null");
  s += ", \"unreadBytes\": " + jsonNumberOrNull(verdict.decoded, verdict.unreadBytes);
  s += ", \"missingBytes\": " + std::to_string(record.missingBytes);
  s += "}";
  return s;
}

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
