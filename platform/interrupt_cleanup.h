// Running a clean-up when the user or the system ends the run: on POSIX the
// signals that end a process by default but for SIGKILL and the crash
// signals (SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1,
// SIGUSR2, SIGXCPU, SIGXFSZ); on Windows Ctrl-C, Ctrl-Break, the console's
// window closed, log-off and shut-down.
//
// POSIX: the clean-up runs in a signal handler, on whichever thread takes
// the signal (worker threads block them all, see AllSignalsBlocked), and
// must do only what a handler may (unlink(2)); the process then ends by
// the same signal, so its parent sees it die as it would have without the
// handler. A signal ignored when the handler is installed stays ignored,
// and one someone else handles stays theirs.
// Windows: the clean-up runs on a thread of the system's making, and then
// the process ends as it would have (status STATUS_CONTROL_C_EXIT).
#pragma once

namespace quarnel::platform {

using Cleanup = void (*)();

// Idempotent; the first call's cleanup is the one that runs.
void runOnInterrupt(Cleanup cleanup);

// While one lives, the clean-up cannot run on this or another thread
// (POSIX: the signals are blocked on this thread, where the handler would
// run; Windows: a lock the clean-up takes, and keeps, is held). What the
// clean-up reads is changed only under one.
class InterruptsHeld {
 public:
  InterruptsHeld();
  ~InterruptsHeld();
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;

 private:
  alignas(8) unsigned char saved_[128];
};

// Blocks every signal on this thread while it lives, for the threads it
// starts to inherit (nothing on Windows, which has no signal masks).
class AllSignalsBlocked {
 public:
  AllSignalsBlocked();
  ~AllSignalsBlocked();
  AllSignalsBlocked(const AllSignalsBlocked&) = delete;
  AllSignalsBlocked& operator=(const AllSignalsBlocked&) = delete;

 private:
  alignas(8) unsigned char saved_[128];
};

}  // namespace quarnel::platform
