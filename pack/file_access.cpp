// POSIX calls behind the commands' file handling.
#include "pack/file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/descriptor_io.h"

namespace quarnel::pack {
namespace {

std::string folderOf(const std::string& path) {
  const std::string folder = std::filesystem::path(path).parent_path().string();
  return folder.empty() ? "." : folder;
}

mode_t currentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

}  // namespace

std::string systemError(int error) {
  return std::strerror(error);
}

FilePtr openForReading(const std::string& name, std::string& error) {
  const int fd = platform::openWithoutWaiting(name.c_str(), O_RDONLY);
  if (fd < 0) {
    error = systemError(errno);
    return nullptr;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    error = systemError(errno);
    ::close(fd);
    return nullptr;
  }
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

FileIdentity identityOfPath(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    return {};
  }
  return {true, info.st_dev, info.st_ino};
}

bool sameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.known && b.known && a.device == b.device && a.inode == b.inode;
}

PathKind kindOfPath(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    return errno == ENOENT ? PathKind::missing : PathKind::other;
  }
  return S_ISDIR(info.st_mode) ? PathKind::directory : PathKind::other;
}

bool makeDirectories(const std::string& path, std::string& error) {
  // Walk down from the top, making each missing step; an existing step must
  // be a folder (or a link to one).
  std::string step;
  std::size_t pos = 0;
  while (pos <= path.size()) {
    const std::size_t slash = path.find('/', pos);
    const std::size_t end = slash == std::string::npos ? path.size() : slash;
    step = path.substr(0, end);
    pos = end + 1;
    if (step.empty() || (end > 0 && path[end - 1] == '/')) {
      continue;  // the root, or a doubled slash
    }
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

TemporaryFile::~TemporaryFile() {
  if (fd >= 0) {
    ::close(fd);
  }
  if (!committed && !path.empty()) {
    ::unlink(path.c_str());
  }
}

bool createTemporaryBeside(const std::string& finalPath, TemporaryFile& temp, std::string& error) {
  const std::string base = std::filesystem::path(finalPath).filename().string();
  std::string pattern = folderOf(finalPath) + "/." + base + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    error = systemError(errno);
    return false;
  }
  temp.fd = fd;
  temp.path = name.data();
  return true;
}

bool commitTemporary(TemporaryFile& temp, const std::string& finalPath, std::string& error) {
  const mode_t mode = static_cast<mode_t>(0666) & ~currentUmask();
  if (::fchmod(temp.fd, mode) != 0 || ::fsync(temp.fd) != 0) {
    error = systemError(errno);
    return false;
  }
  const int fd = temp.fd;
  temp.fd = -1;
  if (::close(fd) != 0) {
    error = systemError(errno);
    return false;
  }
  if (::rename(temp.path.c_str(), finalPath.c_str()) != 0) {
    error = systemError(errno);
    return false;
  }
  temp.committed = true;
  // Make the rename itself durable; a failure here loses nothing already named.
  const int folder = ::open(folderOf(finalPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return true;
}

int createExclusive(const std::string& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = systemError(errno);
  }
  return fd;
}

}  // namespace quarnel::pack
