// The real file system behind ExaminerIo.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "examiner/examiner_io.h"
#include "platform/descriptor_io.h"

namespace quarnel {
namespace {

std::FILE* openInputFile(const std::string& name) {
  const int fd = platform::openWithoutWaiting(name.c_str(), O_RDONLY);
  if (fd < 0) {
    return nullptr;
  }
  struct stat info {};
  // Directories and streams that cannot seek (pipes, terminals) cannot be
  // walked: the walk starts by measuring the file.
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode) || ::lseek(fd, 0, SEEK_END) < 0 ||
      ::lseek(fd, 0, SEEK_SET) < 0) {
    ::close(fd);
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, "rb");
  if (file == nullptr) {
    ::close(fd);
  }
  return file;
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int openOutputFile(const std::string& name, std::FILE* examined) {
  // Opened without truncation, so that the file being examined can be
  // recognised, under whatever name, before a byte of it is lost.
  const int fd = platform::openWithoutWaiting(name.c_str(), O_WRONLY | O_CREAT);
  if (fd < 0) {
    return -1;
  }
  struct stat output {};
  struct stat input {};
  const bool known = ::fstat(fd, &output) == 0;
  const bool isExamined = examined != nullptr && ::fstat(::fileno(examined), &input) == 0 &&
                          known && sameFile(output, input);
  if (!known || isExamined || (S_ISREG(output.st_mode) && ::ftruncate(fd, 0) != 0)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

ExaminerIo systemIo() {
  return {stdin, stdout, openInputFile, openOutputFile};
}

}  // namespace quarnel
