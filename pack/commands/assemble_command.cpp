// `assemble`: the file a listing states (listing_parser.h), read a line at a
// time from LISTING ("-": standard input) and written whole to OUT ("-":
// standard output). The first error in the listing is named by line and
// column, and then nothing is written.
#include <cerrno>
#include <string>
#include <vector>

#include "pack/commands/commands.h"
#include "pack/io/file_access.h"
#include "pack/io/in_and_out.h"
#include "pack/io/standard_streams.h"
#include "pack/listing/listing_parser.h"
#include "pack/text/messages.h"

namespace quarnel::pack {
namespace {

// Lines longer than this are refused rather than held: the longest a dump
// writes is a long literal run with every byte escaped. The refusal comes
// as soon as a line passes it, so an input that never ends a line (such as
// /dev/zero) is not read on for ever.
constexpr std::size_t longestLine = 1 << 20;

struct Assembly {
  ListingParser parser;
  std::vector<std::uint8_t> bytes;  // of the items finished, not yet written
  std::string line;
};

bool refuseLongLine(Assembly& a) {
  a.parser.failed = true;
  a.parser.error = {
      a.parser.line + 1, longestLine + 1,
      "expected the end of the line within " + std::to_string(longestLine) + " characters"};
  return false;
}

// Feeds one complete line; false when the listing is wrong.
bool feed(Assembly& a) {
  const bool ok = parseListingLine(a.parser, a.line, a.bytes);
  a.line.clear();
  return ok;
}

}  // namespace

int runAssemble(const PackOptions& options) {
  // Held back: standard output gets nothing unless the whole listing is right.
  InAndOut io;
  if (!openInAndOut(options, StandardOut::heldBack, outputIsListing, io)) {
    return exitProblem;
  }
  const std::string& shownListing = io.inName;
  std::FILE* in = io.in.get();

  Assembly a;
  bool ok = true;
  int c = 0;
  while (ok && (c = std::getc(in)) != EOF) {
    if (c != '\n') {
      if (a.line.size() < longestLine) {
        a.line += static_cast<char>(c);
      } else {
        ok = refuseLongLine(a);
      }
      continue;
    }
    ok = feed(a);
    if (ok && a.bytes.size() >= 64 * 1024) {
      if (!writeToSink(io.out, a.bytes.data(), a.bytes.size())) {
        return exitProblem;
      }
      a.bytes.clear();
    }
  }
  if (ok && std::ferror(in)) {
    reportAboutFile(shownListing, systemError(errno != 0 ? errno : EIO));
    return exitProblem;
  }
  if (ok && !a.line.empty()) {
    ok = feed(a);
  }
  ok = ok && finishListing(a.parser, a.bytes);
  if (!ok) {
    reportAboutFile(listingErrorPlace(shownListing, a.parser.error), a.parser.error.message);
    return exitProblem;
  }
  if (!writeToSink(io.out, a.bytes.data(), a.bytes.size()) || !commitSink(io.out)) {
    return exitProblem;
  }
  return exitSuccess;
}

}  // namespace quarnel::pack
