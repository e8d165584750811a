// Shell-style quoting of names.
#include "pack/text/shown_text.h"

#include <cstdint>
#include <cstdio>

#include "pack/text/json_text.h"

namespace quarnel::pack {
namespace {

// Length of the shown-as-is character at pos, or 0 when it needs escaping.
std::size_t plainLength(const std::string& text, std::size_t pos) {
  // Plain char may be signed, so the byte is made unsigned before the range tests; otherwise bytes
  // from 0x80 up could compare as negative.
  const auto b = static_cast<std::uint8_t>(text[pos]);
  if (b < 0x80) {
    return b >= 0x20 && b < 0x7F ? 1 : 0;
  }
  const std::size_t length = utf8SequenceLength(text, pos);
  // C1 controls are valid UTF-8, so the sequence length alone would let them through: C2 9B is
  // refused here, while C2 A0 passes as a character of length 2.
  const bool c1Control =
      length == 2 && b == 0xC2 && static_cast<std::uint8_t>(text[pos + 1]) < 0xA0;
  return c1Control ? 0 : length;
}

// True for an empty text, which is why shownName tests for empty itself, while quotedText gets ''
// from it.
bool allPlain(const std::string& text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = plainLength(text, pos);
    if (length == 0) {
      return false;
    }
    pos += length;
  }
  return true;
}

const char* namedEscape(char c) {
  switch (c) {
    case '\a':
      return "\\a";
    case '\b':
      return "\\b";
    case '\t':
      return "\\t";
    case '\n':
      return "\\n";
    case '\v':
      return "\\v";
    case '\f':
      return "\\f";
    case '\r':
      return "\\r";
    case '\\':
      return "\\\\";
    case '\'':
      return "\\'";
    default:
      return nullptr;
  }
}

// The named escapes are tried first because plainLength accepts a backslash and a quote as
// printable; copied bare, a quote would end the quoting early.
std::string dollarQuoted(const std::string& text) {
  std::string out = "$'";
  for (std::size_t pos = 0; pos < text.size();) {
    const char c = text[pos];
    if (const char* escape = namedEscape(c)) {
      out += escape;
      ++pos;
    } else if (const std::size_t length = plainLength(text, pos); length != 0) {
      out.append(text, pos, length);
      pos += length;
    } else {
      // Always three digits, so a digit that follows is not taken into the escape: byte 0x1B
      // before "7" gives \0337.
      char octal[8];
      std::snprintf(octal, sizeof octal, "\\%03o",
                    static_cast<unsigned>(static_cast<std::uint8_t>(c)));
      out += octal;
      ++pos;
    }
  }
  out += '\'';
  return out;
}

}  // namespace

std::string shownName(const std::string& name) {
  // A backslash alone leaves a name bare; only a leading $' forces quoting of a printable one, so
  // $'x is shown as $'$\'x'.
  if (!name.empty() && allPlain(name) && name.rfind("$'", 0) != 0) {
    return name;
  }
  return name.empty() ? "''" : dollarQuoted(name);
}

std::string quotedText(const std::string& text) {
  if (allPlain(text) && text.find('\'') == std::string::npos) {
    return "'" + text + "'";
  }
  return dollarQuoted(text);
}

}  // namespace quarnel::pack
