// runInOrder for any count of threads and items: every item is worked on
// exactly once, before it is consumed, items are consumed in the order they
// were filled, and no more are in flight at once than the ring holds. And
// when fill, work or consume throws, on whichever thread: the exception
// reaches the caller, every worker has been joined by then, and the items
// consumed before it are a prefix of the stream, in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "pack/work/ordered_work.h"

namespace quarnel::pack {
namespace {

struct Item {
  std::size_t number = 0;
  std::size_t worked = 0;  // times work ran on this filling of the slot
  std::size_t square = 0;
};

struct OrderCase {
  unsigned threads;
  std::size_t items;
  std::size_t slotsEach;
};

void PrintTo(const OrderCase& c, std::ostream* os) {
  *os << c.threads << " threads, " << c.items << " items, " << c.slotsEach << " slots each";
}

class RunInOrder : public testing::TestWithParam<OrderCase> {};

TEST_P(RunInOrder, WorksEachItemOnceAndConsumesInFillOrder) {
  // Plain copies: a lambda cannot capture a structured binding on every compiler.
  const unsigned threads = GetParam().threads;
  const std::size_t items = GetParam().items;
  const std::size_t slotsEach = GetParam().slotsEach;
  std::size_t filled = 0;
  std::size_t consumed = 0;
  std::size_t mostInFlight = 0;
  std::atomic<std::size_t> workRuns{0};
  bool allWell = true;
  runInOrder<Item>(
      threads,
      [&](Item& item) {
        if (filled == items) {
          return false;
        }
        item = Item{filled++, 0, 0};
        mostInFlight = std::max(mostInFlight, filled - consumed);
        return true;
      },
      [&](Item& item) {
        ++item.worked;
        item.square = item.number * item.number;
        ++workRuns;
      },
      [&](Item& item) {
        allWell = allWell && item.number == consumed && item.worked == 1 &&
                  item.square == item.number * item.number;
        ++consumed;
      },
      slotsEach);
  EXPECT_TRUE(allWell);
  EXPECT_EQ(consumed, items);
  EXPECT_EQ(workRuns.load(), items);
  EXPECT_LE(mostInFlight, threads <= 1 ? 1 : slotsEach * threads);
}

std::string orderCaseName(const testing::TestParamInfo<OrderCase>& param) {
  return std::to_string(param.param.threads) + "Threads" + std::to_string(param.param.items) +
         "Items" + std::to_string(param.param.slotsEach) + "Slots";
}

INSTANTIATE_TEST_SUITE_P(ThreadsAndItems, RunInOrder,
                         testing::Values(OrderCase{1, 0, 2}, OrderCase{1, 5, 2}, OrderCase{2, 0, 2},
                                         OrderCase{2, 1, 2}, OrderCase{2, 1000, 2},
                                         OrderCase{2, 1000, 1}, OrderCase{3, 7, 2},
                                         OrderCase{8, 5000, 2}, OrderCase{8, 5000, 4},
                                         OrderCase{32, 3, 4}),
                         orderCaseName);

// --- Failures.

enum class Thrower : std::uint8_t { work, fill, consume };
enum class Failure : std::uint8_t { outOfMemory, other };

struct FailureCase {
  Thrower thrower;
  Failure failure;
  unsigned threads;
  std::size_t slotsEach;
  std::size_t failAt;  // the item whose fill, work or consume throws
};

void PrintTo(const FailureCase& c, std::ostream* os) {
  const char* const throwers[] = {"work", "fill", "consume"};
  *os << throwers[static_cast<int>(c.thrower)] << " throws "
      << (c.failure == Failure::outOfMemory ? "bad_alloc" : "runtime_error") << " at item "
      << c.failAt << ", " << c.threads << " threads, " << c.slotsEach << " slots each";
}

constexpr std::size_t failureItems = 300;

[[noreturn]] void fail(Failure failure) {
  if (failure == Failure::outOfMemory) {
    throw std::bad_alloc();
  }
  throw std::runtime_error("item failed");
}

// Threads other than the caller that have run work() and not yet ended: a
// thread_local object's destructor runs as its thread ends, before a join
// of it returns.
std::atomic<int> liveWorkers{0};

struct WorkerMark {
  WorkerMark() { ++liveWorkers; }
  ~WorkerMark() { --liveWorkers; }
  WorkerMark(const WorkerMark&) = delete;
  WorkerMark& operator=(const WorkerMark&) = delete;
};

void markWorker(std::thread::id caller) {
  if (std::this_thread::get_id() != caller) {
    thread_local const WorkerMark mark;
    static_cast<void>(mark);
  }
}

class RunInOrderFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(RunInOrderFailure, ReachesTheCallerAfterEveryWorkerIsJoined) {
  const FailureCase c = GetParam();
  const std::thread::id caller = std::this_thread::get_id();
  std::size_t filled = 0;
  std::vector<std::size_t> consumed;
  std::atomic<std::size_t> workRuns{0};
  bool allWell = true;
  std::exception_ptr thrown;
  try {
    runInOrder<Item>(
        c.threads,
        [&](Item& item) {
          if (filled == failureItems) {
            return false;
          }
          if (c.thrower == Thrower::fill && filled == c.failAt) {
            fail(c.failure);
          }
          item = Item{filled++, 0, 0};
          return true;
        },
        [&](Item& item) {
          markWorker(caller);
          ++item.worked;
          ++workRuns;
          if (c.thrower == Thrower::work && item.number == c.failAt) {
            fail(c.failure);
          }
          item.square = item.number * item.number;
        },
        [&](Item& item) {
          allWell = allWell && item.worked == 1 && item.square == item.number * item.number;
          if (c.thrower == Thrower::consume && item.number == c.failAt) {
            fail(c.failure);
          }
          consumed.push_back(item.number);
        },
        c.slotsEach);
  } catch (...) {
    thrown = std::current_exception();
  }
  EXPECT_EQ(liveWorkers.load(), 0);
  ASSERT_TRUE(thrown != nullptr);
  if (c.failure == Failure::outOfMemory) {
    EXPECT_THROW(std::rethrow_exception(thrown), std::bad_alloc);
  } else {
    EXPECT_THROW(std::rethrow_exception(thrown), std::runtime_error);
  }
  // A prefix of the stream, in order, that stops before the failed item.
  EXPECT_LE(consumed.size(), c.failAt);
  for (std::size_t i = 0; i < consumed.size(); ++i) {
    EXPECT_EQ(consumed[i], i);
  }
  EXPECT_TRUE(allWell);
  // No item is worked on that was not filled, and none twice.
  EXPECT_LE(workRuns.load(), filled);
  if (c.threads <= 1 && c.thrower != Thrower::fill) {
    EXPECT_EQ(consumed.size(), c.failAt);  // one at a time: everything before it
  }
}

std::vector<FailureCase> failureCases() {
  std::vector<FailureCase> cases;
  for (const Thrower thrower : {Thrower::work, Thrower::fill, Thrower::consume}) {
    for (const Failure failure : {Failure::outOfMemory, Failure::other}) {
      for (const unsigned threads : {1u, 2u, 8u}) {
        for (const std::size_t slotsEach : {std::size_t{1}, std::size_t{2}, std::size_t{4}}) {
          for (const std::size_t failAt : {std::size_t{0}, std::size_t{1}, std::size_t{7},
                                           std::size_t{150}, failureItems - 1}) {
            cases.push_back({thrower, failure, threads, slotsEach, failAt});
          }
        }
      }
    }
  }
  return cases;
}

std::string failureCaseName(const testing::TestParamInfo<FailureCase>& param) {
  const FailureCase& c = param.param;
  const char* const throwers[] = {"Work", "Fill", "Consume"};
  std::string name = throwers[static_cast<int>(c.thrower)];
  name += c.failure == Failure::outOfMemory ? "OutOfMemory" : "Other";
  name += "At";
  name += std::to_string(c.failAt);
  name += "With";
  name += std::to_string(c.threads);
  name += "Threads";
  name += std::to_string(c.slotsEach);
  name += "Slots";
  return name;
}

INSTANTIATE_TEST_SUITE_P(ThrowersAndThreads, RunInOrderFailure, testing::ValuesIn(failureCases()),
                         failureCaseName);

// One item fails while the other thread still works on the item before it:
// whichever thread had which, the run ends with the failure once that item
// is done, and never waits for the failed item's slot.
TEST(RunInOrderFailure, AFailureWhileAnEarlierItemIsInFlightEndsTheRun) {
  std::size_t filled = 0;
  std::size_t consumed = 0;
  std::atomic<bool> secondFailed{false};
  bool thrown = false;
  try {
    runInOrder<Item>(
        2,
        [&](Item& item) {
          if (filled == 2) {
            return false;
          }
          item = Item{filled++, 0, 0};
          return true;
        },
        [&](Item& item) {
          if (item.number == 1) {
            secondFailed = true;
            throw std::bad_alloc();
          }
          // Item 0 is finished only once item 1 has failed, whichever
          // thread runs which.
          while (!secondFailed) {
            std::this_thread::yield();
          }
        },
        [&](Item&) { ++consumed; }, 1);
  } catch (const std::bad_alloc&) {
    thrown = true;
  }
  EXPECT_TRUE(thrown);
  EXPECT_LE(consumed, 1u);
}

}  // namespace
}  // namespace quarnel::pack
