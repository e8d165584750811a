// Runs a built program as a user would: arguments, standard input fed from
// bytes, a file or closed, a working folder, and its whole output captured.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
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

// Whether this test program is built with a sanitizer.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool builtWithSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool builtWithSanitizer = true;
#else
inline constexpr bool builtWithSanitizer = false;
#endif
#else
inline constexpr bool builtWithSanitizer = false;
#endif

// Whether the code under test runs under a sanitizer, which reserves far
// more address space than any limit a test would set: this test program's
// own, or the programs it starts when QUARNEL_TEST_PROGRAMS_SANITIZED is set
// (scripts/test.sh runs the release build's end-to-end tests so against
// the thread-sanitized quarnel-pack).
inline bool underSanitizer() {
  const char* programs = std::getenv("QUARNEL_TEST_PROGRAMS_SANITIZED");
  return builtWithSanitizer || (programs != nullptr && *programs != '\0');
}

// How a run's standard streams and limits are set up. By default standard
// input is /dev/null and standard output and error are captured.
struct RunSetup {
  std::optional<std::string> stdinBytes;  // all of standard input, when given
  std::string stdinPath = "/dev/null";    // read when no bytes are given
  std::uint64_t stdinStart = 0;           // standard input's position as the program starts
  std::string stdoutPath;                 // written instead of capturing, when given
  bool closeStdin = false;                // run with descriptor 0 closed
  bool closeStdout = false;               // run with descriptor 1 closed
  bool closeStderr = false;               // run with descriptor 2 closed
  std::uint64_t addressSpaceLimit = 0;    // RLIMIT_AS in bytes; 0 for none
  // RLIMIT_STACK in bytes, which is also the size of each new thread's
  // stack; 0 to keep the one the test runs with.
  std::uint64_t stackLimit = 0;
  // RLIMIT_FSIZE in bytes, with SIGXFSZ ignored, so that a write past it
  // fails with EFBIG as on a full disk; 0 for none.
  std::uint64_t fileSizeLimit = 0;
  std::vector<std::string> environment;  // NAME=value added to the program's
  std::optional<mode_t> umask;           // the program's umask; the caller's when not given
};

// Runs program with args in folder as setup says.
inline ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                             const std::filesystem::path& folder, const RunSetup& setup) {
  namespace fs = std::filesystem;
  char scratchTemplate[] = "/tmp/quarnel-run-XXXXXX";
  const fs::path scratch = ::mkdtemp(scratchTemplate);
  const fs::path inPath = setup.stdinBytes ? scratch / "stdin" : fs::path(setup.stdinPath);
  const fs::path outPath =
      setup.stdoutPath.empty() ? scratch / "stdout" : fs::path(setup.stdoutPath);
  const fs::path errPath = scratch / "stderr";
  if (setup.stdinBytes) {
    writeWholeFile(inPath, *setup.stdinBytes);
  }

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  ProgramRun run;
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = ::open(inPath.c_str(), O_RDONLY);
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
        ::dup2(err, 2) < 0 || ::chdir(folder.c_str()) != 0 ||
        (setup.stdinStart != 0 && ::lseek(0, static_cast<off_t>(setup.stdinStart), SEEK_SET) < 0)) {
      ::_exit(127);
    }
    for (const int fd : {in, out, err}) {
      if (fd > 2) {
        ::close(fd);
      }
    }
    const bool closes[] = {setup.closeStdin, setup.closeStdout, setup.closeStderr};
    for (int fd = 0; fd < 3; ++fd) {
      if (closes[fd]) {
        ::close(fd);
      }
    }
    if (setup.addressSpaceLimit != 0) {
      const rlimit limit{setup.addressSpaceLimit, setup.addressSpaceLimit};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) {
        ::_exit(127);
      }
    }
    if (setup.stackLimit != 0) {
      const rlimit limit{setup.stackLimit, setup.stackLimit};
      if (::setrlimit(RLIMIT_STACK, &limit) != 0) {
        ::_exit(127);
      }
    }
    if (setup.fileSizeLimit != 0) {
      const rlimit limit{setup.fileSizeLimit, setup.fileSizeLimit};
      if (::signal(SIGXFSZ, SIG_IGN) == SIG_ERR || ::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        ::_exit(127);
      }
    }
    if (setup.umask) {
      ::umask(*setup.umask);
    }
    for (const auto& variable : setup.environment) {
      ::putenv(const_cast<char*>(variable.c_str()));
    }
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    run.exitStatus = WEXITSTATUS(status);
  }
  if (setup.stdoutPath.empty()) {
    run.out = readWholeFile(outPath);
  }
  run.err = readWholeFile(errPath);
  fs::remove_all(scratch);
  return run;
}

// Runs program with args in folder. stdinBytes, when given, is all of its
// standard input; without it standard input is /dev/null.
inline ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                             const std::filesystem::path& folder,
                             const std::optional<std::string>& stdinBytes = std::nullopt) {
  RunSetup setup;
  setup.stdinBytes = stdinBytes;
  return runProgram(program, args, folder, setup);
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

// The program an end-to-end test runs: the one built beside the tests, or,
// when QUARNEL_TEST_PROGRAMS names a folder, the launcher of that name in
// it, which runs the same program of another build (scripts/test.sh runs
// the tests so against the Windows build's programs, under wine). The path
// stays valid for the whole run.
inline const char* programUnderTest(const char* name, const char* built) {
  const char* folder = std::getenv("QUARNEL_TEST_PROGRAMS");
  if (folder == nullptr || *folder == '\0') {
    return built;
  }
  static std::map<std::string, std::string> launchers;
  return launchers.try_emplace(name, std::string(folder) + "/" + name).first->second.c_str();
}

}  // namespace quarnel::test

#if defined(QUARNEL_PACK_BUILT_PATH)
#define QUARNEL_PACK_PATH ::quarnel::test::programUnderTest("quarnel-pack", QUARNEL_PACK_BUILT_PATH)
#endif
#if defined(QUARNEL_BUILT_PATH)
#define QUARNEL_PATH ::quarnel::test::programUnderTest("quarnel", QUARNEL_BUILT_PATH)
#endif
