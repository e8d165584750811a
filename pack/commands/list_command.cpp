// `list`: a table (or a JSON document) of every section of each file,
// written as the file is read. Problems show in the table's status column
// and, all of them counted, in the totals row (or the file's "problems" and
// "ok"); standard error gets only files that cannot be read. The exit status
// is 1 when any file has a problem: it cannot be read, a section is not ok,
// or trailing bytes or no sections end its walk.
#include <cstdio>
#include <string>
#include <vector>

#include "pack/commands/commands.h"
#include "pack/io/file_access.h"
#include "pack/io/input_names.h"
#include "pack/io/output_sink.h"
#include "pack/io/standard_streams.h"
#include "pack/text/command_progress.h"
#include "pack/text/list_text.h"
#include "pack/text/messages.h"
#include "pack/text/shown_text.h"
#include "pack/walk/checked_walk.h"

namespace quarnel::pack {
namespace {

// What goes before a file's table or object: nothing before the first.
std::string between(std::size_t shownBefore, const char* separator) {
  return shownBefore > 0 ? separator : "";
}

struct FileList {
  ListTotals totals;
  ListEnd end;
};

// Walks one open file, printing a row (or JSON object) per section. Rows
// are formatted on the worker threads with the decoding, a batch at a time,
// and printed in file order.
FileList listSections(std::FILE* file, bool json, bool verbose, unsigned threads,
                      ProgressLine& progress, OutputSink& out) {
  FileList list;
  CheckedWalkOptions walk;
  walk.threads = threads;
  const auto formatRows = [json, verbose](SectionBatch& batch) {
    batch.text.clear();
    for (std::size_t i = 0; i < batch.count; ++i) {
      const CheckedSection& s = batch.sections[i];
      if (json) {
        appendJsonSection(batch.text, s.record, s.verdict);
      } else {
        appendTableRow(batch.text, s.record, s.verdict, verbose);
      }
    }
  };
  const WalkResult result =
      walkCheckedSections(file, walk, formatRows, [&](const SectionBatch& batch) {
        for (std::size_t i = 0; i < batch.count; ++i) {
          addToTotals(list.totals, batch.sections[i].record, batch.sections[i].verdict);
        }
        writeToSink(out, batch.text);
        updateProgress(progress, batch);
        return !out.failed;
      });
  list.end.end = result.end;
  list.end.trailingBytes = result.trailingBytes;
  if (result.end == WalkEnd::readFailed) {
    list.end.error = result.error;
  }
  return list;
}

}  // namespace

int runList(const PackOptions& options) {
  const bool json = options.json;
  const bool verbose = options.verbosity > 0;
  std::vector<std::string> names;
  if (!gatherInputNames(options, 0, names)) {
    return exitProblem;
  }
  // A row or object is longer than a 10-byte section, so the list of IN written onto
  // itself would never reach its end: refused before anything is written.
  if (refuseStandardOutputIntoInputs(names)) {
    return exitProblem;
  }
  bool allSound = true;
  std::size_t shown = 0;  // files given a table or JSON object so far
  ProgressLine progress = startCommandProgress(options, true);
  OutputSink out;
  openStandardOutputSink(out);
  out.progress = &progress;
  if (json) {
    writeToSink(out, jsonDocumentStart());
  }
  for (std::size_t next = 0; next < names.size() && !out.failed; ++next) {
    const std::string name = shownInputName(names[next]);
    std::string error;
    FilePtr file = openInput(names[next], error);
    if (file == nullptr) {
      reportAboutFile(name, error);
      allSound = false;
      if (json) {
        const ListEnd end{WalkEnd::readFailed, 0, error};
        writeToSink(out, between(shown++, ",\n") + jsonFileStart(name) + jsonFileEnd({}, end));
      }
      continue;
    }
    if (json) {
      writeToSink(out, between(shown++, ",\n") + jsonFileStart(name));
    } else {
      writeToSink(out, between(shown++, "\n") + shownName(name) + ":\n" + tableHeader(verbose));
    }
    startFileCount(progress, name, file.get());
    const FileList list =
        listSections(file.get(), json, verbose, threadsToUse(options), progress, out);
    clearProgress(progress);
    if (out.failed) {
      break;  // what the file's end says would be lost as well
    }
    if (!list.end.error.empty()) {
      reportAboutFile(name, list.end.error);
    }
    if (json) {
      writeToSink(out, jsonFileEnd(list.totals, list.end));
    } else {
      writeToSink(
          out, tableTotals(list.totals, list.end, verbose) + trailingLine(list.end.trailingBytes));
    }
    allSound = allSound && fileProblems(list.totals, list.end) == 0;
  }
  writeToSink(out, json ? jsonDocumentEnd() : unitsNote);
  return allSound && !out.failed ? exitSuccess : exitProblem;
}

}  // namespace quarnel::pack
