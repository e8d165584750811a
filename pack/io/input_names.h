// The inputs a command works on: its FILE operands, then the names that
// --files-from lists, in order. Listed names are taken exactly as written:
// every byte but the separator (newline, or NUL with --null) belongs to the
// name, so spaces, leading dashes and backslashes mean nothing special. A
// listed "-" is the file of that name, not standard input.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "pack/cli/pack_options.h"

namespace quarnel::pack {

struct NameListParse {
  std::vector<std::string> names;
  std::string error;  // "" when the list is sound
};

// The longest name a list may hold: the most bytes a path can have.
inline constexpr std::size_t longestListedName = 4095;

// A list taken a block at a time, so that it is refused at its first fault
// without being read on: an empty entry (no file has an empty name), one
// holding a NUL byte (newline-separated lists only), or one longer than
// longestListedName. A list that never ends such an entry
// (/dev/zero) is so refused, in bounded memory.
struct NameListReader {
  char separator = '\n';
  NameListParse parsed;
  std::string current;  // the entry not yet ended
};

// False once the list is wrong (parsed.error says why).
bool addToNameList(NameListReader& reader, const char* bytes, std::size_t size);

// Ends the list: a last entry without its separator counts too.
void finishNameList(NameListReader& reader);

// One name per separator-ended entry, as NameListReader takes them.
NameListParse parseNameList(const std::string& text, char separator);

// operands[firstOperand...] then the listed names. On a problem with the
// list, says so on standard error and returns false.
bool gatherInputNames(const PackOptions& options, std::size_t firstOperand,
                      std::vector<std::string>& names);

}  // namespace quarnel::pack
