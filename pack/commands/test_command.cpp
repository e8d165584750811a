// `test`: decodes every section of each file. Silent when all is sound;
// otherwise one line per problem on standard error. With -v, one summary
// line per file; with -q, no lines about the data, only the exit status
// (files that cannot be read are still named). Sections are decoded on
// several threads, in batches, and reported in file order.
#include <vector>

#include "pack/commands/commands.h"
#include "pack/io/file_access.h"
#include "pack/io/input_names.h"
#include "pack/io/standard_streams.h"
#include "pack/text/command_progress.h"
#include "pack/text/messages.h"
#include "pack/walk/checked_walk.h"

namespace quarnel::pack {
namespace {

// Tests one open file; returns the number of problems found in its data.
std::uint64_t testSections(const std::string& name, std::FILE* file, const PackOptions& options,
                           ProgressLine& progress) {
  const int verbosity = options.verbosity;
  const bool sayProblems = verbosity >= 0;
  std::uint64_t problems = 0;
  std::uint64_t bytes = 0;
  CheckedWalkOptions walk;
  walk.threads = threadsToUse(options);
  const WalkResult result =
      walkCheckedSections(file, walk, nothingPerBatch, [&](const SectionBatch& batch) {
        for (std::size_t i = 0; i < batch.count; ++i) {
          const CheckedSection& s = batch.sections[i];
          bytes += s.record.header.decompressedSize;
          if (s.verdict.status != SectionStatus::ok) {
            ++problems;
            if (sayProblems) {
              reportAboutFile(name, describeSectionProblem(s.record, s.verdict));
            }
          }
        }
        updateProgress(progress, batch);
        return true;
      });
  // A file that cannot be read is named even with -q.
  if (result.end != WalkEnd::sound) {
    ++problems;
    if (sayProblems || result.end == WalkEnd::readFailed) {
      reportAboutFile(name, result.error);
    }
  }
  if (verbosity > 0) {
    reportAboutFile(name, describeTestSummary(result.sectionsRead, bytes, problems));
  }
  return problems;
}

}  // namespace

int runTest(const PackOptions& options) {
  std::vector<std::string> names;
  if (!gatherInputNames(options, 0, names)) {
    return exitProblem;
  }
  bool allSound = true;
  ProgressLine progress = startCommandProgress(options, false);
  for (const std::string& given : names) {
    const std::string name = shownInputName(given);
    std::string error;
    FilePtr file = openInput(given, error);
    if (file == nullptr) {
      reportAboutFile(name, error);
      allSound = false;
      continue;
    }
    startFileCount(progress, name, file.get());
    if (testSections(name, file.get(), options, progress) != 0) {
      allSound = false;
    }
    clearProgress(progress);
  }
  return allSound ? exitSuccess : exitProblem;
}

}  // namespace quarnel::pack
