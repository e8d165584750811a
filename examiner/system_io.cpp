// The real file system behind ExaminerIo.
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include "examiner/examiner_io.h"
#include "platform/descriptor_io.h"
#include "platform/file_status.h"

namespace quarnel {
namespace {

std::FILE* openInputFile(const std::string& name) {
  const int fd = platform::openWithoutWaiting(name.c_str(), O_RDONLY);
  if (fd < 0) {
    return nullptr;
  }
  platform::FileStatus info;
  // Directories and streams that cannot seek (pipes, terminals) cannot be
  // walked: the walk starts by measuring the file.
  if (!platform::statusOfDescriptor(fd, info) || info.kind == platform::FileKind::directory ||
      !platform::seeksToStart(fd)) {
    ::close(fd);
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, "rb");
  if (file == nullptr) {
    ::close(fd);
  }
  return file;
}

int openOutputFile(const std::string& name, std::FILE* examined) {
  // Opened without truncation, so that the file being examined can be
  // recognised, under whatever name, before a byte of it is lost.
  const int fd = platform::openWithoutWaiting(name.c_str(), O_WRONLY | O_CREAT);
  if (fd < 0) {
    return -1;
  }
  platform::FileStatus output;
  platform::FileStatus input;
  const bool known = platform::statusOfDescriptor(fd, output);
  const bool isExamined = examined != nullptr &&
                          platform::statusOfDescriptor(::fileno(examined), input) && known &&
                          platform::sameFile(output.identity, input.identity);
  if (!known || isExamined ||
      (output.kind == platform::FileKind::regular && !platform::truncateFile(fd))) {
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
