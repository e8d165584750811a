// The progress line followed step by step on a clock the test moves: nothing
// before the delay, a draw once it has passed, redraws no closer together
// than the interval, a shorter line covering the end of a longer one, a
// wipe that leaves the row empty, the time left as the given clock has it,
// a new count per file, and a line cut to the row's width.
#include "pack/text/progress_line.h"
#include "platform/file_names.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace quarnel::pack {
namespace {

using std::chrono::milliseconds;
using namespace std::string_literals;

// A terminal stand-in and a clock that moves only when told.
class Progress : public testing::Test {
 protected:
  Progress() : out_(platform::openScratchFile()) {}
  ~Progress() override {
    wipeProgressLine();  // the row is kept across lines: leave it empty
    if (out_ != nullptr) {
      std::fclose(out_);
    }
  }
  void SetUp() override { ASSERT_NE(out_, nullptr) << "no scratch file"; }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  ProgressLine start(milliseconds delay, std::optional<std::uint64_t> total = std::nullopt,
                     bool enabled = true, std::size_t width = 0) {
    ProgressSettings settings;
    settings.enabled = enabled;
    settings.delay = delay;
    settings.redrawInterval = milliseconds(100);
    settings.now = [this] { return now_; };
    settings.out = out_;
    settings.width = width;
    return startProgress(std::move(settings), total);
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

// A carriage return, length spaces and a carriage return.
std::string wipe(std::size_t length) {
  std::string text(length + 2, ' ');
  text.front() = '\r';
  text.back() = '\r';
  return text;
}

TEST_F(Progress, NothingBeforeTheDelayThenADrawWithTheRate) {
  ProgressLine line = start(milliseconds(500));
  advance(milliseconds(499));
  updateProgress(line, 1, mebibyte);
  EXPECT_EQ(drawn(), "");
  advance(milliseconds(1501));
  updateProgress(line, 2, 4 * mebibyte);
  EXPECT_EQ(drawn(), "\rquarnel-pack: 4.0 MiB, 2 sections, 2.0 MiB/s");
}

TEST_F(Progress, RedrawsNoSoonerThanTheIntervalAndCoversALongerLine) {
  ProgressLine line = start(milliseconds(0), 100 * mebibyte);
  advance(milliseconds(1000));
  updateProgress(line, 9, 90 * mebibyte);
  EXPECT_EQ(drawn(), "\rquarnel-pack: 90% of 100.0 MiB, 9 sections, 90.0 MiB/s, 0:01 left");
  advance(milliseconds(99));
  updateProgress(line, 10, 100 * mebibyte);
  EXPECT_EQ(drawn(), "") << "redrawn within the interval";
  advance(milliseconds(18901));
  updateProgress(line, 10, 100 * mebibyte);
  // 20 seconds, all done: no time left, so spaces cover the end of the longer line.
  EXPECT_EQ(drawn(),
            "\rquarnel-pack: 100% of 100.0 MiB, 10 sections, 5.0 MiB/s" + std::string(10, ' '));
  clearProgress(line);
  EXPECT_EQ(drawn(), wipe(55));
  clearProgress(line);
  EXPECT_EQ(drawn(), "") << "wiped twice";
}

// With no delay the first update draws at once, even before the clock has
// moved; the rate is left out until time has passed.
TEST_F(Progress, ZeroDelayDrawsAtTheFirstUpdate) {
  ProgressLine line = start(milliseconds(0), 3 * mebibyte);
  updateProgress(line, 1, 0);
  EXPECT_EQ(drawn(), "\rquarnel-pack: 0% of 3.0 MiB, 1 section");
  clearProgress(line);
  EXPECT_EQ(drawn(), wipe(38));
}

// The time left is the given clock's: the bytes still to do at the rate so
// far, shown once the rate has been measured for a second, and gone again
// once everything is done.
TEST_F(Progress, TimeLeftFromTheGivenClock) {
  ProgressLine line = start(milliseconds(0), 100 * mebibyte);
  advance(milliseconds(500));
  updateProgress(line, 1, 10 * mebibyte);
  EXPECT_EQ(drawn(), "\rquarnel-pack: 10% of 100.0 MiB, 1 section, 20.0 MiB/s");
  advance(milliseconds(500));
  updateProgress(line, 2, 20 * mebibyte);
  EXPECT_EQ(drawn(), "\rquarnel-pack: 20% of 100.0 MiB, 2 sections, 20.0 MiB/s, 0:04 left");
  advance(milliseconds(59000));
  updateProgress(line, 3, 30 * mebibyte);
  // 70 MiB at 30 MiB a minute: 140 seconds; a space covers the end of the longer line.
  EXPECT_EQ(drawn(), "\rquarnel-pack: 30% of 100.0 MiB, 3 sections, 0.5 MiB/s, 2:20 left ");
  advance(milliseconds(3540000));
  updateProgress(line, 4, 40 * mebibyte);
  // 40 MiB in an hour: 60 MiB more take an hour and a half.
  EXPECT_EQ(drawn(), "\rquarnel-pack: 40% of 100.0 MiB, 4 sections, 0.0 MiB/s, 1:30:00 left");
}

// Each file of a run is a count of its own, with its name and total: the
// rate starts again, while the delay runs from the start of the run.
TEST_F(Progress, ANewCountPerFile) {
  ProgressLine line = start(milliseconds(1500));
  advance(milliseconds(1000));
  startCount(line, "a.dat", 2 * mebibyte);
  advance(milliseconds(400));
  updateProgress(line, 1, mebibyte);
  EXPECT_EQ(drawn(), "") << "before the run's delay";
  clearProgress(line);
  startCount(line, "b.dat", 4 * mebibyte);
  advance(milliseconds(1000));
  updateProgress(line, 2, mebibyte);
  EXPECT_EQ(drawn(), "\rquarnel-pack: b.dat: 25% of 4.0 MiB, 2 sections, 1.0 MiB/s, 0:03 left");
  clearProgress(line);
  EXPECT_EQ(drawn(), wipe(69));
  startCount(line, "standard input", std::nullopt);
  advance(milliseconds(2000));
  updateProgress(line, 7, 3 * mebibyte);
  EXPECT_EQ(drawn(), "\rquarnel-pack: standard input: 3.0 MiB, 7 sections, 1.5 MiB/s");
}

// A line as wide as the row would wrap, and a carriage return could not
// take it back: the label goes first, then the end of the line.
TEST_F(Progress, CutToTheWidthOfTheRow) {
  struct WidthCase {
    std::size_t width;
    std::string text;
  };
  const std::string full = "quarnel-pack: a.dat: 50% of 2.0 MiB, 1 section, 1.0 MiB/s, 0:01 left";
  const std::string bare = "quarnel-pack: 50% of 2.0 MiB, 1 section, 1.0 MiB/s, 0:01 left";
  const WidthCase cases[] = {
      {0, full},
      {full.size() + 1, full},
      {full.size(), bare},
      {bare.size() + 1, bare},
      {bare.size(), bare.substr(0, bare.size() - 1)},
      {20, "quarnel-pack: 50% o"},
  };
  for (const WidthCase& c : cases) {
    ProgressLine line = start(milliseconds(0), std::nullopt, true, c.width);
    startCount(line, "a.dat", 2 * mebibyte);
    advance(milliseconds(1000));
    updateProgress(line, 1, mebibyte);
    EXPECT_EQ(drawn(), "\r" + c.text) << c.width;
    clearProgress(line);
    EXPECT_EQ(drawn(), wipe(c.text.size())) << c.width;
  }
}

// Whichever line is on the row, wipeProgressLine (which every message
// calls first) clears it, and the next update draws again at once.
TEST_F(Progress, WipedFromAnywhereThenDrawnAgain) {
  ProgressLine line = start(milliseconds(0));
  advance(milliseconds(1000));
  updateProgress(line, 1, mebibyte);
  EXPECT_EQ(drawn(), "\rquarnel-pack: 1.0 MiB, 1 section, 1.0 MiB/s");
  wipeProgressLine();
  EXPECT_EQ(drawn(), wipe(43));
  wipeProgressLine();
  EXPECT_EQ(drawn(), "");
  advance(milliseconds(1));
  updateProgress(line, 2, 2 * mebibyte);
  EXPECT_EQ(drawn(), "\rquarnel-pack: 2.0 MiB, 2 sections, 2.0 MiB/s") << "not held back";
}

TEST_F(Progress, NeverDrawnWhenNotEnabled) {
  ProgressLine line = start(milliseconds(0), 3 * mebibyte, false);
  for (int i = 0; i < 5; ++i) {
    advance(milliseconds(1000));
    updateProgress(line, 1, mebibyte);
  }
  clearProgress(line);
  EXPECT_EQ(drawn(), "");
}

TEST_F(Progress, AWipeBeforeAnyDrawPrintsNothing) {
  ProgressLine line = start(milliseconds(500));
  clearProgress(line);
  wipeProgressLine();
  EXPECT_EQ(drawn(), "");
}

}  // namespace
}  // namespace quarnel::pack
