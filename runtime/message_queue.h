// The queue of accepted messages: many host threads append, the worker
// alone takes. Appending is one atomic exchange on the queue's tail, which
// fixes the one order of arrival over all threads, and one store into the
// block before it; no lock. The worker takes from the head without any
// atomic operation but the loads, except when it takes the last block
// queued (it then puts its own place-holder link behind it).
//
// A host thread stopped between its exchange and its store leaves the
// worker unable to go past its message for that while: Take then answers
// null while the queue is not Empty, and the worker waits for the store.
#pragma once

#include <atomic>

#include "platform/happens_before.h"
#include "runtime/message_pool.h"

class tMessageQueue {
 public:
  tMessageQueue() = default;
  tMessageQueue(const tMessageQueue&) = delete;
  tMessageQueue& operator=(const tMessageQueue&) = delete;

  // Any thread.
  void Append(tMessageBlock* Block) {
    platform::HandedOver(Block);
    Link(Block);
  }
  // The worker: the oldest message, or null (none, or its append is still
  // under way).
  tMessageBlock* Take() {
    tMessageBlock* Head = FHead;
    tMessageBlock* Next = Head->Next.load(std::memory_order_acquire);
    if (Head == &FHolder) {
      if (!Next) return nullptr;
      FHead = Head = Next;
      Next = Head->Next.load(std::memory_order_acquire);
    }
    if (!Next) {
      // Head is the last block seen: it may be taken once something stands
      // behind it, the place-holder if nothing else.
      if (FTail.load(std::memory_order_acquire) != Head) return nullptr;
      Link(&FHolder);
      Next = Head->Next.load(std::memory_order_acquire);
      if (!Next) return nullptr;
    }
    FHead = Next;
    platform::TakenOver(Head);
    return Head;
  }
  // The worker: nothing queued and no append under way. Ordered with
  // Append's exchange (both sequentially consistent), so that a worker that
  // marks itself asleep and then finds the queue empty is seen asleep by
  // every append that follows.
  bool Empty() const { return FHead == &FHolder && FTail.load() == &FHolder; }

 private:
  void Link(tMessageBlock* Block) {
    Block->Next.store(nullptr, std::memory_order_relaxed);
    tMessageBlock* Before = FTail.exchange(Block);
    Before->Next.store(Block, std::memory_order_release);
  }

  // Written by every appending thread: on a line of its own.
  alignas(64) std::atomic<tMessageBlock*> FTail{&FHolder};
  // The worker's.
  alignas(64) tMessageBlock* FHead = &FHolder;
  tMessageBlock FHolder{};
};
