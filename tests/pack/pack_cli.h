// Shared pieces of the quarnel-pack end-to-end tests: running the built
// binary in a folder, also with a terminal on standard output or error, and
// taking a snapshot of everything in that folder so a test can state exactly
// which files a run leaves behind.
#pragma once

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "quarnel/encode.h"
#include "tests/support/run_program.h"

namespace quarnel::test {

// Relative path -> contents; a folder appears as "path/" with no contents.
using Files = std::map<std::string, std::string>;

inline ProgramRun runPack(const std::vector<std::string>& args, const std::filesystem::path& folder,
                          const std::optional<std::string>& stdinBytes = std::nullopt) {
  return runProgram(QUARNEL_PACK_PATH, args, folder, stdinBytes);
}

inline void writeFiles(const std::filesystem::path& folder, const Files& files) {
  for (const auto& [name, bytes] : files) {
    const std::filesystem::path path = folder / name;
    if (name.back() == '/') {
      std::filesystem::create_directories(path);
      continue;
    }
    std::filesystem::create_directories(path.parent_path());
    writeWholeFile(path, bytes);
  }
}

// Everything under folder; symbolic links are listed as "-> target", and
// FIFOs, sockets and devices (never opened) as "(fifo)", "(socket)",
// "(device)".
inline Files snapshot(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  Files files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // Lexically: fs::relative would resolve a symbolic link to its target.
    const std::string name = entry.path().lexically_relative(folder).string();
    if (entry.is_symlink()) {
      files[name] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      files[name + "/"] = "";
    } else if (entry.is_fifo()) {
      files[name] = "(fifo)";
    } else if (entry.is_socket()) {
      files[name] = "(socket)";
    } else if (!entry.is_regular_file()) {
      files[name] = "(device)";
    } else {
      files[name] = readWholeFile(entry.path());
    }
  }
  return files;
}

struct TerminalRun {
  int exitStatus = -1;
  std::string terminal;  // what the terminal got
  std::string file;      // what the other of standard output and error got
};

// What else a run on a terminal gets.
struct TerminalSetup {
  std::vector<std::string> environment;   // NAME=value added to the program's
  bool bothOnTerminal = false;            // standard output and error on the one terminal
  std::optional<std::string> stdinBytes;  // fed through a pipe, when given
  std::string stdinPath = "/dev/null";    // read when no bytes are given
  off_t stdinSkip = 0;                    // where in stdinPath the program finds itself
  unsigned short columns = 0;             // the terminal's width; 0 for none stated
};

// Runs quarnel-pack with descriptor onTerminal (1 or 2) on a terminal and
// the other of the two in a file (or, as setup says, on the terminal too).
inline TerminalRun runOnATerminal(const std::vector<std::string>& args,
                                  const std::filesystem::path& folder, int onTerminal,
                                  const TerminalSetup& setup = {}) {
  TerminalRun result;
  int terminal = -1;
  int inside = -1;
  struct winsize size {};
  size.ws_col = setup.columns;
  size.ws_row = setup.columns == 0 ? 0 : 24;
  if (::openpty(&terminal, &inside, nullptr, nullptr, &size) != 0) {
    ADD_FAILURE() << "openpty failed";
    return result;
  }
  int input[2] = {-1, -1};
  if (setup.stdinBytes && ::pipe(input) != 0) {
    ADD_FAILURE() << "pipe failed";
    return result;
  }
  std::vector<char*> argv = {const_cast<char*>(QUARNEL_PACK_PATH)};
  for (const std::string& a : args) {
    argv.push_back(const_cast<char*>(a.c_str()));
  }
  argv.push_back(nullptr);
  const std::filesystem::path otherPath = folder / ".other";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(terminal);
    const int none = setup.stdinBytes ? input[0] : ::open(setup.stdinPath.c_str(), O_RDONLY);
    const int other = ::open(otherPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (none < 0 || other < 0 || ::dup2(none, 0) < 0 || ::dup2(inside, onTerminal) < 0 ||
        ::dup2(setup.bothOnTerminal ? inside : other, 3 - onTerminal) < 0 ||
        ::chdir(folder.c_str()) != 0) {
      ::_exit(127);
    }
    if (setup.stdinBytes) {
      ::close(input[0]);
      ::close(input[1]);
    } else if (setup.stdinSkip != 0 && ::lseek(0, setup.stdinSkip, SEEK_SET) < 0) {
      ::_exit(127);
    }
    for (const std::string& variable : setup.environment) {
      ::putenv(const_cast<char*>(variable.c_str()));
    }
    ::execv(QUARNEL_PACK_PATH, argv.data());
    ::_exit(127);
  }
  ::close(inside);
  pid_t writer = -1;
  if (setup.stdinBytes) {
    // A process of its own feeds the pipe, so that neither side waits on
    // the other while this one reads the terminal.
    ::close(input[0]);
    writer = ::fork();
    if (writer == 0) {
      ::close(terminal);
      const std::string& bytes = *setup.stdinBytes;
      for (std::size_t at = 0; at < bytes.size();) {
        const ssize_t n = ::write(input[1], bytes.data() + at, bytes.size() - at);
        if (n <= 0) {
          ::_exit(1);
        }
        at += static_cast<std::size_t>(n);
      }
      ::_exit(0);
    }
    ::close(input[1]);
  }
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(terminal, buffer, sizeof buffer);
    if (n <= 0) {
      break;  // EIO once the program has exited and closed its end
    }
    result.terminal.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(terminal);
  int status = 0;
  if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    result.exitStatus = WEXITSTATUS(status);
  }
  if (writer > 0) {
    ::waitpid(writer, &status, 0);
  }
  result.file = readWholeFile(otherPath);
  std::filesystem::remove(otherPath);
  return result;
}

// The given files with the written ones added or replacing them.
inline Files merged(Files given, const Files& written) {
  for (const auto& [name, bytes] : written) {
    given[name] = bytes;
  }
  return given;
}

// One sound section of size bytes drawn from five letters by seed: small
// sections that differ from seed to seed, for placing in test files.
inline std::string lettersSection(std::uint32_t seed, std::size_t size) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> content(size);
  for (std::uint8_t& b : content) {
    b = static_cast<std::uint8_t>('a' + random() % 5);
  }
  const EncodedSection encoded = encodeSection(content);
  EXPECT_EQ(encoded.status, EncodeStatus::ok);
  return {encoded.bytes.begin(), encoded.bytes.end()};
}

// Whether the programs under test are the Windows build's, run under wine
// (scripts/test.sh sets QUARNEL_TEST_PROGRAMS_SYSTEM=windows then).
inline bool programsRunOnWindows() {
  const char* system = std::getenv("QUARNEL_TEST_PROGRAMS_SYSTEM");
  return system != nullptr && std::string(system) == "windows";
}

}  // namespace quarnel::test
