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
    error = outputIsInput;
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
  int digits = 3;  // of the section numbers in the names
  bool allWell = true;
  bool stopped = false;  // -c: nothing more is written or read
};

// -c: the section's bytes onto standard output, or the reason to stop.
void joinSection(Extraction& ex, const SectionRecord& record,
                 const std::vector<std::uint8_t>& output, const SectionVerdict& verdict) {
  if (verdict.status != SectionStatus::ok) {
    ex.allWell = false;
    ex.stopped = !ex.options.keepBroken;
    reportAboutFile(ex.inputName, describeJoinedBrokenSection(record, verdict, !ex.stopped));
    if (ex.stopped) {
      return;
    }
  }
  std::string error;
  switch (writeToStandardOutput(output.data(), output.size(), error)) {
    case StreamWrite::written:
      if (ex.options.verbosity > 0) {
        reportAboutFile(standardOutputShown, plural(output.size(), "byte", "bytes") +
                                                 " from section " + std::to_string(record.number));
      }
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
  if (verdict.status != SectionStatus::ok) {
    ex.allWell = false;
    reportAboutFile(ex.inputName, describeBrokenSection(record, verdict, ex.options.keepBroken));
    if (!ex.options.keepBroken) {
      return;
    }
  }
  const std::string path = sectionFileName(ex.options.directory, ex.stem, record.number, ex.digits);
  std::string error;
  const bool written = writeOutput(path, output, ex.options.force, ex.input, error);
  if (!written) {
    ex.allWell = false;
    reportAboutFile(path, error);
  } else if (ex.options.verbosity > 0) {
    reportAboutFile(path, describeExtracted(output.size(), record.number));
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
    reportAboutFile(ex.inputName, inputIsStandardOutput);
    return exitProblem;
  }
  if (!join) {
    ex.digits = sectionNumberDigits(countSectionsAhead(::fileno(file.get())));
  }
  if (!join && !makeDirectories(options.directory, error)) {
    reportAboutFile(options.directory, error);
    return exitProblem;
  }
  const SectionList* chosen = options.sections ? &*options.sections : nullptr;
  const std::uint64_t last = chosen ? lastSelected(*chosen) : 0;

  // Reading, and the files written, go in file order; decoding runs ahead
  // on the worker threads.
  SectionReader reader = startReadingHeadersFirst(file.get());
  const auto readChosen = [&](SectionRecord& record) {
    while (!ex.stopped && (chosen == nullptr || reader.sectionsRead < last)) {
      if (readNextSection(reader, record) != ReadStep::section) {
        return false;
      }
      if (chosen == nullptr || selects(*chosen, record.number)) {
        return true;
      }
    }
    return false;
  };
  auto consume = consumeInFileOrder(reader, [&](const SectionBatch& batch) {
    for (std::size_t i = 0; i < batch.count && !ex.stopped; ++i) {
      const CheckedSection& s = batch.sections[i];
      if (join) {
        joinSection(ex, s.record, s.output, s.verdict);
      } else {
        extractSection(ex, s.record, s.output, s.verdict);
      }
    }
  });
  runInOrder<SectionBatch>(
      threadsToUse(options),
      [&](SectionBatch& batch) { return fillBatch(batch, readChosen, batchBudgetFor(reader)); },
      [](SectionBatch& batch) { checkBatch(batch, BatchKeeps::output); }, consume,
      batchSlotsPerThread);

  // After a stop what follows was not read, so there is nothing more to say
  // about it. With -s only the chosen sections matter: whatever follows them
  // is not looked at, so only a failed read counts of the walk's end.
  const WalkEnd end = walkEnd(reader);
  if (ex.stopped) {
  } else if (end == WalkEnd::readFailed || (chosen == nullptr && end != WalkEnd::sound)) {
    ex.allWell = false;
    reportAboutFile(ex.inputName, describeWalkEnd(reader, end));
  } else if (chosen != nullptr) {
    if (const std::uint64_t missing = firstMissing(*chosen, reader.sectionsRead); missing != 0) {
      ex.allWell = false;
      reportAboutFile(ex.inputName, describeMissingSection(missing, reader.sectionsRead));
    }
  }
  return ex.allWell ? exitSuccess : exitProblem;
}

}  // namespace quarnel::pack
