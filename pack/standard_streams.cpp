// Standard input and output behind the name "-".
#include "pack/standard_streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/descriptor_io.h"

namespace quarnel::pack {

// Maps one reserved name onto the process's standard input and treats other names as paths. Files
// are compared by device and inode rather than by name, so an output redirected onto one of the
// inputs is found whatever that input is called.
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
  // A duplicate, so that closing the stream made from it leaves descriptor 0 open. The two share
  // one file position.
  const int fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    error = systemError(errno);
    return nullptr;
  }
  return readingFrom(fd, error);
}

bool standardOutputIsTerminal() {
  return ::isatty(STDOUT_FILENO) == 1;
}

FileIdentity standardOutputFile() {
  struct stat info {};
  // Only a regular file gets an identity; a terminal, pipe or device gives the default one, as a
  // failed fstat does.
  if (::fstat(STDOUT_FILENO, &info) != 0 || !S_ISREG(info.st_mode)) {
    return {};
  }
  return {true, info.st_dev, info.st_ino};
}

FileIdentity identityOfInput(const std::string& name) {
  struct stat info {};
  // stat follows symbolic links, so a link is identified by its target.
  const int status =
      namesStandardStream(name) ? ::fstat(STDIN_FILENO, &info) : ::stat(name.c_str(), &info);
  if (status != 0) {
    return {};
  }
  return {true, info.st_dev, info.st_ino};
}

bool standardOutputIsAnInput(const std::vector<std::string>& names) {
  const FileIdentity output = standardOutputFile();
  for (const std::string& name : names) {
    if (sameFile(identityOfInput(name), output)) {
      return true;
    }
  }
  return false;
}

StreamWrite writeToStandardOutput(const std::uint8_t* bytes, std::size_t size, std::string& error) {
  const platform::WriteOutcome outcome = platform::writeAll(STDOUT_FILENO, bytes, size);
  if (outcome.error == 0) {
    return StreamWrite::written;
  }
  // Seen only when SIGPIPE does not end the process first. error is left untouched, so callers
  // must go by the result.
  if (outcome.error == EPIPE) {
    return StreamWrite::closed;
  }
  error = systemError(outcome.error);
  return StreamWrite::failed;
}

}  // namespace quarnel::pack
