// Names in folders: a new file under a unique name, a folder, a removal,
// and making a folder's entries durable. Names are UTF-8.
#pragma once

#include <cstdint>
#include <cstdio>

namespace quarnel::platform {

// A new file with no name, open for reading and writing in binary mode,
// gone when closed: the system's temporary folder holds it meanwhile.
// nullptr with errno set on failure.
std::FILE* openScratchFile();

// Creates a new file, mode 0600, open for reading and writing and not
// inherited, at pathTemplate, whose last six characters ("XXXXXX") are
// replaced in place by ones that make the name new. -1 with errno set on
// failure. On Windows the file is open with delete sharing, so that
// removeFile can take it away while it is still being written.
int createUniqueFile(char* pathTemplate);

// Removes the name path. Safe in a POSIX signal handler (unlink(2)).
bool removeFile(const char* path);

// What removeOpenFile needs besides the name of a file still open as fd;
// taken once, when the file is made, so that the clean-up never looks fd up.
std::intptr_t systemHandleOf(int fd);

// Removes the name path of a file this process still has open, for the
// interrupt clean-up. On POSIX the name goes at once (unlink(2)). On
// Windows the name of an open file stays until its last handle is closed,
// and the process that ends may have its handles closed only after its
// parent has seen it end (wine does so), so the handle is closed here: the
// name is gone before the process ends.
void removeOpenFile(std::intptr_t handle, const char* path);

// Makes the folder path; false with errno set (EEXIST when the name is
// taken).
bool makeFolder(const char* path);

// Makes the entries of the folder path durable; best effort. Windows has
// no such call: the rename is made with write-through instead.
void syncFolder(const char* path);

}  // namespace quarnel::platform
