// Work on a stream of items with several threads while everything the user
// sees stays in the stream's order. The calling thread fills items one at a
// time (reading the input strictly forward), worker threads run the pure
// per-item work (and so does the calling thread while it would wait, when
// no worker is free to take the item: an item it takes holds up filling
// and consuming until it is done), and the calling thread consumes the
// finished items strictly in the order they were filled. So output,
// messages and files written are the same for any thread count; only the
// time differs.
//
// Worker threads take no signals, so a signal handler always runs on the
// calling thread, the one that opens and writes files.
//
// Memory is bounded: items live in a fixed ring of slots (slotsEach per
// thread, slotsPerThread unless the caller says), reused round and round;
// filling waits while every slot is taken. Nothing grows with the length of
// the stream.
//
// A failure on any thread ends the run on the calling thread: an exception
// that work() throws on a worker is carried back and thrown again by
// runInOrder as soon as the calling thread sees it, and one that fill,
// work or consume throws on the calling thread leaves runInOrder as it
// is. Either way no more work is handed out and every worker has finished
// its item and been joined before the exception leaves, so none outlives
// the slots it works on. Items consumed before that were consumed in order.
// A thread that cannot be started is done without: the calling thread and
// the workers it has take its share, with the same results.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/interrupt_cleanup.h"

namespace quarnel::pack {

inline constexpr std::size_t slotsPerThread = 2;

namespace ordered_work_detail {

using platform::AllSignalsBlocked;

// The workers of one run. However the run ends, normally or by an
// exception, the destructor tells them to stop and joins them: a
// std::thread destroyed while joinable would end the process.
struct Workers {
  std::mutex& lock;
  std::condition_variable& workAdded;
  bool& ended;
  std::vector<std::thread> threads;

  Workers(std::mutex& l, std::condition_variable& added, bool& e)
      : lock(l), workAdded(added), ended(e) {}
  ~Workers() {
    {
      const std::lock_guard<std::mutex> guard(lock);
      ended = true;
    }
    workAdded.notify_all();
    for (std::thread& thread : threads) {
      thread.join();
    }
  }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  // Starts up to count threads running loop; fewer when the system has no
  // more to give, which changes how long the run takes but nothing else.
  template <typename Loop>
  void start(unsigned count, const Loop& loop) {
    try {
      threads.reserve(count);
    } catch (const std::bad_alloc&) {
      return;
    }
    const AllSignalsBlocked blocked;
    for (unsigned i = 0; i < count; ++i) {
      try {
        threads.emplace_back(loop);
      } catch (const std::system_error&) {
        return;
      } catch (const std::bad_alloc&) {
        return;
      }
    }
  }
};

}  // namespace ordered_work_detail

// fill(Slot&) -> bool: puts the next item into the slot, on the calling
//   thread; false when there are no more (the slot is then left unused).
// work(Slot&): the item's work; runs on any thread, touching only its slot.
// consume(Slot&): on the calling thread, in fill order.
// With threads <= 1 everything runs on the calling thread, one item at a time.
template <typename Slot, typename Fill, typename Work, typename Consume>
void runInOrder(unsigned threads, Fill fill, Work work, Consume consume,
                std::size_t slotsEach = slotsPerThread) {
  if (threads <= 1) {
    Slot slot;
    while (fill(slot)) {
      work(slot);
      consume(slot);
    }
    return;
  }

  const std::size_t ringSize = (slotsEach < 1 ? 1 : slotsEach) * threads;
  std::vector<Slot> slots(ringSize);
  std::vector<unsigned char> done(ringSize, 0);  // guarded by lock
  std::mutex lock;
  std::condition_variable workAdded;  // a slot was filled, or no more work is handed out
  std::condition_variable workDone;   // a slot's work finished, or a worker failed
  std::size_t filled = 0;             // slots [consumed, filled) are in use
  std::size_t claimed = 0;            // slots [consumed, claimed) have been taken up
  unsigned idle = 0;                  // workers waiting for work, or woken and not yet running
  bool ended = false;                 // no more work is handed out
  std::exception_ptr failure;         // the first a worker's work() threw

  const auto workLoop = [&] {
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
      ++idle;
      workAdded.wait(guard, [&] { return claimed < filled || ended; });
      --idle;
      if (ended) {
        return;
      }
      const std::size_t index = claimed++ % ringSize;
      guard.unlock();
      std::exception_ptr thrown;
      try {
        work(slots[index]);
      } catch (...) {
        thrown = std::current_exception();
      }
      guard.lock();
      if (thrown) {
        // The slot is never done: the calling thread throws instead of
        // waiting for it, and the other workers stop after their item.
        if (!failure) {
          failure = thrown;
        }
        ended = true;
        workAdded.notify_all();
        workDone.notify_all();
        return;
      }
      done[index] = 1;
      workDone.notify_all();
    }
  };

  // Declared after everything the workers touch, so they are joined first.
  ordered_work_detail::Workers workers(lock, workAdded, ended);
  // The calling thread is one of the threads: it starts threads - 1
  // workers and, rather than wait for the oldest item, works on one that
  // no worker has taken yet. So -T N keeps N threads busy, not N + 1, and
  // the thread that fills and consumes is never the one left without a core.
  workers.start(threads - 1, workLoop);

  std::size_t consumed = 0;
  bool moreToFill = true;
  for (;;) {
    // Only this thread moves filled and consumed, so reading them unlocked is safe.
    while (moreToFill && filled - consumed < ringSize) {
      Slot& slot = slots[filled % ringSize];
      moreToFill = fill(slot);
      if (!moreToFill) {
        break;
      }
      const std::lock_guard<std::mutex> guard(lock);
      if (failure) {
        std::rethrow_exception(failure);
      }
      ++filled;
      workAdded.notify_one();
    }
    if (consumed == filled) {
      break;
    }
    const std::size_t index = consumed % ringSize;
    {
      std::unique_lock<std::mutex> guard(lock);
      while (done[index] == 0) {
        if (failure) {
          std::rethrow_exception(failure);
        }
        // Items the idle workers will take are left to them.
        if (filled - claimed <= idle) {
          workDone.wait(guard);
          continue;
        }
        const std::size_t taken = claimed++ % ringSize;
        guard.unlock();
        work(slots[taken]);
        guard.lock();
        done[taken] = 1;
      }
      done[index] = 0;
    }
    consume(slots[index]);
    ++consumed;
  }
}

}  // namespace quarnel::pack
