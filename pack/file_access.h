// The file system as the commands use it: inputs opened for reading (never
// a directory), folders made as `mkdir -p` makes them, and outputs that are
// either created new (never replacing anything) or written whole to a
// temporary file beside their final name and renamed into place, so that a
// failure never leaves a partial file under the name the user gave.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/file_ptr.h"

namespace quarnel::pack {

using platform::FilePtr;

// The text of an errno value, e.g. "No such file or directory".
std::string systemError(int error);

// nullptr, with error set, when name cannot be opened or is a directory.
FilePtr openForReading(const std::string& name, std::string& error);

struct FileIdentity {
  bool known = false;
  dev_t device = 0;
  ino_t inode = 0;
};

FileIdentity identityOf(std::FILE* file);
FileIdentity identityOfPath(const std::string& path);  // follows symbolic links
bool sameFile(const FileIdentity& a, const FileIdentity& b);

enum class PathKind : std::uint8_t { missing, directory, other };
PathKind kindOfPath(const std::string& path);  // does not follow a final symbolic link

// Creates path and any missing parents; true when it exists as a folder.
bool makeDirectories(const std::string& path, std::string& error);

bool writeAll(int fd, const std::uint8_t* bytes, std::size_t size, std::string& error);

// A file under construction. Unless committed, it is removed when this goes.
struct TemporaryFile {
  std::string path;
  int fd = -1;
  bool committed = false;
  TemporaryFile() = default;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile();
};

// Creates a new uniquely named file in the folder of finalPath.
bool createTemporaryBeside(const std::string& finalPath, TemporaryFile& temp, std::string& error);

// Gives temp the usual permissions, flushes it to disk and renames it to
// finalPath, replacing whatever entry held that name.
bool commitTemporary(TemporaryFile& temp, const std::string& finalPath, std::string& error);

// Opens path as a new file; fails (EEXIST) when anything already has the name.
int createExclusive(const std::string& path, std::string& error);

}  // namespace quarnel::pack
