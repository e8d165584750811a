// The listing's grammar, a line at a time:
//
//   listing   = { item }
//   item      = "section" header [spare] { command } [rest] { raw }
//             | "truncated" header { raw }
//             | "trailing" { raw }
//   header    = "header" field=value ... (ch checksum b2 b3 size b6 b7 packed, any order)
//   spare     = "spare" BITS            rest = "rest" BITS
//   command   = ("lit" | "longlit") [n=N] STRING
//             | ("copy2" | "copy3" | "copy4") d=N  |  "longcopy" L=N d=N
//   raw       = "raw" HEX { HEX }
//
// Each statement is one line; '#' starts a comment outside a string.
#include "pack/listing/listing_parser.h"

#include <optional>

namespace quarnel::pack {
namespace {

// Turns a listing into bytes one line at a time: lex splits the line into tokens, statement picks
// the handler by the first word and the current item, and the handler records or writes what the
// line says. State that outlives a line sits in the ListingParser; a Parse only borrows it. A
// section is gathered in p.plan and assembled when the next item or the end of the listing
// arrives, so finishListing must follow the last line. The first error is kept and stops all later
// work.
enum class TokenKind : std::uint8_t { word, equals, string };

// The text is a view into the line being parsed and must not outlive it, while bytes is an owned
// copy that stays empty for words. Columns count bytes from 1.
struct Token {
  TokenKind kind = TokenKind::word;
  std::size_t column = 0;
  std::string_view text;  // the word, or the string as written
  std::string bytes;      // a string's bytes, escapes resolved
};

struct Line {
  std::vector<Token> tokens;
  std::size_t endColumn = 1;  // where a missing token would go
};

// Signs and dots are left out, so d=-1 already fails in lex, at the column of the '-'.
bool isWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Serves every base: number compares the result with its base, so '2' is refused in binary and 'a'
// in decimal. -1 marks a character that is no digit at all.
int hexValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// Makes input fit for a one-line message: at most 24 bytes are quoted, and those outside printable
// ASCII are written as \xHH, so a tab shows as \x09. The dots stand for what was cut off.
std::string shown(std::string_view text) {
  constexpr std::size_t most = 24;
  std::string s;
  for (const char c : text.substr(0, most)) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F) {
      s += c;
    } else {
      const char* digits = "0123456789abcdef";
      s += "\\x";
      s += digits[b >> 4];
      s += digits[b & 15];
    }
  }
  return "'" + s + (text.size() > most ? "...'" : "'");
}

// The bool methods return false only after fail or failAt has filled p.error, so a caller just
// passes the false up and adds no message of its own.
struct Parse {
  ListingParser& p;

  bool fail(std::size_t column, const std::string& message) {
    p.failed = true;
    p.error = {p.line, column, message};
    return false;
  }
  // For faults that show only when an item is finished, when p.line has already moved past the
  // place to report.
  bool failAt(std::size_t line, std::size_t column, const std::string& message) {
    p.failed = true;
    p.error = {line, column, message};
    return false;
  }

  // A string token starting at text[at] == '"'; at ends past its closing quote.
  bool lexString(std::string_view text, std::size_t& at, Token& token) {
    token.kind = TokenKind::string;
    // Keeps the opening quote's position, for the token's text and for the message about a missing
    // closing quote, and steps past it.
    const std::size_t start = at++;
    while (at < text.size() && text[at] != '"') {
      const auto c = static_cast<unsigned char>(text[at]);
      if (c < 0x20 || c == 0x7F) {
        return fail(at + 1,
                    "expected a printable character or an escape such as \\x07 in the "
                    "string, found " +
                        shown(text.substr(at, 1)));
      }
      if (c != '\\') {
        token.bytes += static_cast<char>(c);
        ++at;
        continue;
      }
      // A backslash at the very end of the line gives '\0', which matches no escape and so ends in
      // the error below.
      const char e = at + 1 < text.size() ? text[at + 1] : '\0';
      // The two strings run in parallel: the letter at index i of simple stands for the byte at
      // index i of meaning, so 'n' at 2 gives a newline. A new escape must be added to both at the
      // same index.
      const char* simple = "\"\\ntr";
      const char* meaning = "\"\\\n\t\r";
      bool done = false;
      for (int i = 0; simple[i] != '\0'; ++i) {
        if (e == simple[i]) {
          token.bytes += meaning[i];
          at += 2;
          done = true;
        }
      }
      if (done) {
        continue;
      }
      if (e == 'x' && at + 3 < text.size() && hexValue(text[at + 2]) >= 0 &&
          hexValue(text[at + 3]) >= 0) {
        // \x4f gives 4 * 16 + 15 = 79. Both digits are required, which is why the check above
        // looks as far as at + 3.
        token.bytes += static_cast<char>(hexValue(text[at + 2]) * 16 + hexValue(text[at + 3]));
        at += 4;
        continue;
      }
      return fail(at + 1, "expected an escape \\\" \\\\ \\n \\t \\r or \\xHH, found " +
                              shown(text.substr(at, e == 'x' ? 4 : 2)));
    }
    // A string cannot run on into the next line. The column is that of the opening quote, since
    // the end of the line says little about which string was left open.
    if (at >= text.size()) {
      return fail(start + 1, "expected a closing '\"' for the string started here");
    }
    ++at;
    token.text = text.substr(start, at - start);
    return true;
  }

  // A carriage return counts as white space, so lines ending in CRLF parse alike. A '#' ends the
  // line only here, between tokens; inside a string lexString has already consumed it.
  bool lex(std::string_view text, Line& line) {
    std::size_t at = 0;
    while (at < text.size()) {
      const char c = text[at];
      if (c == ' ' || c == '\t' || c == '\r') {
        ++at;
        continue;
      }
      if (c == '#') {
        break;
      }
      Token token;
      token.column = at + 1;
      if (c == '=') {
        token.kind = TokenKind::equals;
        token.text = text.substr(at++, 1);
      } else if (c == '"') {
        if (!lexString(text, at, token)) {
          return false;
        }
      } else if (isWordChar(c)) {
        const std::size_t start = at;
        while (at < text.size() && isWordChar(text[at])) {
          ++at;
        }
        token.text = text.substr(start, at - start);
      } else {
        return fail(at + 1,
                    "expected a word, '=', a string or '#', found " + shown(text.substr(at, 1)));
      }
      line.tokens.push_back(std::move(token));
    }
    // Drops the white space before a comment or the line's end, so a missing token is reported
    // right behind the last one: for `lit  # x` scanning stops at 5, end falls back to 3 and
    // endColumn is 4.
    std::size_t end = at;
    while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r')) {
      --end;
    }
    line.endColumn = end + 1;
    return true;
  }

  // An unsigned number: decimal, 0x hex or 0b binary, at most most.
  bool number(const Token& token, std::uint32_t most, const std::string& what,
              std::uint32_t& value) {
    const std::string expected =
        "expected " + what + " from 0 to " + std::to_string(most) + ", found ";
    if (token.kind != TokenKind::word) {
      return fail(token.column, expected + shown(token.text));
    }
    std::string_view digits = token.text;
    unsigned base = 10;
    // A prefix counts only with a digit behind it: a bare "0x" stays decimal and fails at the 'x'.
    // Leading zeros do not mean octal, so 010 is ten.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
      base = 16;
      digits.remove_prefix(2);
    } else if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'b' || digits[1] == 'B')) {
      base = 2;
      digits.remove_prefix(2);
    }
    std::uint64_t v = 0;
    for (const char c : digits) {
      const int d = hexValue(c);
      if (d < 0 || static_cast<unsigned>(d) >= base) {
        return fail(token.column, expected + shown(token.text));
      }
      v = v * base + static_cast<unsigned>(d);
      // Testing after every digit keeps v below 2^32 before the next multiplication, so the 64-bit
      // sum cannot overflow however long the number is.
      if (v > most) {
        return fail(token.column, expected + shown(token.text));
      }
    }
    value = static_cast<std::uint32_t>(v);
    return true;
  }

  bool bits(const Line& line, std::size_t index, BitRun& run) {
    const std::string expected = "expected bits such as 0b101 (1 to 8 binary digits), found ";
    if (index >= line.tokens.size()) {
      return fail(line.endColumn, expected + "the end of the line");
    }
    const Token& t = line.tokens[index];
    const std::string_view text = t.text;
    // Three to ten characters are the prefix and 1 to 8 digits. Unlike in number, the prefix must
    // be a lowercase 0b, because the count of digits matters here and not just the value.
    if (t.kind != TokenKind::word || text.size() < 3 || text.size() > 10 || text[0] != '0' ||
        text[1] != 'b' || text.substr(2).find_first_not_of("01") != std::string_view::npos) {
      return fail(t.column, expected + shown(text));
    }
    run.width = static_cast<std::uint8_t>(text.size() - 2);
    run.value = 0;
    for (const char c : text.substr(2)) {
      // The first digit ends up highest: 0b101 gives 1, 2, 5 with width 3. Leading zeros count
      // towards the width, so 0b001 is three bits as well.
      run.value = static_cast<std::uint8_t>(run.value << 1 | (c == '1' ? 1 : 0));
    }
    return endOfLine(line, index + 1);
  }

  bool endOfLine(const Line& line, std::size_t index) {
    if (index < line.tokens.size()) {
      return fail(line.tokens[index].column,
                  "expected the end of the line or '#', found " + shown(line.tokens[index].text));
    }
    return true;
  }

  // name=value pairs from tokens[index] up to stopAtString, each name one of
  // names and at most once; found[i].value is set for the names seen.
  struct Field {
    bool seen = false;
    // Points into the Line's tokens, so it holds only while that Line is alive and unchanged.
    const Token* value = nullptr;
    std::size_t column = 0;
  };
  bool fieldsFrom(const Line& line, std::size_t index, const std::vector<const char*>& names,
                  std::vector<Field>& found, std::size_t stopAtString) {
    found.assign(names.size(), Field{});
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i) {
      // Builds the choice for messages, such as "L= or d=" for two names.
      list += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + std::string(names[i]) + "=";
    }
    while (index < line.tokens.size() && index < stopAtString) {
      const Token& name = line.tokens[index];
      // names.size() stands for "no match"; a string or '=' token keeps it, since only words are
      // compared.
      std::size_t which = names.size();
      for (std::size_t i = 0; i < names.size() && name.kind == TokenKind::word; ++i) {
        if (name.text == names[i]) {
          which = i;
        }
      }
      if (which == names.size()) {
        return fail(name.column, "expected " + list + ", found " + shown(name.text));
      }
      if (found[which].seen) {
        return fail(name.column, std::string(names[which]) + "= given twice");
      }
      // When the line ends too early there is no token to point at, so endColumn takes its place;
      // the same goes for a missing value below.
      if (index + 1 >= line.tokens.size() || line.tokens[index + 1].kind != TokenKind::equals) {
        const std::size_t column =
            index + 1 < line.tokens.size() ? line.tokens[index + 1].column : line.endColumn;
        return fail(column, std::string("expected '=' after ") + names[which]);
      }
      if (index + 2 >= line.tokens.size() || line.tokens[index + 2].kind != TokenKind::word) {
        const std::size_t column =
            index + 2 < line.tokens.size() ? line.tokens[index + 2].column : line.endColumn;
        return fail(column, std::string("expected a value after ") + names[which] + "=");
      }
      // A name that never turns up is no error here: its entry stays unseen, and the caller
      // decides whether it was required.
      found[which] = {true, &line.tokens[index + 2], name.column};
      index += 3;
    }
    return true;
  }

  bool missing(const Line& line, const char* name) {
    return fail(line.endColumn, std::string("expected ") + name + "= on this line");
  }

  // ---- statements ----

  bool header(const Line& line, std::vector<std::uint8_t>& out) {
    // The positions in this list are the field numbers used throughout: p.fields, most,
    // headerBytes and finishSection all index by them (0 ch, 1 checksum, 4 size, 7 packed).
    // Reordering it means changing all of them.
    static const std::vector<const char*> names = {"ch",   "checksum", "b2", "b3",
                                                   "size", "b6",       "b7", "packed"};
    static const std::uint32_t most[] = {255, 255, 255, 255, 65535, 255, 255, 65535};
    std::vector<Field> found;
    if (!fieldsFrom(line, 1, names, found, line.tokens.size())) {
      return false;
    }
    // Only a section has its data assembled, and the auto values come from that assembly.
    const bool autoAllowed = p.item == ListingItem::section;
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (!found[i].seen) {
        return missing(line, names[i]);
      }
      HeaderField& f = p.fields[i];
      f = HeaderField{true, false, 0, found[i].value->column};
      // These four are the fields finishSection can work out; the b fields have no source but the
      // listing.
      const bool autoNamed = i == 0 || i == 1 || i == 4 || i == 7;
      if (found[i].value->text == "auto") {
        if (!autoNamed || !autoAllowed) {
          return fail(f.column, autoNamed ? "a truncated section states its header in full: "
                                            "expected a number, found 'auto'"
                                          : std::string("expected a number for ") + names[i] +
                                                " (only ch, checksum, size and packed may be "
                                                "auto), found 'auto'");
        }
        // The value stays 0 until finishSection fills it in.
        f.isAuto = true;
        continue;
      }
      if (!number(*found[i].value, most[i], std::string("a number for ") + names[i], f.value)) {
        return false;
      }
    }
    p.headerLine = p.line;
    p.stage = SectionStage::spare;
    if (p.item == ListingItem::truncated) {
      // A truncated item's header goes out at once, and its raw lines then follow straight into
      // out, so nothing is left for finishItem to write.
      put(headerBytes(), out);  // nothing in it is worked out
      p.stage = SectionStage::raw;
    }
    return true;
  }

  // Expects every auto field to be filled in and every value to be in range already, as the casts
  // would cut off higher bits without notice. Fields 5 and 6 are b6 and b7, because the two-byte
  // size sits between them and b3.
  SectionHeader headerBytes() const {
    const auto byte = [&](int i) { return static_cast<std::uint8_t>(p.fields[i].value & 0xFFu); };
    SectionHeader h;
    h.ch = byte(0);
    h.checksum = byte(1);
    h.unusedBytes = {byte(2), byte(3), byte(5), byte(6)};
    h.decompressedSize = static_cast<std::uint16_t>(p.fields[4].value);
    h.compressedSize = static_cast<std::uint16_t>(p.fields[7].value);
    return h;
  }

  static void put(const SectionHeader& h, std::vector<std::uint8_t>& out) {
    const HeaderBytes bytes = headerToBytes(h);
    out.insert(out.end(), bytes.begin(), bytes.end());
  }

  // Checks one command against its field widths and appends it to the plan. No bits are produced
  // yet; assembleStream does that for the whole section at once.
  bool command(const Line& line, CommandKind kind) {
    PlannedCommand c;
    c.kind = kind;
    const CommandLayout widths = commandLayout(kind);
    const bool literals = isLiteralRun(kind);
    std::vector<Field> found;
    if (literals) {
      // Finds the string first, so that fieldsFrom stops in front of it. tokens.size() means there
      // is none, which is reported only after the fields before it have parsed.
      std::size_t stringAt = line.tokens.size();
      for (std::size_t i = 1; i < line.tokens.size(); ++i) {
        if (line.tokens[i].kind == TokenKind::string) {
          stringAt = i;
          break;
        }
      }
      if (!fieldsFrom(line, 1, {"n"}, found, stringAt)) {
        return false;
      }
      if (stringAt == line.tokens.size()) {
        return fail(line.endColumn, "expected the literal bytes as a string such as \"abc\"");
      }
      const Token& s = line.tokens[stringAt];
      // The index is taken before this command's bytes are appended, so it points at the first of
      // them in the section's shared literals.
      c.literalFirst = p.plan.literals.size();
      c.literalCount = s.bytes.size();
      // A negative result means that this kind of command cannot hold so many bytes.
      const int n = literalCountField(kind, c.literalCount);
      if (n < 0) {
        return fail(s.column,
                    kind == CommandKind::shortLiterals
                        ? "lit holds 1 to " + std::to_string(maxShortLiterals) +
                              " bytes (longlit holds more), found " + std::to_string(c.literalCount)
                        : "longlit holds " + std::to_string(minLongLiterals) + " to " +
                              std::to_string(maxLongLiterals) + " bytes (lit holds fewer), found " +
                              std::to_string(c.literalCount));
      }
      if (found[0].seen) {
        std::uint32_t stated = 0;
        // The largest value a field of that many bits holds: a 6-bit field would take 0 to 63.
        if (!number(*found[0].value, (1u << widths.countWidth) - 1, "n", stated)) {
          return false;
        }
        // The string alone decides n; a stated n is only compared with it. For lit the field is
        // one less than the length, so n=4 is reported as 5 bytes.
        if (stated != static_cast<std::uint32_t>(n)) {
          return fail(found[0].value->column,
                      "n=" + std::to_string(stated) + " states " +
                          std::to_string(
                              stated + (kind == CommandKind::shortLiterals ? 1 : minLongLiterals)) +
                          " bytes, the string holds " + std::to_string(c.literalCount) +
                          ": expected n=" + std::to_string(n) + " or no n");
        }
      }
      c.count = static_cast<std::uint16_t>(n);
      if (!endOfLine(line, stringAt + 1)) {
        return false;
      }
      p.plan.literals.insert(p.plan.literals.end(), s.bytes.begin(), s.bytes.end());
    } else {
      const bool hasCount = kind == CommandKind::copyLong;
      const std::vector<const char*> names =
          hasCount ? std::vector<const char*>{"L", "d"} : std::vector<const char*>{"d"};
      if (!fieldsFrom(line, 1, names, found, line.tokens.size())) {
        return false;
      }
      for (std::size_t i = 0; i < names.size(); ++i) {
        if (!found[i].seen) {
          return missing(line, names[i]);
        }
      }
      std::uint32_t value = 0;
      if (hasCount) {
        if (!number(*found[0].value, (1u << widths.countWidth) - 1, "L", value)) {
          return false;
        }
        c.count = static_cast<std::uint16_t>(value);
      }
      // d is the last name in both lists, so back() finds it with or without L.
      if (!number(*found.back().value, (1u << widths.offsetWidth) - 1, "d", value)) {
        return false;
      }
      c.offset = static_cast<std::uint16_t>(value);
    }
    // A coarse bound that keeps the plan from growing without limit while lines come in; the exact
    // limit on data bytes is applied in assembly.
    if (p.plan.commands.size() >= 4 * maxDataBytes || p.plan.literals.size() > maxDataBytes) {
      return fail(line.tokens[0].column, "more commands than a section's " +
                                             std::to_string(maxDataBytes) + " data bytes can hold");
    }
    p.plan.commands.push_back(c);
    // The two place lists grow in step with plan.commands, so that the commandIndex of a fault
    // found later leads back to its line and column.
    p.commandLines.push_back(p.line);
    p.commandColumns.push_back(line.tokens[0].column);
    p.stage = SectionStage::commands;
    return true;
  }

  // Every byte is exactly two hex digits with no prefix, so 4f is accepted while f and 0x4f are
  // not.
  bool raw(const Line& line, std::vector<std::uint8_t>& out) {
    if (line.tokens.size() < 2) {
      return fail(line.endColumn, "expected a hex byte such as 4f");
    }
    // A section's raw bytes wait in the plan, because its header comes first in the output and may
    // depend on them. Truncated and trailing items have nothing to wait for.
    std::vector<std::uint8_t>& into = p.item == ListingItem::section ? p.plan.raw : out;
    for (std::size_t i = 1; i < line.tokens.size(); ++i) {
      const Token& t = line.tokens[i];
      if (t.kind != TokenKind::word || t.text.size() != 2 || hexValue(t.text[0]) < 0 ||
          hexValue(t.text[1]) < 0) {
        return fail(t.column, "expected a hex byte such as 4f, found " + shown(t.text));
      }
      into.push_back(static_cast<std::uint8_t>(hexValue(t.text[0]) * 16 + hexValue(t.text[1])));
    }
    if (p.item == ListingItem::section && p.plan.raw.size() > maxDataBytes) {
      return fail(line.tokens[0].column,
                  "more than " + std::to_string(maxDataBytes) + " data bytes in one section");
    }
    // Only the first raw line of a section is remembered; a fault in the raw part is reported
    // there.
    if (p.stage != SectionStage::raw) {
      p.rawLine = p.line;
      p.rawColumn = line.tokens[0].column;
    }
    p.stage = SectionStage::raw;
    return true;
  }

  // ---- items ----

  std::string planFaultText(const AssembledStream& a) {
    // Read only by the cases that state a number of bits.
    const std::string expected = std::to_string(a.expectedBits);
    switch (a.fault) {
      case PlanFault::countTooLarge:
        return "the command's n or L does not fit its field";
      case PlanFault::offsetTooLarge:
        return "the copy's d does not fit its field";
      case PlanFault::literalsMismatch:
        return "the literal bytes do not suit the command's kind and n";
      case PlanFault::phantomBitSet:
        return "with ch above 8 the bits past the eighth of the last data byte read as 0, and "
               "this command puts a 1 there";
      case PlanFault::spareWidth:
        // Reads plan.spare without a check, so this fault must come only from a section with a
        // spare line; the same holds for plan.rest and restWidth.
        return "expected " + expected + " spare bits (8 - ch), found " +
               std::to_string(p.plan.spare->width);
      case PlanFault::spareNotAllowed:
        return "with ch 8 or more the last data byte has no spare bits: expected no spare";
      case PlanFault::restWidth:
        return "expected " + expected + " rest bits to finish the byte, found " +
               std::to_string(p.plan.rest->width);
      case PlanFault::restNotNeeded:
        return "the commands end at the end of a byte: expected no rest";
      case PlanFault::streamUnfinished:
        return "the stream ends inside a byte: expected a rest line with " + expected + " bits";
      case PlanFault::tooManyBytes:
        return "more than " + std::to_string(maxDataBytes) + " data bytes in one section";
      case PlanFault::none:
        break;
    }
    return "";
  }

  // Assembles the data, fills in the auto fields and writes header and data. Nothing reaches out
  // before the last check has passed, so a refused section adds no bytes.
  bool finishSection(std::vector<std::uint8_t>& out) {
    if (p.stage == SectionStage::header) {
      return failAt(p.itemLine, 1, "expected a header line after section");
    }
    HeaderField* f = p.fields;
    // Assembly has to know a stated ch beforehand, since it affects how the last byte is judged.
    // With auto, plan.ch is left alone and the value is taken from a.ch afterwards.
    if (!f[0].isAuto) {
      p.plan.ch = static_cast<std::uint8_t>(f[0].value);
    }
    const AssembledStream a = assembleStream(p.plan);
    if (a.fault != PlanFault::none) {
      // Where the fault belongs to no particular part, the line that opened the section is named.
      std::size_t line = p.itemLine;
      std::size_t column = 1;
      switch (a.part) {
        case PlanPart::command:
          line = p.commandLines[a.commandIndex];
          column = p.commandColumns[a.commandIndex];
          break;
        case PlanPart::spare:
          line = p.spareLine;
          column = p.spareColumn;
          break;
        case PlanPart::rest:
          line = p.restLine;
          column = p.restColumn;
          break;
        case PlanPart::raw:
          line = p.rawLine;
          column = p.rawColumn;
          break;
        case PlanPart::none:
          break;
      }
      return failAt(line, column == 0 ? 1 : column, planFaultText(a));
    }
    if (f[0].isAuto) {
      f[0].value = a.ch;
    }
    // A stated checksum is written as it stands and not compared with the computed one, and the
    // same goes for a stated size. A listing can thus describe a section whose header disagrees
    // with its data.
    if (f[1].isAuto) {
      f[1].value = a.checksum;
    }
    if (f[4].isAuto) {
      // Must come before the value is stored: headerBytes casts to 16 bits, and 65536 would turn
      // into 0.
      if (a.outputBytes > 65535) {
        return failAt(p.headerLine, f[4].column,
                      "the commands produce " + std::to_string(a.outputBytes) +
                          " bytes, more than a section's 65535");
      }
      f[4].value = a.outputBytes;
    }
    // packed covers the header as well as the data.
    const std::size_t total = sectionHeaderSize + a.data.size();
    if (f[7].isAuto) {
      if (total > 65535) {
        return failAt(p.headerLine, f[7].column,
                      "the section takes " + std::to_string(total) + " bytes, more than 65535");
      }
      f[7].value = static_cast<std::uint32_t>(total);
    }
    const SectionHeader h = headerBytes();
    // Unlike checksum and size, a stated packed has to agree with the data. Otherwise the
    // section's header would place the end of its data somewhere else than where the next item's
    // bytes begin.
    if (dataLength(h) != a.data.size()) {
      return failAt(p.headerLine, f[7].column,
                    "packed=" + std::to_string(f[7].value) + " states " +
                        std::to_string(dataLength(h)) + " data bytes, the section holds " +
                        std::to_string(a.data.size()) + ": expected packed=" +
                        (total <= 65535 ? std::to_string(total) : std::string("auto")));
    }
    put(h, out);
    out.insert(out.end(), a.data.begin(), a.data.end());
    return true;
  }

  // Runs before each new item and once at the end of the listing. With no item open, or a trailing
  // one, there is nothing to check and it only clears the state.
  bool finishItem(std::vector<std::uint8_t>& out) {
    bool ok = true;
    if (p.item == ListingItem::section) {
      ok = finishSection(out);
    } else if (p.item == ListingItem::truncated && p.stage == SectionStage::header) {
      ok = failAt(p.itemLine, 1, "expected a header line after truncated");
    }
    p.item = ListingItem::none;
    // Literals, raw bytes, spare, rest and ch all live in the plan; left in place, they would leak
    // into the next section. The place lists are cleared with it so that their indexes match
    // again.
    p.plan = StreamPlan{};
    p.commandLines.clear();
    p.commandColumns.clear();
    return ok;
  }

  // Expects at least one token. A first token that is a string or '=' leaves word empty, which
  // matches no statement and so falls through to the error for the current state.
  bool statement(const Line& line, std::vector<std::uint8_t>& out) {
    const Token& first = line.tokens[0];
    const std::string_view word = first.kind == TokenKind::word ? first.text : std::string_view{};
    if (word == "section" || word == "truncated" || word == "trailing") {
      // The item before is finished first, while p.item and p.stage still describe it. A fault in
      // that item is therefore reported ahead of anything wrong on this line.
      if (!finishItem(out) || !endOfLine(line, 1)) {
        return false;
      }
      p.item = word == "section"     ? ListingItem::section
               : word == "truncated" ? ListingItem::truncated
                                     : ListingItem::trailing;
      p.itemLine = p.line;
      // A trailing item has no header, so it starts out ready for raw lines.
      p.stage = p.item == ListingItem::trailing ? SectionStage::raw : SectionStage::header;
      return true;
    }
    const std::string found = ", found " + shown(first.text);
    switch (p.item) {
      case ListingItem::none:
        return fail(first.column, "expected section, truncated or trailing" + found);
      case ListingItem::trailing:
        if (word == "raw") {
          return raw(line, out);
        }
        return fail(first.column, "expected raw, section, truncated or trailing" + found);
      case ListingItem::truncated:
        if (p.stage == SectionStage::header) {
          return word == "header" ? header(line, out)
                                  : fail(first.column, "expected header" + found);
        }
        if (word == "raw") {
          return raw(line, out);
        }
        return fail(first.column, "expected raw, section, truncated or trailing" + found);
      case ListingItem::section:
        break;
    }
    if (p.stage == SectionStage::header) {
      return word == "header" ? header(line, out) : fail(first.column, "expected header" + found);
    }
    // The comparison relies on the order in which SectionStage declares its values: spare and
    // commands pass, rest and raw do not. A command after a rest or raw line thus ends in the
    // error at the bottom.
    for (const CommandKind kind : commandKinds) {
      if (word == commandKindName(kind) && p.stage <= SectionStage::commands) {
        return command(line, kind);
      }
    }
    // Accepted only directly after the header. Moving on to the commands stage is what refuses a
    // second spare line.
    if (word == "spare" && p.stage == SectionStage::spare) {
      p.spareLine = p.line;
      p.spareColumn = first.column;
      p.stage = SectionStage::commands;
      BitRun run;
      if (!bits(line, 1, run)) {
        return false;
      }
      p.plan.spare = run;
      return true;
    }
    // Commands are optional, so rest may follow the header directly. The stage it sets leaves only
    // raw lines or a new item.
    if (word == "rest" && p.stage <= SectionStage::commands) {
      p.restLine = p.line;
      p.restColumn = first.column;
      p.stage = SectionStage::rest;
      BitRun run;
      if (!bits(line, 1, run)) {
        return false;
      }
      p.plan.rest = run;
      return true;
    }
    // Accepted at any stage after the header, so a section may consist of raw bytes alone.
    if (word == "raw") {
      return raw(line, out);
    }
    // Names just the statements still possible at this stage.
    const char* expected = p.stage == SectionStage::spare ? "expected spare, a command, rest, raw"
                           : p.stage == SectionStage::commands ? "expected a command, rest, raw"
                                                               : "expected raw";
    return fail(first.column, std::string(expected) + ", section, truncated or trailing" + found);
  }
};

}  // namespace

// Takes one line without its newline. Bytes may reach out several lines after the text they come
// from, because a section is written only once the item after it begins.
bool parseListingLine(ListingParser& parser, std::string_view text,
                      std::vector<std::uint8_t>& out) {
  // After an error, later lines are ignored, so the first error and its place are what the caller
  // sees.
  if (parser.failed) {
    return false;
  }
  // Counted before lexing, and for blank and comment lines too, so errors name the line as it
  // stands in the listing.
  ++parser.line;
  Parse parse{parser};
  Line line;
  if (!parse.lex(text, line)) {
    return false;
  }
  if (line.tokens.empty()) {
    return true;
  }
  return parse.statement(line, out);
}

// Needed even when every line parsed: the last section is still in the plan and has been neither
// checked nor written.
bool finishListing(ListingParser& parser, std::vector<std::uint8_t>& out) {
  if (parser.failed) {
    return false;
  }
  Parse parse{parser};
  return parse.finishItem(out);
}

std::string listingErrorPlace(const std::string& listingName, const ListingError& error) {
  return listingName + ":" + std::to_string(error.line) + ":" + std::to_string(error.column);
}

// Feeds a whole text through the line-by-line parser and ends with finishListing, which is skipped
// once a line has failed.
AssembledListing assembleListing(std::string_view text) {
  AssembledListing result;
  ListingParser parser;
  std::size_t start = 0;
  bool ok = true;
  while (ok && start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    ok = parseListingLine(parser, text.substr(start, end - start), result.bytes);
    // Steps over the newline. For "a\nb" the lines start at 0 and 2, then start becomes 4 and the
    // loop ends; a final newline adds no empty line.
    start = end + 1;
  }
  ok = ok && finishListing(parser, result.bytes);
  result.ok = ok;
  if (!ok) {
    result.error = parser.error;
    // Items finished before the error have already put their bytes here; clearing them means a
    // failed result never carries part of an output.
    result.bytes.clear();
  }
  return result;
}

}  // namespace quarnel::pack
