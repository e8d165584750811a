// Permission bits of new files. Windows keeps none but "read-only": there
// the mask is 0 and setting bits on an open file does nothing, so a file
// made there is writable by its owner like any other new file.
#pragma once

namespace quarnel::platform {

// The process's file-creation mask. It can only be read by setting it, so
// it is read once, on the first call; call that on the thread that makes
// files before any other thread runs.
unsigned creationMask();

// Gives the file open on fd the permission bits (0777); false with errno set.
bool setPermissions(int fd, unsigned bits);

}  // namespace quarnel::platform
