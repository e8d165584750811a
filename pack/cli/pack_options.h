// The command line of quarnel-pack as a plain record. Parsing checks
// everything that can be checked without touching a file: the command, the
// options it accepts, their values and the number of operands. Anything
// wrong is a usage error, described in one line.
//
// The commands stand in one table, commandRules(): parsing, dispatch and the
// command lines of --help come from it, and a test holds the bash
// completion and the manual's synopsis to it. A new command is one row here
// and one function in commands.h.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pack/cli/section_list.h"

namespace quarnel::pack {

enum class PackCommand : std::uint8_t {
  create,
  extract,
  list,
  test,
  dump,
  assemble,
  optimize,
  recover,
  scan,
  help,
  version
};

struct PackOptions {
  PackCommand command = PackCommand::help;
  bool force = false;
  bool keepBroken = false;
  bool json = false;
  bool all = false;               // scan --all: lone short sections too
  bool extract = false;           // scan --extract: each run to a file of its own
  bool toStandardOutput = false;  // extract -c: decoded bytes joined on standard output
  bool split = false;             // create: a FILE too large for one section becomes several
  std::string filesFrom;          // --files-from: a file of input names ("-": standard input)
  bool nullSeparated = false;     // --null: those names end with NUL, not newline
  int verbosity = 0;              // each -v adds one, each -q takes one away
  std::string directory = ".";
  std::optional<SectionList> sections;
  unsigned threads = 0;  // -T: worker threads, 0 for one per core
  // --progress-delay: how long a command runs before its progress line shows;
  // none for the line's own default.
  std::optional<std::chrono::milliseconds> progressDelay;
  std::vector<std::string> operands;  // file names, in order; "-" is a standard stream
};

// Every option of the command line.
enum class Option : std::uint8_t {
  force,
  verbose,
  quiet,
  directory,
  sections,
  keepBroken,
  json,
  threads,
  progressDelay,
  toStdout,
  split,
  filesFrom,
  null,
  all,
  extract,
  help,
  version
};

struct OptionRule {
  Option option;
  char shortName;  // '\0' when there is none
  const char* longName;
  const char* value;  // what --help calls its value ("DIR"); nullptr when it takes none
  const char* help;   // what --help says it does; its lines joined by '\n'
};

inline bool takesValue(const OptionRule& rule) {
  return rule.value != nullptr;
}

// Every option, each once, in the order of --help.
const std::vector<OptionRule>& optionRules();

using CommandRun = int (*)(const PackOptions& options);

struct CommandRule {
  PackCommand command;
  const char* name;  // the command word; nullptr for version, reached by -V alone
  CommandRun run;
  std::vector<Option> accepts;  // besides --help and --version
  // The operands in order, as --help names them: "OUT FILE...". A last word
  // ending in "..." stands for one or more, or for none when --files-from
  // names them.
  const char* operands;
  const char* operandsNeeded;  // the usage error when the count is wrong
  const char* helpOptions;     // the options --help shows on the command's line
  const char* help;            // what --help says it does; its lines joined by '\n'
};

// One row per command, in the order of --help.
const std::vector<CommandRule>& commandRules();

// The row of a command.
const CommandRule& commandRule(PackCommand command);

struct OptionsParse {
  PackOptions options;
  std::string usageError;  // empty when the command line is sound
};

// arguments excludes the program name.
OptionsParse parseArguments(const std::vector<std::string>& arguments);

// More threads than this gain nothing on one forward read of a file; a
// larger -T is quietly lowered to it.
inline constexpr unsigned maxThreads = 64;

// The longest --progress-delay accepted, in milliseconds: a day.
inline constexpr unsigned maxProgressDelay = 86'400'000;

// The threads a command works with: -T, or one per core, at most maxThreads.
unsigned threadsToUse(const PackOptions& options);

}  // namespace quarnel::pack
