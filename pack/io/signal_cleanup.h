// Temporary files that no signal but SIGKILL and the crash signals leaves
// behind: SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1,
// SIGUSR2, SIGXCPU and SIGXFSZ remove them, and on Windows Ctrl-C,
// Ctrl-Break and a closed console do (platform/interrupt_cleanup.h).
// Their names are recorded, before the files exist, in fixed static
// storage; the handler does nothing but remove the recorded files (on
// Windows closing their handles too) and then end the process by the same
// signal, so the parent sees it die as it would have without the handler.
// A signal that was ignored when the handlers were installed (nohup, a
// background job) stays ignored.
//
// On POSIX the handler must run on the thread that creates the files,
// between its steps: worker threads block every signal (see
// ordered_work.h), and the creation itself runs with those signals
// blocked, so a signal never falls between a file's creation and the
// record of its name. On Windows the creation holds the lock the handler
// takes.
#pragma once

#include <string>

namespace quarnel::pack {

// Idempotent; call before the first temporary file is made.
void removeTemporariesOnSignals();

struct RecordedTemporary {
  int fd = -1;    // open for writing, or -1 with errno set
  int slot = -1;  // where the name is recorded
  std::string path;
};

// Creates a new file named ".quarnel-XXXXXX" (unique) in folder, mode 0600,
// with its name recorded. Fails with EMFILE when every record is in use.
RecordedTemporary createRecordedTemporary(const std::string& folder);

// Drops the record, once the file has been renamed or removed.
void forgetTemporary(int slot);

}  // namespace quarnel::pack
