// Standard-error lines and the help text.
#include "pack/text/messages.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <system_error>

#include "pack/commands/commands.h"
#include "pack/io/file_access.h"
#include "pack/text/progress_line.h"
#include "pack/text/shown_text.h"

#ifndef QUARNEL_VERSION
// Used when the build defines no version. A definition given by the build must be a string
// literal, quotes included, because versionText appends it to a std::string.
#define QUARNEL_VERSION "unknown"
#endif

namespace quarnel::pack {

// Every line on standard error first wipes the progress line, if one is
// shown, so that it never runs into a message.
void reportAboutFile(const std::string& file, const std::string& message) {
  wipeProgressLine();
  // The message is an argument and not the format, so a percent sign in it is printed as it is.
  // The newline is added here, so messages carry none at their end.
  std::fprintf(stderr, "%s: %s: %s\n", programName, shownName(file).c_str(), message.c_str());
}

void reportProblem(const std::string& message) {
  wipeProgressLine();
  std::fprintf(stderr, "%s: %s\n", programName, message.c_str());
}

// The dynamic type decides, so the exception must be passed by reference, as caught; a copy made
// as std::exception would lose it and end in the last line.
std::string describeFailure(const std::exception& failure) {
  if (dynamic_cast<const std::bad_alloc*>(&failure) != nullptr ||
      dynamic_cast<const std::length_error*>(&failure) != nullptr) {
    return outOfMemory;
  }
  if (const auto* system = dynamic_cast<const std::system_error*>(&failure); system != nullptr) {
    // The code's message is used rather than what(), which may put the text given to the
    // constructor before it.
    return system->code().message();
  }
  return std::string("unexpected failure: ") + failure.what();
}

void reportUsageError(const std::string& message) {
  wipeProgressLine();
  std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", programName,
               message.c_str(), programName);
}

// Zero takes the plural form: "0 sections".
std::string plural(std::uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string describeProblem(const SectionRecord& record, const SectionVerdict& verdict) {
  char text[160];
  switch (verdict.status) {
    case SectionStatus::ok:
      return "";
    case SectionStatus::checksumMismatch:
      std::snprintf(text, sizeof text, "checksum mismatch (stored 0x%02x, computed 0x%02x)",
                    record.header.checksum, verdict.computedChecksum);
      // The return type is std::string, so the characters are copied out before the local buffer
      // goes away.
      return text;
    case SectionStatus::damaged:
      std::snprintf(text, sizeof text, "damaged (%s)", faultName(verdict.fault));
      return text;
    case SectionStatus::truncated:
      std::snprintf(text, sizeof text, "truncated (%u data bytes missing at the end of the file)",
                    record.missingBytes);
      return text;
    case SectionStatus::empty:
      // A section can lack both data bytes and an unpacked size; the unpacked size is tested first
      // and is then the one named.
      return record.header.decompressedSize == 0 ? "empty (unpacked size 0)"
                                                 : "empty (no data bytes)";
  }
  return "";
}

// Meant for sections with a problem: for an ok one describeProblem returns "", and the line would
// end after the colon.
std::string describeSectionProblem(const SectionRecord& record, const SectionVerdict& verdict) {
  return "section " + std::to_string(record.number) + ": " + describeProblem(record, verdict);
}

std::string describeTrailing(std::uint32_t trailingBytes) {
  return plural(trailingBytes, "trailing byte", "trailing bytes") +
         " after the last section, too few for a header";
}

// Pass the reader whose walk gave this end: the error and the count of trailing bytes are taken
// from it, each only in its own case.
std::string describeWalkEnd(const SectionReader& reader, WalkEnd end) {
  switch (end) {
    case WalkEnd::sound:
      return "";
    case WalkEnd::readFailed:
      return systemError(reader.error);
    case WalkEnd::trailingBytes:
      return describeTrailing(reader.trailingBytes);
    case WalkEnd::noSections:
      return "no sections (the file is empty)";
  }
  return "";
}

std::string describeTestSummary(std::uint64_t sections, std::uint64_t bytes,
                                std::uint64_t problems) {
  return plural(sections, "section", "sections") + ", " + plural(bytes, "byte", "bytes") + ", " +
         (problems == 0 ? "OK" : plural(problems, "problem", "problems"));
}

// The same limit applies twice, to the input and to the finished section. An input within the
// limit can still fail the second test, because data that does not compress grows: 14 bytes may
// pack into 26.
std::string describeRefusal(EncodeStatus status) {
  const std::string limit = std::to_string(maxSectionBytes);
  switch (status) {
    case EncodeStatus::emptyInput:
      return "empty file; a section holds 1 to " + limit + " bytes";
    case EncodeStatus::inputTooLarge:
      return "more than " + limit +
             " bytes, the most a section can hold (--split makes several sections)";
    case EncodeStatus::sectionTooLarge:
      return "its section would be larger than " + limit +
             " bytes after compression, the most a section can take "
             "(--split makes several sections)";
    case EncodeStatus::outOfMemory:
      return "out of memory";
    case EncodeStatus::ok:
      break;
  }
  return "";
}

std::string describePacked(std::uint64_t number, std::uint64_t bytes, std::uint64_t packedBytes) {
  return "section " + std::to_string(number) + ", " + plural(bytes, "byte", "bytes") +
         " packed into " + std::to_string(packedBytes);
}

std::string describeBrokenSection(const SectionRecord& record, const SectionVerdict& verdict,
                                  bool written) {
  return describeSectionProblem(record, verdict) + (written ? "; written anyway" : "; not written");
}

std::string describeJoinedBrokenSection(const SectionRecord& record, const SectionVerdict& verdict,
                                        bool written) {
  return describeSectionProblem(record, verdict) +
         (written ? "; written anyway" : "; not written, nor any section after it");
}

std::string describeExtracted(std::uint64_t bytes, std::uint64_t number) {
  return plural(bytes, "byte", "bytes") + " from section " + std::to_string(number);
}

std::string describeStemTaken(const std::string& firstInput, const std::string& stem) {
  return "would write the same file names as " + shownName(firstInput) + " (stem " +
         shownName(stem) + "); not extracted";
}

std::string describeMissingSection(std::uint64_t missing, std::uint64_t sectionCount) {
  return "no section " + std::to_string(missing) + "; the file has " +
         plural(sectionCount, "section", "sections");
}

// Call it only for an entry that is not a regular file. A kind not listed here, a regular file
// included, would come out as "an entry of an unknown kind".
std::string describeNotRegularFile(platform::FileKind kind) {
  using platform::FileKind;
  const char* shown = kind == FileKind::directory         ? "a directory"
                      : kind == FileKind::symbolicLink    ? "a symbolic link"
                      : kind == FileKind::fifo            ? "a FIFO"
                      : kind == FileKind::socket          ? "a socket"
                      : kind == FileKind::characterDevice ? "a character device"
                      : kind == FileKind::blockDevice     ? "a block device"
                                                          : "an entry of an unknown kind";
  return std::string("is ") + shown + ", not a regular file; left as it is";
}

namespace {

// What follows the start of a --help line: the description (lines joined
// by '\n') at column, after the line or, when under is true, under it;
// each later line of it indented as far.
std::string describedAt(const std::string& line, std::size_t column, bool under,
                        const char* description) {
  const std::string indent(column, ' ');
  // Taking the larger of column and the line's length plus one keeps at least one space and stops
  // the unsigned subtraction from wrapping. For column 33, a line of 20 characters gets 13 spaces
  // and one of 33 gets a single space.
  std::string text =
      under ? "\n" + indent : std::string(std::max(column, line.size() + 1) - line.size(), ' ');
  for (const char* c = description; *c != '\0'; ++c) {
    text += *c;
    // The indent follows every newline, so a description must not end with one, or a line of
    // blanks would follow it.
    if (*c == '\n') {
      text += indent;
    }
  }
  return text + "\n";
}

// Where a command's description starts on its --help line.
constexpr std::size_t helpColumn = 33;

// "  list    [-v] [--json] IN...    show each section in a table": the
// word, the options and operands, and the description at helpColumn (a
// space later when they end just there), on the next line when they pass
// it; more lines of it under the first.
std::string commandHelpLine(const CommandRule& rule) {
  std::string usage = rule.name;
  for (const char* part : {rule.helpOptions, rule.operands}) {
    // An empty string means that the command has no such part, and no space is added for it. The
    // pointers themselves must not be null.
    if (*part != '\0') {
      // The first part starts at position 8, or one space after a longer name; the second follows
      // after one space. "list" is padded from 4 to 8, while a name of 8 letters grows to 9. The
      // new size is above the old one in each case, so resize never cuts text.
      usage.resize(std::max<std::size_t>(usage.size() + 1, 8), ' ');
      usage += part;
    }
  }
  const std::string line = "  " + usage;
  // Only a line longer than helpColumn sends the description below it; optionHelpLine already does
  // so at equal length.
  return line + describedAt(line, helpColumn, line.size() > helpColumn, rule.help);
}

// Where an option's description starts on its --help line.
constexpr std::size_t optionHelpColumn = 25;

// "  -C, --directory=DIR    extract into DIR": the spellings and the value,
// then the description at optionHelpColumn, on the next line when they
// leave no space before it; more lines of it under the first.
std::string optionHelpLine(const OptionRule& rule) {
  // Six spaces take the place of "  -C, ", so that the long names line up whether or not there is
  // a short one.
  std::string line = rule.shortName != '\0' ? std::string("  -") + rule.shortName + ", " : "      ";
  line += std::string("--") + rule.longName;
  if (takesValue(rule)) {
    line += std::string("=") + rule.value;
  }
  // "  -C, --directory=DIR" has 21 characters, so 4 spaces bring the description to column 25. A
  // line of 25 or more puts it on the next line.
  return line + describedAt(line, optionHelpColumn, line.size() >= optionHelpColumn, rule.help);
}

}  // namespace

// The lists of commands and options are built from the same rule tables that commandRules and
// optionRules return, so a new entry there appears here without a change to this function.
std::string helpText() {
  std::string text =
      "Usage: quarnel-pack COMMAND [OPTION]... FILE...\n"
      "Create, extract, list, test, dump and optimize files of compressed sections.\n"
      "\n"
      "Commands:\n";
  for (const CommandRule& rule : commandRules()) {
    // A rule may have no name; it is left out, since a std::string cannot be built from a null
    // pointer.
    if (rule.name != nullptr) {
      text += commandHelpLine(rule);
    }
  }
  text += "\nOptions:\n";
  for (const OptionRule& rule : optionRules()) {
    text += optionHelpLine(rule);
  }
  // The "--" line is not taken from the option rules and its spaces are typed by hand, so adjust
  // them if optionHelpColumn changes.
  return text +
         "  --                     end of options\n"
         "\n"
         "A FILE or IN of - is standard input; an OUT of - is standard output (not a\n"
         "terminal, unless -f). A file named - is reached as ./-.\n"
         "\n"
         "Sizes are in bytes. Packed size is the compressed size a section's header\n"
         "states, its 10 header bytes included; ratio = packed / unpacked.\n"
         "\n"
         "Exit status: 0 all well, 1 a problem with a file or its data,\n"
         "2 a usage error.\n";
}

std::string versionText() {
  return std::string("quarnel-pack ") + QUARNEL_VERSION + "\n";
}

int runHelp(const PackOptions&) {
  // fputs adds no newline, and helpText already ends with one.
  std::fputs(helpText().c_str(), stdout);
  return exitSuccess;
}

int runVersion(const PackOptions&) {
  std::fputs(versionText().c_str(), stdout);
  return exitSuccess;
}

}  // namespace quarnel::pack
