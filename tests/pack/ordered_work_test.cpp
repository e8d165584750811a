// runInOrder for any count of threads and items: every item is worked on
// exactly once, before it is consumed, items are consumed in the order they
// were filled, and no more are in flight at once than the ring holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "pack/ordered_work.h"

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
  const auto [threads, items, slotsEach] = GetParam();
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

}  // namespace
}  // namespace quarnel::pack
