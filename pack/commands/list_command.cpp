// `list`: a table (or a JSON document) of every section of each file,
// written as the file is read. Problems show in the table's status column
// and, all of them counted, in the totals row (or the file's "problems" and
// "ok"); standard error gets only files that cannot be read. The exit status
// is 1 when any file has a problem: it cannot be read, a section is not ok,
// or trailing bytes or no sections end its walk.
#include <cstdio>
#include <string>
#include <vector>

#include "pack/command_progress.h"
#include "pack/commands.h"
#include "pack/file_access.h"
#include "pack/input_names.h"
#include "pack/listing_format.h"
#include "pack/messages.h"
#include "pack/ordered_work.h"
#include "pack/section_batch.h"
#include "pack/section_check.h"
#include "pack/section_reader.h"
#include "pack/shown_text.h"
#include "pack/standard_streams.h"

namespace quarnel::pack {
namespace {

struct FileListing {
  ListingTotals totals;
  ListingEnd end;
};

// Walks one open file, printing a row (or JSON object) per section. Rows
// are formatted on the worker threads with the decoding, a batch at a time,
// and printed in file order.
FileListing listSections(std::FILE* file, bool json, bool verbose, unsigned threads,
                         ProgressLine& progress) {
  FileListing listing;
  SectionReader reader = startReadingHeadersFirst(file);
  auto consume = consumeInFileOrder(reader, [&](const SectionBatch& batch) {
    for (std::size_t i = 0; i < batch.count; ++i) {
      addToTotals(listing.totals, batch.sections[i].record, batch.sections[i].verdict);
    }
    std::fwrite(batch.text.data(), 1, batch.text.size(), stdout);
    updateProgress(progress, batch);
  });
  runInOrder<SectionBatch>(
      threads,
      [&](SectionBatch& batch) {
        return fillBatch(
            batch,
            [&](SectionRecord& record) {
              return readNextSection(reader, record) == ReadStep::section;
            },
            batchBudgetFor(reader));
      },
      [json, verbose](SectionBatch& batch) {
        checkBatch(batch, BatchKeeps::verdicts);
        batch.text.clear();
        for (std::size_t i = 0; i < batch.count; ++i) {
          const CheckedSection& s = batch.sections[i];
          if (json) {
            appendJsonSection(batch.text, s.record, s.verdict);
          } else {
            appendTableRow(batch.text, s.record, s.verdict, verbose);
          }
        }
      },
      consume, batchSlotsPerThread);
  listing.end.end = walkEnd(reader);
  listing.end.trailingBytes = reader.trailingBytes;
  if (listing.end.end == WalkEnd::readFailed) {
    listing.end.error = describeWalkEnd(reader, listing.end.end);
  }
  return listing;
}

}  // namespace

int runList(const PackOptions& options) {
  const bool json = options.json;
  const bool verbose = options.verbosity > 0;
  std::vector<std::string> names;
  if (!gatherInputNames(options, 0, names)) {
    return exitProblem;
  }
  // A row or object is longer than a 10-byte section, so listing IN onto
  // itself would never reach its end: refused before anything is written.
  if (standardOutputIsAnInput(names)) {
    reportAboutFile(standardOutputShown, outputIsAnInput);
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
        const ListingEnd end{WalkEnd::readFailed, 0, error};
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
    const FileListing listing =
        listSections(file.get(), json, verbose, threadsToUse(options), progress);
    clearProgress(progress);
    if (!listing.end.error.empty()) {
      reportAboutFile(name, listing.end.error);
    }
    if (json) {
      std::fputs(jsonFileEnd(listing.totals, listing.end).c_str(), stdout);
    } else {
      std::fputs(tableTotals(listing.totals, listing.end, verbose).c_str(), stdout);
      std::fputs(trailingLine(listing.end.trailingBytes).c_str(), stdout);
    }
    allSound = allSound && fileProblems(listing.totals, listing.end) == 0;
  }
  std::fputs(json ? jsonDocumentEnd().c_str() : unitsNote, stdout);
  return allSound ? exitSuccess : exitProblem;
}

}  // namespace quarnel::pack
