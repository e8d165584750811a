// `optimize`: IN copied to OUT with every sound section re-encoded at the
// exact optimum, when that is smaller; header bytes 2, 3, 6 and 7 are kept,
// since a reader may use them. Everything else (sections that are not
// sound, sections the optimum does not shrink, trailing bytes) is copied
// byte for byte. Each re-encoded section is decoded again and compared with
// the original's decoded bytes before it is written; OUT is put in place
// only when the whole file has been written, and the first failure (a
// section that fails that check, a write that fails) ends the run there.
// Standard output as OUT is written as the sections come, so memory stays
// flat for any size of IN; a failure leaves there what came before it.
// Sections are checked and re-encoded on several threads in batches and
// written in file order, so OUT is the same for any -T. OUT takes IN's
// permission bits, as a compressor's output takes its input's.
#include <stdio.h>

#include <string>
#include <vector>

#include "pack/commands/commands.h"
#include "pack/io/file_access.h"
#include "pack/io/in_and_out.h"
#include "pack/io/standard_streams.h"
#include "pack/text/command_progress.h"
#include "pack/text/messages.h"
#include "pack/walk/checked_walk.h"
#include "pack/walk/section_reencoding.h"

namespace quarnel::pack {
namespace {

struct OptimizeBatch : SectionBatch {
  std::vector<ReencodedSection> results;
  std::vector<std::uint8_t> check;  // scratch for decoding a re-encoded section
};

// On the worker thread, after the batch's check.
void reencodeBatch(OptimizeBatch& b) {
  if (b.results.size() < b.count) {
    b.results.resize(b.count);
  }
  for (std::size_t i = 0; i < b.count; ++i) {
    reencodeSection(b.sections[i], b.results[i], b.check);
  }
}

struct Optimization {
  const PackOptions& options;
  InAndOut io;
  ProgressLine progress;
  std::uint64_t sections = 0;
  std::uint64_t reencoded = 0;
  std::uint64_t bytesBefore = 0;
  std::uint64_t bytesAfter = 0;
  bool unsound = false;  // something kept as it was because it is not sound
  bool failed = false;   // OUT is not to be put in place: the run stops, and says no more
};

void say(Optimization& o, const std::string& name, const std::string& message) {
  clearProgress(o.progress);
  reportAboutFile(name, message);
}

void write(Optimization& o, const std::uint8_t* bytes, std::size_t size) {
  o.bytesAfter += size;
  if (!o.failed && !writeToSink(o.io.out, bytes, size)) {
    o.failed = true;
  }
}

void writeSection(Optimization& o, const CheckedSection& s, const ReencodedSection& result) {
  const SectionRecord& r = s.record;
  ++o.sections;
  o.bytesBefore += sizeInFile(r);
  const std::string section = "section " + std::to_string(r.number) + ": ";
  switch (result.outcome) {
    case Reencoding::smaller:
      ++o.reencoded;
      write(o, result.bytes.data(), result.bytes.size());
      return;
    case Reencoding::mismatch:
      o.failed = true;
      say(o, o.io.inName, section + "the re-encoded section does not decode to the original");
      return;
    case Reencoding::unsound:
      o.unsound = true;
      if (o.options.verbosity >= 0) {
        say(o, o.io.inName, section + describeProblem(r, s.verdict) + "; kept as it was");
      }
      break;
    case Reencoding::notSmaller:
      break;
  }
  const HeaderBytes header = headerToBytes(r.header);
  write(o, header.data(), header.size());
  write(o, r.data.data(), r.data.size() - r.missingBytes);
}

// A named OUT gets the permission bits of an IN that is a regular file
// named on the command line; standard input gives it the usual ones.
void takePermissionsOf(const std::string& inName, std::FILE* in, OutputSink& out) {
  platform::FileStatus info;
  if (!out.toStandardOutput && !namesStandardStream(inName) &&
      platform::statusOfDescriptor(::fileno(in), info) &&
      info.kind == platform::FileKind::regular) {
    out.file.mode = info.permissions & 0777;
  }
}

}  // namespace

int runOptimize(const PackOptions& options) {
  Optimization o{options, {}, {}, 0, 0, 0, 0, false, false};
  if (!openInAndOut(options, StandardOut::streamed, outputIsAnInput, o.io)) {
    return exitProblem;
  }
  std::FILE* file = o.io.in.get();
  const std::string& inName = o.io.inName;
  takePermissionsOf(options.operands[0], file, o.io.out);
  o.progress = startCommandProgress(options, o.io.out.toStandardOutput, regularFileSize(file));
  o.io.out.progress = &o.progress;
  // Every section's data is written again, so it is read with its header.
  CheckedWalkOptions walk;
  walk.threads = threadsToUse(options);
  walk.keeps = BatchKeeps::dataAndOutput;
  walk.headersFirst = false;
  walk.slotsEach = slotsPerThread;
  const WalkResult result =
      walkCheckedSections<OptimizeBatch>(file, walk, reencodeBatch, [&](const OptimizeBatch& b) {
        // Batches filled before a failure was met are passed over, so what
        // is said is the same for every thread count.
        for (std::size_t i = 0; i < b.count && !o.failed; ++i) {
          writeSection(o, b.sections[i], b.results[i]);
        }
        updateProgress(o.progress, o.sections, o.bytesBefore);
        return !o.failed;
      });
  clearProgress(o.progress);
  if (o.failed) {
    return exitProblem;
  }
  const WalkEnd end = result.end;
  if (end == WalkEnd::readFailed) {
    reportAboutFile(inName, result.error);
    return exitProblem;
  }
  if (end == WalkEnd::trailingBytes) {
    o.unsound = true;
    o.bytesBefore += result.trailingBytes;
    write(o, result.trailing.data(), result.trailingBytes);
    if (options.verbosity >= 0) {
      reportAboutFile(inName, result.error + "; kept as they were");
    }
  } else if (end == WalkEnd::noSections) {
    o.unsound = true;
    if (options.verbosity >= 0) {
      reportAboutFile(inName, result.error);
    }
  }
  if (o.failed) {
    return exitProblem;
  }
  if (!commitSink(o.io.out)) {
    return exitProblem;
  }
  if (options.verbosity > 0) {
    reportAboutFile(inName, plural(o.sections, "section", "sections") + ": " +
                                std::to_string(o.reencoded) + " re-encoded, " +
                                std::to_string(o.sections - o.reencoded) + " kept; " +
                                plural(o.bytesBefore, "byte", "bytes") + " before, " +
                                std::to_string(o.bytesAfter) + " after");
  }
  return o.unsound ? exitProblem : exitSuccess;
}

}  // namespace quarnel::pack
