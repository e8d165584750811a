// The section choice of `extract -s`: a comma-separated list of 1-based
// section numbers and inclusive ranges such as "1,3-5". Parsing is strict, so
// that a typo is a usage error rather than a silently different selection.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarnel::pack {

struct SectionRange {
  std::uint64_t first;  // 1-based, first <= last
  std::uint64_t last;
};

struct SectionList {
  std::vector<SectionRange> ranges;  // in the order given; may overlap
};

// Section numbers above this are refused: no file of sections can hold more.
inline constexpr std::uint64_t largestSectionNumber = 1'000'000'000'000;

struct SectionListParse {
  std::optional<SectionList> list;  // empty when the text is malformed
  std::string error;                // why, when list is empty
};

SectionListParse parseSectionList(const std::string& text);

bool selects(const SectionList& list, std::uint64_t number);

// The highest section number the list names.
std::uint64_t lastSelected(const SectionList& list);

// The smallest section number the list names past a file's sectionCount
// sections, or 0 when it names none.
std::uint64_t firstMissing(const SectionList& list, std::uint64_t sectionCount);

}  // namespace quarnel::pack
