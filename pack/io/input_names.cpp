// Reading the list of names given to --files-from.
#include "pack/io/input_names.h"

#include <cerrno>

#include "pack/io/standard_streams.h"
#include "pack/text/messages.h"

namespace quarnel::pack {
namespace {

// Gathers a command's input names, checking a names list while it is read. readNameList feeds
// blocks to addToNameList, which collects bytes in current and has endEntry store the name at each
// separator; finishNameList stores an unended last one. Since the reader keeps its state between
// calls, an entry may span blocks. The first fault comes here, sets parsed.error and drops the
// names, and the reader then takes nothing more.
bool refuse(NameListReader& reader, const std::string& what) {
  reader.parsed.error = "name " + std::to_string(reader.parsed.names.size() + 1) + what;
  reader.parsed.names.clear();
  return false;
}

bool endEntry(NameListReader& reader) {
  if (reader.current.empty()) {
    return refuse(reader, " is empty");
  }
  // Stored as "./-" so that later code comparing with standardStreamName does not take it for
  // standard input.
  reader.parsed.names.push_back(reader.current == standardStreamName ? "./-" : reader.current);
  reader.current.clear();
  return true;
}

// Names the list gives, or false with error set when it cannot be read or is wrong.
bool readNameList(std::FILE* file, NameListReader& reader, std::string& error) {
  char block[16384];
  for (;;) {
    errno = 0;
    const std::size_t n = std::fread(block, 1, sizeof block, file);
    // The bytes of a short read are parsed before the stream is checked for an error, so a fault
    // in them is reported ahead of the read error.
    if (!addToNameList(reader, block, n)) {
      error = reader.parsed.error;
      return false;
    }
    if (n < sizeof block) {
      break;
    }
  }
  if (std::ferror(file)) {
    error = systemError(errno != 0 ? errno : EIO);
    return false;
  }
  // Reached only after a clean end of file, so an entry cut off by a read error is never stored as
  // a name.
  finishNameList(reader);
  error = reader.parsed.error;
  return error.empty();
}

}  // namespace

bool addToNameList(NameListReader& reader, const char* bytes, std::size_t size) {
  if (!reader.parsed.error.empty()) {
    return false;
  }
  for (std::size_t i = 0; i < size; ++i) {
    // Tested before the NUL check: when the separator is itself NUL, it ends the entry and is not
    // refused.
    if (bytes[i] == reader.separator) {
      if (!endEntry(reader)) {
        return false;
      }
    } else if (bytes[i] == '\0') {
      // A path ends at its first NUL: the name is not one, and a part of
      // it is never opened in its place.
      return refuse(reader,
                    " holds a NUL byte, which no path can hold (--null reads NUL-ended "
                    "names)");
    } else if (reader.current.size() == longestListedName) {
      // The size is tested before the byte is added, so an entry of 4095 bytes passes and its
      // 4096th byte is refused.
      return refuse(reader, " is longer than " + std::to_string(longestListedName) +
                                " bytes, the most a path can hold");
    } else {
      reader.current += bytes[i];
    }
  }
  return true;
}

void finishNameList(NameListReader& reader) {
  if (reader.parsed.error.empty() && !reader.current.empty()) {
    endEntry(reader);
  }
}

NameListParse parseNameList(const std::string& text, char separator) {
  NameListReader reader;
  reader.separator = separator;
  // The result can be ignored: after a fault finishNameList does nothing, and parsed carries the
  // error out.
  addToNameList(reader, text.data(), text.size());
  finishNameList(reader);
  return reader.parsed;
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
  NameListReader reader;
  reader.separator = options.nullSeparated ? '\0' : '\n';
  FilePtr list = openInput(options.filesFrom, error);
  if (list == nullptr || !readNameList(list.get(), reader, error)) {
    reportAboutFile(shown, error);
    return false;
  }
  names.insert(names.end(), reader.parsed.names.begin(), reader.parsed.names.end());
  // An empty list is an error only when there were no operands either.
  if (names.empty()) {
    reportAboutFile(shown, listsNoNames);
    return false;
  }
  return true;
}

}  // namespace quarnel::pack
