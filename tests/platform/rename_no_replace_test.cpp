// Putting a file at a name that must be free: both ways (the build's own and
// the link fallback, which other systems and QUARNEL_FORCE_LINK_RENAME use)
// move a file to a free name and leave anything already there untouched,
// whatever it is, and the moved file in its old place.
#include "platform/rename_no_replace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/run_program.h"

namespace quarnel::platform {
namespace {

// Runs the same tests against two rename functions, each handed in as a Way. Each test gets its
// own temporary folder in which SetUp has written a source file, calls the function through
// GetParam().rename, and then checks the return value and what lies on disk at the names involved;
// where the call must fail, errno is checked too. The small helpers write, read and probe files,
// so a result is judged by the file system and not by the return value alone.
void writeFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// lstat does not follow links, so a dangling symbolic link counts as existing.
bool exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

struct Way {
  const char* name;
  bool (*rename)(const char* from, const char* to);
};

// gtest finds this overload by argument-dependent lookup and uses it to show the parameter by
// name.
void PrintTo(const Way& way, std::ostream* out) {
  *out << way.name;
}

class RenameNoReplace : public ::testing::TestWithParam<Way> {
 protected:
  // Must stay declared before from and to, whose initializers use it.
  test::TempFolder folder;
  std::string from = (folder / ".tmp-source").string();
  std::string to = (folder / "final").string();

  void SetUp() override { writeFile(from, "new contents"); }
};

TEST_P(RenameNoReplace, MovesTheFileToAFreeName) {
  struct stat before {};
  ASSERT_EQ(::stat(from.c_str(), &before), 0);
  ASSERT_TRUE(GetParam().rename(from.c_str(), to.c_str())) << std::strerror(errno);
  EXPECT_FALSE(exists(from));
  struct stat after {};
  ASSERT_EQ(::lstat(to.c_str(), &after), 0);
  // The same inode means the file itself was moved, not copied; a link count of 1 means no second
  // name for it remains.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_nlink, 1u);
  EXPECT_EQ(readFile(to), "new contents");
}

// Whatever holds the final name stays exactly as it was, and so does the
// file that was to be moved.
TEST_P(RenameNoReplace, LeavesWhatHoldsTheNameAsItIs) {
  struct Holder {
    const char* what;
    // Plain function pointers: the lambdas below convert to them because they capture nothing, so
    // both paths come in as arguments.
    void (*make)(const std::string& at, const std::string& dir);
    void (*check)(const std::string& at, const std::string& dir);
  };
  const Holder holders[] = {
      {"regular file", [](const std::string& at, const std::string&) { writeFile(at, "old"); },
       [](const std::string& at, const std::string&) { EXPECT_EQ(readFile(at), "old"); }},
      {"empty file", [](const std::string& at, const std::string&) { writeFile(at, ""); },
       [](const std::string& at, const std::string&) {
         // readFile returns an empty string for a missing file too, so existence needs its own
         // check.
         EXPECT_TRUE(exists(at));
         EXPECT_EQ(readFile(at), "");
       }},
      {"directory",
       [](const std::string& at, const std::string&) { ASSERT_EQ(::mkdir(at.c_str(), 0700), 0); },
       [](const std::string& at, const std::string&) {
         struct stat info {};
         ASSERT_EQ(::lstat(at.c_str(), &info), 0);
         EXPECT_TRUE(S_ISDIR(info.st_mode));
       }},
      {"dangling symbolic link",
       [](const std::string& at, const std::string& dir) {
         ASSERT_EQ(::symlink((dir + "/nowhere").c_str(), at.c_str()), 0);
       },
       [](const std::string& at, const std::string& dir) {
         char target[4096] = {};
         // readlink adds no terminator; the zeroed buffer, with its last byte held back, supplies
         // one.
         ASSERT_GT(::readlink(at.c_str(), target, sizeof target - 1), 0);
         EXPECT_EQ(std::string(target), dir + "/nowhere");
         // A move that wrote through the link would have created this file.
         EXPECT_FALSE(exists(dir + "/nowhere"));
       }},
      {"symbolic link to a file",
       [](const std::string& at, const std::string& dir) {
         writeFile(dir + "/linked", "old");
         // The relative target is resolved from the link's own folder, so it means dir/linked.
         ASSERT_EQ(::symlink("linked", at.c_str()), 0);
       },
       [](const std::string& at, const std::string& dir) {
         struct stat info {};
         ASSERT_EQ(::lstat(at.c_str(), &info), 0);
         EXPECT_TRUE(S_ISLNK(info.st_mode));
         EXPECT_EQ(readFile(dir + "/linked"), "old");
       }},
      {"FIFO",
       [](const std::string& at, const std::string&) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); },
       [](const std::string& at, const std::string&) {
         // Only the type is looked at, since opening a FIFO to read would wait for a writer.
         struct stat info {};
         ASSERT_EQ(::lstat(at.c_str(), &info), 0);
         EXPECT_TRUE(S_ISFIFO(info.st_mode));
       }},
  };
  const std::string base = folder.path().string();
  for (const Holder& holder : holders) {
    SCOPED_TRACE(holder.what);
    // The description doubles as the file name, so the holders do not collide in the shared
    // folder.
    const std::string at = base + "/" + holder.what;
    holder.make(at, base);
    // Cleared so that a value left by an earlier call cannot pass for this one's.
    errno = 0;
    EXPECT_FALSE(GetParam().rename(from.c_str(), at.c_str()));
    EXPECT_EQ(errno, EEXIST);
    holder.check(at, base);
    // The next round also needs the source intact.
    EXPECT_EQ(readFile(from), "new contents");
  }
}

TEST_P(RenameNoReplace, FailsWithTheCauseAndMovesNothing) {
  const std::string missingFolder = (folder / "missing" / "final").string();
  errno = 0;
  EXPECT_FALSE(GetParam().rename(from.c_str(), missingFolder.c_str()));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(readFile(from), "new contents");

  const std::string missing = (folder / "missing-source").string();
  errno = 0;
  EXPECT_FALSE(GetParam().rename(missing.c_str(), to.c_str()));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(exists(to));
}

// The last argument names each case after its Way, which gives test names ending in /Build and
// /Link; gtest needs these names unique.
INSTANTIATE_TEST_SUITE_P(Ways, RenameNoReplace,
                         ::testing::Values(Way{"Build", renameNoReplace},
                                           Way{"Link", renameByLink}),
                         [](const ::testing::TestParamInfo<Way>& way) { return way.param.name; });

}  // namespace
}  // namespace quarnel::platform
