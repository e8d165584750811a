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
#include "pack/io/standard_streams.h"
#include "pack/text/command_progress.h"
#include "pack/text/list_text.h"
#include "pack/text/messages.h"
#include "pack/text/shown_text.h"
#include "pack/walk/checked_walk.h"

namespace quarnel::pack {
namespace {

struct FileList {
  ListTotals totals;
  ListEnd end;
};

// Walks one open file, printing a row (or JSON object) per section. Rows
// are formatted on the worker threads with the decoding, a batch at a time,
// and printed in file order.
FileList listSections(std::FILE* file, bool json, bool verbose, unsigned threads,
                      ProgressLine& progress) {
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
        std::fwrite(batch.text.data(), 1, batch.text.size(), stdout);
        updateProgress(progress, batch);
        return true;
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
  if (json) {
    std::fputs(jsonDocumentStart().c_str(), stdout);
  }
  for (const std::string& given : names) {
    const std::string name = shownInputName(given);
    std::string error;
    FilePtr file = openInput(given, error);
    if (file == nullptr) {
      reportAboutFile(name, error);
      allSound = false;
      if (json) {
        std::fputs(shown++ > 0 ? ",\n" : "", stdout);
        const ListEnd end{WalkEnd::readFailed, 0, error};
        std::fputs((jsonFileStart(name) + jsonFileEnd({}, end)).c_str(), stdout);
      }
      continue;
    }
    if (json) {
      std::fputs(shown++ > 0 ? ",\n" : "", stdout);
      std::fputs(jsonFileStart(name).c_str(), stdout);
    } else {
      std::fprintf(stdout, "%s%s:\n%s", shown++ > 0 ? "\n" : "", shownName(name).c_str(),
                   tableHeader(verbose).c_str());
    }
    startFileCount(progress, name, file.get());
    const FileList list = listSections(file.get(), json, verbose, threadsToUse(options), progress);
    clearProgress(progress);
    if (!list.end.error.empty()) {
      reportAboutFile(name, list.end.error);
    }
    if (json) {
      std::fputs(jsonFileEnd(list.totals, list.end).c_str(), stdout);
    } else {
      std::fputs(tableTotals(list.totals, list.end, verbose).c_str(), stdout);
      std::fputs(trailingLine(list.end.trailingBytes).c_str(), stdout);
    }
    allSound = allSound && fileProblems(list.totals, list.end) == 0;
  }
  std::fputs(json ? jsonDocumentEnd().c_str() : unitsNote, stdout);
  return allSound ? exitSuccess : exitProblem;
}

}  // namespace quarnel::pack
