// `dump`: the listing of each file on standard output, one after another,
// a section at a time as the file is read (listing_writer.h). With -s,
// only the chosen sections of each; without, everything, so that
// `assemble` gives the file back byte for byte (and the files joined, for a
// listing of several). A file that is damaged is listed as it is, and its
// problems show in the listing; as for `list`, they make the exit status 1.
// A file that cannot be listed is named on standard error and the run goes
// on with the next one. Standard output that is one of the files is refused
// before anything is written, since the listing appended to it would be
// listed in turn; it is checked again as each file is opened.
#include <string>
#include <vector>

#include "pack/commands/commands.h"
#include "pack/io/file_access.h"
#include "pack/io/input_names.h"
#include "pack/io/output_sink.h"
#include "pack/io/standard_streams.h"
#include "pack/listing/listing_writer.h"
#include "pack/text/messages.h"
#include "pack/walk/checked_walk.h"

namespace quarnel::pack {
namespace {

// Writes and empties text; false when standard output cannot take it
// (said, unless its reader just went away).
bool flush(OutputSink& out, std::string& text) {
  const bool written = writeToSink(out, text);
  text.clear();
  return written;
}

enum class Dumped : std::uint8_t {
  sound,
  problem,     // said on standard error, or shown in the listing
  outputLost,  // standard output cannot be written: the run ends
};

Dumped dumpFile(const PackOptions& options, const std::string& given, OutputSink& out) {
  const std::string name = shownInputName(given);
  std::string error;
  FilePtr file = openInput(given, error);
  if (file == nullptr) {
    reportAboutFile(name, error);
    return Dumped::problem;
  }
  if (refuseStandardOutputInto(file.get())) {
    return Dumped::problem;
  }
  const SectionList* chosen = options.sections ? &*options.sections : nullptr;
  std::string text = listingPreamble(name);
  // One thread and one section a batch, each listed as soon as it is read.
  CheckedWalkOptions walk;
  walk.keeps = BatchKeeps::dataAndOutput;
  walk.headersFirst = false;
  walk.mostSections = 1;
  walk.chosen = chosen;
  bool sound = true;
  bool outputLost = false;
  const auto listItems = [](SectionBatch& batch) {
    batch.text.clear();
    for (std::size_t i = 0; i < batch.count; ++i) {
      CheckedSection& s = batch.sections[i];
      listCheckedSection(s.record, s.verdict, batch.text, s.output);
    }
  };
  const WalkResult result =
      walkCheckedSections(file.get(), walk, listItems, [&](SectionBatch& batch) {
        for (std::size_t i = 0; i < batch.count; ++i) {
          sound = batch.sections[i].verdict.status == SectionStatus::ok && sound;
        }
        text += batch.text;
        outputLost = !flush(out, text);
        return !outputLost;
      });
  if (outputLost) {
    return Dumped::outputLost;
  }
  // With -s only the chosen sections are looked at: what follows them is
  // neither listed nor a problem, but a failed read still is.
  const WalkEnd end = result.end;
  if (end == WalkEnd::trailingBytes && chosen == nullptr) {
    listTrailing(result.trailing.data(), result.trailingBytes, result.offset - result.trailingBytes,
                 text);
  } else if (end == WalkEnd::noSections && chosen == nullptr) {
    listNoSections(text);
  }
  if (!flush(out, text)) {
    return Dumped::outputLost;
  }
  if (end == WalkEnd::readFailed) {
    reportAboutFile(name, result.error);
    return Dumped::problem;
  }
  if (chosen != nullptr) {
    if (const std::uint64_t missing = firstMissing(*chosen, result.sectionsRead); missing != 0) {
      reportAboutFile(name, describeMissingSection(missing, result.sectionsRead));
      return Dumped::problem;
    }
  } else if (end != WalkEnd::sound) {
    sound = false;
  }
  return sound ? Dumped::sound : Dumped::problem;
}

}  // namespace

int runDump(const PackOptions& options) {
  std::vector<std::string> names;
  if (!gatherInputNames(options, 0, names)) {
    return exitProblem;
  }
  // Before anything is written, so that the input is left as it was.
  if (refuseStandardOutputIntoInputs(names)) {
    return exitProblem;
  }
  OutputSink out;
  openStandardOutputSink(out);
  bool allWell = true;
  for (const std::string& given : names) {
    const Dumped dumped = dumpFile(options, given, out);
    if (dumped == Dumped::outputLost) {
      return exitProblem;
    }
    allWell = allWell && dumped == Dumped::sound;
  }
  return allWell ? exitSuccess : exitProblem;
}

}  // namespace quarnel::pack
