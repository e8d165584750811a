// Temporary files put in place with rename(2), or without -f by a rename
// that cannot replace (platform/rename_no_replace.h).
#include "pack/output_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "pack/messages.h"
#include "pack/signal_cleanup.h"
#include "platform/rename_no_replace.h"

namespace quarnel::pack {
namespace {

std::string folderOf(const std::string& path) {
  const std::string folder = std::filesystem::path(path).parent_path().string();
  return folder.empty() ? "." : folder;
}

// The umask can only be read by setting it, so it is read once, on the
// calling thread at its first output file; worker threads make no files.
mode_t currentUmask() {
  static const mode_t mask = [] {
    const mode_t read = ::umask(0);
    ::umask(read);
    return read;
  }();
  return mask;
}

constexpr mode_t permissionBits = 0777;

// out's bits, less those the regular file it is to replace lacks.
mode_t finalPermissions(const OutputFile& out, bool replace) {
  struct stat info {};
  if (replace && ::lstat(out.finalPath.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
    return out.mode & info.st_mode & permissionBits;
  }
  return out.mode & permissionBits;
}

void syncFolder(const std::string& folder) {
  // Makes the new name durable; a failure here loses nothing already named.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

}  // namespace

mode_t newFilePermissions() {
  return static_cast<mode_t>(0666) & ~currentUmask();
}

std::string outputProblem(const std::string& path, bool replace, FileIdentity* existing) {
  if (holdsNul(path)) {
    return systemError(EINVAL);
  }
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    return errno == ENOENT ? "" : systemError(errno);
  }
  if (!S_ISREG(info.st_mode)) {
    return describeNotRegularFile(info.st_mode);
  }
  if (!replace) {
    return fileExists;
  }
  if (existing != nullptr) {
    *existing = {true, info.st_dev, info.st_ino};
  }
  return "";
}

OutputFile::~OutputFile() {
  if (fd >= 0) {
    ::close(fd);
  }
  if (!placed && !tempPath.empty()) {
    ::unlink(tempPath.c_str());
  }
  forgetTemporary(record);
}

bool startOutput(const std::string& finalPath, OutputFile& out, std::string& error) {
  if (holdsNul(finalPath)) {
    error = systemError(EINVAL);
    return false;
  }
  removeTemporariesOnSignals();
  // Copied first: once the temporary file exists, out must own it without
  // allocating, so that running out of memory cannot leave it behind.
  out.finalPath = finalPath;
  RecordedTemporary temp = createRecordedTemporary(folderOf(finalPath));
  if (temp.fd < 0) {
    error = systemError(errno);
    return false;
  }
  out.tempPath = std::move(temp.path);
  out.fd = temp.fd;
  out.record = temp.slot;
  out.mode = newFilePermissions();
  return true;
}

bool finishOutput(OutputFile& out, bool replace, std::string& error) {
  if (::fchmod(out.fd, finalPermissions(out, replace)) != 0 || ::fsync(out.fd) != 0) {
    error = systemError(errno);
    return false;
  }
  const int fd = out.fd;
  out.fd = -1;
  if (::close(fd) != 0) {
    error = systemError(errno);
    return false;
  }
  // Checked again: something may have taken the name since the first look.
  error = outputProblem(out.finalPath, replace);
  if (!error.empty()) {
    return false;
  }
  const bool renamed = replace
                           ? ::rename(out.tempPath.c_str(), out.finalPath.c_str()) == 0
                           : platform::renameNoReplace(out.tempPath.c_str(), out.finalPath.c_str());
  if (!renamed) {
    const int cause = errno;
    error = cause == EEXIST ? outputProblem(out.finalPath, false) : systemError(cause);
    if (error.empty()) {
      error = systemError(cause);
    }
    return false;
  }
  out.placed = true;
  forgetTemporary(out.record);
  out.record = -1;
  syncFolder(folderOf(out.finalPath));
  return true;
}

}  // namespace quarnel::pack
