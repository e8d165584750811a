// The records are plain char arrays with a "used" flag; the handler reads
// only those, and the thread that writes them has the signals blocked
// while it does.
#include "pack/io/signal_cleanup.h"

#include <limits.h>
#include <signal.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/file_names.h"
#include "platform/interrupt_cleanup.h"

namespace quarnel::pack {
namespace {

// create holds one temporary file at a time and extract one per output
// being put in place; a few records are plenty.
constexpr int recordCount = 4;

struct Record {
  volatile sig_atomic_t used = 0;
  std::intptr_t handle = -1;
  char path[PATH_MAX] = {};
};

Record records[recordCount];

void removeRecordedTemporaries() {
  for (Record& record : records) {
    if (record.used != 0) {
      platform::removeOpenFile(record.handle, record.path);
    }
  }
}

}  // namespace

void removeTemporariesOnSignals() {
  platform::runOnInterrupt(removeRecordedTemporaries);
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
  const platform::InterruptsHeld held;
  for (int i = 0; i < recordCount; ++i) {
    Record& record = records[i];
    if (record.used != 0) {
      continue;
    }
    std::memcpy(record.path, folder.data(), folder.size());
    std::memcpy(record.path + folder.size(), suffix, sizeof suffix);
    temp.fd = platform::createUniqueFile(record.path);
    if (temp.fd >= 0) {
      record.handle = platform::systemHandleOf(temp.fd);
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
