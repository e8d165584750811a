// `extract`: writes each chosen section's decoded bytes to its own file in
// the output folder. Each file is written to a temporary file and put in
// place whole (see output_file.h): a file is never replaced without -f,
// only a regular file is replaced with it, and never the input itself.
// Sections that fail their check are reported and skipped unless
// --keep-broken.
//
// With -c the decoded bytes of the chosen sections go to standard output
// instead, joined in file order. There a section that fails its check ends
// the output: neither it nor any section after it is written (unless
// --keep-broken), so what was written is always the payload's exact first
// bytes, never a payload with a hole in it.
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
#include "pack/standard_streams.h"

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
  bool stopped = false;  // -c: nothing more is written or read
};

// -c: the section's bytes onto standard output, or the reason to stop.
void joinSection(Extraction& ex, const SectionRecord& record,
                 const std::vector<std::uint8_t>& output, const SectionVerdict& verdict) {
  const std::string section = "section " + std::to_string(record.number) + ": ";
  if (verdict.status != SectionStatus::ok) {
    ex.allWell = false;
    ex.stopped = !ex.options.keepBroken;
    reportAboutFile(ex.inputName, section + describeProblem(record, verdict) +
                                      (ex.stopped ? "; not written, nor any section after it"
                                                  : "; written anyway"));
    if (ex.stopped) {
      return;
    }
  }
  std::string error;
  switch (writeToStandardOutput(output.data(), output.size(), error)) {
    case StreamWrite::written:
      return;
    case StreamWrite::closed:
      break;  // whoever reads has all they want
    case StreamWrite::failed:
      reportAboutFile(standardOutputShown, error);
      break;
  }
  ex.allWell = false;
  ex.stopped = true;
}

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
  const std::string& given = options.operands[0];
  const bool fromStandardInput = namesStandardStream(given);
  Extraction ex{options, shownInputName(given), fromStandardInput ? "stdin" : stemOf(given), {}};
  std::string error;
  FilePtr file = openInput(given, error);
  if (file == nullptr) {
    reportAboutFile(ex.inputName, error);
    return exitProblem;
  }
  ex.input = identityOf(file.get());
  const bool join = options.toStandardOutput;
  if (join && sameFile(standardOutputFile(), ex.input)) {
    reportAboutFile(ex.inputName, "is also standard output; refusing to write into the input");
    return exitProblem;
  }
  if (!join && !makeDirectories(options.directory, error)) {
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
    while (!ex.stopped && (chosen == nullptr || reader.sectionsRead < last)) {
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
        for (std::size_t i = 0; i < batch.count && !ex.stopped; ++i) {
          const CheckedSection& s = batch.sections[i];
          if (join) {
            joinSection(ex, s.record, s.output, s.verdict);
          } else {
            extractSection(ex, s.record, s.output, s.verdict);
          }
        }
      });

  if (ex.stopped) {
    // What follows was not read, so there is nothing more to say about it.
  } else if (step == ReadStep::failed) {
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
