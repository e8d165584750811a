// `extract`: writes each chosen section's decoded bytes to its own file in
// the output folder. Each file is written to a temporary file and put in
// place whole (see output_file.h): a file is never replaced without -f,
// only a regular file is replaced with it, and never the input itself.
// Sections that fail their check are reported and skipped unless
// --keep-broken.
#include <algorithm>
#include <cerrno>
#include <vector>

#include "pack/commands.h"
#include "pack/file_access.h"
#include "pack/messages.h"
#include "pack/ordered_work.h"
#include "pack/output_file.h"
#include "pack/output_names.h"
#include "pack/section_batch.h"
#include "pack/section_check.h"
#include "pack/section_reader.h"

namespace quarnel::pack {
namespace {

// Writes bytes to path through a temporary file (see output_file.h).
bool writeOutput(const std::string& path, const std::vector<std::uint8_t>& bytes, bool replace,
                 const FileIdentity& input, std::string& error) {
  FileIdentity existing;
  error = outputProblem(path, replace, &existing);
  if (error.empty() && sameFile(existing, input)) {
    error = "is the input file; not overwritten";
  }
  if (!error.empty()) {
    return false;
  }
  OutputFile out;
  return startOutput(path, out, error) && writeAll(out.fd, bytes.data(), bytes.size(), error) &&
         finishOutput(out, replace, error);
}

struct Extraction {
  const PackOptions& options;
  std::string inputName;
  std::string stem;
  FileIdentity input;
  bool allWell = true;
};

void extractSection(Extraction& ex, const SectionRecord& record,
                    const std::vector<std::uint8_t>& output, const SectionVerdict& verdict) {
  const std::string section = "section " + std::to_string(record.number) + ": ";
  if (verdict.status != SectionStatus::ok) {
    ex.allWell = false;
    reportAboutFile(ex.inputName,
                    section + describeProblem(record, verdict) +
                        (ex.options.keepBroken ? "; written anyway" : "; not written"));
    if (!ex.options.keepBroken) {
      return;
    }
  }
  const std::string path = sectionFileName(ex.options.directory, ex.stem, record.number);
  std::string error;
  const bool written = writeOutput(path, output, ex.options.force, ex.input, error);
  if (!written) {
    ex.allWell = false;
    reportAboutFile(path, error);
  } else if (ex.options.verbosity > 0) {
    reportAboutFile(path, plural(output.size(), "byte", "bytes") + " from section " +
                              std::to_string(record.number));
  }
}

}  // namespace

int runExtract(const PackOptions& options) {
  Extraction ex{options, options.operands[0], stemOf(options.operands[0]), {}};
  std::string error;
  FilePtr file = openForReading(ex.inputName, error);
  if (file == nullptr) {
    reportAboutFile(ex.inputName, error);
    return exitProblem;
  }
  ex.input = identityOf(file.get());
  if (!makeDirectories(options.directory, error)) {
    reportAboutFile(options.directory, error);
    return exitProblem;
  }
  const SectionList* chosen = options.sections ? &*options.sections : nullptr;
  const std::uint64_t last = chosen ? lastSelected(*chosen) : 0;

  // Reading, and the files written, go in file order; decoding runs ahead
  // on the worker threads.
  SectionReader reader = startReading(file.get());
  ReadStep step = ReadStep::section;
  const auto readChosen = [&](SectionRecord& record) {
    while (chosen == nullptr || reader.sectionsRead < last) {
      step = readNextSection(reader, record);
      if (step != ReadStep::section) {
        return false;
      }
      if (chosen == nullptr || selects(*chosen, record.number)) {
        return true;
      }
    }
    return false;
  };
  runInOrder<SectionBatch>(
      threadsToUse(options), [&](SectionBatch& batch) { return fillBatch(batch, readChosen); },
      checkBatch,
      [&](const SectionBatch& batch) {
        for (std::size_t i = 0; i < batch.count; ++i) {
          const CheckedSection& s = batch.sections[i];
          extractSection(ex, s.record, s.output, s.verdict);
        }
      });

  if (step == ReadStep::failed) {
    ex.allWell = false;
    reportAboutFile(ex.inputName, systemError(reader.error));
  } else if (chosen != nullptr) {
    // Only the chosen sections matter; whatever follows them is not looked at.
    if (const std::uint64_t missing = firstMissing(*chosen, reader.sectionsRead); missing != 0) {
      ex.allWell = false;
      reportAboutFile(ex.inputName, "no section " + std::to_string(missing) + "; the file has " +
                                        plural(reader.sectionsRead, "section", "sections"));
    }
  } else if (reader.trailingBytes != 0) {
    ex.allWell = false;
    reportAboutFile(ex.inputName, describeTrailing(reader.trailingBytes));
  } else if (reader.sectionsRead == 0) {
    ex.allWell = false;
    reportAboutFile(ex.inputName, noSectionsProblem);
  }
  return ex.allWell ? exitSuccess : exitProblem;
}

}  // namespace quarnel::pack
