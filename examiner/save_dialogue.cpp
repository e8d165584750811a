#include "examiner/save_dialogue.h"

#include <cerrno>

#include <unistd.h>

namespace quarnel {
namespace {

// Writes straight to the descriptor, so that the count is what the system
// accepted. Stops at the first error.
std::uint32_t writeAll(int fd, const std::uint8_t* data, std::uint32_t size) {
  std::uint32_t written = 0;
  while (written < size) {
    const ssize_t n = ::write(fd, data + written, size - written);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      break;
    }
    written += static_cast<std::uint32_t>(n);
  }
  return written;
}

}  // namespace

void offerSave(Console& console, const ExaminerIo& io, std::FILE* examined,
               const std::uint8_t* data, std::uint32_t size) {
  prompt(console, "Save decompressed data (y/n)? ");
  if (isYes(readAnswer(console))) {
    saveDecompressed(console, io, examined, data, size);
  }
}

void saveDecompressed(Console& console, const ExaminerIo& io, std::FILE* examined,
                      const std::uint8_t* data, std::uint32_t size) {
  for (;;) {
    prompt(console, "Enter filename: ");
    if (!readSaveName(console)) {
      return;  // the end of input: nothing was typed for this save
    }
    const std::string name = console.inputLine;
    const int fd = isUsableName(name) ? io.openOutput(name, examined) : -1;
    if (fd >= 0) {
      const std::uint32_t written = writeAll(fd, data, size);
      const bool closed = ::close(fd) == 0;
      std::fprintf(console.out, "%u bytes written.\n", written);
      if (written < size || !closed) {
        std::fprintf(console.out, "warning: could not write all %u bytes to ", size);
        printWithName(console, "", name, "\n");
      }
      return;
    }
    printWithName(console, "file ", name, " cannot be opened for writing!  Try again (y/n)? ");
    if (isNo(readAnswer(console))) {
      return;
    }
  }
}

}  // namespace quarnel
