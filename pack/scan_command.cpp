// `scan`: every run of sound sections found anywhere in each FILE, in file
// order, with its offset, length, section count and decoded size, as
// scanNextRun reports them (lone short sections only with --all). Each
// FILE is read whole into memory. With --extract, each run is also
// written to DIR/<stem>-<offset>.dat as extract writes its files: never
// over an existing one without -f, never left behind unfinished.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "pack/commands.h"
#include "pack/file_access.h"
#include "pack/input_names.h"
#include "pack/json_text.h"
#include "pack/messages.h"
#include "pack/output_file.h"
#include "pack/output_names.h"
#include "pack/shown_text.h"
#include "pack/standard_streams.h"
#include "quarnel/section_scan.h"

namespace quarnel::pack {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Lists the runs of sections found in each input as a text table or as one JSON document, and can
// write each run to its own file. runScan reads an input whole, findRuns collects its runs,
// extractRuns saves them if asked, and runsAsText or runsAsJson formats them for standard output.
// The runs are only offsets and lengths into the bytes read, so those bytes must stay in memory
// until extraction is done. A failing input or output file is reported and turns the exit status
// to a problem, while the remaining ones are still handled.
std::vector<SectionRun> findRuns(std::span<const std::uint8_t> bytes, bool all,
                                 std::span<std::uint8_t> scratch) {
  std::vector<SectionRun> runs;
  const ScanStrength strength = all ? ScanStrength::all : ScanStrength::sure;
  for (std::uint64_t at = 0;;) {
    const SectionRun run = scanNextRun(bytes, at, strength, scratch);
    if (run.sections == 0) {
      return runs;
    }
    runs.push_back(run);
    // The next search starts just past this run, so no bytes are listed twice: a run at 100 of
    // length 40 resumes the search at 140.
    at = run.offset + run.length;
  }
}

std::string runsAsText(const std::string& name, const std::vector<SectionRun>& runs) {
  std::string text = shownName(name) + ":\n";
  if (runs.empty()) {
    return text + "no sections found\n";
  }
  // Four 20-digit numbers, three spaces, the newline and the terminator take 85 bytes, so even the
  // largest values fit.
  char line[100];
  std::snprintf(line, sizeof line, "%14s %10s %9s %10s\n", "offset", "length", "sections",
                "decoded");
  text += line;
  for (const SectionRun& r : runs) {
    std::snprintf(line, sizeof line, "%14llu %10llu %9llu %10llu\n",
                  static_cast<unsigned long long>(r.offset),
                  static_cast<unsigned long long>(r.length),
                  static_cast<unsigned long long>(r.sections),
                  static_cast<unsigned long long>(r.decodedBytes));
    text += line;
  }
  return text;
}

std::string runsAsJson(const std::string& name, const std::vector<SectionRun>& runs) {
  std::string text = "{\"name\": " + jsonString(name) + ", \"runs\": [";
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const SectionRun& r = runs[i];
    text += std::string(i > 0 ? ",\n    " : "\n    ") + "{\"offset\": " + std::to_string(r.offset) +
            ", \"length\": " + std::to_string(r.length) +
            ", \"sections\": " + std::to_string(r.sections) +
            ", \"decoded\": " + std::to_string(r.decodedBytes) + "}";
  }
  return text + (runs.empty() ? "]}" : "\n  ]}");
}

// Writes each run to a file of its own; false when one could not be.
bool extractRuns(const PackOptions& options, const std::string& given,
                 std::span<const std::uint8_t> bytes, const std::vector<SectionRun>& runs) {
  std::string error;
  // The folder is made only when there is a run to put in it, so an input without runs leaves no
  // empty folder.
  if (!runs.empty() && !makeDirectories(options.directory, error)) {
    reportAboutFile(options.directory, error);
    return false;
  }
  const FileIdentity input = identityOfInput(given);
  const std::string stem = namesStandardStream(given) ? "stdin" : stemOf(given);
  bool allWritten = true;
  for (const SectionRun& run : runs) {
    // With the stem "image", a run at offset 4096 goes to "image-4096.dat". Offsets differ within
    // one input, but two inputs with the same stem can meet at one name; without -f the later is
    // then refused.
    const std::string path =
        options.directory + "/" + stem + "-" + std::to_string(run.offset) + ".dat";
    FileIdentity existing;
    error = outputProblem(path, options.force, &existing);
    // Even with -f, a run must not replace the input it was cut from.
    if (error.empty() && sameFile(existing, input)) {
      error = outputIsInput;
    }
    // Declared inside the loop so that its destructor runs on each pass, closing the descriptor
    // and removing a temporary file that was not put in place.
    OutputFile out;
    if (error.empty()) {
      const std::span<const std::uint8_t> part = bytes.subspan(run.offset, run.length);
      if (startOutput(path, out, error) && writeAll(out.fd, part.data(), part.size(), error)) {
        // The result can be ignored because a failure leaves its reason in error, which is tested
        // next.
        finishOutput(out, options.force, error);
      }
    }
    if (!error.empty()) {
      reportAboutFile(path, error);
      allWritten = false;
    }
  }
  return allWritten;
}

}  // namespace

int runScan(const PackOptions& options) {
  std::vector<std::string> names;
  if (!gatherInputNames(options, 0, names)) {
    return exitProblem;
  }
  Bytes scratch;
  try {
    // One scratch buffer serves every input, so it is allocated once, before anything is printed.
    scratch.resize(scanScratchBytes);
  } catch (const std::bad_alloc&) {
    reportProblem(outOfMemory);
    return exitProblem;
  }
  // Turns false for a failed extraction as well as a failed read; finding no runs leaves it true.
  bool allRead = true;
  std::size_t shown = 0;
  if (options.json) {
    std::fputs("{\"files\": [", stdout);
  }
  for (const std::string& given : names) {
    const std::string name = shownInputName(given);
    std::string error;
    FilePtr file = openInput(given, error);
    Bytes bytes;
    bool read = file != nullptr;
    try {
      // The test of read comes first, so a null file is never read and the error from openInput is
      // kept.
      read = read && readWholeFile(file.get(), bytes, error);
    } catch (const std::bad_alloc&) {
      read = false;
      error = outOfMemory;
    }
    if (!read) {
      reportAboutFile(name, error);
      allRead = false;
      continue;
    }
    const std::vector<SectionRun> runs = findRuns(bytes, options.all, scratch);
    // The runs are still listed below when extraction fails; only the exit status changes.
    if (options.extract && !extractRuns(options, given, bytes, runs)) {
      allRead = false;
    }
    if (options.json) {
      // shown counts the inputs printed, not those tried, so one that could not be read leaves no
      // stray separator.
      std::fputs((std::string(shown++ > 0 ? ",\n  " : "\n  ") + runsAsJson(name, runs)).c_str(),
                 stdout);
    } else {
      std::fputs((std::string(shown++ > 0 ? "\n" : "") + runsAsText(name, runs)).c_str(), stdout);
    }
  }
  if (options.json) {
    // Closes the document even when every input failed, giving {"files": []}.
    std::fputs(shown > 0 ? "\n]}\n" : "]}\n", stdout);
  }
  return allRead ? exitSuccess : exitProblem;
}

}  // namespace quarnel::pack
