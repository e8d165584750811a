// `recover`: the sound sections of IN, in file order, copied to OUT, and
// everything else left out: damaged sections, headers whose sizes are
// wrong, bytes between sections. The walk goes from each sound section to
// the header right after it. Where no sound section starts, it takes up
// again at the next sound section that has evidence beyond its own
// soundness: it is 64 bytes or more (loneSectionMinBytes, which data
// without sections was never seen to give), the next header after it
// starts a sound section too, the broken header before it states exactly
// its offset as where the broken section ends, or it ends exactly at the
// end of IN. So a lone intact section between two broken ones is kept,
// and a stray byte pattern that happens to decode is not taken for one.
// Each range left out is reported on standard error with why; the exit
// status is 1 when anything was. IN is read in blocks (scan_window.h), and
// standard output as OUT gets the sections as they are kept, so memory stays
// flat whatever its size; a failure leaves there what came before it.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "pack/commands/commands.h"
#include "pack/io/file_access.h"
#include "pack/io/in_and_out.h"
#include "pack/io/standard_streams.h"
#include "pack/text/messages.h"
#include "pack/walk/stream_scan.h"
#include "quarnel/section_check.h"
#include "quarnel/section_scan.h"

namespace quarnel::pack {
namespace {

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
  InAndOut io;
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
    reportAboutFile(r.io.inName, "bytes " + std::to_string(from) + "-" + std::to_string(to - 1) +
                                     " left out: " + why);
  }
}

void write(Recovery& r, std::span<const std::uint8_t> bytes) {
  if (!r.failed && !writeToSink(r.io.out, bytes.data(), bytes.size())) {
    r.failed = true;
  }
}

// Where the section whose header starts at offset says it ends, when the
// header states a size with data in it (offset judgeable); 0 otherwise.
std::uint64_t statedEnd(const ScanWindow& window, std::uint64_t offset) {
  if (window.end() - offset <= sectionHeaderSize) {
    return 0;
  }
  const std::span<const std::uint8_t> header = window.at(offset, sectionHeaderSize);
  const std::uint32_t stated = static_cast<std::uint32_t>(header[8] << 8 | header[9]);
  return stated > sectionHeaderSize ? offset + stated : 0;
}

// Whether the sound section of size bytes at found, met by the search
// after a broken one, is taken as a section (see the top).
bool keepsFound(const ScanWindow& window, std::uint64_t found, std::uint32_t size,
                std::uint64_t brokenEnd, std::span<std::uint8_t> scratch) {
  return size >= loneSectionMinBytes || found == brokenEnd ||
         (window.atStreamEnd() && found + size == window.end()) ||
         soundSectionIn(window, found + size, scratch) != 0;
}

// The offset after broken (where no sound section starts) at which the
// walk takes up again: the first kept section, or the stream's end.
bool resync(ScanWindow& window, std::uint64_t broken, std::uint64_t brokenEnd,
            std::span<std::uint8_t> scratch, std::uint64_t& next, std::string& error) {
  for (std::uint64_t at = broken + 1;;) {
    const std::uint64_t until = window.searchEnd();
    const std::uint64_t found = nextSoundSectionIn(window, at, until, scratch);
    if (found == until) {
      if (window.atStreamEnd()) {
        next = until;
        return true;
      }
      at = std::max(at, until);
      if (!window.moveTo(at, error)) {
        return false;
      }
      continue;
    }
    if (keepsFound(window, found, soundSectionIn(window, found, scratch), brokenEnd, scratch)) {
      next = found;
      return true;
    }
    at = found + 1;
  }
}

bool recoverSections(Recovery& r, ScanWindow& window, std::span<std::uint8_t> scratch,
                     std::string& error) {
  if (!window.start(error)) {
    return false;
  }
  std::uint64_t offset = 0;
  while (!r.failed) {
    if (!window.judgeable(offset) && !window.moveTo(offset, error)) {
      return false;
    }
    if (window.atStreamEnd() && offset == window.end()) {
      return true;
    }
    if (const std::uint32_t size = soundSectionIn(window, offset, scratch)) {
      write(r, window.at(offset, size));
      ++r.sections;
      offset += size;
      continue;
    }
    // Judged before the search moves the window on.
    const std::string why = whyNotSound(window.bytes(), offset - window.base(), scratch);
    const std::uint64_t stated = statedEnd(window, offset);
    std::uint64_t next = 0;
    if (!resync(window, offset, stated, scratch, next, error)) {
      return false;
    }
    // A header whose section ends before the next one kept is that
    // section; what lies between them is reported apart.
    const std::uint64_t end = stated != 0 && stated < next ? stated : next;
    leaveOut(r, offset, end, why);
    leaveOut(r, end, next, "no sound section starts in these bytes");
    offset = next;
  }
  return true;
}

}  // namespace

int runRecover(const PackOptions& options) {
  Recovery r{options, {}, 0, 0, false};
  if (!openInAndOut(options, StandardOut::streamed, outputIsAnInput, r.io)) {
    return exitProblem;
  }
  const std::string& inName = r.io.inName;
  std::string error;
  Bytes scratch(scanScratchBytes);
  ScanWindow window(r.io.in.get(), scanBlockFromEnvironment());
  if (!recoverSections(r, window, scratch, error)) {
    reportAboutFile(inName, error);
    return exitProblem;
  }
  if (r.failed) {
    return exitProblem;
  }
  if (!commitSink(r.io.out)) {
    return exitProblem;
  }
  if (options.verbosity > 0) {
    reportAboutFile(inName, plural(r.sections, "section", "sections") + " kept, " +
                                plural(r.leftOut, "byte", "bytes") + " left out");
  }
  return r.leftOut != 0 ? exitProblem : exitSuccess;
}

}  // namespace quarnel::pack
