// Parsing in the manner of the compressor family: the command word first,
// then options and operands in any order; short flags combine ("-fv"), a
// short option's value follows in the same word or the next ("-Cout",
// "-C out"), a long option's after "=" or in the next word; "--" ends the
// options; "-" alone is an operand, which the commands take for standard
// input (or, as create's OUT, standard output).
#include "pack/cli/pack_options.h"

#include <algorithm>
#include <cstdint>
#include <thread>

#include "pack/commands/commands.h"
#include "pack/text/shown_text.h"

namespace quarnel::pack {
namespace {

// How many operands a row's operand words allow.
struct OperandCount {
  // Both bounds are inclusive. For a row without a "..." word all three fields are equal, so
  // --files-from changes nothing there.
  std::size_t fewest = 0;
  std::size_t most = 0;
  std::size_t fewestWithFilesFrom = 0;
};

// Counts the space-separated words of the row. "OUT FILE..." gives at least 2 operands with no
// upper limit, or at least 1 with --files-from; "IN OUT" gives exactly 2; the empty string of help
// gives 0 for all three.
OperandCount countOperands(const CommandRule& rule) {
  const std::string operands = rule.operands;
  bool repeated = false;
  std::size_t words = 0;
  for (std::size_t at = 0; at < operands.size();) {
    // find returns npos for the last word, which min turns into the end of the string; at then
    // moves past the end and the loop stops.
    const std::size_t end = std::min(operands.find(' ', at), operands.size());
    ++words;
    // Assigned anew for each word, so only the last one decides. The word must have something
    // before its dots to count as repeated.
    repeated = end - at > 3 && operands.compare(end - 3, 3, "...") == 0;
    at = end + 1;
  }
  if (!repeated) {
    return {words, words, words};
  }
  // The repeated word counts once in words. When a list of names supplies the files it may be
  // missing, hence one operand fewer.
  return {words, SIZE_MAX, words - 1};
}

const OptionRule* findShort(char name) {
  for (const OptionRule& rule : optionRules()) {
    if (rule.shortName == name) {
      return &rule;
    }
  }
  return nullptr;
}

// Only the full name matches: a shortened "--verb" finds nothing and ends as an unknown option.
// The comparison reads longName as a C string, so each row of the table needs one.
const OptionRule* findLong(const std::string& name) {
  for (const OptionRule& rule : optionRules()) {
    if (name == rule.longName) {
      return &rule;
    }
  }
  return nullptr;
}

// A thread count: decimal digits only; 0 for one per core, and anything
// past maxThreads counts as maxThreads. Nothing when the text is not such a
// number.
std::optional<unsigned> parseThreadCount(const std::string& text) {
  // The whole text is checked before any arithmetic. This lets the loop below return early on a
  // large number without letting something like "99x" through, and it keeps out signs and spaces.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  unsigned value = 0;
  for (const char digit : text) {
    value = value * 10 + static_cast<unsigned>(digit - '0');
    // Checking after each digit also prevents overflow: value is at most 64 before a step, so at
    // most 649 after it. "100" goes 1, 10, 100 and returns 64; "007" gives 7.
    if (value > maxThreads) {
      return maxThreads;
    }
  }
  return value;
}

// Milliseconds of --progress-delay: decimal digits only, at most
// maxProgressDelay. Nothing when the text is not such a number.
std::optional<std::chrono::milliseconds> parseProgressDelay(const std::string& text) {
  // Unlike a thread count, a number that is too large is refused here and not lowered, so the
  // caller sees nothing for both bad text and an excessive delay.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  unsigned value = 0;
  for (const char digit : text) {
    value = value * 10 + static_cast<unsigned>(digit - '0');
    // value never exceeds 86,400,000 before the next digit is added, so the largest intermediate
    // result is 864,000,009, which fits a 32-bit unsigned.
    if (value > maxProgressDelay) {
      return std::nullopt;
    }
  }
  return std::chrono::milliseconds(value);
}

// Prefers the short form whichever one was typed: "--force" given to a command that lacks it is
// reported as "-f".
std::string displayName(const OptionRule& rule) {
  if (rule.shortName != '\0') {
    return std::string("-") + rule.shortName;
  }
  return std::string("--") + rule.longName;
}

// State of one parse after the command word is known. run() goes through the words, parseLong and
// parseShort split them into option and value, and apply checks and stores each pair in result.
// The two references must outlive the parser; the rule comes from the static command table.
struct Parser {
  const std::vector<std::string>& arguments;
  const CommandRule& command;
  OptionsParse result;
  // The seen flags exist because the stored values cannot tell: "-C ." and "-T 0" leave the same
  // options as giving nothing. Options held in a std::optional need no flag.
  bool seenDirectory = false;
  bool seenThreads = false;
  bool seenFilesFrom = false;
  bool stop = false;  // help or version asked for, or an error found

  // Keeps one message only. It does not leave the caller by itself: every loop tests stop, and
  // code that must not go on after a failure returns on its own.
  void fail(const std::string& message) {
    result.usageError = message;
    stop = true;
  }

  // Carries out one option whose value has been separated already; value is empty for options that
  // take none. Options take effect from left to right, so the first error or the first help or
  // version request ends the parse.
  void apply(const OptionRule& rule, const std::string& value) {
    PackOptions& o = result.options;
    // Handled before the accepts check, so these two work after every command word without being
    // listed in its row. "create -h --bogus" shows the help, while "create --bogus -h" is an
    // error, because the first one met stops the parse.
    if (rule.option == Option::help || rule.option == Option::version) {
      o.command = rule.option == Option::help ? PackCommand::help : PackCommand::version;
      stop = true;
      return;
    }
    bool accepted = false;
    for (Option a : command.accepts) {
      accepted = accepted || a == rule.option;
    }
    if (!accepted) {
      fail("option " + displayName(rule) + " does not apply to '" + command.name + "'");
      return;
    }
    switch (rule.option) {
      case Option::force:
        o.force = true;
        break;
      case Option::verbose:
        // Verbose and quiet offset each other instead of the last one winning: "-vvq" leaves 1 and
        // "-q" alone leaves -1.
        ++o.verbosity;
        break;
      case Option::quiet:
        --o.verbosity;
        break;
      case Option::keepBroken:
        o.keepBroken = true;
        break;
      case Option::json:
        o.json = true;
        break;
      case Option::all:
        o.all = true;
        break;
      case Option::extract:
        o.extract = true;
        break;
      case Option::toStdout:
        o.toStandardOutput = true;
        break;
      case Option::split:
        o.split = true;
        break;
      case Option::null:
        o.nullSeparated = true;
        break;
      case Option::filesFrom:
        if (seenFilesFrom) {
          // The two assignments below still run after a failure. That has no effect on the
          // outcome, since usageError is set and parsing stops.
          fail("option --files-from given twice");
        } else if (value.empty()) {
          // An empty name can come from "--files-from=" or an empty next word. Refusing it lets
          // checkCombinations read an empty filesFrom as the option not having been given.
          fail("option --files-from needs a file name");
        }
        seenFilesFrom = true;
        o.filesFrom = value;
        break;
      case Option::directory:
        if (seenDirectory) {
          fail("option -C given twice");
        } else if (value.empty()) {
          fail("option -C needs a folder name");
        }
        seenDirectory = true;
        o.directory = value;
        break;
      case Option::threads:
        if (seenThreads) {
          fail("option -T given twice");
          return;
        }
        seenThreads = true;
        if (const std::optional<unsigned> count = parseThreadCount(value)) {
          o.threads = *count;
        } else {
          fail("invalid thread count " + quotedText(value) +
               ": expected a whole number (0 for one per core)");
        }
        break;
      case Option::progressDelay:
        // The optional itself records that the option was seen. A value that fails to parse leaves
        // it empty, but that also stops the parse, so a second one is never reached.
        if (o.progressDelay) {
          fail("option --progress-delay given twice");
          return;
        }
        o.progressDelay = parseProgressDelay(value);
        if (!o.progressDelay) {
          fail("invalid progress delay '" + value + "': expected milliseconds from 0 to " +
               std::to_string(maxProgressDelay));
        }
        break;
      case Option::sections: {
        if (o.sections) {
          fail("option -s given twice");
          return;
        }
        // The list syntax belongs to parseSectionList; its own error text is appended to the
        // message, so the user learns what is wrong inside the list.
        SectionListParse parsed = parseSectionList(value);
        if (!parsed.list) {
          fail("invalid section list " + quotedText(value) + ": " + parsed.error);
          return;
        }
        o.sections = std::move(parsed.list);
        break;
      }
      // Both returned before the switch; they stand here so that every Option has a case.
      case Option::help:
      case Option::version:
        break;
    }
  }

  // Handles arguments[i], which starts with "--"; may consume the next one.
  void parseLong(std::size_t& i) {
    const std::string& word = arguments[i];
    const std::size_t equals = word.find('=');
    // With no "=" the count is npos and the rest of the word is the name. In "--directory=out" the
    // "=" is at index 11, so 9 characters from index 2 give "directory". Only the first "="
    // splits: "--directory=a=b" has the value "a=b".
    const std::string name = word.substr(2, equals == std::string::npos ? equals : equals - 2);
    const OptionRule* rule = findLong(name);
    if (rule == nullptr) {
      fail("unknown option " + quotedText("--" + name));
      return;
    }
    if (!takesValue(*rule)) {
      // Even an empty value is refused, so "--force=" is an error and not the same as "--force".
      if (equals != std::string::npos) {
        fail("option '--" + name + "' takes no value");
        return;
      }
      apply(*rule, "");
      return;
    }
    if (equals != std::string::npos) {
      apply(*rule, word.substr(equals + 1));
    } else if (i + 1 < arguments.size()) {
      // The next word is taken whatever it looks like, even "--" or one that begins with a dash.
      // Advancing the caller's i keeps run() from reading it again as an option or operand.
      apply(*rule, arguments[++i]);
    } else {
      fail("option '--" + name + "' needs a value");
    }
  }

  // Handles a cluster of short options such as "-fv" or "-Cdir".
  void parseShort(std::size_t& i) {
    const std::string& word = arguments[i];
    // Starts after the dash. In "-fvCout" f and v are applied as flags, then C takes "out" and
    // ends the word. The stop test keeps letters after an error or after h or V from being
    // applied.
    for (std::size_t k = 1; k < word.size() && !stop; ++k) {
      const OptionRule* rule = findShort(word[k]);
      if (rule == nullptr) {
        fail("unknown option " + quotedText(std::string("-") + word[k]));
        return;
      }
      if (!takesValue(*rule)) {
        apply(*rule, "");
        continue;
      }
      if (k + 1 < word.size()) {
        // The rest of the word is the value as it stands, with no "=" removed: "-T=4" passes "=4",
        // which is not a valid thread count.
        apply(*rule, word.substr(k + 1));
      } else if (i + 1 < arguments.size()) {
        apply(*rule, arguments[++i]);
      } else {
        fail(std::string("option '-") + word[k] + "' needs a value");
      }
      // An option with a value ends the cluster, since the remaining letters, if there were any,
      // were its value.
      return;
    }
  }

  // Sorts every word into option or operand first and counts operands only at the end, because
  // options may follow them and --files-from changes how many are needed.
  void run() {
    bool optionsEnded = false;
    // Word 0 is the command, which parseArguments has matched already.
    for (std::size_t i = 1; i < arguments.size() && !stop; ++i) {
      const std::string& word = arguments[i];
      // The size test comes first, so that an empty word or a lone "-" becomes an operand and
      // word[1] below is never read past the text. After "--" everything lands here, a second "--"
      // included.
      if (optionsEnded || word.size() < 2 || word[0] != '-') {
        result.options.operands.push_back(word);
      } else if (word == "--") {
        optionsEnded = true;
      } else if (word[1] == '-') {
        parseLong(i);
      } else {
        parseShort(i);
      }
    }
    // Help and version need no operands, so the count must not be checked for them; after an error
    // it would replace the first message with a less useful one.
    if (stop) {
      return;
    }
    const PackOptions& o = result.options;
    const std::size_t count = o.operands.size();
    const OperandCount allowed = countOperands(command);
    // "create --files-from names" still needs OUT, so fewest is 1; for extract it drops to 0 and
    // the list may supply all the inputs.
    const std::size_t fewest = seenFilesFrom ? allowed.fewestWithFilesFrom : allowed.fewest;
    if (count < fewest || count > allowed.most) {
      // With --files-from, fewest is 1 only for create, so the addition appears just when OUT is
      // missing although the FILEs were named in a list.
      fail(std::string("'") + command.name + "' needs " + command.operandsNeeded +
           (seenFilesFrom && fewest == 1 ? " (the FILEs may come from --files-from)" : ""));
      return;
    }
    checkCombinations();
  }

  // What each option alone allows but not together with another.
  void checkCombinations() {
    const PackOptions& o = result.options;
    // Runs only after all words were read, so the order of the options does not matter. The tests
    // form one chain and the first that applies gives the only message.
    if (o.nullSeparated && o.filesFrom.empty()) {
      fail("option --null needs --files-from");
    } else if (o.toStandardOutput && seenDirectory) {
      // Uses seenDirectory and not the folder, so an explicit "-C ." conflicts too although it
      // equals the default.
      fail("option -C does not apply with -c: the bytes go to standard output");
    } else if (o.filesFrom == "-" && readsStandardInput()) {
      // A list read from standard input would consume the stream that an operand "-" wants to
      // read. This case comes before the count below, so that one "-" operand is already enough to
      // fail.
      fail("standard input cannot be both the list of names and an input");
    } else if (standardInputCount() > 1) {
      fail("standard input ('-') can be read only once");
    }
  }

  // Operands that name standard input: every one of extract, list, test
  // and dump, and every one but OUT of create.
  std::size_t standardInputCount() const {
    const std::vector<std::string>& operands = result.options.operands;
    const PackCommand c = command.command;
    // Other commands count as 0. For assemble this matters: "assemble - -" reads one stream and
    // writes the other, and counting both would refuse it as a double read.
    if (c != PackCommand::create && c != PackCommand::extract && c != PackCommand::list &&
        c != PackCommand::test && c != PackCommand::dump) {
      return 0;
    }
    // Skips OUT of create, where "-" means standard output. "create - -" therefore counts 1 and is
    // accepted, while "create out - -" counts 2 and is refused.
    const std::size_t first = c == PackCommand::create ? 1 : 0;
    std::size_t count = 0;
    for (std::size_t i = first; i < operands.size(); ++i) {
      if (operands[i] == "-") {
        ++count;
      }
    }
    return count;
  }

  bool readsStandardInput() const { return standardInputCount() > 0; }
};

}  // namespace

// A new option needs a row here, a case in Parser::apply and a place in the accepts list of each
// command that takes it. A non-null value name is what makes the parser look for a value. The help
// texts repeat limits as plain numbers, such as 64 for maxThreads, so they must change together
// with the constants.
const std::vector<OptionRule>& optionRules() {
  // Built on the first call and kept until the program ends, so the pointers that findShort and
  // findLong return stay valid.
  static const std::vector<OptionRule> table = {
      {Option::force, 'f', "force", nullptr, "replace existing output files"},
      {Option::directory, 'C', "directory", "DIR",
       "extract into DIR (default: the current folder;\n"
       "created if missing)"},
      {Option::sections, 's', "sections", "LIST",
       "extract or dump only the sections in LIST, e.g. 1,3-5"},
      {Option::keepBroken, '\0', "keep-broken", nullptr,
       "also write sections that fail their check"},
      {Option::toStdout, 'c', "stdout", nullptr,
       "extract: the decoded bytes to standard output, joined;\n"
       "a section that fails its check ends the output there"},
      {Option::split, '\0', "split", nullptr,
       "create: a FILE too large for one section becomes as\n"
       "many sections as it needs, each as full as it fits"},
      {Option::filesFrom, '\0', "files-from", "NAMES",
       "more input files, named one per line in the file\n"
       "NAMES (- for standard input), taken exactly as written"},
      {Option::null, '\0', "null", nullptr, "the names of --files-from end with NUL, not newline"},
      {Option::json, '\0', "json", nullptr, "list or scan as one JSON document"},
      {Option::all, '\0', "all", nullptr, "scan: lone sections under 64 bytes too"},
      {Option::extract, '\0', "extract", nullptr,
       "scan: each run found to DIR/<stem>-<offset>.dat"},
      {Option::verbose, 'v', "verbose", nullptr,
       "say more (list: computed checksum, unread bytes;\n"
       "test: one summary line per file; optimize: sections\n"
       "re-encoded and kept, bytes before and after)"},
      {Option::quiet, 'q', "quiet", nullptr,
       "say less (no progress line; test: no lines about\n"
       "the data)"},
      {Option::threads, 'T', "threads", "N",
       "work on N threads (0, the default: one per core;\n"
       "at most 64);\n"
       "the results are the same for any N"},
      {Option::progressDelay, '\0', "progress-delay", "MS",
       "show the progress line (on a terminal: the share\n"
       "done and the time left) only after MS milliseconds\n"
       "(default: 500; 0 shows it at once)"},
      {Option::help, 'h', "help", nullptr, "show this text and exit"},
      {Option::version, 'V', "version", nullptr, "show the version and exit"},
  };
  return table;
}

// The accepts list decides what the parser lets through, and the operands text is parsed by
// countOperands, so rewording it changes how many operands are allowed. helpOptions is separate
// text that the parser does not consult.
const std::vector<CommandRule>& commandRules() {
  static const std::vector<CommandRule> table = {
      {PackCommand::create,
       "create",
       runCreate,
       {Option::force, Option::verbose, Option::quiet, Option::threads, Option::progressDelay,
        Option::split, Option::filesFrom, Option::null},
       "OUT FILE...",
       "an output file and at least one input FILE",
       "[-f] [-q] [--split]",
       "make OUT with one section per FILE, in order"},
      {PackCommand::extract,
       "extract",
       runExtract,
       {Option::force, Option::keepBroken, Option::directory, Option::sections, Option::verbose,
        Option::quiet, Option::threads, Option::progressDelay, Option::toStdout, Option::filesFrom,
        Option::null},
       "IN...",
       "at least one input file",
       "[-f] [--keep-broken] [-C DIR] [-s LIST]",
       "write each section to DIR/<stem>-<n>.bin;\n"
       "with -c, their bytes joined to standard output"},
      {PackCommand::list,
       "list",
       runList,
       {Option::verbose, Option::quiet, Option::json, Option::threads, Option::progressDelay,
        Option::filesFrom, Option::null},
       "IN...",
       "at least one input file",
       "[-q|-v] [--json]",
       "show each section in a table"},
      {PackCommand::test,
       "test",
       runTest,
       {Option::verbose, Option::quiet, Option::threads, Option::progressDelay, Option::filesFrom,
        Option::null},
       "IN...",
       "at least one input file",
       "[-q|-v]",
       "decode every section, report problems"},
      {PackCommand::dump,
       "dump",
       runDump,
       {Option::sections, Option::filesFrom, Option::null},
       "IN...",
       "at least one input file",
       "[-s LIST]",
       "list every byte: headers, commands, bits"},
      {PackCommand::assemble,
       "assemble",
       runAssemble,
       {Option::force},
       "LISTING OUT",
       "a LISTING (or - for standard input) and an output file",
       "[-f]",
       "write the file a listing states (- for standard\n"
       "input or output); dump | assemble gives IN back"},
      {PackCommand::optimize,
       "optimize",
       runOptimize,
       {Option::force, Option::verbose, Option::quiet, Option::threads, Option::progressDelay},
       "IN OUT",
       "an input file and an output file",
       "[-f] [-q|-v]",
       "re-encode IN's sound sections at the optimum"},
      {PackCommand::recover,
       "recover",
       runRecover,
       {Option::force, Option::verbose, Option::quiet},
       "IN OUT",
       "an input file and an output file",
       "[-f] [-q|-v]",
       "copy IN's sound sections to OUT, leaving out\n"
       "what is broken; report each range left out"},
      {PackCommand::scan,
       "scan",
       runScan,
       {Option::json, Option::all, Option::extract, Option::force, Option::directory,
        Option::threads, Option::filesFrom, Option::null},
       "FILE...",
       "at least one input file",
       "[--json] [--all]",
       "find runs of sound sections anywhere in FILE"},
      // help, like -h and -V, ignores what follows it (see parseArguments).
      {PackCommand::help, "help", runHelp, {}, "", "no operands", "", "show this text"},
      {PackCommand::version, nullptr, runVersion, {}, "", "no operands", "", ""},
  };
  return table;
}

const CommandRule& commandRule(PackCommand command) {
  for (const CommandRule& rule : commandRules()) {
    if (rule.command == command) {
      return rule;
    }
  }
  return commandRules().back();  // not reached: every command has its row
}

// The parser has limited -T already, but the number of cores has not been: a machine that reports
// 128 gets 64 threads, and one that reports 0 gets 1. The result is thus from 1 to maxThreads.
unsigned threadsToUse(const PackOptions& options) {
  unsigned threads = options.threads;
  if (threads == 0) {
    threads = std::thread::hardware_concurrency();  // 0 when it cannot tell
  }
  return threads == 0 ? 1 : threads > maxThreads ? maxThreads : threads;
}

// Settles the first word here and leaves the rest to a Parser. When usageError is set, options may
// be filled in part, so callers must look at the error first.
OptionsParse parseArguments(const std::vector<std::string>& arguments) {
  OptionsParse result;
  if (arguments.empty()) {
    result.usageError = "no command given";
    return result;
  }
  const std::string& first = arguments[0];
  // As the first word these end the parse at once, so anything after them is ignored, unknown
  // options included: "help --bogus" still succeeds.
  if (first == "help" || first == "-h" || first == "--help") {
    result.options.command = PackCommand::help;
    return result;
  }
  if (first == "-V" || first == "--version") {
    result.options.command = PackCommand::version;
    return result;
  }
  for (const CommandRule& rule : commandRules()) {
    // The null test must come first, because comparing a std::string with a null pointer is
    // undefined and the version row has no name.
    if (rule.name != nullptr && first == rule.name) {
      Parser parser{arguments, rule, {}};
      // Set before run(), since a later -h or -V replaces the command with help or version.
      parser.result.options.command = rule.command;
      parser.run();
      return parser.result;
    }
  }
  // A word such as "-f" in first place is told that a command must come before it; a lone "-" or
  // an empty word is reported as an unknown command.
  result.usageError = first.size() > 1 && first[0] == '-'
                          ? "expected a command before " + quotedText(first)
                          : "unknown command " + quotedText(first);
  return result;
}

}  // namespace quarnel::pack
