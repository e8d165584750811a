// What the examiner needs from the world around it: its console streams and
// its way of opening files. The real program passes standard input, standard
// output and the file system (systemIo); tests and fuzz harnesses pass their
// own, so that a run never touches anything they did not give it.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace quarnel {

struct ExaminerIo {
  std::FILE* consoleIn;
  std::FILE* consoleOut;
  // Opens the file to examine for binary reading; nullptr when it cannot be
  // opened or is no file (a directory, a pipe). The examiner closes it.
  std::function<std::FILE*(const std::string& name)> openInput;
  // Opens a file to save into, created or emptied, as a descriptor for
  // unbuffered writes; -1 when it cannot be opened or is the file being
  // examined, which is then left as it was. The examiner closes it.
  std::function<int(const std::string& name, std::FILE* examined)> openOutput;
};

// Standard input, standard output and the real file system.
ExaminerIo systemIo();

}  // namespace quarnel
