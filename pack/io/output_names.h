// The names extract writes to: DIR/<stem>-<n>.bin, where the stem is the
// input's file name without its extension and n the 1-based section number,
// zero-padded to the digits of the file's section count and to at least
// three, so the names sort in section order. Nothing in a name comes from
// the file's contents.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quarnel::pack {

// "dir/sample.dat" -> "sample"; "a.b.dat" -> "a.b"; ".hidden" and "plain"
// stay as they are.
std::string stemOf(const std::string& inputName);

// The digits the section numbers of a file of sectionCount sections are
// padded to: those of sectionCount, and at least 3. A count not known
// ahead (a pipe) gives 3.
int sectionNumberDigits(std::optional<std::uint64_t> sectionCount);

// "out", "sample", 2, 3 -> "out/sample-002.bin"; a folder of "." is left
// out. A number with more digits than asked for keeps them all.
std::string sectionFileName(const std::string& folder, const std::string& stem,
                            std::uint64_t number, int digits);

}  // namespace quarnel::pack
