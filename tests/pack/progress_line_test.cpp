// The progress line followed step by step on a clock the test moves: nothing
// before the delay, a draw once it has passed, redraws no closer together
// than the interval, a shorter line covering the end of a longer one, and a
// wipe that leaves the row empty.
#include "pack/progress_line.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace quarnel::pack {
namespace {

using std::chrono::milliseconds;
using namespace std::string_literals;

// A terminal stand-in and a clock that moves only when told.
class Progress : public testing::Test {
 protected:
  Progress() : out_(std::tmpfile()) {}
  ~Progress() override { std::fclose(out_); }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  ProgressLine start(milliseconds delay, bool enabled = true) {
    ProgressSettings settings;
    settings.enabled = enabled;
    settings.delay = delay;
    settings.redrawInterval = milliseconds(100);
    settings.now = [this] { return now_; };
    settings.out = out_;
    return startProgress(std::move(settings));
  }
  void advance(milliseconds step) { now_ += step; }

  // Everything drawn since the last call.
  std::string drawn() {
    std::fflush(out_);
    const long end = std::ftell(out_);
    std::string text(static_cast<std::size_t>(end - read_), '\0');
    std::fseek(out_, read_, SEEK_SET);
    const std::size_t got = std::fread(text.data(), 1, text.size(), out_);
    text.resize(got);
    std::fseek(out_, 0, SEEK_END);
    read_ = end;
    return text;
  }

 private:
  std::FILE* out_;
  long read_ = 0;
  std::chrono::steady_clock::time_point now_{std::chrono::seconds(1000)};
};

constexpr std::uint64_t mebibyte = 1024 * 1024;

TEST_F(Progress, NothingBeforeTheDelayThenADrawWithTheRate) {
  ProgressLine line = start(milliseconds(500));
  advance(milliseconds(499));
  updateProgress(line, 1, 10, mebibyte);
  EXPECT_EQ(drawn(), "");
  advance(milliseconds(1501));
  updateProgress(line, 2, 10, 4 * mebibyte);
  EXPECT_EQ(drawn(), "\rquarnel-pack: 2/10 sections, 4.0 MiB, 2.0 MiB/s");
}

TEST_F(Progress, RedrawsNoSoonerThanTheIntervalAndCoversALongerLine) {
  ProgressLine line = start(milliseconds(0));
  advance(milliseconds(1000));
  updateProgress(line, 9, 10, 100 * mebibyte);
  EXPECT_EQ(drawn(), "\rquarnel-pack: 9/10 sections, 100.0 MiB, 100.0 MiB/s");
  advance(milliseconds(99));
  updateProgress(line, 10, 10, 100 * mebibyte);
  EXPECT_EQ(drawn(), "") << "redrawn within the interval";
  advance(milliseconds(18901));
  updateProgress(line, 10, 10, 100 * mebibyte);
  // 20 seconds: the line is one character shorter, so a space covers its end.
  EXPECT_EQ(drawn(), "\rquarnel-pack: 10/10 sections, 100.0 MiB, 5.0 MiB/s ");
  clearProgress(line);
  EXPECT_EQ(drawn(), "\r" + std::string(50, ' ') + "\r");
  clearProgress(line);
  EXPECT_EQ(drawn(), "") << "wiped twice";
}

// With no delay the first update draws at once, even before the clock has
// moved; the rate is left out until time has passed.
TEST_F(Progress, ZeroDelayDrawsAtTheFirstUpdate) {
  ProgressLine line = start(milliseconds(0));
  updateProgress(line, 1, 3, 0);
  EXPECT_EQ(drawn(), "\rquarnel-pack: 1/3 sections, 0.0 MiB");
  clearProgress(line);
  EXPECT_EQ(drawn(), "\r" + std::string(35, ' ') + "\r");
}

TEST_F(Progress, NeverDrawnWhenNotEnabled) {
  ProgressLine line = start(milliseconds(0), false);
  for (int i = 0; i < 5; ++i) {
    advance(milliseconds(1000));
    updateProgress(line, 1, 3, mebibyte);
  }
  clearProgress(line);
  EXPECT_EQ(drawn(), "");
}

TEST_F(Progress, AWipeBeforeAnyDrawPrintsNothing) {
  ProgressLine line = start(milliseconds(500));
  clearProgress(line);
  EXPECT_EQ(drawn(), "");
}

}  // namespace
}  // namespace quarnel::pack
