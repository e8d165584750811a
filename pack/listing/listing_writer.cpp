// Writing the listing. The bit-level work is the library's (traceStream); this
// file only words what it found.
#include "pack/listing/listing_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "pack/text/messages.h"
#include "pack/walk/section_check.h"
#include "quarnel/command_stream.h"

namespace quarnel::pack {
namespace {

// Turns sections into listing text by appending to one string that the caller owns. A section goes
// through checkSection for a verdict, then listCheckedSection picks the truncated, undecoded or
// decoded form, and the decoded form runs traceStream to get the commands one by one. Each
// statement notes where its line starts before writing, because endLine needs that to place the
// comment. The output vector passed along is scratch space for decoded bytes, reused from section
// to section.
constexpr std::size_t commentColumn = 40;
constexpr std::size_t rawPerLine = 16;

// One call adds at most 255 characters: snprintf returns the length it wanted, so the count is
// capped to what the buffer holds, and a negative result adds nothing. Text of unbounded length,
// such as quoted bytes, has to be appended directly instead. The format is not a literal at the
// snprintf call, so argument types need matching by hand.
void appendf(std::string& out, const char* format, auto... values) {
  char text[256];
  const int n = std::snprintf(text, sizeof text, format, values...);
  out.append(text, n > 0 ? std::min(static_cast<std::size_t>(n), sizeof text - 1) : 0);
}

// Ends a statement line with its comment, lined up when the statement is short.
void endLine(std::string& out, std::size_t lineStart, const std::string& comment) {
  if (!comment.empty()) {
    const std::size_t used = out.size() - lineStart;
    // "section" takes 7 characters, so 33 spaces follow and the '#' lands at offset 40. A
    // statement of 40 characters or more gets a single space, which keeps it apart from its
    // comment.
    out.append(used < commentColumn ? commentColumn - used : 1, ' ');
    out += "# ";
    out += comment;
  }
  out += '\n';
}

// Highest bit first, with leading zeros kept so that the width can be read back: value 1 in 3 bits
// gives "0b001".
std::string bitsText(const BitRun& run) {
  std::string text = "0b";
  for (int i = run.width - 1; i >= 0; --i) {
    text += ((run.value >> i) & 1u) != 0 ? '1' : '0';
  }
  return text;
}

// "@byte.bit"; "@end" past the first data byte's last bit, where a stream
// that ran out would have gone on.
std::string placeText(std::uint32_t position, std::uint8_t ch, std::int32_t dataLength) {
  const BitPlace place = placeOfBit(position, ch, dataLength);
  if (place.byte < 0) {
    return "@end";
  }
  std::string text;
  appendf(text, "@%d.%d", place.byte, place.bit);
  return text;
}

// Both ends are inclusive: 0 and 15 give "0-15", while 16 and 16 give just "16". The casts make
// the arguments match %lld wherever int64_t is a different type from long long.
std::string rangeText(std::int64_t first, std::int64_t last) {
  std::string text;
  if (first == last) {
    appendf(text, "%lld", static_cast<long long>(first));
  } else {
    appendf(text, "%lld-%lld", static_cast<long long>(first), static_cast<long long>(last));
  }
  return text;
}

// "bit 7 of data byte 2", "bits 3-7 of data byte 13".
std::string bitsOfDataByte(std::int32_t first, std::int32_t last, std::int32_t byte) {
  return (first == last ? "bit " : "bits ") + rangeText(first, last) + " of data byte " +
         std::to_string(byte);
}

// Raw bytes, 16 to a line, each line's comment naming the indexes it holds
// ("data bytes 0-15", "data byte 16"); the first line's also says what they
// are.
void listRaw(const std::uint8_t* bytes, std::size_t count, std::uint64_t firstIndex,
             const char* indexName, const std::string& note, std::string& out) {
  // With a count of 0 no line is written and the note is dropped too, so callers need not test for
  // empty data.
  for (std::size_t i = 0; i < count; i += rawPerLine) {
    const std::size_t lineStart = out.size();
    out += "  raw";
    const std::size_t end = std::min(count, i + rawPerLine);
    for (std::size_t k = i; k < end; ++k) {
      appendf(out, " %02x", bytes[k]);
    }
    const std::string range = rangeText(static_cast<std::int64_t>(firstIndex + i),
                                        static_cast<std::int64_t>(firstIndex + end - 1));
    endLine(out, lineStart,
            std::string(indexName) + (end - i == 1 ? " " : "s ") + range + (i == 0 ? note : ""));
  }
}

void listHeader(const SectionHeader& h, std::string& out) {
  const std::size_t lineStart = out.size();
  // unusedBytes is indexed 0 to 3, but the labels give the positions in the header: entries 0 and
  // 1 are b2 and b3, entries 2 and 3 are b6 and b7.
  appendf(
      out,
      "  header ch=%u checksum=0x%02x b2=0x%02x b3=0x%02x size=%u b6=0x%02x b7=0x%02x packed=%u",
      h.ch, h.checksum, h.unusedBytes[0], h.unusedBytes[1], h.decompressedSize, h.unusedBytes[2],
      h.unusedBytes[3], h.compressedSize);
  std::string hex;
  const HeaderBytes raw = headerToBytes(h);
  for (std::size_t i = 0; i < raw.size(); ++i) {
    appendf(hex, i == 0 ? "%02x" : " %02x", raw[i]);
  }
  endLine(out, lineStart, hex);
}

void listCommand(const TracedCommand& c, const std::uint8_t* output, std::uint8_t ch,
                 std::int32_t dataLength, std::string& out) {
  const std::size_t lineStart = out.size();
  out += "  ";
  out += commandKindName(c.kind);
  // outputEnd is one past the command's last output byte, and output is filled from its end
  // towards its start. With outputEnd 10 and length 3 the command writes 7-9; a copy with offset 4
  // then reads from 7+4+1 = 12 to 10+4 = 14, bytes that were written earlier.
  const std::int32_t first = c.outputEnd - c.length;
  std::string comment =
      placeText(c.position, ch, dataLength) + " out " + rangeText(first, c.outputEnd - 1);
  if (isLiteralRun(c.kind)) {
    appendf(out, " n=%u ", c.count);
    // The literals are taken from the decoded output, not from the packed data, so output must be
    // the buffer that traceStream filled for this same section.
    out += quotedBytes(output + first, static_cast<std::size_t>(c.length));
  } else {
    if (c.kind == CommandKind::copyLong) {
      appendf(out, " L=%u", c.count);
    }
    appendf(out, " d=%u", c.offset);
    comment += " from " + rangeText(first + c.offset + 1, c.outputEnd + c.offset);
  }
  endLine(out, lineStart, comment);
}

// What the decoder had read of the command it stopped in, and why it stopped.
void listStop(const StreamTrace& t, std::uint8_t ch, std::int32_t dataLength, std::string& out) {
  const FailedCommand& f = t.failed;
  const TracedCommand& c = f.command;
  // The line starts with '#', so it is a comment and not a statement. Kind, count and offset are
  // added only as far as the decoder had read them.
  out += "  # stopped " + placeText(c.position, ch, dataLength) + " in ";
  if (!f.kindRead) {
    out += "a command whose kind was not read";
  } else {
    out += commandKindName(c.kind);
    if (f.countRead) {
      appendf(out, c.kind == CommandKind::copyLong ? " L=%u" : " n=%u", c.count);
    }
    if (f.offsetRead) {
      appendf(out, " d=%u", c.offset);
    }
    // A copy's length is shown even when no count was read; a literal run's is shown only once its
    // count was.
    if (f.countRead || !isLiteralRun(c.kind)) {
      appendf(out, " (%d bytes)", c.length);
    }
  }
  out += ": ";
  out += faultName(t.fault);
  switch (t.fault) {
    case DecodeFault::outputOverflow:
      // Because output is filled downwards, the index where the command would end is also the
      // number of bytes still free.
      appendf(out, ", %d bytes of output left", c.outputEnd);
      break;
    case DecodeFault::copyOutOfRange:
      // The same source range as in listCommand. In an output of 10 bytes, a first copy of length
      // 3 with offset 0 has outputEnd 10 and source 8-10, and index 10 is already past the last
      // byte.
      appendf(out, ", its source %d-%d reaches past the output's end",
              c.outputEnd - c.length + c.offset + 1, c.outputEnd + c.offset);
      break;
    case DecodeFault::streamExhausted:
      if (f.literalsStored > 0) {
        appendf(out, " after %d literal bytes", f.literalsStored);
      }
      break;
    case DecodeFault::tooLarge:
    case DecodeFault::none:
      break;
  }
  out += "\n";
}

void listStream(const SectionRecord& record, const SectionVerdict& verdict, std::string& out,
                std::vector<std::uint8_t>& output) {
  const SectionHeader& h = record.header;
  const auto length = static_cast<std::int32_t>(dataLength(h));
  const auto size = static_cast<std::int32_t>(h.decompressedSize);
  // Whatever an earlier check left in output is replaced by zeros, at the size the header states,
  // before the trace decodes into it.
  output.assign(static_cast<std::size_t>(size), 0);
  const StreamTrace t = traceStream(record.data, h.ch, output);
  const std::uint8_t* data = record.data.data();
  // Spare, commands, rest and raw are written in the order that SectionStage sets for reading a
  // listing back; moving one of these steps would break that order.
  if (t.spare.width != 0) {
    const std::size_t lineStart = out.size();
    out += "  spare " + bitsText(t.spare);
    // The spare bits are the top ones of the last data byte: a width of 3 gives bits 5-7 of byte
    // length - 1.
    endLine(out, lineStart, bitsOfDataByte(8 - t.spare.width, 7, length - 1) + ", never read");
  }
  for (const TracedCommand& c : t.commands) {
    listCommand(c, output.data(), h.ch, length, out);
  }
  if (t.fault != DecodeFault::none) {
    listStop(t, h.ch, length, out);
  }
  // After a fault the remaining bits and bytes may belong to commands that were never reached, so
  // they are worded differently from the leftovers of a complete decode.
  const char* unread = t.fault == DecodeFault::none ? "never read" : "from the stop on";
  if (t.rest.width != 0) {
    const BitPlace place = placeOfBit(t.endPosition, h.ch, length);
    const std::size_t lineStart = out.size();
    out += "  rest " + bitsText(t.rest);
    endLine(out, lineStart,
            bitsOfDataByte(place.bit, place.bit + t.rest.width - 1, place.byte) + ", " + unread);
  }
  // The stream is consumed from the last data byte towards the first, so the whole bytes left over
  // are the first rawBytes ones, starting at index 0.
  listRaw(data, static_cast<std::size_t>(t.rawBytes), 0, "data byte", std::string(", ") + unread,
          out);
  // The stored checksum is the header's; only the computed one is new here.
  appendf(out, "  # computed checksum 0x%02x: ", verdict.computedChecksum);
  out += verdict.status == SectionStatus::ok || verdict.status == SectionStatus::checksumMismatch
             ? statusName(verdict.status)
             : describeProblem(record, verdict);
  out += "\n";
}

}  // namespace

// The result is printable ASCII on a single line whatever the bytes are, so a newline in a file
// name cannot end the preamble's comment early. Other bytes become \x and exactly two digits, as
// in \x00 or \x80; a count of 0 gives an empty pair of quotes.
std::string quotedBytes(const std::uint8_t* bytes, std::size_t count) {
  std::string text = "\"";
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t b = bytes[i];
    switch (b) {
      case '"':
        text += "\\\"";
        break;
      case '\\':
        text += "\\\\";
        break;
      case '\n':
        text += "\\n";
        break;
      case '\t':
        text += "\\t";
        break;
      case '\r':
        text += "\\r";
        break;
      default:
        if (b >= 0x20 && b < 0x7F) {
          text += static_cast<char>(b);
        } else {
          appendf(text, "\\x%02x", b);
        }
    }
  }
  return text + "\"";
}

std::string listingPreamble(const std::string& fileName) {
  const auto* name = reinterpret_cast<const std::uint8_t*>(fileName.data());
  return "# quarnel-pack dump of " + quotedBytes(name, fileName.size()) +
         "\n# 'quarnel-pack assemble' turns this listing back into the file.\n";
}

SectionStatus listSection(const SectionRecord& record, std::string& out,
                          std::vector<std::uint8_t>& output) {
  // The check comes first because its verdict decides which form is listed. A bad section is
  // listed as well, and its status is only returned to the caller.
  const SectionVerdict verdict = checkSection(record, output);
  listCheckedSection(record, verdict, out, output);
  return verdict.status;
}

void listCheckedSection(const SectionRecord& record, const SectionVerdict& verdict,
                        std::string& out, std::vector<std::uint8_t>& output) {
  const SectionHeader& h = record.header;
  const std::uint32_t length = dataLength(h);
  std::size_t lineStart = out.size();
  // Tested before the verdict, which this form does not use. With 20 bytes stated and 5 missing,
  // only the 15 present are listed; missingBytes must not exceed the stated length, or the
  // unsigned subtraction would wrap.
  if (record.missingBytes != 0) {
    out += "truncated";
    endLine(out, lineStart,
            std::to_string(record.number) + " at offset " + std::to_string(record.offset) + ": " +
                std::to_string(length) + " data bytes stated, " +
                std::to_string(length - record.missingBytes) + " in the file");
    listHeader(h, out);
    listRaw(record.data.data(), length - record.missingBytes, 0, "data byte", "", out);
    return;
  }
  out += "section";
  endLine(out, lineStart,
          std::to_string(record.number) + " at offset " + std::to_string(record.offset) + ", " +
              plural(length, "data byte", "data bytes"));
  listHeader(h, out);
  // Without a decode there are no commands to show, so all data bytes go out raw and the listing
  // still holds the section's full contents.
  if (!verdict.decoded) {
    listRaw(record.data.data(), length, 0, "data byte", ", not decoded", out);
    out += "  # " + describeProblem(record, verdict) + "\n";
    return;
  }
  listStream(record, verdict, out, output);
}

void listTrailing(const std::uint8_t* bytes, std::size_t count, std::uint64_t offset,
                  std::string& out) {
  const std::size_t lineStart = out.size();
  out += "trailing";
  endLine(out, lineStart,
          "at offset " + std::to_string(offset) + ": " +
              describeTrailing(static_cast<std::uint32_t>(count)));
  // These bytes belong to no section, so their lines are numbered by position in the file rather
  // than from 0.
  listRaw(bytes, count, offset, "file offset", "", out);
}

void listNoSections(std::string& out) {
  out += "# " + describeWalkEnd(SectionReader{}, WalkEnd::noSections) + "\n";
}

std::string listFile(const std::uint8_t* bytes, std::size_t size, const std::string& fileName) {
  std::string out = listingPreamble(fileName);
  if (size == 0) {
    listNoSections(out);
  }
  std::vector<std::uint8_t> output;
  SectionRecord record;
  std::size_t at = 0;
  while (at < size) {
    // Too few bytes for a header can only be the file's tail; stopping here also keeps the
    // fixed-size span below within the buffer.
    if (size - at < sectionHeaderSize) {
      listTrailing(bytes + at, size - at, at, out);
      break;
    }
    record.number += 1;
    record.offset = at;
    record.header = headerFromBytes(
        std::span<const std::uint8_t, sectionHeaderSize>(bytes + at, sectionHeaderSize));
    at += sectionHeaderSize;
    const std::uint32_t length = dataLength(record.header);
    // With 20 bytes stated and 15 left in the file, present is 15 and missingBytes 5. The data
    // vector still gets the full 20, zeros standing in for the missing ones.
    const std::size_t present = std::min<std::size_t>(length, size - at);
    record.data.assign(length, 0);
    std::copy_n(bytes + at, present, record.data.begin());
    record.missingBytes = length - static_cast<std::uint32_t>(present);
    // Moving on by what was present, not by what was stated, puts a truncated section's end
    // exactly at size, which ends the loop.
    at += present;
    listSection(record, out, output);
  }
  return out;
}

}  // namespace quarnel::pack
