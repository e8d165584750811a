// What the page asks of the codec, in calls that pass only numbers and
// pointers into the module's memory: walk a slice of a file, decode one
// section, trace its commands into a flat array and word its dump listing.
// Every call is the library's own code; nothing is decoded here.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "pack/listing/listing_writer.h"
#include "quarnel/command_stream.h"
#include "quarnel/quarnel.h"
#include "quarnel/section_header.h"

namespace {

constexpr int needMore = -100;  // the slice ends inside the entry; read on
constexpr std::uint32_t headerSize = 10;

std::uint32_t bigEndian16(const std::uint8_t* p) {
  return (static_cast<std::uint32_t>(p[0]) << 8) | p[1];
}

// True when the entry at src[offset..] is whole in the slice, so that its
// verdict does not depend on where the slice was cut.
bool entryIsWhole(const std::uint8_t* src, std::uint32_t size, std::uint32_t offset) {
  const std::uint32_t left = size - offset;
  if (left < headerSize) {
    return false;
  }
  const std::uint32_t dataLength = (bigEndian16(src + offset + 8) - headerSize) & 0xFFFFu;
  return left >= headerSize + dataLength;
}

std::string dumpText;

}  // namespace

extern "C" {

// Describes the entry at src + offset in out[0..22): offset, size, ch,
// checksum, unpacked, packed, data length, status, fault, computed checksum,
// unread bytes, missing bytes, then the 10 header bytes. Returns the entry's
// size, 0 at the end, a negative error code, or needMore when atEnd is 0
// and the slice does not hold the whole entry.
EMSCRIPTEN_KEEPALIVE int qv_walk(const std::uint8_t* src, std::uint32_t size, std::uint32_t offset,
                                 int atEnd, double* out) {
  if (offset < size && atEnd == 0 && !entryIsWhole(src, size, offset)) {
    return needMore;
  }
  quarnel_section s{};
  const std::int64_t n = quarnel_walk(src, size, offset, &s, nullptr, 0);
  if (n <= 0) {
    return static_cast<int>(n);
  }
  const double fields[] = {static_cast<double>(s.offset),
                           static_cast<double>(s.size),
                           static_cast<double>(s.ch),
                           static_cast<double>(s.checksum),
                           s.unpacked_size * 1.0,
                           s.packed_size * 1.0,
                           s.data_length * 1.0,
                           s.status * 1.0,
                           s.fault * 1.0,
                           s.computed_checksum * 1.0,
                           s.unread_bytes * 1.0,
                           s.missing_bytes * 1.0};
  for (int i = 0; i < 12; ++i) {
    out[i] = fields[i];
  }
  for (int i = 0; i < 10; ++i) {
    out[12 + i] = s.header[i];
  }
  return static_cast<int>(n);
}

// The section's decoded bytes into dst, as extract writes them (bytes a
// damaged stream never reaches as 0). Returns their count or an error code.
EMSCRIPTEN_KEEPALIVE int qv_decode(const std::uint8_t* src, std::uint32_t size, std::uint8_t* dst,
                                   std::uint32_t capacity) {
  quarnel_section s{};
  const std::int64_t n = quarnel_walk(src, size, 0, &s, dst, capacity);
  return n <= 0 ? static_cast<int>(n < 0 ? n : -1) : static_cast<int>(s.unpacked_size);
}

// Packed / unpacked with three decimals as list writes it; "" for none.
EMSCRIPTEN_KEEPALIVE const char* qv_ratio(double packed, double unpacked) {
  static char text[32];
  text[0] = '\0';
  if (unpacked > 0) {
    std::snprintf(text, sizeof text, "%.3f", packed / unpacked);
  }
  return text;
}

EMSCRIPTEN_KEEPALIVE const char* qv_status_name(int status) {
  return quarnel_status_name(status);
}

EMSCRIPTEN_KEEPALIVE const char* qv_fault_name(int fault) {
  return quarnel_fault_name(fault);
}

// Traces the whole section at src (size bytes, header included) into out,
// 7 numbers a command: kind, stream position, bits, n or L, d, output end,
// length; then the failed command's 7 when the stream stops short. The
// decoded bytes go to output (capacity 65535). Returns the complete
// commands' count, or -1 when they do not fit in capacity commands.
EMSCRIPTEN_KEEPALIVE int qv_trace(const std::uint8_t* src, std::uint32_t size, std::uint32_t* out,
                                  std::uint32_t capacity, std::uint8_t* output, int* fault) {
  *fault = 0;
  if (size < headerSize) {
    return 0;
  }
  const std::uint32_t dataLength = (bigEndian16(src + 8) - headerSize) & 0xFFFFu;
  const std::uint32_t present = size - headerSize < dataLength ? size - headerSize : dataLength;
  const std::uint32_t unpacked = bigEndian16(src + 4);
  std::vector<std::uint8_t> data(src + headerSize, src + headerSize + present);
  const quarnel::StreamTrace t = quarnel::traceStream(data, src[0], {output, unpacked});
  if (t.commands.size() + 1 > capacity) {
    return -1;
  }
  std::uint32_t* p = out;
  auto put = [&p](const quarnel::TracedCommand& c) {
    const std::uint32_t fields[] = {static_cast<std::uint32_t>(c.kind),
                                    c.position,
                                    c.bits,
                                    c.count,
                                    c.offset,
                                    static_cast<std::uint32_t>(c.outputEnd),
                                    static_cast<std::uint32_t>(c.length)};
    for (std::uint32_t f : fields) {
      *p++ = f;
    }
  };
  for (const quarnel::TracedCommand& c : t.commands) {
    put(c);
  }
  if (t.fault != quarnel::DecodeFault::none) {
    *fault = static_cast<int>(t.fault);
    put(t.failed.command);
  }
  return static_cast<int>(t.commands.size());
}

// The section's item of the dump listing, for section `number` at file
// offset `offset`; size may be short of the header's length (truncated).
EMSCRIPTEN_KEEPALIVE const char* qv_dump(const std::uint8_t* src, std::uint32_t size, double number,
                                         double offset) {
  dumpText.clear();
  if (size < headerSize) {
    return dumpText.c_str();
  }
  quarnel::pack::SectionRecord record;
  record.number = static_cast<std::uint64_t>(number);
  record.offset = static_cast<std::uint64_t>(offset);
  std::array<std::uint8_t, headerSize> head{};
  std::copy(src, src + headerSize, head.begin());
  record.header = quarnel::headerFromBytes(head);
  const std::uint32_t length = quarnel::dataLength(record.header);
  const std::uint32_t present = size - headerSize < length ? size - headerSize : length;
  record.data.assign(length, 0);
  std::copy(src + headerSize, src + headerSize + present, record.data.begin());
  record.missingBytes = length - present;
  std::vector<std::uint8_t> output;
  quarnel::pack::listSection(record, dumpText, output);
  return dumpText.c_str();
}

EMSCRIPTEN_KEEPALIVE void* qv_alloc(std::uint32_t size) {
  return new (std::nothrow) std::uint8_t[size];
}

EMSCRIPTEN_KEEPALIVE void qv_free(void* p) {
  delete[] static_cast<std::uint8_t*>(p);
}

}  // extern "C"
