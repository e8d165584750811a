// The platform's calls behind the commands' file handling.
#include "pack/io/file_access.h"

#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/descriptor_io.h"
#include "platform/file_names.h"

namespace quarnel::pack {

// Wraps the platform's file calls for the commands, passing a failure back as a false or null
// result with its text in error, or from identityOf as a default identity. openForReading opens a
// descriptor and hands it to readingFrom, which owns it from then on and closes it on each
// failure. Where a call reports through errno, the text is made before any other call can change
// it.
std::string systemError(int error) {
  return std::strerror(error);
}

bool holdsNul(const std::string& name) {
  return name.find('\0') != std::string::npos;
}

FilePtr openForReading(const std::string& name, std::string& error) {
  if (holdsNul(name)) {
    error = systemError(EINVAL);
    return nullptr;
  }
  // A FIFO waits here for its writer, as it does for cat.
  const int fd = platform::openToRead(name.c_str());
  if (fd < 0) {
    error = systemError(errno);
    return nullptr;
  }
  return readingFrom(fd, error);
}

FilePtr readingFrom(int fd, std::string& error) {
  platform::FileStatus info;
  // Asks about the open descriptor, not the name, so the answer holds for the file that will be
  // read even if the name is changed meanwhile.
  if (!platform::statusOfDescriptor(fd, info)) {
    error = systemError(errno);
    ::close(fd);
    return nullptr;
  }
  if (info.kind == platform::FileKind::directory) {
    error = systemError(EISDIR);
    ::close(fd);
    return nullptr;
  }
  // On success the stream takes over fd; on failure fd is still open and has to be closed here.
  FilePtr file(::fdopen(fd, "rb"));
  if (file == nullptr) {
    error = systemError(errno);
    ::close(fd);
  }
  return file;
}

FileIdentity identityOf(std::FILE* file) {
  platform::FileStatus info;
  if (file == nullptr || !platform::statusOfDescriptor(::fileno(file), info)) {
    return {};
  }
  return info.identity;
}

bool makeDirectories(const std::string& path, std::string& error) {
  if (holdsNul(path)) {
    error = systemError(EINVAL);
    return false;
  }
  // Walk down from the top, making each missing step; an existing step must
  // be a folder (or a link to one).
  std::string step;
  std::size_t pos = 0;
  while (pos <= path.size()) {
    const std::size_t slash = path.find('/', pos);
    const std::size_t end = slash == std::string::npos ? path.size() : slash;
    step = path.substr(0, end);
    pos = end + 1;
    // "/a//b" gives the steps "", "/a", "/a/" and "/a//b"; the first and third are skipped. A
    // trailing slash is skipped the same way.
    if (step.empty() || (end > 0 && path[end - 1] == '/')) {
      continue;  // the root, or a doubled slash
    }
    // EEXIST is accepted whatever holds the name: a plain file midway makes the next step fail,
    // and one at the end is caught by the check after the loop.
    if (!platform::makeFolder(step.c_str()) && errno != EEXIST) {
      error = systemError(errno);
      return false;
    }
  }
  platform::FileStatus info;
  if (!platform::statusOfPath(path.c_str(), true, info)) {
    error = systemError(errno);
    return false;
  }
  if (info.kind != platform::FileKind::directory) {
    error = systemError(ENOTDIR);
    return false;
  }
  return true;
}

bool writeAll(int fd, const std::uint8_t* bytes, std::size_t size, std::string& error) {
  // The outcome carries the error number itself, so errno is not consulted.
  const platform::WriteOutcome outcome = platform::writeAll(fd, bytes, size);
  if (outcome.error != 0) {
    error = systemError(outcome.error);
    return false;
  }
  return true;
}

bool readWholeFile(std::FILE* file, std::vector<std::uint8_t>& bytes, std::string& error) {
  constexpr std::size_t block = 1 << 20;
  for (;;) {
    const std::size_t at = bytes.size();
    // Grows by 1 MiB and then trims to what arrived. A file of exactly 1 MiB takes a second round
    // that reads 0 bytes and ends the loop.
    bytes.resize(at + block);
    const std::size_t got = std::fread(bytes.data() + at, 1, block, file);
    bytes.resize(at + got);
    if (got < block) {
      break;
    }
  }
  if (std::ferror(file)) {
    error = "read error";
    return false;
  }
  return true;
}

}  // namespace quarnel::pack
