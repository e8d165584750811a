// `scan`: every run of sound sections found anywhere in each FILE, in file
// order, with its offset, length, section count and decoded size, as
// scanNextRun reports them (lone short sections only with --all, which
// also shows what each run passed). Each FILE is read in blocks, searched
// by -T threads (stream_scan.h), and each run is shown as soon as it
// ends, so that memory stays flat however large FILE is. With --extract,
// each run is also written to DIR/<stem>-<offset>.dat as extract writes
// its files: never over an existing one without -f, never left behind
// unfinished, not even when a read error ends the run part-way.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "pack/commands/commands.h"
#include "pack/io/file_access.h"
#include "pack/io/input_names.h"
#include "pack/io/output_names.h"
#include "pack/io/output_sink.h"
#include "pack/io/standard_streams.h"
#include "pack/text/json_text.h"
#include "pack/text/messages.h"
#include "pack/text/shown_text.h"
#include "pack/walk/stream_scan.h"

namespace quarnel::pack {
namespace {

// What a run shown passed, in the order the scan tries it: its header
// parses with sizes that fit and its data decodes without a fault, uses
// every byte and gives the checksum; then what lets the default show it.
std::vector<std::string> evidenceOf(const SectionRun& r) {
  std::vector<std::string> passed = {"parse", "decode", "exact", "checksum"};
  if (r.sections >= 2) {
    passed.push_back("chained");
  } else if (r.length >= loneSectionMinBytes) {
    passed.push_back("64+ bytes");
  }
  return passed;
}

std::string joined(const std::vector<std::string>& words, const std::string& between) {
  std::string text;
  for (const std::string& w : words) {
    text += (text.empty() ? "" : between) + w;
  }
  return text;
}

// The output of one FILE, shown run by run: its name before the first run
// (or once the file ends with none), the file's end after its last.
struct RunTable {
  OutputSink* out = nullptr;  // standard output
  bool json = false;
  bool evidence = false;  // --all: what each run passed
  std::string name;
  bool afterAnother = false;  // a file was shown before this one
  std::uint64_t shown = 0;
  bool opened = false;

  void put(const std::string& text) const { writeToSink(*out, text); }

  void open() {
    if (opened) {
      return;
    }
    opened = true;
    if (json) {
      put(std::string(afterAnother ? ",\n  " : "\n  ") + "{\"name\": " + jsonString(name) +
          ", \"runs\": [");
    } else {
      put(std::string(afterAnother ? "\n" : "") + shownName(name) + ":\n");
    }
  }

  void add(const SectionRun& r) {
    open();
    if (json) {
      put(std::string(shown > 0 ? ",\n    " : "\n    ") +
          "{\"offset\": " + std::to_string(r.offset) + ", \"length\": " + std::to_string(r.length) +
          ", \"sections\": " + std::to_string(r.sections) +
          ", \"decoded\": " + std::to_string(r.decodedBytes) +
          (evidence ? ", \"evidence\": [\"" + joined(evidenceOf(r), "\", \"") + "\"]" : "") + "}");
    } else {
      char row[96];
      if (shown == 0) {
        std::snprintf(row, sizeof row, "%14s %10s %9s %10s", "offset", "length", "sections",
                      "decoded");
        put(row + std::string(evidence ? "  evidence" : "") + "\n");
      }
      std::snprintf(
          row, sizeof row, "%14llu %10llu %9llu %10llu", static_cast<unsigned long long>(r.offset),
          static_cast<unsigned long long>(r.length), static_cast<unsigned long long>(r.sections),
          static_cast<unsigned long long>(r.decodedBytes));
      put(row + (evidence ? "  " + joined(evidenceOf(r), ",") : std::string()) + "\n");
    }
    ++shown;
  }

  // After the file's last run, or after a read error when anything of it
  // was shown.
  void close(bool readWhole) {
    if (!readWhole && !opened) {
      return;
    }
    open();
    if (json) {
      put(shown == 0 ? "]}" : "\n  ]}");
    } else if (shown == 0) {
      put("no sections found\n");
    }
  }
};

// Each run written to a file of its own as its sections come.
struct RunFiles {
  const PackOptions& options;
  FileIdentity input{};
  std::string stem{};
  bool madeDirectory = false;
  bool directoryRefused = false;  // reported once, at the first run
  bool allWritten = true;
  std::unique_ptr<OutputSink> out{};  // the run's file, while it is written

  void start(std::uint64_t offset) {
    if (directoryRefused) {
      return;
    }
    std::string error;
    if (!madeDirectory && !makeDirectories(options.directory, error)) {
      directoryRefused = true;
      allWritten = false;
      reportAboutFile(options.directory, error);
      return;
    }
    madeDirectory = true;
    SinkChoice choice;
    choice.force = options.force;
    choice.inputs = std::span(&input, 1);
    choice.isAnInput = outputIsInput;
    out = std::make_unique<OutputSink>();
    const std::string path = options.directory + "/" + stem + "-" + std::to_string(offset) + ".dat";
    if (!openSink(path, choice, *out)) {
      fail();
    }
  }

  void write(std::span<const std::uint8_t> section) {
    if (out != nullptr && !writeToSink(*out, section.data(), section.size())) {
      fail();
    }
  }

  void finish() {
    if (out != nullptr && !commitSink(*out)) {
      fail();
    }
    out.reset();
  }

  void fail() {
    allWritten = false;
    out.reset();
  }
};

// Scans one FILE; false when it could not be read or a run not written.
bool scanFile(const PackOptions& options, const std::string& given, RunTable& table) {
  std::string error;
  FilePtr file = openInput(given, error);
  if (file == nullptr) {
    reportAboutFile(table.name, error);
    return false;
  }
  RunFiles files{options};
  files.input = identityOfInput(given);
  files.stem = namesStandardStream(given) ? "stdin" : stemOf(given);
  RunSink sink;
  sink.runStarts = [&](std::uint64_t offset) {
    if (options.extract) {
      files.start(offset);
    }
  };
  sink.section = [&](std::span<const std::uint8_t> section) { files.write(section); };
  sink.runEnds = [&](const SectionRun& run) {
    files.finish();
    table.add(run);
  };
  BlockScan how;
  how.blockBytes = scanBlockFromEnvironment();
  how.threads = threadsToUse(options);
  how.strength = options.all ? ScanStrength::all : ScanStrength::sure;
  const bool read = scanBlocks(file.get(), how, sink, error);
  table.close(read);
  if (!read) {
    reportAboutFile(table.name, error);
  }
  return read && files.allWritten;
}

}  // namespace

int runScan(const PackOptions& options) {
  std::vector<std::string> names;
  if (!gatherInputNames(options, 0, names)) {
    return exitProblem;
  }
  bool allDone = true;
  bool shownOne = false;
  OutputSink out;
  openStandardOutputSink(out);
  if (options.json) {
    writeToSink(out, "{\"files\": [");
  }
  for (const std::string& given : names) {
    RunTable table;
    table.out = &out;
    table.json = options.json;
    table.evidence = options.all;
    table.name = shownInputName(given);
    table.afterAnother = shownOne;
    allDone = scanFile(options, given, table) && allDone;
    shownOne = shownOne || table.opened;
  }
  if (options.json) {
    writeToSink(out, shownOne ? "\n]}\n" : "]}\n");
  }
  return allDone && !out.failed ? exitSuccess : exitProblem;
}

}  // namespace quarnel::pack
