// Output files that appear only whole. Each is written to a temporary file
// with a short name of its own (".quarnel-XXXXXX", so any legal final name
// works) in the folder of its final name, synced to disk, and only then
// given the final name: without -f by an operation that cannot replace
// (renameat2 with RENAME_NOREPLACE, or link and unlink where the file
// system lacks it; MoveFileEx on Windows), with -f by one that replaces. So a final name never
// holds a short file, even after kill -9; a failure, or any signal that ends the run but SIGKILL
// and the crash signals, removes the temporary file, and so do Ctrl-C and a closed console on
// Windows (see signal_cleanup.h).
//
// Only a regular file is ever replaced: a directory, symbolic link, FIFO,
// socket or device at a final name is refused and left as it is; on
// Windows that includes the reserved device names (NUL, CON, COM1, ...),
// which name a device in every folder.
//
// A new file gets the usual permissions, 0666 less the umask, unless the
// command gives others (optimize gives its input's). A file replaced with -f
// keeps no permission bit it did not have, so -f never lets more people
// read or write it. The bits are set on the temporary file before it is
// named, so the final name never has wider ones, not even for a moment.
// (Windows keeps no such bits: see platform/permissions.h.)
#pragma once

#include <cstdint>
#include <string>

#include "pack/io/file_access.h"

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
  int record = -1;    // its name's record for the signal handler
  unsigned mode = 0;  // its permission bits if new; startOutput sets the usual ones
  bool placed = false;
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();
};

// Creates the temporary file for finalPath in its folder.
bool startOutput(const std::string& finalPath, OutputFile& out, std::string& error);

// The permissions a new file gets: 0666 less the umask.
unsigned newFilePermissions();

// Gives the file its permissions (mode, less any bit a file it replaces
// lacks), syncs it and puts it at its final name; replace as for
// outputProblem, checked again just before.
bool finishOutput(OutputFile& out, bool replace, std::string& error);

}  // namespace quarnel::pack
