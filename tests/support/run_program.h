// Runs a built program as a user would: arguments, standard input fed from
// bytes (or closed), a working folder, and its whole output captured.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace quarnel::test {

struct ProgramRun {
  int exitStatus = -1;  // -1 when the program did not exit normally
  std::string out;
  std::string err;
};

inline std::string readWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeWholeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Runs program with args in folder. stdinBytes, when given, is all of its
// standard input; without it standard input is /dev/null.
inline ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                             const std::filesystem::path& folder,
                             const std::optional<std::string>& stdinBytes = std::nullopt) {
  namespace fs = std::filesystem;
  char scratchTemplate[] = "/tmp/quarnel-run-XXXXXX";
  const fs::path scratch = ::mkdtemp(scratchTemplate);
  const fs::path inPath = scratch / "stdin";
  const fs::path outPath = scratch / "stdout";
  const fs::path errPath = scratch / "stderr";
  writeWholeFile(inPath, stdinBytes.value_or(""));

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  ProgramRun run;
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = ::open(stdinBytes ? inPath.c_str() : "/dev/null", O_RDONLY);
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
        ::dup2(err, 2) < 0 || ::chdir(folder.c_str()) != 0) {
      ::_exit(127);
    }
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    run.exitStatus = WEXITSTATUS(status);
  }
  run.out = readWholeFile(outPath);
  run.err = readWholeFile(errPath);
  fs::remove_all(scratch);
  return run;
}

// A fresh empty folder, removed with everything in it when the fixture goes.
class TempFolder {
 public:
  TempFolder() {
    char pathTemplate[] = "/tmp/quarnel-test-XXXXXX";
    path_ = ::mkdtemp(pathTemplate);
  }
  ~TempFolder() { std::filesystem::remove_all(path_); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace quarnel::test
