// Standard input and output behind the name "-".
#include "pack/io/standard_streams.h"

#include <unistd.h>

#include <cerrno>

#include "pack/text/messages.h"
#include "platform/descriptor_io.h"
#include "platform/terminal.h"

namespace quarnel::pack {

// Treats "-" as the process's own standard descriptors and any other name as a path, so that
// callers need not tell them apart. Whether output would land in an input is decided by comparing
// file identities, not names, which also catches a redirection or a second path to the same file.
// Writing reports a departed reader separately from a real failure, so that the caller can stay
// quiet about it.
bool namesStandardStream(const std::string& name) {
  return name == standardStreamName;
}

std::string shownInputName(const std::string& name) {
  return namesStandardStream(name) ? "standard input" : name;
}

FilePtr openInput(const std::string& name, std::string& error) {
  if (!namesStandardStream(name)) {
    return openForReading(name, error);
  }
  const int fd = platform::duplicateDescriptor(STDIN_FILENO);
  if (fd < 0) {
    error = systemError(errno);
    return nullptr;
  }
  return readingFrom(fd, error);
}

bool standardOutputIsTerminal() {
  return platform::isTerminal(STDOUT_FILENO);
}

FileIdentity standardOutputFile() {
  platform::FileStatus info;
  // A pipe or a terminal has a status too, but only a regular file's identity is returned;
  // anything else gives the empty one.
  if (!platform::statusOfDescriptor(STDOUT_FILENO, info) ||
      info.kind != platform::FileKind::regular) {
    return {};
  }
  return info.identity;
}

FileIdentity identityOfInput(const std::string& name) {
  platform::FileStatus info;
  const bool known = namesStandardStream(name) ? platform::statusOfDescriptor(STDIN_FILENO, info)
                                               : platform::statusOfPath(name.c_str(), true, info);
  // A name that cannot be looked up is not an error here: it gives the empty identity and no
  // message.
  return known ? info.identity : FileIdentity{};
}

namespace {

// The constant true is the callers' "refused" answer, so they can return it directly or chain it
// after a comparison with &&.
bool refuseStandardOutput() {
  reportAboutFile(standardOutputShown, outputIsAnInput);
  return true;
}

}  // namespace

bool refuseStandardOutputIntoInputs(const std::vector<std::string>& names) {
  // Looked up once for all names; the first match ends the loop, so at most one message is
  // printed.
  const FileIdentity output = standardOutputFile();
  for (const std::string& name : names) {
    if (sameFile(identityOfInput(name), output)) {
      return refuseStandardOutput();
    }
  }
  return false;
}

bool refuseStandardOutputInto(std::FILE* input) {
  return sameFile(identityOf(input), standardOutputFile()) && refuseStandardOutput();
}

StreamWrite writeToStandardOutput(const std::uint8_t* bytes, std::size_t size, std::string& error) {
  const platform::WriteOutcome outcome = platform::writeAll(STDOUT_FILENO, bytes, size);
  if (outcome.error == 0) {
    return StreamWrite::written;
  }
  // error is left untouched here; it is filled only for StreamWrite::failed.
  if (outcome.error == EPIPE) {
    return StreamWrite::closed;
  }
  error = systemError(outcome.error);
  return StreamWrite::failed;
}

}  // namespace quarnel::pack
