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
#pragma once

#include <pthread.h>
#include <signal.h>

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace quarnel::pack {

inline constexpr std::size_t slotsPerThread = 2;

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
  std::condition_variable workAdded;  // a slot was filled, or the stream ended
  std::condition_variable workDone;   // a slot's work finished
  std::size_t filled = 0;             // slots [consumed, filled) are in use
  std::size_t claimed = 0;            // slots [consumed, claimed) have been taken up
  unsigned idle = 0;                  // workers waiting for work, or woken and not yet running
  bool ended = false;

  const auto workLoop = [&] {
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
      ++idle;
      workAdded.wait(guard, [&] { return claimed < filled || ended; });
      --idle;
      if (claimed == filled) {
        return;
      }
      const std::size_t index = claimed++ % ringSize;
      guard.unlock();
      work(slots[index]);
      guard.lock();
      done[index] = 1;
      workDone.notify_all();
    }
  };

  // A new thread starts with its creator's signal mask.
  sigset_t everySignal;
  sigset_t callerMask;
  sigfillset(&everySignal);
  pthread_sigmask(SIG_BLOCK, &everySignal, &callerMask);
  std::vector<std::thread> workers;
  workers.reserve(threads);
  // The calling thread is one of the threads: it starts threads - 1
  // workers and, rather than wait for the oldest item, works on one that
  // no worker has taken yet. So -T N keeps N threads busy, not N + 1, and
  // the thread that fills and consumes is never the one left without a core.
  for (unsigned i = 0; i + 1 < threads; ++i) {
    try {
      workers.emplace_back(workLoop);
    } catch (const std::system_error&) {
      break;  // the system gave fewer threads than asked; go on with those
    }
  }
  pthread_sigmask(SIG_SETMASK, &callerMask, nullptr);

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

  {
    const std::lock_guard<std::mutex> guard(lock);
    ended = true;
  }
  workAdded.notify_all();
  for (std::thread& worker : workers) {
    worker.join();
  }
}

}  // namespace quarnel::pack
