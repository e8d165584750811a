/*
 * Turns a yes into a file holding the section's decoded bytes, asking for names until one opens or
 * the user gives up. Once a file is open there is one attempt, and a shortfall is reported, not
 * retried.
 */
#include "examiner/save_dialogue.h"

#include <unistd.h>

#include "platform/descriptor_io.h"

namespace quarnel {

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
    // An unusable name fails like a refused open, without reaching openOutput.
    const int fd = isUsableName(name) ? io.openOutput(name, examined) : -1;
    if (fd >= 0) {
      // Straight to the descriptor, so that the count is what the system accepted.
      const auto written = static_cast<std::uint32_t>(platform::writeAll(fd, data, size).written);
      // Closing can report a delayed write error, so a full count alone does not prove success.
      const bool closed = ::close(fd) == 0;
      std::fprintf(console.out, "%u bytes written.\n", written);
      if (written < size || !closed) {
        std::fprintf(console.out, "warning: could not write all %u bytes to ", size);
        printWithName(console, "", name, "\n");
      }
      return;
    }
    printWithName(console, "file ", name, " cannot be opened for writing!  Try again (y/n)? ");
    // The end of input gives '\0', which is not a no: the loop repeats and readSaveName ends it.
    if (isNo(readAnswer(console))) {
      return;
    }
  }
}

}  // namespace quarnel
