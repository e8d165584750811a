// Shared pieces of the quarnel-pack end-to-end tests: running the built
// binary in a folder, and taking a snapshot of everything in that folder so
// a test can state exactly which files a run leaves behind.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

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

// The given files with the written ones added or replacing them.
inline Files merged(Files given, const Files& written) {
  for (const auto& [name, bytes] : written) {
    given[name] = bytes;
  }
  return given;
}

}  // namespace quarnel::test
