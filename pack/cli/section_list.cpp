// Strict parsing of section lists: digits, commas and single hyphens only,
// no empty items, no zero, no reversed range, no number beyond the cap.
#include "pack/cli/section_list.h"

#include <algorithm>

namespace quarnel::pack {
namespace {

// Turns text into ranges in one left-to-right pass, the parser and the number reader advancing a
// shared position. The first error ends the pass and no partial list is returned. The queries then
// scan the ranges unsorted and unmerged, so overlaps and duplicates do not change their answers.
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Reads the number at text[pos...], advancing pos; false on no digits or a
// value past the cap.
bool readNumber(const std::string& text, std::size_t& pos, std::uint64_t& value,
                std::string& error) {
  if (pos >= text.size() || !isDigit(text[pos])) {
    error = "expected a section number";
    return false;
  }
  value = 0;
  while (pos < text.size() && isDigit(text[pos])) {
    value = value * 10 + static_cast<std::uint64_t>(text[pos] - '0');
    // Checked after each digit, so value is within the cap before the next multiplication and
    // cannot wrap, however long the digits.
    if (value > largestSectionNumber) {
      error = "section number too large";
      return false;
    }
    ++pos;
  }
  // Tested only after the last digit, so "05" passes as 5 while "00" is refused.
  if (value == 0) {
    error = "sections are numbered from 1";
    return false;
  }
  return true;
}

}  // namespace

SectionListParse parseSectionList(const std::string& text) {
  SectionList list;
  std::string error;
  std::size_t pos = 0;
  while (true) {
    SectionRange range{};
    // Also refuses empty text and a trailing comma: "1," comes back here with pos at the end.
    if (!readNumber(text, pos, range.first, error)) {
      return {std::nullopt, error};
    }
    range.last = range.first;
    if (pos < text.size() && text[pos] == '-') {
      ++pos;
      if (!readNumber(text, pos, range.last, error)) {
        return {std::nullopt, error};
      }
      if (range.last < range.first) {
        return {std::nullopt, "range runs backwards"};
      }
    }
    list.ranges.push_back(range);
    if (pos == text.size()) {
      return {list, ""};
    }
    // "1-2-3" fails here, at its second hyphen.
    if (text[pos] != ',') {
      return {std::nullopt, "unexpected character"};
    }
    ++pos;
  }
}

bool selects(const SectionList& list, std::uint64_t number) {
  return std::any_of(list.ranges.begin(), list.ranges.end(), [number](const SectionRange& r) {
    return number >= r.first && number <= r.last;
  });
}

std::uint64_t lastSelected(const SectionList& list) {
  std::uint64_t last = 0;
  for (const SectionRange& r : list.ranges) {
    last = std::max(last, r.last);
  }
  return last;
}

std::uint64_t firstMissing(const SectionList& list, std::uint64_t sectionCount) {
  std::uint64_t missing = 0;
  for (const SectionRange& r : list.ranges) {
    if (r.last > sectionCount) {
      // With 5 sections, 3-9 gives 6 and 8-9 gives 8. A candidate is at least 1, which leaves 0
      // free to mean none.
      const std::uint64_t candidate = std::max(r.first, sectionCount + 1);
      missing = missing == 0 ? candidate : std::min(missing, candidate);
    }
  }
  return missing;
}

}  // namespace quarnel::pack
