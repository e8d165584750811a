// Building the output names of extract.
#include "pack/io/output_names.h"

#include <cstdio>

namespace quarnel::pack {

// Builds the names of extracted sections: stemOf takes the stem from the input's name,
// sectionNumberDigits sets the padding, and sectionFileName joins them to the folder.
std::string stemOf(const std::string& inputName) {
  const std::size_t slash = inputName.rfind('/');
  const std::string base = slash == std::string::npos ? inputName : inputName.substr(slash + 1);
  const std::size_t dot = base.rfind('.');
  if (dot == std::string::npos || dot == 0) {
    return base;
  }
  return base.substr(0, dot);
}

int sectionNumberDigits(std::optional<std::uint64_t> sectionCount) {
  int digits = 1;
  // A count of 1000 is divided three times, giving 4 digits; an unknown count starts at 0 and ends
  // as 3.
  for (std::uint64_t n = sectionCount.value_or(0); n >= 10; n /= 10) {
    ++digits;
  }
  return digits < 3 ? 3 : digits;
}

std::string sectionFileName(const std::string& folder, const std::string& stem,
                            std::uint64_t number, int digits) {
  char suffix[48];
  std::snprintf(suffix, sizeof suffix, "-%0*llu.bin", digits,
                static_cast<unsigned long long>(number));
  std::string name = stem + suffix;
  if (folder == ".") {
    return name;
  }
  // folder must not be empty, as back() needs a character; "/" gets no second slash.
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace quarnel::pack
