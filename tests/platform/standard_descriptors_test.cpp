// The start-up rule: every closed one of descriptors 0, 1 and 2 is open on
// /dev/null afterwards, read-only (so a write to a closed output still
// fails), and open ones are left as they are. Each case runs in a child, whose descriptors it may
// close.
#include "platform/standard_descriptors.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include <gtest/gtest.h>

namespace quarnel::platform {
namespace {

bool isDevNull(int fd) {
  struct stat info {};
  struct stat null {};
  return ::fstat(fd, &info) == 0 && ::stat("/dev/null", &null) == 0 && S_ISCHR(info.st_mode) &&
         info.st_rdev == null.st_rdev;
}

int accessMode(int fd) {
  return ::fcntl(fd, F_GETFL) & O_ACCMODE;
}

// Runs check in a child with the descriptors in closed shut first; the
// child's exit status is the number of the first failed expectation.
int inChild(const std::vector<int>& closed, int (*check)()) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    for (const int fd : closed) {
      ::close(fd);
    }
    ::_exit(check());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

TEST(EnsureStandardDescriptors, OpensEachClosedOneOnDevNull) {
  EXPECT_EQ(inChild({0, 1, 2},
                    [] {
                      if (!ensureStandardDescriptors())
                        return 1;
                      if (!isDevNull(0) || !isDevNull(1) || !isDevNull(2))
                        return 2;
                      if (accessMode(0) != O_RDONLY || accessMode(1) != O_RDONLY ||
                          accessMode(2) != O_RDONLY)
                        return 3;
                      // A file opened next cannot take a standard stream's place.
                      return ::open("/dev/null", O_RDONLY) > 2 ? 0 : 4;
                    }),
            0);
}

TEST(EnsureStandardDescriptors, FillsAGapAndLeavesTheOpenOnesAlone) {
  EXPECT_EQ(inChild({1},
                    [] {
                      struct stat before0 {};
                      struct stat before2 {};
                      ::fstat(0, &before0);
                      ::fstat(2, &before2);
                      if (!ensureStandardDescriptors() || !isDevNull(1))
                        return 1;
                      struct stat after0 {};
                      struct stat after2 {};
                      ::fstat(0, &after0);
                      ::fstat(2, &after2);
                      const bool same =
                          before0.st_ino == after0.st_ino && before0.st_dev == after0.st_dev &&
                          before2.st_ino == after2.st_ino && before2.st_dev == after2.st_dev;
                      return same ? 0 : 2;
                    }),
            0);
}

TEST(EnsureStandardDescriptors, ChangesNothingWhenAllAreOpen) {
  EXPECT_EQ(inChild({},
                    [] {
                      const int probe = ::open("/dev/null", O_RDONLY);
                      ::close(probe);
                      if (!ensureStandardDescriptors())
                        return 1;
                      // No descriptor was left open by the call.
                      const int next = ::open("/dev/null", O_RDONLY);
                      return next == probe ? 0 : 2;
                    }),
            0);
}

}  // namespace
}  // namespace quarnel::platform
