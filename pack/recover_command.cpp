// `recover`: the sound sections of IN, in file order, copied to OUT, and
// everything else left out: damaged sections, headers whose sizes are
// wrong, bytes between sections. After a range that holds no sound
// section, the walk takes up again at the next offset where a run of
// sound sections starts that is at least resyncSections long or ends
// exactly at the end of IN, so a stray byte pattern that happens to
// decode is not taken for a section. Each range left out is reported on
// standard error with why; the exit status is 1 when anything was. IN is
// read whole into memory, since the scan looks ahead and back.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "pack/commands.h"
#include "pack/file_access.h"
#include "pack/messages.h"
#include "pack/standard_streams.h"
#include "pack/whole_output.h"
#include "quarnel/section_check.h"
#include "quarnel/section_scan.h"

namespace quarnel::pack {
namespace {

constexpr std::uint64_t resyncSections = 2;

using Bytes = std::vector<std::uint8_t>;

// Why no sound section starts at offset.
std::string whyNotSound(std::span<const std::uint8_t> in, std::uint64_t offset,
                        std::span<std::uint8_t> scratch) {
  const std::uint64_t left = in.size() - offset;
  if (left < sectionHeaderSize) {
    return describeTrailing(static_cast<std::uint32_t>(left));
  }
  const SectionHeader header = headerFromBytes(in.subspan(offset).first<sectionHeaderSize>());
  if (header.compressedSize <= sectionHeaderSize) {
    return "a header whose compressed size (" + std::to_string(header.compressedSize) +
           ") leaves no data";
  }
  if (header.compressedSize > left) {
    return "a header whose compressed size (" + std::to_string(header.compressedSize) +
           ") runs past the end of the file";
  }
  if (header.decompressedSize == 0) {
    return "a header whose decompressed size is 0";
  }
  const auto data = in.subspan(offset + sectionHeaderSize, dataLength(header));
  const SectionVerdict verdict = checkSection(header, data, 0, scratch);
  if (verdict.status == SectionStatus::damaged) {
    return std::string("a damaged section (") + faultName(verdict.fault) + ")";
  }
  if (verdict.status == SectionStatus::checksumMismatch) {
    return "a section whose checksum does not match";
  }
  return "a section whose data is not used exactly (" + std::to_string(verdict.unreadBytes) +
         " bytes unread)";
}

struct Recovery {
  const PackOptions& options;
  const std::string& inName;
  const std::string& shownOut;
  WholeOutput out;
  std::uint64_t sections = 0;
  std::uint64_t leftOut = 0;
  bool failed = false;
};

void leaveOut(Recovery& r, std::uint64_t from, std::uint64_t to, const std::string& why) {
  if (from == to) {
    return;
  }
  r.leftOut += to - from;
  if (r.options.verbosity >= 0) {
    reportAboutFile(r.inName, "bytes " + std::to_string(from) + "-" + std::to_string(to - 1) +
                                  " left out: " + why);
  }
}

void write(Recovery& r, std::span<const std::uint8_t> bytes) {
  std::string error;
  if (!r.failed && !writeWholeOutput(r.out, bytes.data(), bytes.size(), error)) {
    r.failed = true;
    reportAboutFile(r.shownOut, error);
  }
}

void recoverSections(Recovery& r, std::span<const std::uint8_t> in,
                     std::span<std::uint8_t> scratch) {
  std::uint64_t offset = 0;
  while (offset < in.size() && !r.failed) {
    const SectionRun run = runAt(in, offset, scratch);
    if (run.sections != 0) {
      write(r, in.subspan(offset, run.length));
      r.sections += run.sections;
      offset += run.length;
      continue;
    }
    const std::string why = whyNotSound(in, offset, scratch);
    const SectionRun next = nextSectionRun(in, offset + 1, resyncSections, scratch);
    // A header whose section ends before the next run is that section;
    // what lies between them is reported apart.
    std::uint64_t end = next.offset;
    if (in.size() - offset > sectionHeaderSize) {
      const std::uint64_t stated = std::uint64_t{in[offset + 8]} << 8 | in[offset + 9];
      if (stated > sectionHeaderSize && offset + stated < end) {
        end = offset + stated;
      }
    }
    leaveOut(r, offset, end, why);
    leaveOut(r, end, next.offset, "no sound section starts in these bytes");
    offset = next.offset;
  }
}

}  // namespace

int runRecover(const PackOptions& options) {
  const std::string inName = shownInputName(options.operands[0]);
  const std::string& outName = options.operands[1];
  const std::string shownOut = namesStandardStream(outName) ? standardOutputShown : outName;
  std::string error;
  FilePtr file = openInput(options.operands[0], error);
  if (file == nullptr) {
    reportAboutFile(inName, error);
    return exitProblem;
  }
  Recovery r{options, inName, shownOut, {}, 0, 0, false};
  FileIdentity existing;
  if (!startWholeOutput(outName, options.force, r.out, error, &existing)) {
    reportAboutFile(shownOut, error);
    return exitProblem;
  }
  if (sameFile(identityOf(file.get()), existing)) {
    reportAboutFile(shownOut, outputIsAnInput);
    return exitProblem;
  }
  Bytes in;
  Bytes scratch;
  try {
    scratch.resize(scanScratchBytes);
    if (!readWholeFile(file.get(), in, error)) {
      reportAboutFile(inName, error);
      return exitProblem;
    }
  } catch (const std::bad_alloc&) {
    reportAboutFile(inName, outOfMemory);
    return exitProblem;
  }
  recoverSections(r, in, scratch);
  if (r.failed) {
    return exitProblem;
  }
  if (!commitWholeOutput(r.out, error)) {
    if (!error.empty()) {
      reportAboutFile(shownOut, error);
    }
    return exitProblem;
  }
  if (options.verbosity > 0) {
    reportAboutFile(inName, plural(r.sections, "section", "sections") + " kept, " +
                                plural(r.leftOut, "byte", "bytes") + " left out");
  }
  return r.leftOut != 0 ? exitProblem : exitSuccess;
}

}  // namespace quarnel::pack
