// The records are plain char arrays with a "used" flag; the handler reads
// only those, and the thread that writes them has the signals blocked
// while it does.
#include "pack/signal_cleanup.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quarnel::pack {
namespace {

// Every signal whose default action ends the process, but for those that
// mean a crash (SIGSEGV, SIGABRT and the like): a closed pipe on standard
// error (SIGPIPE) or a file-size limit (SIGXFSZ) ends a run as surely as
// SIGTERM does.
constexpr int cleanupSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGPIPE, SIGALRM,
                                  SIGTERM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ};

// create holds one temporary file at a time and extract one per output
// being put in place; a few records are plenty.
constexpr int recordCount = 4;

struct Record {
  volatile sig_atomic_t used = 0;
  char path[PATH_MAX] = {};
};

Record records[recordCount];

extern "C" void removeTemporariesAndDie(int signalNumber) {
  const int savedErrno = errno;
  for (Record& record : records) {
    if (record.used != 0) {
      ::unlink(record.path);
    }
  }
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

// Blocks the clean-up signals on this thread for its lifetime.
struct SignalsHeld {
  sigset_t before;
  SignalsHeld() {
    const sigset_t set = cleanupSignalSet();
    pthread_sigmask(SIG_BLOCK, &set, &before);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &before, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
};

}  // namespace

void removeTemporariesOnSignals() {
  static bool installed = false;
  if (installed) {
    return;
  }
  installed = true;
  struct sigaction action {};
  action.sa_handler = removeTemporariesAndDie;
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

RecordedTemporary createRecordedTemporary(const std::string& folder) {
  static constexpr char suffix[] = "/.quarnel-XXXXXX";
  RecordedTemporary temp;
  if (folder.size() + sizeof suffix > PATH_MAX) {
    errno = ENAMETOOLONG;
    return temp;
  }
  // Room for the name first: once the file exists nothing may fail.
  temp.path.reserve(folder.size() + sizeof suffix);
  const SignalsHeld held;
  for (int i = 0; i < recordCount; ++i) {
    Record& record = records[i];
    if (record.used != 0) {
      continue;
    }
    std::memcpy(record.path, folder.data(), folder.size());
    std::memcpy(record.path + folder.size(), suffix, sizeof suffix);
    temp.fd = ::mkostemp(record.path, O_CLOEXEC);
    if (temp.fd >= 0) {
      record.used = 1;
      temp.slot = i;
      temp.path = record.path;
    }
    return temp;
  }
  errno = EMFILE;
  return temp;
}

void forgetTemporary(int slot) {
  if (slot >= 0 && slot < recordCount) {
    records[slot].used = 0;
  }
}

}  // namespace quarnel::pack
