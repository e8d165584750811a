// `extract`: writes each chosen section's decoded bytes to its own file in
// the output folder, for each input in turn. Each file is written to a
// temporary file and put in place whole (see output_sink.h): a file is never
// replaced without -f, only a regular file is replaced with it, and never an
// input itself; nor, even with -f, a file this run wrote from an earlier
// input, so an input whose stem an earlier one had is refused whole.
// Sections that fail their check are reported and skipped unless
// --keep-broken; an input that cannot be used is reported and the run goes
// on with the next.
//
// With -c the decoded bytes of the chosen sections go to standard output
// instead, joined in file order and input after input. There a section that
// fails its check ends the output: neither it nor anything after it is
// written or read (unless --keep-broken), so what was written is always the
// payload's exact first bytes, never a payload with a hole in it. For the
// same reason an input that cannot be used, or whose walk ends in a
// problem, ends the output too, and the inputs after it are not read.
// Standard output that is one of the inputs is refused before anything is
// written.
#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "pack/commands/commands.h"
#include "pack/io/file_access.h"
#include "pack/io/input_names.h"
#include "pack/io/output_names.h"
#include "pack/io/output_sink.h"
#include "pack/io/standard_streams.h"
#include "pack/text/command_progress.h"
#include "pack/text/messages.h"
#include "pack/walk/checked_walk.h"

namespace quarnel::pack {
namespace {

// The files the run's inputs name, as far as they exist now, so that no
// output replaces one of them, not even one still to be read.
std::vector<FileIdentity> inputIdentities(const std::vector<std::string>& operands) {
  std::vector<FileIdentity> identities;
  for (const std::string& name : operands) {
    identities.push_back(identityOfInput(name));
  }
  return identities;
}

// Writes bytes to path through a temporary file (see output_sink.h); never
// onto one of the run's inputs.
bool writeOutput(const std::string& path, const std::vector<std::uint8_t>& bytes, bool replace,
                 const std::vector<FileIdentity>& inputs) {
  SinkChoice choice;
  choice.force = replace;
  choice.inputs = inputs;
  choice.isAnInput = outputIsInput;
  OutputSink out;
  return openSink(path, choice, out) && writeToSink(out, bytes.data(), bytes.size()) &&
         commitSink(out);
}

struct Extraction {
  const PackOptions& options;
  std::string inputName;
  std::string stem;
  FileIdentity input;
  const std::vector<FileIdentity>* inputs = nullptr;  // of the whole run
  OutputSink* joined = nullptr;                       // -c: standard output
  int digits = 3;                                     // of the section numbers in the names
  bool allWell = true;
  bool stopped = false;     // -c: nothing more is written or read
  bool outputLost = false;  // -c: standard output failed or its reader went away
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
  if (writeToSink(*ex.joined, output.data(), output.size())) {
    if (ex.options.verbosity > 0) {
      reportAboutFile(standardOutputShown, plural(output.size(), "byte", "bytes") +
                                               " from section " + std::to_string(record.number));
    }
    return;
  }
  ex.allWell = false;
  ex.stopped = true;
  ex.outputLost = true;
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
  if (!writeOutput(path, output, ex.options.force, *ex.inputs)) {
    ex.allWell = false;
  } else if (ex.options.verbosity > 0) {
    reportAboutFile(path, describeExtracted(output.size(), record.number));
  }
}

// What one input left for the run: whether all went well, and with -c
// whether the joined output may go on into the next input.
struct InputExtracted {
  bool allWell = false;
  bool goOn = false;
};

// The run as a whole: the stems the inputs so far write under, with the
// input that had each first.
struct ExtractRun {
  std::vector<FileIdentity> inputs;
  std::vector<std::pair<std::string, std::string>> stems;
  bool outputLost = false;
  ProgressLine progress;  // the run's, counting each input in turn
  OutputSink joined;      // -c: standard output, the inputs' bytes one after another
};

InputExtracted extractInput(const PackOptions& options, const std::string& given, ExtractRun& run) {
  const bool fromStandardInput = namesStandardStream(given);
  Extraction ex{options, shownInputName(given), fromStandardInput ? "stdin" : stemOf(given), {}};
  const bool join = options.toStandardOutput;
  if (!join) {
    const auto taken = std::find_if(run.stems.begin(), run.stems.end(),
                                    [&](const auto& entry) { return entry.first == ex.stem; });
    if (taken != run.stems.end()) {
      reportAboutFile(ex.inputName, describeStemTaken(taken->second, ex.stem));
      return {false, true};
    }
  }
  std::string error;
  FilePtr file = openInput(given, error);
  if (file == nullptr) {
    reportAboutFile(ex.inputName, error);
    return {false, !join};
  }
  ex.input = identityOf(file.get());
  run.inputs.push_back(ex.input);  // also when it was not there at the start
  ex.inputs = &run.inputs;
  ex.joined = &run.joined;
  if (join && refuseStandardOutputInto(file.get())) {
    return {false, false};
  }
  if (!join) {
    ex.digits = sectionNumberDigits(countSectionsAhead(::fileno(file.get())));
  }
  if (!join && !makeDirectories(options.directory, error)) {
    reportAboutFile(options.directory, error);
    return {false, true};
  }
  if (!join) {
    run.stems.emplace_back(ex.stem, ex.inputName);
  }
  const SectionList* chosen = options.sections ? &*options.sections : nullptr;

  // Reading, and the files written, go in file order; decoding runs ahead
  // on the worker threads.
  CheckedWalkOptions walk;
  walk.threads = threadsToUse(options);
  walk.keeps = BatchKeeps::output;
  walk.chosen = chosen;
  startFileCount(run.progress, ex.inputName, file.get());
  const WalkResult result =
      walkCheckedSections(file.get(), walk, nothingPerBatch, [&](const SectionBatch& batch) {
        for (std::size_t i = 0; i < batch.count && !ex.stopped; ++i) {
          const CheckedSection& s = batch.sections[i];
          if (join) {
            joinSection(ex, s.record, s.output, s.verdict);
          } else {
            extractSection(ex, s.record, s.output, s.verdict);
          }
        }
        updateProgress(run.progress, batch);
        return !ex.stopped;
      });
  clearProgress(run.progress);

  // After a stop what follows was not read, so there is nothing more to say
  // about it. With -s only the chosen sections matter: whatever follows them
  // is not looked at, so only a failed read counts of the walk's end.
  const WalkEnd end = result.end;
  run.outputLost = ex.outputLost;
  bool whole = !ex.stopped;  // the walk ended where it should
  if (ex.stopped) {
  } else if (end == WalkEnd::readFailed || (chosen == nullptr && end != WalkEnd::sound)) {
    ex.allWell = false;
    whole = false;
    reportAboutFile(ex.inputName, result.error);
  } else if (chosen != nullptr) {
    if (const std::uint64_t missing = firstMissing(*chosen, result.sectionsRead); missing != 0) {
      ex.allWell = false;
      whole = false;
      reportAboutFile(ex.inputName, describeMissingSection(missing, result.sectionsRead));
    }
  }
  return {ex.allWell, !join || whole};
}

}  // namespace

int runExtract(const PackOptions& options) {
  std::vector<std::string> names;
  if (!gatherInputNames(options, 0, names)) {
    return exitProblem;
  }
  // Before anything is written, so that the input is left as it was.
  if (options.toStandardOutput && refuseStandardOutputIntoInputs(names)) {
    return exitProblem;
  }
  ExtractRun run;
  if (options.toStandardOutput) {
    openStandardOutputSink(run.joined);
  }
  run.inputs = inputIdentities(names);
  run.progress = startCommandProgress(options, options.toStandardOutput);
  bool allWell = true;
  std::size_t next = 0;
  bool goOn = true;
  while (goOn && next < names.size()) {
    const InputExtracted extracted = extractInput(options, names[next++], run);
    allWell = allWell && extracted.allWell;
    goOn = extracted.goOn;
  }
  // Only a problem of the data ends the output with inputs left; once
  // standard output has failed or gone away, nothing more is said.
  for (; next < names.size() && !run.outputLost; ++next) {
    reportAboutFile(shownInputName(names[next]), notReadAfterTheEnd);
  }
  return allWell ? exitSuccess : exitProblem;
}

}  // namespace quarnel::pack
