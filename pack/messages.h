// Everything quarnel-pack says on standard error, each line prefixed with
// the program's name, and the texts of --help and --version.
#pragma once

#include <cstdint>
#include <string>

namespace quarnel::pack {

inline constexpr const char* programName = "quarnel-pack";

// "quarnel-pack: FILE: message": a problem with FILE, or a -v summary of
// it; FILE is shown as shownName gives it.
void reportAboutFile(const std::string& file, const std::string& message);

// "quarnel-pack: message", then the one-line hint to --help.
void reportUsageError(const std::string& message);

// "1 section", "2 sections".
std::string plural(std::uint64_t count, const char* one, const char* many);

std::string helpText();
std::string versionText();

}  // namespace quarnel::pack
