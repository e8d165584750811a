// UTF-8 validation and JSON escaping.
#include "pack/text/json_text.h"

#include <cstdint>
#include <cstdio>

namespace quarnel::pack {
namespace {

// Turns arbitrary bytes into a JSON string literal that is valid UTF-8. The walk copies each
// well-formed multibyte sequence whole; a byte that starts none is escaped alone, and the walk
// resumes at the very next byte.
bool isContinuation(std::uint8_t b) {
  return b >= 0x80 && b <= 0xBF;
}

}  // namespace

std::size_t utf8SequenceLength(const std::string& bytes, std::size_t pos) {
  const auto at = [&](std::size_t k) { return static_cast<std::uint8_t>(bytes[pos + k]); };
  const std::uint8_t lead = at(0);
  std::size_t length = 0;
  std::uint8_t low = 0x80;  // allowed range of the second byte
  std::uint8_t high = 0xBF;
  // 0xC0 and 0xC1 are left out, as they could only start overlong forms of ASCII.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // After 0xE0 a lower second byte would be overlong; after 0xED a higher one would encode a
    // surrogate, as ED A0 80 does U+D800.
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // The same for four bytes: below 0x90 is overlong, above 0x8F is past U+10FFFF.
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  // The length is tested first, so a sequence cut off by the end is never read past it.
  if (pos + length > bytes.size() || at(1) < low || at(1) > high) {
    return 0;
  }
  for (std::size_t k = 2; k < length; ++k) {
    if (!isContinuation(at(k))) {
      return 0;
    }
  }
  return length;
}

namespace {

void appendEscape(std::string& out, unsigned code) {
  char text[8];
  std::snprintf(text, sizeof text, "\\u%04x", code);
  out += text;
}

}  // namespace

std::string jsonString(const std::string& bytes) {
  std::string out = "\"";
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const auto b = static_cast<std::uint8_t>(bytes[pos]);
    if (b == '"' || b == '\\') {
      out += '\\';
      out += static_cast<char>(b);
      ++pos;
    } else if (b == '\n') {
      out += "\\n";
      ++pos;
    } else if (b == '\t') {
      out += "\\t";
      ++pos;
    } else if (b < 0x20 || b == 0x7F) {
      appendEscape(out, b);
      ++pos;
    } else if (b < 0x80) {
      out += static_cast<char>(b);
      ++pos;
    } else if (const std::size_t length = utf8SequenceLength(bytes, pos); length != 0) {
      out.append(bytes, pos, length);
      pos += length;
    } else {
      appendEscape(out, 0xDC00u + b);
      ++pos;
    }
  }
  out += '"';
  return out;
}

}  // namespace quarnel::pack
