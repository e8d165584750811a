// The file system as the commands use it: inputs opened for reading (never
// a directory), folders made as `mkdir -p` makes them, and the write loop.
// Output files are in output_file.h.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/file_ptr.h"
#include "platform/file_status.h"

namespace quarnel::pack {

using platform::FilePtr;

// The text of an errno value, e.g. "No such file or directory".
std::string systemError(int error);

// Whether name holds a NUL byte, where the system would take it to end: such
// a name is refused (EINVAL) by every call here and in output_file.h, so
// that no shorter name is ever used in its place.
bool holdsNul(const std::string& name);

// nullptr, with error set, when name cannot be opened or is a directory.
// A FIFO is waited on until its writer opens it, as cat does.
FilePtr openForReading(const std::string& name, std::string& error);

// The open descriptor fd as a file to read, or nullptr with error set (fd
// closed) when it is a directory or cannot be used.
FilePtr readingFrom(int fd, std::string& error);

using platform::FileIdentity;
using platform::sameFile;

FileIdentity identityOf(std::FILE* file);

// Creates path and any missing parents; true when it exists as a folder.
bool makeDirectories(const std::string& path, std::string& error);

// All of file's remaining bytes appended to bytes; false, with error set,
// when a read fails. May throw std::bad_alloc.
bool readWholeFile(std::FILE* file, std::vector<std::uint8_t>& bytes, std::string& error);

bool writeAll(int fd, const std::uint8_t* bytes, std::size_t size, std::string& error);

}  // namespace quarnel::pack
