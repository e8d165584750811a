// POSIX calls behind the commands' file handling.
#include "pack/file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/descriptor_io.h"

namespace quarnel::pack {

// Turns system call results into a return value plus a message in error, which is set on failure.
// Opening by name ends in readingFrom, which checks the descriptor and wraps it in a stream. Files
// are compared by device and inode, so two names for one file still match.
std::string systemError(int error) {
  return std::strerror(error);
}

bool holdsNul(const std::string& name) {
  return name.find('\0') != std::string::npos;
}

FilePtr openForReading(const std::string& name, std::string& error) {
  // c_str() would end at the NUL, so "a\0b" would open "a".
  if (holdsNul(name)) {
    error = systemError(EINVAL);
    return nullptr;
  }
  // A FIFO waits here for its writer, as it does for cat.
  int fd = -1;
  // A signal can interrupt the wait in open; that is retried, not reported.
  do {
    fd = ::open(name.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error = systemError(errno);
    return nullptr;
  }
  return readingFrom(fd, error);
}

// Takes over fd: it is closed on every failure, and on success closing the stream closes it.
FilePtr readingFrom(int fd, std::string& error) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    error = systemError(errno);
    ::close(fd);
    return nullptr;
  }
  // Opening a folder read-only succeeds, so it has to be refused here.
  if (S_ISDIR(info.st_mode)) {
    error = systemError(EISDIR);
    ::close(fd);
    return nullptr;
  }
  FilePtr file(::fdopen(fd, "rb"));
  if (file == nullptr) {
    error = systemError(errno);
    ::close(fd);
  }
  return file;
}

FileIdentity identityOf(std::FILE* file) {
  struct stat info {};
  if (file == nullptr || ::fstat(::fileno(file), &info) != 0) {
    return {};
  }
  return {true, info.st_dev, info.st_ino};
}

// An unknown identity matches nothing, not even another unknown one.
bool sameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.known && b.known && a.device == b.device && a.inode == b.inode;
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
  // For "a//b/" the steps are "a", "a/" (skipped), "a//b" and "a//b/" (skipped).
  while (pos <= path.size()) {
    const std::size_t slash = path.find('/', pos);
    const std::size_t end = slash == std::string::npos ? path.size() : slash;
    step = path.substr(0, end);
    pos = end + 1;
    if (step.empty() || (end > 0 && path[end - 1] == '/')) {
      continue;  // the root, or a doubled slash
    }
    // EEXIST also comes from a plain file; the next mkdir or the final stat catches that. Folders
    // already made stay after a failure.
    if (::mkdir(step.c_str(), 0777) != 0 && errno != EEXIST) {
      error = systemError(errno);
      return false;
    }
  }
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    error = systemError(errno);
    return false;
  }
  if (!S_ISDIR(info.st_mode)) {
    error = systemError(ENOTDIR);
    return false;
  }
  return true;
}

bool writeAll(int fd, const std::uint8_t* bytes, std::size_t size, std::string& error) {
  const platform::WriteOutcome outcome = platform::writeAll(fd, bytes, size);
  if (outcome.error != 0) {
    error = systemError(outcome.error);
    return false;
  }
  return true;
}

// Appends to bytes, and keeps what was read before an error.
bool readWholeFile(std::FILE* file, std::vector<std::uint8_t>& bytes, std::string& error) {
  constexpr std::size_t block = 1 << 20;
  for (;;) {
    const std::size_t at = bytes.size();
    bytes.resize(at + block);
    const std::size_t got = std::fread(bytes.data() + at, 1, block, file);
    bytes.resize(at + got);
    // A file of exactly one block takes a second pass, which reads 0 bytes.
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
