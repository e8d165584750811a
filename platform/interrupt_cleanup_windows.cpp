// The console runs a control handler on a thread of its own, at any moment:
// it and the code that changes what the clean-up reads take one lock. The
// handler never gives it back, so nothing new is recorded between the
// clean-up and the end of the process.
#include <windows.h>

#include "platform/interrupt_cleanup.h"

namespace quarnel::platform {
namespace {

SRWLOCK cleanupLock = SRWLOCK_INIT;
Cleanup theCleanup = nullptr;

BOOL WINAPI cleanUpOnControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      AcquireSRWLockExclusive(&cleanupLock);
      theCleanup();
      // Ended here, with the status the system's own handler gives, so that
      // no caller can take an interrupted run for a finished one (under
      // wine the default handler was seen to end it with status 0).
      TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
      break;
    default:
      break;
  }
  return FALSE;  // the next handler, the system's, deals with the rest
}

}  // namespace

void runOnInterrupt(Cleanup cleanup) {
  if (theCleanup != nullptr) {
    return;
  }
  theCleanup = cleanup;
  SetConsoleCtrlHandler(cleanUpOnControl, TRUE);
}

InterruptsHeld::InterruptsHeld() : saved_{} {
  AcquireSRWLockExclusive(&cleanupLock);
}

InterruptsHeld::~InterruptsHeld() {
  ReleaseSRWLockExclusive(&cleanupLock);
}

AllSignalsBlocked::AllSignalsBlocked() : saved_{} {}

AllSignalsBlocked::~AllSignalsBlocked() = default;

}  // namespace quarnel::platform
