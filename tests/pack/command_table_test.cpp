// The command table against what is written apart from it: the bash
// completion's tables and the manual's SYNOPSIS name the same commands as
// the table, each with the options it accepts and its operands, the
// manual's OPTIONS has one entry per option of the option table, in its
// order, and the command lines of --help show only options their command
// accepts. Each
// check returns its mismatches, one line each, so that a fixture with one
// fault shows the check catching it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <utility>

#include "pack/cli/pack_options.h"
#include "pack/text/messages.h"

namespace quarnel::pack {
namespace {

using Mismatches = std::vector<std::string>;

// A file that cannot be opened gives an empty string and no error here. The checks then report its
// tables or sections as missing, so a wrong path still fails the tests.
std::string readFile(const char* path) {
  // Binary mode keeps the bytes as they are, since the searches below look for exact "\n"
  // sequences.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// One string instead of a list lets EXPECT_EQ print the messages as text. No mismatches give "",
// which the tests on the shipped files compare with.
std::string joined(const Mismatches& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line + "\n";
  }
  return text;
}

// Splits at any white space, newlines included, and gives no empty words. readShownLine() and
// checkManual() rely on that when they read a word's first character without testing its length.
std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> result;
  for (std::string word; in >> word;) {
    result.push_back(word);
  }
  return result;
}

// "-v" and "--verbose", or "--json" alone.
std::vector<std::string> spellings(const OptionRule& rule) {
  std::vector<std::string> result;
  if (rule.shortName != '\0') {
    result.push_back(std::string("-") + rule.shortName);
  }
  // The long name comes last, after the short one if there is one. shown() and manualEntry() take
  // names[0] and names[1] by this order.
  result.push_back(std::string("--") + rule.longName);
  return result;
}

// The option a word spells, or nullptr.
const OptionRule* optionSpelled(const std::string& word) {
  // The whole word has to match, so a joined form such as "--directory=dir" finds nothing; callers
  // must have split the value off.
  for (const OptionRule& rule : optionRules()) {
    for (const std::string& spelling : spellings(rule)) {
      if (word == spelling) {
        return &rule;
      }
    }
  }
  return nullptr;
}

// "-v (--verbose)" or "--json".
std::string shown(const OptionRule& rule) {
  // Used for messages about an option missing from the manual, so that the reader sees both names
  // at once.
  const std::vector<std::string> names = spellings(rule);
  return names.size() == 1 ? names[0] : names[0] + " (" + names[1] + ")";
}

// --help and --version count as accepted by any command, whether or not its accepts list names
// them.
bool accepts(const CommandRule& command, Option option) {
  return option == Option::help || option == Option::version ||
         std::find(command.accepts.begin(), command.accepts.end(), option) != command.accepts.end();
}

// Rows without a name are passed over, because comparing a std::string with a null pointer is
// undefined. No word can therefore find such a row.
const CommandRule* commandNamed(const std::string& word) {
  for (const CommandRule& rule : commandRules()) {
    if (rule.name != nullptr && word == rule.name) {
      return &rule;
    }
  }
  return nullptr;
}

// --- The bash completion.

// The "[key]=value" pairs of `declare -gA NAME=(` ... `)`; a value in
// double quotes is taken without them.
std::vector<std::pair<std::string, std::string>> bashTable(const std::string& script,
                                                           const std::string& name) {
  // Pairs stay in the script's order and a key written twice gives two pairs. A table that is not
  // found gives none, which checkCompletion() then reports as words lacking.
  std::vector<std::pair<std::string, std::string>> pairs;
  const std::string opening = "declare -gA " + name + "=(\n";
  const std::size_t start = script.find(opening);
  if (start == std::string::npos) {
    return pairs;
  }
  // Only a parenthesis at the start of a line ends the table, so one inside a value does no harm.
  const std::size_t end = script.find("\n)", start);
  const std::string body = script.substr(start + opening.size(), end - start - opening.size());
  // Traced on [create]="-f --force": at is 0 and close 7, so the key is the 6 characters from 1.
  // The value would start at 9, but a quote stands there, so it starts at 10 and ends before the
  // quote at 20. The next search begins at 21.
  for (std::size_t at = body.find('['); at != std::string::npos; at = body.find('[', at)) {
    const std::size_t close = body.find("]=", at);
    if (close == std::string::npos) {
      break;
    }
    std::string key = body.substr(at + 1, close - at - 1);
    std::size_t valueStart = close + 2;
    std::size_t valueEnd = 0;
    if (body[valueStart] == '"') {
      ++valueStart;
      valueEnd = body.find('"', valueStart);
    } else {
      // A bare value ends at a space or newline, as in "[-T]=word [-C]=word". At the end of the
      // body nothing is found, and min() turns npos into the body's size.
      valueEnd = std::min(body.find_first_of(" \n", valueStart), body.size());
    }
    pairs.emplace_back(std::move(key), body.substr(valueStart, valueEnd - valueStart));
    at = std::min(valueEnd + 1, body.size());
  }
  return pairs;
}

// The quoted words of `NAME="..."`.
std::vector<std::string> bashWords(const std::string& script, const std::string& name) {
  // The leading newline ties the name to the start of a line, so a longer name that ends in the
  // same letters, or a use of the variable further along a line, does not match.
  const std::string opening = "\n" + name + "=\"";
  const std::size_t start = script.find(opening);
  if (start == std::string::npos) {
    return {};
  }
  const std::size_t from = start + opening.size();
  // The text up to the closing quote may span several lines, since words() treats newlines like
  // spaces.
  return words(script.substr(from, script.find('"', from) - from));
}

// Words expected but not offered, and offered but not expected, as
// "<where> lacks X" and "<where> offers X, <why>".
void compareWords(const std::set<std::string>& expected, const std::set<std::string>& offered,
                  const std::string& where, const std::string& why, Mismatches& out) {
  // Sets make the messages come out sorted, the lacking words before the offered ones. The
  // expected lists in the faults depend on it: "--quiet" precedes "-q" because '-' sorts before
  // 'q'.
  for (const std::string& word : expected) {
    if (offered.count(word) == 0) {
      out.push_back(where + " lacks " + word);
    }
  }
  for (const std::string& word : offered) {
    if (expected.count(word) == 0) {
      out.push_back(where + " offers " + word + ", " + why);
    }
  }
}

// Makes four comparisons in a fixed order: the command words, each known command's options, the
// options that take a value, and the global options. Messages follow that order, and the tests
// compare them in sequence.
Mismatches checkCompletion(const std::string& script) {
  Mismatches out;
  std::map<std::string, std::set<std::string>> offered;
  for (const auto& [command, options] : bashTable(script, "_quarnel_pack_options")) {
    const std::vector<std::string> list = words(options);
    // Indexing creates the entry even when the value is empty, so [help]="" still counts as
    // offering the command help, with no options.
    offered[command].insert(list.begin(), list.end());
  }
  std::set<std::string> commandWords;
  for (const CommandRule& rule : commandRules()) {
    // A row without a name is not something a user can type, so the completion is not expected to
    // offer it.
    if (rule.name != nullptr) {
      commandWords.insert(rule.name);
    }
  }
  std::set<std::string> offeredCommands;
  for (const auto& entry : offered) {
    offeredCommands.insert(entry.first);
  }
  compareWords(commandWords, offeredCommands, "completion: the commands", "not a command", out);
  for (const auto& [word, options] : offered) {
    const CommandRule* command = commandNamed(word);
    // An unknown word was already reported by the comparison of command words, so its options are
    // not judged as well. A misspelt command thus gives two messages, one for the name lacking and
    // one for the name offered.
    if (command == nullptr) {
      continue;
    }
    std::set<std::string> expected;
    // Both spellings of an option are expected, so leaving out --quiet and -q gives two messages.
    // The accepts list alone decides here, not accepts(), so --help and --version are expected
    // only where a list names them.
    for (const Option option : command->accepts) {
      for (const OptionRule& rule : optionRules()) {
        if (rule.option == option) {
          const std::vector<std::string> names = spellings(rule);
          expected.insert(names.begin(), names.end());
        }
      }
    }
    compareWords(expected, options, "completion: '" + word + "'",
                 "which '" + word + "' does not accept", out);
  }
  // Again both spellings count: an option with a value needs an entry for its short name and one
  // for its long name.
  std::set<std::string> valued;
  std::set<std::string> listedWithValues;
  for (const OptionRule& rule : optionRules()) {
    if (takesValue(rule)) {
      const std::vector<std::string> names = spellings(rule);
      valued.insert(names.begin(), names.end());
    }
  }
  // Only the keys are compared; what the script gives as the kind of value, such as "word", is not
  // looked at.
  for (const auto& entry : bashTable(script, "_quarnel_pack_values")) {
    listedWithValues.insert(entry.first);
  }
  compareWords(valued, listedWithValues, "completion: _quarnel_pack_values", "which takes no value",
               out);
  const std::vector<std::string> global = bashWords(script, "_quarnel_pack_global_options");
  // These four words are written out here and not read from the option table, so a new option for
  // every command has to be added to this list by hand. If the variable is missing from the
  // script, all four are reported as lacking.
  compareWords({"-h", "--help", "-V", "--version"}, {global.begin(), global.end()},
               "completion: _quarnel_pack_global_options",
               "which is not an option of every command", out);
  return out;
}

// --- The manual's SYNOPSIS.

// The arguments of a roff request: words, or text in double quotes.
std::vector<std::string> requestArguments(const std::string& text) {
  // For example, \-q ", " \-\-quiet gives three arguments, the middle one a comma and a space. The
  // quotes are what keep that space.
  std::vector<std::string> result;
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] == ' ') {
      ++at;
    } else if (text[at] == '"') {
      // Without a closing quote the argument runs to the end of the text; at then lands past the
      // end and the loop stops.
      const std::size_t close = std::min(text.find('"', at + 1), text.size());
      result.push_back(text.substr(at + 1, close - at - 1));
      at = close + 1;
    } else {
      const std::size_t end = std::min(text.find(' ', at), text.size());
      result.push_back(text.substr(at, end - at));
      // Stays on the space itself, which the next round skips.
      at = end;
    }
  }
  return result;
}

// A roff line as the reader sees it: the font requests' arguments joined
// as they print (.B and .I with spaces, .BR and the like without), "\-"
// as "-". Nothing for a request other than those.
std::optional<std::string> printedLine(const std::string& line) {
  // Text lines go straight to the loop at the end; only lines that begin with a dot are taken
  // apart first.
  std::string text = line;
  if (!line.empty() && line[0] == '.') {
    // A request without arguments has no space, so min() makes the request name run to the end of
    // the line and the argument text stays empty.
    const std::size_t space = std::min(line.find(' '), line.size());
    const std::string request = line.substr(1, space - 1);
    const std::vector<std::string> arguments =
        requestArguments(space < line.size() ? line.substr(space + 1) : "");
    if (request == "B" || request == "I") {
      text.clear();
      for (const std::string& argument : arguments) {
        text += (text.empty() ? "" : " ") + argument;
      }
    } else if (request.size() == 2 && request.find_first_not_of("BIR") == std::string::npos) {
      // With no spaces added, ".RB [ \-\-split ]" becomes "[\-\-split]", and the loop below turns
      // that into "[--split]".
      text.clear();
      for (const std::string& argument : arguments) {
        text += argument;
      }
    } else {
      // The callers treat this differently: synopsisLines() reports the request, while
      // optionEntries() keeps the raw line as the entry.
      return std::nullopt;
    }
  }
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Drops just the backslash; the next round adds the "-" after it. Other escapes, such as \fI,
    // stay in the text, and optionEntries() removes those afterwards.
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '-') {
      continue;
    }
    plain += text[i];
  }
  return plain;
}

// The SYNOPSIS's lines, each as printed: the roff between ".br" requests.
std::vector<std::string> synopsisLines(const std::string& roff, Mismatches& out) {
  // The newlines on both sides make the heading match as a whole line.
  const std::size_t start = roff.find("\n.SH SYNOPSIS\n");
  if (start == std::string::npos) {
    out.push_back("manual: no SYNOPSIS");
    return {};
  }
  const std::size_t from = start + std::string("\n.SH SYNOPSIS\n").size();
  // The section ends at the next ".SH " heading. If it is the last one, the length computed from
  // npos is larger than what is left, and substr() stops at the end of the text.
  std::istringstream body(roff.substr(from, roff.find("\n.SH ", from) - from));
  // Starts with one empty line, so that text before the first ".br" has a place to go and
  // lines.back() is valid throughout.
  std::vector<std::string> lines(1);
  for (std::string line; std::getline(body, line);) {
    if (line == ".br") {
      lines.emplace_back();
    } else if (const std::optional<std::string> printed = printedLine(line)) {
      // Source lines join with one space, as roff fills them: ".B quarnel-pack assemble", ".RB [
      // \-f ]" and ".I listing out" become "quarnel-pack assemble [-f] listing out".
      lines.back() += (lines.back().empty() ? "" : " ") + *printed;
    } else {
      // The request is left out of the printed line and reading goes on, so the rest of the
      // section is still checked.
      out.push_back("manual: SYNOPSIS: unexpected request " + line);
    }
  }
  return lines;
}

// What a synopsis line, or the options part of a --help line, shows.
struct ShownLine {
  // A set, because neither the order of the options nor a repeated one matters to the checks.
  std::set<Option> options;
  std::string operands;  // as written, "..." joined to the word before
};

// The options and operands of a synopsis line after its command word;
// brackets and bars are only layout. An option that takes a value must be
// followed by a word naming it.
ShownLine readShownLine(const std::vector<std::string>& tokens, std::size_t first,
                        const CommandRule& command, const std::string& where, Mismatches& out) {
  // first is the index where reading starts: 2 for a synopsis line, past the program and command
  // words, and 0 for the help options, which have neither. The command must have a name, since the
  // messages print it.
  ShownLine shownLine;
  for (std::size_t i = first; i < tokens.size(); ++i) {
    const std::string& token = tokens[i];
    // Once brackets are blanks, "out [file ...]" arrives as "out", "file" and "...", and comes out
    // as "out file...", the form the table's operands have when lowered.
    if (token == "...") {
      shownLine.operands += "...";
    } else if (token[0] != '-') {
      shownLine.operands += (shownLine.operands.empty() ? "" : " ") + token;
    } else if (const OptionRule* rule = optionSpelled(token)) {
      if (!accepts(command, rule->option)) {
        out.push_back(where + " shows " + token + ", which '" + command.name + "' does not accept");
      }
      // Recorded even when it was just reported as not accepted, so the set holds what the line
      // shows and not what it should show.
      shownLine.options.insert(rule->option);
      // A value counts as missing at the end of the line or before a word that starts with "-":
      // "-C dir -s list" passes, while "-C -s list" is reported for -C.
      if (takesValue(*rule) && (i + 1 == tokens.size() || tokens[i + 1][0] == '-')) {
        out.push_back(where + " shows " + token + " without its value");
      } else if (takesValue(*rule)) {
        // Steps over the value's name so that it is not taken for an operand. The name itself is
        // not compared here; for the manual, checkManualOptions() compares it in OPTIONS.
        ++i;
      }
    } else {
      out.push_back(where + " shows " + token + ", which is not an option");
    }
  }
  return shownLine;
}

// The layout characters become spaces and are not just removed, since "[-q|-v]" has to fall into
// two words, "-q" and "-v".
std::vector<std::string> tokens(std::string text) {
  std::replace_if(
      text.begin(), text.end(), [](char c) { return c == '[' || c == ']' || c == '|'; }, ' ');
  return words(text);
}

// The table writes operands and value names in capitals and the manual in small letters, so the
// table's side is lowered before comparing. The lambda takes unsigned char because std::tolower is
// undefined for negative values other than EOF.
std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The line "quarnel-pack --help | --version | help": the options that
// replace any command, and the commands that take nothing.
void readGlobalLine(const std::vector<std::string>& line, std::set<std::string>& seen,
                    Mismatches& out) {
  // checkManual() sends a line here when its second word starts with "-". The loop begins at 1
  // because the program name was checked there.
  std::set<Option> options;
  for (std::size_t i = 1; i < line.size(); ++i) {
    const OptionRule* rule = optionSpelled(line[i]);
    const CommandRule* command = commandNamed(line[i]);
    if (rule != nullptr && (rule->option == Option::help || rule->option == Option::version)) {
      options.insert(rule->option);
    } else if (command != nullptr && command->accepts.empty() && *command->operands == '\0') {
      // Marks the command as shown, or checkManual() would report that it has no line. In the
      // shipped manual this is how "help" is accounted for.
      seen.insert(line[i]);
    } else {
      out.push_back("manual: SYNOPSIS: " + line[i] + " shown among --help and --version");
    }
  }
  // The two options must both appear on this line; one of them alone gives the message too.
  if (options != std::set<Option>{Option::help, Option::version}) {
    out.push_back("manual: SYNOPSIS: --help and --version lack their line");
  }
}

// --- The manual's OPTIONS.

// Text without roff's font changes (\fI, \fB, \fR...).
std::string withoutFontChanges(const std::string& text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 2 < text.size() && text[i + 1] == 'f') {
      // Together with the loop's own step this passes three characters, the backslash, the f and
      // the font's letter, so "--threads=\fIn\fR" becomes "--threads=n".
      i += 2;
      continue;
    }
    plain += text[i];
  }
  return plain;
}

// The OPTIONS section's entries as printed: the line after each ".TP",
// such as "-C, --directory=dir".
std::vector<std::string> optionEntries(const std::string& roff, Mismatches& out) {
  const std::string heading = "\n.SH OPTIONS\n";
  const std::size_t start = roff.find(heading);
  if (start == std::string::npos) {
    out.push_back("manual: no OPTIONS");
    return {};
  }
  const std::size_t from = start + heading.size();
  std::istringstream body(roff.substr(from, roff.find("\n.SH ", from) - from));
  std::vector<std::string> entries;
  // True for the one line that follows a ".TP"; that line is the entry, and the description lines
  // after it are not collected.
  bool tagNext = false;
  for (std::string line; std::getline(body, line);) {
    if (tagNext) {
      const std::optional<std::string> printed = printedLine(line);
      // A request that printedLine() does not know keeps its raw line, so it turns up as an entry
      // that is not in the table instead of vanishing.
      entries.push_back(printed ? withoutFontChanges(*printed) : line);
    }
    // Set again on every round, which also clears it after an entry. The line has to be exactly
    // ".TP"; a form with an argument does not mark an entry.
    tagNext = line == ".TP";
  }
  return entries;
}

// How the manual names an option in OPTIONS: "-C, --directory=dir".
std::string manualEntry(const OptionRule& rule) {
  const std::vector<std::string> names = spellings(rule);
  std::string entry = names.size() == 1 ? names[0] : names[0] + ", " + names[1];
  if (takesValue(rule)) {
    // For the threads option, whose value the table calls N, this gives "-T, --threads=n".
    entry += '=';
    entry.append(lowered(rule.value));
  }
  return entry;
}

// One entry for each option of the table, and for "--", in the table's order.
void checkManualOptions(const std::string& roff, Mismatches& out) {
  const std::vector<std::string> entries = optionEntries(roff, out);
  std::vector<std::string> expected;
  for (const OptionRule& rule : optionRules()) {
    expected.push_back(manualEntry(rule));
  }
  // "--" ends the options and is no row of the table, yet the manual describes it last.
  expected.emplace_back("--");
  // The sets answer what is missing or extra; the vectors are kept beside them because they still
  // hold repeats and the order.
  const std::set<std::string> shown(entries.begin(), entries.end());
  const std::set<std::string> wanted(expected.begin(), expected.end());
  for (const std::string& entry : expected) {
    if (shown.count(entry) == 0) {
      out.push_back("manual: OPTIONS: no entry '" + entry + "'");
    }
  }
  // Walking the set reports a repeated entry once, however often it occurs.
  for (const std::string& entry : shown) {
    if (wanted.count(entry) == 0) {
      out.push_back("manual: OPTIONS: an entry '" + entry + "', not an option of the table");
    } else if (std::count(entries.begin(), entries.end(), entry) > 1) {
      out.push_back("manual: OPTIONS: two entries '" + entry + "'");
    }
  }
  // Missing, extra or repeated entries make the vectors differ as well, so order is judged only
  // when nothing has been reported. Then a difference can come from the order alone. out also
  // carries the SYNOPSIS messages, so one of those keeps this check quiet too.
  if (out.empty() && entries != expected) {
    out.push_back("manual: OPTIONS: the entries are not in the order of --help");
  }
}

// The SYNOPSIS and the OPTIONS section against the table.
Mismatches checkManual(const std::string& roff) {
  Mismatches out;
  std::set<std::string> seen;
  // Gathered per command across lines, so a command may spread its options over several synopsis
  // lines. The operands are compared on each line by itself.
  std::map<PackCommand, std::set<Option>> shownOptions;
  for (const std::string& printed : synopsisLines(roff, out)) {
    const std::vector<std::string> line = tokens(printed);
    // The size test comes first, because an empty line, such as a ".br" at the section's end
    // leaves, has no words to index.
    if (line.size() < 2 || line[0] != programName) {
      out.push_back("manual: SYNOPSIS: a line not of the form 'quarnel-pack COMMAND ...': " +
                    printed);
      continue;
    }
    if (line[1][0] == '-') {
      readGlobalLine(line, seen, out);
      continue;
    }
    const CommandRule* command = commandNamed(line[1]);
    // The misspelt line is dropped after this message, and the command it stood for is reported
    // below as having no line. Changing "dump" to "dumb" therefore gives two messages, in that
    // order.
    if (command == nullptr) {
      out.push_back("manual: SYNOPSIS: '" + line[1] + "' is not a command");
      continue;
    }
    seen.insert(command->name);
    const std::string where = std::string("manual: SYNOPSIS: '") + command->name + "'";
    const ShownLine shownLine = readShownLine(line, 2, *command, where, out);
    shownOptions[command->command].insert(shownLine.options.begin(), shownLine.options.end());
    // The table's "LISTING OUT" is compared as "listing out", while the message quotes the table's
    // own spelling.
    if (shownLine.operands != lowered(command->operands)) {
      out.push_back(where + " shows operands '" + shownLine.operands + "', the table '" +
                    command->operands + "'");
    }
  }
  for (const CommandRule& command : commandRules()) {
    if (command.name == nullptr) {
      continue;
    }
    // A command with no line gets this single message and not a further one for each of its
    // options.
    if (seen.count(command.name) == 0) {
      out.push_back(std::string("manual: SYNOPSIS: no line for '") + command.name + "'");
      continue;
    }
    for (const Option option : command.accepts) {
      if (shownOptions[command.command].count(option) == 0) {
        // The result is used without a test for end(), so every option in an accepts list needs a
        // row in the option table; EveryOptionHasOneRowWithItsHelp checks that.
        const OptionRule& rule =
            *std::find_if(optionRules().begin(), optionRules().end(),
                          [option](const OptionRule& r) { return r.option == option; });
        out.push_back(std::string("manual: SYNOPSIS: '") + command.name + "' lacks " + shown(rule));
      }
    }
  }
  // Has to follow the SYNOPSIS checks: the expected messages are compared in this order, and the
  // order check inside looks at whether out is still empty.
  checkManualOptions(roff, out);
  return out;
}

// Dispatch finds every command's row, and a word names one command.
TEST(CommandTable, EveryCommandHasOneRowAndEveryWordOneCommand) {
  // The commands are written out here, so a new one is covered only once it is added to this list.
  for (const PackCommand command :
       {PackCommand::create, PackCommand::extract, PackCommand::list, PackCommand::test,
        PackCommand::dump, PackCommand::assemble, PackCommand::optimize, PackCommand::recover,
        PackCommand::scan, PackCommand::help, PackCommand::version}) {
    const auto rows =
        std::count_if(commandRules().begin(), commandRules().end(),
                      [command](const CommandRule& r) { return r.command == command; });
    EXPECT_EQ(rows, 1) << static_cast<int>(command);
    EXPECT_EQ(commandRule(command).command, command);
  }
  std::set<std::string> names;
  for (const CommandRule& rule : commandRules()) {
    // insert() gives false in second for a name already seen. Rows without a name pass, as several
    // of them clash with nothing a user can type.
    EXPECT_TRUE(rule.name == nullptr || names.insert(rule.name).second) << rule.name;
  }
}

// --- The files as shipped.

TEST(CommandTable, CompletionOffersWhatTheTableAccepts) {
  EXPECT_EQ(joined(checkCompletion(readFile(QUARNEL_COMPLETION_FILE))), "");
}

TEST(CommandTable, ManualSynopsisAndOptionsShowWhatTheTablesHold) {
  EXPECT_EQ(joined(checkManual(readFile(QUARNEL_MANUAL_FILE))), "");
}

// The options on a command's --help line are a choice, but each must be
// one the command accepts, with its value named; the operands are the
// table's.
TEST(CommandTable, HelpLinesShowOnlyAcceptedOptions) {
  for (const CommandRule& command : commandRules()) {
    if (command.name == nullptr) {
      continue;
    }
    Mismatches out;
    const std::string where = std::string("--help: '") + command.name + "'";
    // Reading starts at 0 because helpOptions holds no program or command word. The messages go to
    // a fresh list for each command.
    const ShownLine shownLine = readShownLine(tokens(command.helpOptions), 0, command, where, out);
    // Operands have their own field in the table, so a plain word here would be a stray operand or
    // a value after an option that takes none.
    EXPECT_EQ(shownLine.operands, "") << command.name << ": an operand among the options";
    EXPECT_EQ(joined(out), "");
  }
}

// The generated command lines of --help, laid out as they always were: the
// description at column 33, or under the line when it is too long.
TEST(CommandTable, HelpCommandLinesKeepTheirLayout) {
  const std::string help = helpText();
  const std::size_t start = help.find("Commands:\n");
  // Stops the test here, since substr() throws when it is given npos as its start.
  ASSERT_NE(start, std::string::npos);
  // The slice includes the blank line that ends the list, so a line added at the end shows up too.
  // Counted from 0, "  list    [-q|-v] [--json] IN..." fills 32 characters and its description
  // starts at 33 after one space, while the create line has 41 and puts its description below.
  EXPECT_EQ(help.substr(start, help.find("\n\n", start) + 2 - start),
            "Commands:\n"
            "  create  [-f] [-q] [--split] OUT FILE...\n"
            "                                 make OUT with one section per FILE, in order\n"
            "  extract [-f] [--keep-broken] [-C DIR] [-s LIST] IN...\n"
            "                                 write each section to DIR/<stem>-<n>.bin;\n"
            "                                 with -c, their bytes joined to standard output\n"
            "  list    [-q|-v] [--json] IN... show each section in a table\n"
            "  test    [-q|-v] IN...          decode every section, report problems\n"
            "  dump    [-s LIST] IN...        list every byte: headers, commands, bits\n"
            "  assemble [-f] LISTING OUT      write the file a listing states (- for standard\n"
            "                                 input or output); dump | assemble gives IN back\n"
            "  optimize [-f] [-q|-v] IN OUT   re-encode IN's sound sections at the optimum\n"
            "  recover [-f] [-q|-v] IN OUT    copy IN's sound sections to OUT, leaving out\n"
            "                                 what is broken; report each range left out\n"
            "  scan    [--json] [--all] FILE...\n"
            "                                 find runs of sound sections anywhere in FILE\n"
            "  help                           show this text\n"
            "\n");
}

// The option lines of --help, made from the option table, laid out as they
// always were: the description at column 25, or under the line when the
// option and its value leave no space before it.
TEST(CommandTable, HelpOptionLinesKeepTheirLayout) {
  const std::string help = helpText();
  const std::size_t start = help.find("Options:\n");
  ASSERT_NE(start, std::string::npos);
  // Counted from 0, "      --files-from=NAMES" fills 24 characters, leaving one space before the
  // description at 25. "      --progress-delay=MS" fills 25, so its description moves to the next
  // line.
  EXPECT_EQ(help.substr(start, help.find("\n\n", start) + 2 - start),
            "Options:\n"
            "  -f, --force            replace existing output files\n"
            "  -C, --directory=DIR    extract into DIR (default: the current folder;\n"
            "                         created if missing)\n"
            "  -s, --sections=LIST    extract or dump only the sections in LIST, e.g. 1,3-5\n"
            "      --keep-broken      also write sections that fail their check\n"
            "  -c, --stdout           extract: the decoded bytes to standard output, joined;\n"
            "                         a section that fails its check ends the output there\n"
            "      --split            create: a FILE too large for one section becomes as\n"
            "                         many sections as it needs, each as full as it fits\n"
            "      --files-from=NAMES more input files, named one per line in the file\n"
            "                         NAMES (- for standard input), taken exactly as written\n"
            "      --null             the names of --files-from end with NUL, not newline\n"
            "      --json             list or scan as one JSON document\n"
            "      --all              scan: lone sections under 64 bytes too\n"
            "      --extract          scan: each run found to DIR/<stem>-<offset>.dat\n"
            "  -v, --verbose          say more (list: computed checksum, unread bytes;\n"
            "                         test: one summary line per file; optimize: sections\n"
            "                         re-encoded and kept, bytes before and after)\n"
            "  -q, --quiet            say less (no progress line; test: no lines about\n"
            "                         the data)\n"
            "  -T, --threads=N        work on N threads (0, the default: one per core;\n"
            "                         at most 64);\n"
            "                         the results are the same for any N\n"
            "      --progress-delay=MS\n"
            "                         show the progress line (on a terminal: the share\n"
            "                         done and the time left) only after MS milliseconds\n"
            "                         (default: 500; 0 shows it at once)\n"
            "  -h, --help             show this text and exit\n"
            "  -V, --version          show the version and exit\n"
            "  --                     end of options\n"
            "\n");
}

// Every option's --help line says what it does, and every option of a
// command's accepts list is in the option table, so --help shows it.
TEST(CommandTable, EveryOptionHasOneRowWithItsHelp) {
  std::set<Option> rows;
  for (const OptionRule& rule : optionRules()) {
    // second is false when an earlier row already had this option. Such a repeat would make
    // lookups by option depend on the order of the rows.
    EXPECT_TRUE(rows.insert(rule.option).second) << rule.longName << " has two rows";
    EXPECT_NE(*rule.help, '\0') << rule.longName;
  }
  for (const CommandRule& command : commandRules()) {
    for (const Option option : command.accepts) {
      EXPECT_EQ(rows.count(option), 1u) << static_cast<int>(option);
    }
  }
  // With no repeats, as many rows as there are options means that none is missing. This counts on
  // the values running from 0 without gaps and on version being the last, so a new option belongs
  // before it.
  EXPECT_EQ(rows.size(), static_cast<std::size_t>(Option::version) + 1);
}

// --- One fault in a copy of a shipped file, and what the check says.

struct Fault {
  const char* name;
  bool manual;       // the manual, else the completion
  const char* from;  // text of the shipped file, found exactly once
  const char* to;
  // The complete list of messages in the order the check gives them, not just some that must
  // occur.
  Mismatches expected;
};

// GoogleTest finds this by the argument's namespace and prints the case's name where it would
// otherwise dump the struct's bytes.
void PrintTo(const Fault& c, std::ostream* os) {
  *os << c.name;
}

// Holds no state; it exists to give the cases their parameter type.
class Faults : public testing::TestWithParam<Fault> {};

TEST_P(Faults, AreReported) {
  const Fault& c = GetParam();
  std::string text = readFile(c.manual ? QUARNEL_MANUAL_FILE : QUARNEL_COMPLETION_FILE);
  const std::size_t at = text.find(c.from);
  ASSERT_NE(at, std::string::npos) << c.from;
  // A text found twice could put the fault in another place than the case means. These two checks
  // also make a case fail openly when the shipped file is reworded, so from then has to be
  // updated.
  ASSERT_EQ(text.find(c.from, at + 1), std::string::npos) << c.from;
  // Changes the copy in memory; the shipped file stays as it is.
  text.replace(at, std::string(c.from).size(), c.to);
  // The whole output is compared, so a fault that sets off extra messages fails, and so does any
  // mismatch the shipped file already has.
  EXPECT_EQ(joined(c.manual ? checkManual(text) : checkCompletion(text)), joined(c.expected));
}

// In the manual's cases "\\-" stands for roff's "\-", so from must match the source and not the
// printed text. The function at the end makes each name part of a test name, so names have to be
// unique and use letters and digits.
INSTANTIATE_TEST_SUITE_P(
    CommandTable, Faults,
    testing::Values(
        Fault{"CompletionLacksAnOption",
              false,
              "[create]=\"-f --force -q --quiet",
              "[create]=\"-f --force",
              {"completion: 'create' lacks --quiet", "completion: 'create' lacks -q"}},
        Fault{"CompletionOffersAnOptionNotAccepted",
              false,
              "[dump]=\"-s --sections",
              "[dump]=\"--json -s --sections",
              {"completion: 'dump' offers --json, which 'dump' does not accept"}},
        Fault{"CompletionMisspellsACommand",
              false,
              "[assemble]=",
              "[asemble]=",
              {"completion: the commands lacks assemble",
               "completion: the commands offers asemble, not a command"}},
        Fault{"CompletionLacksACommand",
              false,
              "  [help]=\"\"\n",
              "",
              {"completion: the commands lacks help"}},
        Fault{"CompletionMissesAValue",
              false,
              "[-T]=word ",
              "",
              {"completion: _quarnel_pack_values lacks -T"}},
        Fault{"CompletionGivesAFlagAValue",
              false,
              "[--progress-delay]=word",
              "[--progress-delay]=word [--json]=word",
              {"completion: _quarnel_pack_values offers --json, which takes no value"}},
        Fault{"ManualLacksAnOption",
              true,
              ".RB [ \\-\\-split ]\n",
              "",
              {"manual: SYNOPSIS: 'create' lacks --split"}},
        Fault{"ManualShowsAnOptionNotAccepted",
              true,
              ".B quarnel-pack assemble\n.RB [ \\-f ]\n",
              ".B quarnel-pack assemble\n.RB [ \\-f ]\n.RB [ \\-\\-json ]\n",
              {"manual: SYNOPSIS: 'assemble' shows --json, which 'assemble' does not accept"}},
        Fault{"ManualShowsAnUnknownOption",
              true,
              ".B quarnel-pack assemble\n.RB [ \\-f ]\n",
              ".B quarnel-pack assemble\n.RB [ \\-f ]\n.RB [ \\-x ]\n",
              {"manual: SYNOPSIS: 'assemble' shows -x, which is not an option"}},
        Fault{"ManualDropsAnOperand",
              true,
              ".I listing out\n",
              ".I listing\n",
              {"manual: SYNOPSIS: 'assemble' shows operands 'listing', the table 'LISTING OUT'"}},
        Fault{"ManualMakesAnOperandSingle",
              true,
              ".I out\n.RI [ file ...]\n",
              ".I out\n.RI [ file ]\n",
              {"manual: SYNOPSIS: 'create' shows operands 'out file', the table 'OUT FILE...'"}},
        Fault{"ManualDropsAValue",
              true,
              ".RB [ \\-C\n.IR dir ]\n",
              ".RB [ \\-C ]\n",
              {"manual: SYNOPSIS: 'extract' shows -C without its value"}},
        Fault{
            "ManualLacksACommand",
            true,
            ".B quarnel-pack dump\n",
            ".B quarnel-pack dumb\n",
            {"manual: SYNOPSIS: 'dumb' is not a command", "manual: SYNOPSIS: no line for 'dump'"}},
        Fault{"ManualLacksTheHelpWord",
              true,
              " | \" help\n",
              "\n",
              {"manual: SYNOPSIS: no line for 'help'"}},
        Fault{"ManualOptionsLacksAnEntry",
              true,
              ".TP\n.B \\-\\-all\n",
              ".TP\n.B \\-\\-al\n",
              {"manual: OPTIONS: no entry '--all'",
               "manual: OPTIONS: an entry '--al', not an option of the table"}},
        Fault{"ManualOptionsNamesAnotherValue",
              true,
              ".BR \\-T \", \" \\-\\-threads =\\fIn\\fR\n",
              ".BR \\-T \", \" \\-\\-threads =\\fIcount\\fR\n",
              {"manual: OPTIONS: no entry '-T, --threads=n'",
               "manual: OPTIONS: an entry '-T, --threads=count', not an option of the table"}},
        Fault{"ManualOptionsLacksAShortName",
              true,
              ".BR \\-q \", \" \\-\\-quiet\n",
              ".B \\-\\-quiet\n",
              {"manual: OPTIONS: no entry '-q, --quiet'",
               "manual: OPTIONS: an entry '--quiet', not an option of the table"}},
        Fault{"ManualOptionsShowsAnEntryTwice",
              true,
              ".TP\n.B \\-\\-null\n",
              ".TP\n.B \\-\\-null\nx\n.TP\n.B \\-\\-null\n",
              {"manual: OPTIONS: two entries '--null'"}},
        Fault{"ManualOptionsOutOfOrder",
              true,
              ".TP\n.B \\-\\-all\nscan: show lone sections under 64 bytes too.\n.TP\n"
              ".B \\-\\-extract\n",
              ".TP\n.B \\-\\-extract\nscan: show lone sections under 64 bytes too.\n.TP\n"
              ".B \\-\\-all\n",
              {"manual: OPTIONS: the entries are not in the order of --help"}},
        Fault{"ManualUsesAnotherRequest",
              true,
              ".B quarnel-pack list\n",
              ".B quarnel-pack list\n.SM small\n",
              {"manual: SYNOPSIS: unexpected request .SM small"}}),
    [](const testing::TestParamInfo<Fault>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace quarnel::pack
