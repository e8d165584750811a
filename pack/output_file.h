// Output files that appear only whole. Each is written to a temporary file
// with a short name of its own (".quarnel-XXXXXX", so any legal final name
// works) in the folder of its final name, synced to disk, and only then
// given the final name: without -f by an operation that cannot replace
// (renameat2 with RENAME_NOREPLACE, or link and unlink where the file
// system lacks it), with -f by rename. So a final name never holds a short
// file, even after kill -9; a failure, or any signal that ends the run but
// SIGKILL and the crash signals, removes the temporary file (see
// signal_cleanup.h).
//
// Only a regular file is ever replaced: a directory, symbolic link, FIFO,
// socket or device at a final name is refused and left as it is.
#pragma once

#include <cstdint>
#include <string>

#include "pack/file_access.h"

namespace quarnel::pack {

// Why nothing may be written to path, or "" when it may: path is free, or
// (with replace) a regular file. E.g. "file exists (use -f to overwrite)",
// "is a symbolic link, not a regular file; left as it is", "Not a
// directory". existing gets the identity of a regular file found there.
std::string outputProblem(const std::string& path, bool replace, FileIdentity* existing = nullptr);

// A file under construction; removed unless put in place.
struct OutputFile {
  std::string finalPath;
  std::string tempPath;
  int fd = -1;
  int record = -1;  // its name's record for the signal handler
  bool placed = false;
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();
};

// Creates the temporary file for finalPath in its folder.
bool startOutput(const std::string& finalPath, OutputFile& out, std::string& error);

// Gives the file the usual permissions (0666 less the umask), syncs it and
// puts it at its final name; replace as for outputProblem, checked again
// just before.
bool finishOutput(OutputFile& out, bool replace, std::string& error);

}  // namespace quarnel::pack
