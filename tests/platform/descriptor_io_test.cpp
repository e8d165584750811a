// The shared descriptor calls: an open that does not wait for a FIFO's peer
// yet leaves the descriptor blocking, and a write loop that delivers
// everything through a pipe that takes it in pieces, or says where it
// stopped.
#include "platform/descriptor_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/run_program.h"

namespace quarnel::platform {
namespace {

TEST(OpenWithoutWaiting, AFifoWithoutWriterOpensAtOnceAndThenBlocks) {
  test::TempFolder folder;
  const std::string fifo = (folder / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int fd = openWithoutWaiting(fifo.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  const int flags = ::fcntl(fd, F_GETFL);
  EXPECT_EQ(flags & O_NONBLOCK, 0);
  EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  ::close(fd);
}

TEST(OpenWithoutWaiting, AMissingFileFailsWithItsErrno) {
  test::TempFolder folder;
  errno = 0;
  EXPECT_EQ(openWithoutWaiting((folder / "missing").c_str(), O_RDONLY), -1);
  EXPECT_EQ(errno, ENOENT);
}

TEST(OpenWithoutWaiting, CreatesWithTheUsualPermissions) {
  test::TempFolder folder;
  const mode_t mask = ::umask(022);
  const int fd = openWithoutWaiting((folder / "new").c_str(), O_WRONLY | O_CREAT);
  ::umask(mask);
  ASSERT_GE(fd, 0);
  struct stat info {};
  ASSERT_EQ(::fstat(fd, &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
  ::close(fd);
}

// Far more than a pipe holds, so the writes come back short or wait for the
// reader; every byte must arrive in order.
TEST(WriteAll, DeliversEverythingThroughAPipe) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  std::vector<std::uint8_t> bytes(1 << 20);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  }
  std::vector<std::uint8_t> received;
  std::thread reader([&] {
    std::uint8_t chunk[1000];
    for (ssize_t n = 0; (n = ::read(ends[0], chunk, sizeof chunk)) > 0;) {
      received.insert(received.end(), chunk, chunk + n);
    }
  });
  const WriteOutcome outcome = writeAll(ends[1], bytes.data(), bytes.size());
  ::close(ends[1]);
  reader.join();
  ::close(ends[0]);
  EXPECT_EQ(outcome.written, bytes.size());
  EXPECT_EQ(outcome.error, 0);
  EXPECT_EQ(received, bytes);
}

TEST(WriteAll, AFullDeviceStopsWithItsErrno) {
  const int fd = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  const std::uint8_t bytes[3] = {1, 2, 3};
  const WriteOutcome outcome = writeAll(fd, bytes, sizeof bytes);
  ::close(fd);
  EXPECT_EQ(outcome.written, 0u);
  EXPECT_EQ(outcome.error, ENOSPC);
}

TEST(WriteAll, NothingToWriteSucceedsOnAnyDescriptor) {
  const WriteOutcome outcome = writeAll(-1, nullptr, 0);
  EXPECT_EQ(outcome.written, 0u);
  EXPECT_EQ(outcome.error, 0);
}

}  // namespace
}  // namespace quarnel::platform
