// The inputs a command works on: its FILE operands, then the names that
// --files-from lists, in order. Listed names are taken exactly as written:
// every byte but the separator (newline, or NUL with --null) belongs to the
// name, so spaces, leading dashes and backslashes mean nothing special. A
// listed "-" is the file of that name, not standard input.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "pack/pack_options.h"

namespace quarnel::pack {

struct NameListParse {
  std::vector<std::string> names;
  std::string error;  // "" when the list is sound
};

// One name per separator-ended entry; a last entry without its separator
// counts too. An empty entry is an error: no file has an empty name.
NameListParse parseNameList(const std::string& text, char separator);

// operands[firstOperand...] then the listed names. On a problem with the
// list, says so on standard error and returns false.
bool gatherInputNames(const PackOptions& options, std::size_t firstOperand,
                      std::vector<std::string>& names);

}  // namespace quarnel::pack
