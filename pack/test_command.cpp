// `test`: decodes every section of each file. Silent when all is sound;
// otherwise one line per problem on standard error. With -v, one summary
// line per file; with -q, no lines about the data, only the exit status
// (files that cannot be read are still named).
#include <vector>

#include "pack/commands.h"
#include "pack/file_access.h"
#include "pack/messages.h"
#include "pack/section_check.h"
#include "pack/section_reader.h"

namespace quarnel::pack {
namespace {

// Tests one open file; returns the number of problems found in its data.
std::uint64_t testSections(const std::string& name, std::FILE* file, int verbosity) {
  const bool sayProblems = verbosity >= 0;
  std::uint64_t problems = 0;
  std::uint64_t bytes = 0;
  SectionReader reader = startReading(file);
  SectionRecord record;
  std::vector<std::uint8_t> output;
  ReadStep step = ReadStep::section;
  while ((step = readNextSection(reader, record)) == ReadStep::section) {
    const SectionVerdict verdict = checkSection(record, output);
    bytes += decompressedSize(record.header);
    if (verdict.status != SectionStatus::ok) {
      ++problems;
      if (sayProblems) {
        reportAboutFile(name, "section " + std::to_string(record.number) + ": " +
                                  describeProblem(record, verdict));
      }
    }
  }
  if (step == ReadStep::failed) {
    ++problems;
    reportAboutFile(name, systemError(reader.error));
  } else if (reader.trailingBytes != 0) {
    ++problems;
    if (sayProblems) {
      reportAboutFile(name, describeTrailing(reader.trailingBytes));
    }
  } else if (reader.sectionsRead == 0) {
    ++problems;
    if (sayProblems) {
      reportAboutFile(name, noSectionsProblem);
    }
  }
  if (verbosity > 0) {
    reportAboutFile(name, plural(reader.sectionsRead, "section", "sections") + ", " +
                              plural(bytes, "byte", "bytes") + ", " +
                              (problems == 0 ? "OK" : plural(problems, "problem", "problems")));
  }
  return problems;
}

}  // namespace

int runTest(const PackOptions& options) {
  bool allSound = true;
  for (const std::string& name : options.operands) {
    std::string error;
    FilePtr file = openForReading(name, error);
    if (file == nullptr) {
      reportAboutFile(name, error);
      allSound = false;
      continue;
    }
    if (testSections(name, file.get(), options.verbosity) != 0) {
      allSound = false;
    }
  }
  return allSound ? exitSuccess : exitProblem;
}

}  // namespace quarnel::pack
