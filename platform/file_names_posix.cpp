/*
 * Creates and removes names and syncs folders, mostly through one system call each, whose errno
 * reaches the caller untouched.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_names.h"

namespace quarnel::platform {

std::FILE* openScratchFile() {
  return std::tmpfile();
}

int createUniqueFile(char* pathTemplate) {
  return ::mkostemp(pathTemplate, O_CLOEXEC);
}

bool removeFile(const char* path) {
  return ::unlink(path) == 0;
}

std::intptr_t systemHandleOf(int fd) {
  // The descriptor itself serves as the handle here, and removeOpenFile ignores it.
  return fd;
}

void removeOpenFile(std::intptr_t, const char* path) {
  ::unlink(path);
}

bool makeFolder(const char* path) {
  // The process's umask narrows this mode.
  return ::mkdir(path, 0777) == 0;
}

void syncFolder(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

}  // namespace quarnel::platform
