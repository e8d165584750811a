// Everything quarnel-pack says on standard error, each line prefixed with
// the program's name, and the texts of --help and --version. The commands
// decide when to speak; the words are all here. Three kinds of line are
// worded elsewhere, next to the rule they report: usage errors, where the
// command line is parsed (pack_options.cpp); the faults of a --files-from
// list, where it is parsed (input_names.cpp); and the progress line
// (progress_line.cpp).
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "pack/walk/section_check.h"
#include "pack/walk/section_reader.h"
#include "platform/file_status.h"
#include "quarnel/encode.h"

namespace quarnel::pack {

inline constexpr const char* programName = "quarnel-pack";

// "quarnel-pack: FILE: message": a problem with FILE, or a -v summary of
// it; FILE is shown as shownName gives it.
void reportAboutFile(const std::string& file, const std::string& message);

// "quarnel-pack: message": a problem with the run as a whole.
void reportProblem(const std::string& message);

inline constexpr const char* outOfMemory = "out of memory";

// What ends a run that an exception ended: outOfMemory for an allocation
// that failed or a size past any allocation (std::length_error), the
// system's words for a std::system_error, and what() for anything else.
std::string describeFailure(const std::exception& failure);

// "quarnel-pack: message", then the one-line hint to --help.
void reportUsageError(const std::string& message);

// "1 section", "2 sections".
std::string plural(std::uint64_t count, const char* one, const char* many);

// --- The data of a file.

// One line's worth on what is wrong with a section, e.g. "checksum
// mismatch (stored 0x47, computed 0x12)"; "" for an ok section.
std::string describeProblem(const SectionRecord& record, const SectionVerdict& verdict);

// "section 2: " followed by describeProblem.
std::string describeSectionProblem(const SectionRecord& record, const SectionVerdict& verdict);

// "3 trailing bytes after the last section, too few for a header".
std::string describeTrailing(std::uint32_t trailingBytes);

// What the end of a walk found (see walkEnd); "" for sound.
std::string describeWalkEnd(const SectionReader& reader, WalkEnd end);

// test -v: "2 sections, 98 bytes, OK" or "..., 1 problem".
std::string describeTestSummary(std::uint64_t sections, std::uint64_t bytes,
                                std::uint64_t problems);

// --- create.

// Why a FILE was refused, naming the limit; "" for ok.
std::string describeRefusal(EncodeStatus status);

inline constexpr const char* inputIsOutput =
    "is also the output file; refusing to replace an input";

inline constexpr const char* sectionsToTerminal =
    "is a terminal, and a file of sections is binary data; redirect it, or use -f to write it "
    "there anyway";

// create --split -v: an empty FILE, which adds no section.
inline constexpr const char* emptyFileNoSection = "empty, no section added";

// create -v: "section 1, 14 bytes packed into 26".
std::string describePacked(std::uint64_t number, std::uint64_t bytes, std::uint64_t packedBytes);

// --- extract.

// A broken section: its problem, and whether it was written (--keep-broken).
std::string describeBrokenSection(const SectionRecord& record, const SectionVerdict& verdict,
                                  bool written);

// extract -c: the same, where a section not written ends the output.
std::string describeJoinedBrokenSection(const SectionRecord& record, const SectionVerdict& verdict,
                                        bool written);

// extract -v: "14 bytes from section 1".
std::string describeExtracted(std::uint64_t bytes, std::uint64_t number);

// Two inputs of one run whose sections would take the same names: "would
// write the same file names as a.dat (stem a); not extracted".
std::string describeStemTaken(const std::string& firstInput, const std::string& stem);

// extract -c: an input left unread once the output has ended before it.
inline constexpr const char* notReadAfterTheEnd = "not read: the joined output ended before it";

// -s chose a section past the end: "no section 3; the file has 2 sections".
std::string describeMissingSection(std::uint64_t missing, std::uint64_t sectionCount);

inline constexpr const char* outputIsInput = "is the input file; not overwritten";

// --files-from: a list that names nothing, with no FILE given either.
inline constexpr const char* listsNoNames = "lists no names, and no FILE was given";

// --- Output files.

// assemble: OUT names the listing it reads.
inline constexpr const char* outputIsListing = "is also the listing; refusing to replace it";

// An output (standard output included) that is one of the inputs, which
// writing would replace or, appended to, make a run that never ends.
inline constexpr const char* outputIsAnInput = "is also the input file; refusing to replace it";

inline constexpr const char* fileExists = "file exists (use -f to overwrite)";

// An entry of that mode at an output name: "is a symbolic link, not a
// regular file; left as it is".
std::string describeNotRegularFile(platform::FileKind kind);

// --- Standard output.

inline constexpr const char* writeError = "write error";

std::string helpText();
std::string versionText();

}  // namespace quarnel::pack
