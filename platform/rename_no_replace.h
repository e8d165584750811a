// Putting a finished file at its name: one that must not already exist, or
// (with -f) one whose file it replaces. Names are UTF-8.
#pragma once

namespace quarnel::platform {

// Gives the file at from the name to, unless to exists (as anything: a
// file, a directory, a dangling symbolic link), which is then left as it
// is and errno is EEXIST. Uses renameat2 with RENAME_NOREPLACE where the
// system has it and the file system takes it, renameByLink elsewhere.
// Returns false with errno set on failure; from is then still in place.
bool renameNoReplace(const char* from, const char* to);

// The same by link(2), which cannot replace either, and unlink(2) of from.
// A file system without hard links fails the link (EPERM, EOPNOTSUPP) and
// nothing moves: there is no other way to take a name without the risk of
// replacing what another process put there meanwhile. (On Windows the
// link is CreateHardLink.)
bool renameByLink(const char* from, const char* to);

// Gives the file at from the name to, replacing a file there: rename(2);
// on Windows MoveFileEx with MOVEFILE_REPLACE_EXISTING, since its rename
// refuses an existing name. False with errno set.
bool renameReplacing(const char* from, const char* to);

}  // namespace quarnel::platform
