#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <cstring>

#include "platform/interrupt_cleanup.h"

namespace quarnel::platform {
namespace {

// A closed pipe on standard error (SIGPIPE) or a file-size limit (SIGXFSZ)
// ends a run as surely as SIGTERM does.
constexpr int cleanupSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGPIPE, SIGALRM,
                                  SIGTERM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ};

Cleanup theCleanup = nullptr;

extern "C" void cleanUpAndDie(int signalNumber) {
  const int savedErrno = errno;
  theCleanup();
  // SA_RESETHAND has put back the default action; the signal is blocked
  // while this runs and is delivered, fatally, as soon as it returns.
  ::raise(signalNumber);
  errno = savedErrno;
}

sigset_t cleanupSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int s : cleanupSignals) {
    sigaddset(&set, s);
  }
  return set;
}

static_assert(sizeof(sigset_t) <= 128, "room for a signal set");

void blockOnThisThread(const sigset_t& set, unsigned char* saved) {
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &set, &before);
  std::memcpy(saved, &before, sizeof before);
}

void restoreOnThisThread(const unsigned char* saved) {
  sigset_t before;
  std::memcpy(&before, saved, sizeof before);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace

void runOnInterrupt(Cleanup cleanup) {
  if (theCleanup != nullptr) {
    return;
  }
  theCleanup = cleanup;
  struct sigaction action {};
  action.sa_handler = cleanUpAndDie;
  action.sa_mask = cleanupSignalSet();
  action.sa_flags = static_cast<int>(SA_RESETHAND);
  for (const int s : cleanupSignals) {
    struct sigaction previous {};
    // Only a default action is replaced: an ignored signal stays ignored,
    // and a handler someone else installed (a profiler's) stays theirs.
    if (::sigaction(s, nullptr, &previous) == 0 && (previous.sa_flags & SA_SIGINFO) == 0 &&
        previous.sa_handler == SIG_DFL) {
      ::sigaction(s, &action, nullptr);
    }
  }
}

InterruptsHeld::InterruptsHeld() : saved_{} {
  blockOnThisThread(cleanupSignalSet(), saved_);
}

InterruptsHeld::~InterruptsHeld() {
  restoreOnThisThread(saved_);
}

AllSignalsBlocked::AllSignalsBlocked() : saved_{} {
  sigset_t every;
  sigfillset(&every);
  blockOnThisThread(every, saved_);
}

AllSignalsBlocked::~AllSignalsBlocked() {
  restoreOnThisThread(saved_);
}

}  // namespace quarnel::platform
