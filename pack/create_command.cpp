// `create`: one section per input FILE, in order, written to a temporary
// file beside OUT and renamed to OUT only when every FILE has been encoded
// and written. Any refusal or failure removes the temporary file, so OUT is
// either the complete new file or exactly what it was before.
#include <cerrno>
#include <vector>

#include "codec/section_encoder.h"
#include "pack/commands.h"
#include "pack/file_access.h"
#include "pack/messages.h"

namespace quarnel::pack {
namespace {

const std::string sectionLimit = std::to_string(maxSectionBytes);

// Reads up to one byte more than a section can hold, which is enough to
// tell that a file is too large.
bool readInput(std::FILE* file, std::vector<std::uint8_t>& bytes, std::string& error) {
  bytes.resize(maxSectionBytes + 1);
  std::size_t got = 0;
  while (got < bytes.size()) {
    errno = 0;
    const std::size_t n = std::fread(bytes.data() + got, 1, bytes.size() - got, file);
    got += n;
    if (n == 0) {
      break;
    }
  }
  if (std::ferror(file)) {
    error = systemError(errno != 0 ? errno : EIO);
    return false;
  }
  bytes.resize(got);
  return true;
}

// Why an encoding was refused, naming the limit.
std::string refusal(EncodeStatus status) {
  switch (status) {
    case EncodeStatus::emptyInput:
      return "empty file; a section holds 1 to " + sectionLimit + " bytes";
    case EncodeStatus::inputTooLarge:
      return "more than " + sectionLimit + " bytes, the most a section can hold";
    case EncodeStatus::sectionTooLarge:
      return "its section would be larger than " + sectionLimit +
             " bytes after compression, the most a section can take";
    case EncodeStatus::ok:
      break;
  }
  return "";
}

struct Creation {
  const PackOptions& options;
  const std::string& outName;
  FileIdentity out;  // of an OUT that already exists
  TemporaryFile temp;
  bool allWell = true;
  bool writing = true;  // false after a write failure
};

void addSection(Creation& c, const std::string& name, std::size_t number) {
  std::string error;
  FilePtr file = openForReading(name, error);
  if (file != nullptr && sameFile(identityOf(file.get()), c.out)) {
    error = "is also the output file; refusing to replace an input";
    file.reset();
  }
  std::vector<std::uint8_t> bytes;
  if (file == nullptr || !readInput(file.get(), bytes, error)) {
    reportAboutFile(name, error);
    c.allWell = false;
    return;
  }
  const EncodedSection section = encodeSection(bytes.data(), bytes.size());
  if (section.status != EncodeStatus::ok) {
    reportAboutFile(name, refusal(section.status));
    c.allWell = false;
    return;
  }
  if (c.writing && !writeAll(c.temp.fd, section.bytes.data(), section.bytes.size(), error)) {
    reportAboutFile(c.outName, error);
    c.allWell = false;
    c.writing = false;
  }
  if (c.options.verbosity > 0) {
    reportAboutFile(name, "section " + std::to_string(number) + ", " +
                              plural(bytes.size(), "byte", "bytes") + " packed into " +
                              std::to_string(section.bytes.size()));
  }
}

}  // namespace

int runCreate(const PackOptions& options) {
  const std::string& outName = options.operands[0];
  const PathKind kind = kindOfPath(outName);
  if (kind == PathKind::directory) {
    reportAboutFile(outName, systemError(EISDIR));
    return exitProblem;
  }
  if (kind != PathKind::missing && !options.force) {
    reportAboutFile(outName, "file exists (use -f to overwrite)");
    return exitProblem;
  }
  Creation c{options, outName, identityOfPath(outName), {}};
  std::string error;
  if (!createTemporaryBeside(outName, c.temp, error)) {
    reportAboutFile(outName, error);
    return exitProblem;
  }
  // Every FILE is looked at, so that one run names all the refusals.
  for (std::size_t i = 1; i < options.operands.size(); ++i) {
    addSection(c, options.operands[i], i);
  }
  if (!c.allWell) {
    return exitProblem;
  }
  if (!commitTemporary(c.temp, outName, error)) {
    reportAboutFile(outName, error);
    return exitProblem;
  }
  return exitSuccess;
}

}  // namespace quarnel::pack
