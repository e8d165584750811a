// Temporary files put in place by a rename that replaces, or without -f by
// one that cannot (platform/rename_no_replace.h).
#include "pack/io/output_file.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "pack/io/signal_cleanup.h"
#include "pack/text/messages.h"
#include "platform/descriptor_io.h"
#include "platform/file_names.h"
#include "platform/permissions.h"
#include "platform/rename_no_replace.h"

namespace quarnel::pack {
namespace {

std::string folderOf(const std::string& path) {
  const std::string folder = std::filesystem::path(path).parent_path().string();
  return folder.empty() ? "." : folder;
}

constexpr unsigned permissionBits = 0777;

// out's bits, less those the regular file it is to replace lacks.
unsigned finalPermissions(const OutputFile& out, bool replace) {
  platform::FileStatus info;
  if (replace && platform::statusOfPath(out.finalPath.c_str(), false, info) &&
      info.kind == platform::FileKind::regular) {
    return out.mode & info.permissions & permissionBits;
  }
  return out.mode & permissionBits;
}

}  // namespace

// The mask is read on the calling thread at its first output file; worker
// threads make no files.
unsigned newFilePermissions() {
  return 0666U & ~platform::creationMask();
}

std::string outputProblem(const std::string& path, bool replace, FileIdentity* existing) {
  if (holdsNul(path)) {
    return systemError(EINVAL);
  }
  platform::FileStatus info;
  if (!platform::statusOfPath(path.c_str(), false, info)) {
    return errno == ENOENT ? "" : systemError(errno);
  }
  if (info.kind != platform::FileKind::regular) {
    return describeNotRegularFile(info.kind);
  }
  if (!replace) {
    return fileExists;
  }
  if (existing != nullptr) {
    *existing = info.identity;
  }
  return "";
}

OutputFile::~OutputFile() {
  if (fd >= 0) {
    ::close(fd);
  }
  if (!placed && !tempPath.empty()) {
    platform::removeFile(tempPath.c_str());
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
  if (!platform::setPermissions(out.fd, finalPermissions(out, replace)) ||
      !platform::syncFile(out.fd)) {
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
                           ? platform::renameReplacing(out.tempPath.c_str(), out.finalPath.c_str())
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
  // Makes the new name durable; a failure here loses nothing already named.
  platform::syncFolder(folderOf(out.finalPath).c_str());
  return true;
}

}  // namespace quarnel::pack
