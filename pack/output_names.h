// The names extract writes to: DIR/<stem>-<n>.bin, where the stem is the
// input's file name without its extension and n the 1-based section number,
// zero-padded to at least three digits. Nothing in a name comes from the
// file's contents.
#pragma once

#include <cstdint>
#include <string>

namespace quarnel::pack {

// "dir/sample.dat" -> "sample"; "a.b.dat" -> "a.b"; ".hidden" and "plain"
// stay as they are.
std::string stemOf(const std::string& inputName);

// "out", "sample", 2 -> "out/sample-002.bin"; a folder of "." is left out.
std::string sectionFileName(const std::string& folder, const std::string& stem,
                            std::uint64_t number);

}  // namespace quarnel::pack
