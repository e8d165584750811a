// Reading the list of names given to --files-from.
#include "pack/input_names.h"

#include <cerrno>

#include "pack/messages.h"
#include "pack/standard_streams.h"

namespace quarnel::pack {
namespace {

// Gathers a command's inputs: the operands from firstOperand on, then the names in the list that
// filesFrom gives, if it gives one. gatherInputNames has the whole list read into one string here,
// then parseNameList cuts it at the separator. Listed names are appended only once both steps
// succeed, so on failure names holds just the operands.
bool readAll(std::FILE* file, std::string& text, std::string& error) {
  char block[16384];
  for (;;) {
    // fread need not set errno; clearing it keeps a stale value out of the message, and zero
    // becomes EIO.
    errno = 0;
    const std::size_t n = std::fread(block, 1, sizeof block, file);
    text.append(block, n);
    if (n < sizeof block) {
      break;
    }
  }
  if (std::ferror(file)) {
    error = systemError(errno != 0 ? errno : EIO);
    return false;
  }
  return true;
}

}  // namespace

NameListParse parseNameList(const std::string& text, char separator) {
  NameListParse parsed;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(separator, start);
    if (end == std::string::npos) {
      end = text.size();
    }
    // "a\n\nb" stops here with "name 2 is empty", while the end of "a\n" leaves the loop without
    // an empty entry.
    if (end == start) {
      parsed.error = "name " + std::to_string(parsed.names.size() + 1) + " is empty";
      parsed.names.clear();
      return parsed;
    }
    std::string name = text.substr(start, end - start);
    // "./-" reaches the same file but no longer equals standardStreamName.
    parsed.names.push_back(name == standardStreamName ? "./-" : std::move(name));
    start = end + 1;
  }
  return parsed;
}

bool gatherInputNames(const PackOptions& options, std::size_t firstOperand,
                      std::vector<std::string>& names) {
  names.assign(options.operands.begin() + static_cast<std::ptrdiff_t>(firstOperand),
               options.operands.end());
  if (options.filesFrom.empty()) {
    return true;
  }
  const std::string shown = shownInputName(options.filesFrom);
  std::string error;
  std::string text;
  FilePtr list = openInput(options.filesFrom, error);
  if (list == nullptr || !readAll(list.get(), text, error)) {
    reportAboutFile(shown, error);
    return false;
  }
  NameListParse parsed = parseNameList(text, options.nullSeparated ? '\0' : '\n');
  if (!parsed.error.empty()) {
    reportAboutFile(shown, parsed.error);
    return false;
  }
  names.insert(names.end(), parsed.names.begin(), parsed.names.end());
  if (names.empty()) {
    reportAboutFile(shown, listsNoNames);
    return false;
  }
  return true;
}

}  // namespace quarnel::pack
