// The blocks that carry accepted messages, and the pools they come from.
//
// Every block belongs to the pool of the host thread that allocated it, and
// only that pool's holder allocates or frees blocks: the worker never
// releases a block into a host thread's heap. It hands the blocks it has
// handled back to their pools in chains (16 ordinary or 8 large blocks at a
// time, and whatever it holds before it sleeps), each with one atomic operation,
// and the pool's holder takes a whole chain with one atomic operation when
// its own free blocks of that size run out. Blocks come in two sizes
// (ordinary records, and the tariff replies of about 1.2 KB); a larger
// record gets a block of its own size, which its holder frees when it
// comes back. A pool makes as many pooled blocks as its thread's messages
// waiting at once need (up to some 10 MiB; beyond, blocks that its holder
// frees as they come back), and gives all but 20 KiB of them back to the
// heap when its holder asks for the queue's length (a host watching the
// queue drain), or as the list ends.
//
// A host thread holds a pool for the length of one autoProcessMessage; it
// keeps using the same pool while no other thread holds it (each thread's
// pool is noted under a hash of the thread's tag). A thread that
// finds no free pool makes one, so there are at most as many pools as
// threads ever delivered messages at once; a pool lives as long as its
// session list.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/happens_before.h"
#include "platform/host_memory.h"
#include "platform/thread_slot.h"
#include "runtime/queued_message.h"

class tScenarioSession;
class tMessagePool;

struct tMessageBlock {
  // The queue's link while queued; the hand-back chain's afterwards, and
  // the free list's in the pool.
  std::atomic<tMessageBlock*> Next;
  tMessagePool* Owner;
  // The session the number found when the message was queued, and the
  // table's change count it was found under: the worker hands the message
  // to it while the count is the same (no session opened or ended under
  // another number since, so none ended under this one), and looks the
  // number up again otherwise.
  tScenarioSession* Hint;
  uint32_t HintChanges;
  uint32_t Class;
  uint32_t Bytes;          // of the whole block
  tQueuedMessage Message;  // followed by the copy of the record
};

class tMessagePool {
 public:
  static constexpr uint32_t kClasses = 3;  // ordinary, tariff-reply sized, one of its own
  // Holder is read outside any lock by threads looking for their pools,
  // which the thread checker would take for races: it leaves the word alone.
  tMessagePool() { platform::NotChecked(&Holder, sizeof Holder); }
  // Frees every block it holds; the caller has brought back those in use.
  ~tMessagePool();
  tMessagePool(const tMessagePool&) = delete;
  tMessagePool& operator=(const tMessagePool&) = delete;

  // The holder's: a block for a message with a record of DataBytes, its
  // fields but Next unset. Throws std::bad_alloc.
  tMessageBlock* Take(uint32_t DataBytes);
  // The holder's: a block it took and will not queue.
  void PutBack(tMessageBlock* Block);
  // The holder's: frees the blocks that are not pooled and have come back.
  void FreeOwnSized() {
    if (FReturned[kClasses - 1].load(std::memory_order_relaxed)) FreeReturnedOwnSized();
  }
  // The holder's: frees what has come back beyond the few blocks a pool
  // keeps while its holder is idle.
  void Trim();

  // The worker's: Block is done with; handed back once its chain is long
  // enough. Every message's block comes this way: inline.
  void HandBack(tMessageBlock* Block) {
    const uint32_t Class = Block->Class;
    Block->Next.store(FWaitingFirst[Class], std::memory_order_relaxed);
    if (!FWaitingFirst[Class]) FWaitingLast[Class] = Block;
    FWaitingFirst[Class] = Block;
    // Blocks of their own size go back sooner when they are large.
    if (Class == kClasses - 1) FWaitingBytes += Block->Bytes;
    if (++FWaitingCount[Class] >= kChain[Class] || FWaitingBytes >= kOwnBytesHeld)
      HandBackChain(Class);
  }
  // The worker's: hands back every chain waiting.
  void HandBackAll();

  std::atomic<bool> Claimed{false};
  // The tag of the thread that claimed it last (written by the holder,
  // read by threads looking for their own pool).
  std::atomic<uintptr_t> Holder{0};
  // Messages this pool's holders have queued (read for the queue length).
  std::atomic<uint32_t> Appended{0};
  tMessagePool* NextPool = nullptr;  // in its list, fixed once listed
  // The worker's list of pools with chains waiting.
  tMessagePool* NextWaiting = nullptr;
  bool Waiting = false;

 private:
  // The blocks of each size the worker hands back to a pool at once (some
  // 4 and 12 KiB), and the most bytes of blocks of their own size it holds
  // for one: what a pool's holder cannot have back before the worker sleeps.
  static constexpr uint32_t kChain[kClasses] = {16, 8, 32};
  static constexpr uint32_t kOwnBytesHeld = 16 * 1024;

  tMessageBlock* TakeMore(uint32_t DataBytes);
  void TakeBack(uint32_t Class);
  void FreeReturnedOwnSized();
  void HandBackChain(uint32_t Class);
  static void FreeChain(tMessageBlock* Block);

  tMessageBlock* FFree[kClasses] = {};
  uint32_t FOwned[kClasses] = {};  // the pooled blocks made and not freed
  // Written by the worker, taken by the holder: on a line of its own.
  alignas(64) std::atomic<tMessageBlock*> FReturned[kClasses] = {};
  // The worker's chains not yet handed back.
  alignas(64) tMessageBlock* FWaitingFirst[kClasses] = {};
  tMessageBlock* FWaitingLast[kClasses] = {};
  uint32_t FWaitingCount[kClasses] = {};
  uint32_t FWaitingBytes = 0;  // of those of their own size
};

// The pools of one session list.
class tMessagePools {
 public:
  tMessagePools() = default;
  ~tMessagePools();
  tMessagePools(const tMessagePools&) = delete;
  tMessagePools& operator=(const tMessagePools&) = delete;

  // A pool held by the calling thread until Release: the one it used last
  // when free, another free one, or a new one. Throws std::bad_alloc.
  tMessagePool* Claim() {
    const uintptr_t Tag = platform::ThreadTag();
    std::atomic<tMessagePool*>& Note = NoteOf(Tag);
    // Acquire: the note may be another thread's, written after it made the
    // pool.
    tMessagePool* Last = Note.load(std::memory_order_acquire);
    if (Last && Last->Holder.load(std::memory_order_relaxed) == Tag &&
        !Last->Claimed.exchange(true, std::memory_order_acquire)) {
      platform::TakenOver(Last);
      return Last;
    }
    return ClaimAnother(Tag, Note);
  }
  static void Release(tMessagePool* Pool) {
    platform::HandedOver(Pool);
    Pool->Claimed.store(false, std::memory_order_release);
  }
  // The messages queued through all pools so far (wrapping).
  uint32_t Appended() const;
  // Trims the calling thread's pool, unless another thread holds it: for a
  // host thread that watches the queue drain after a burst.
  void Tidy();

  // The worker's: Block is done with (every message's block: inline).
  void HandBack(tMessageBlock* Block) {
    tMessagePool* Pool = Block->Owner;
    if (!Pool->Waiting) {
      Pool->Waiting = true;
      Pool->NextWaiting = FWaiting;
      FWaiting = Pool;
    }
    Pool->HandBack(Block);
  }
  // The worker's: every chain waiting goes back (before it sleeps).
  void HandBackAll();

 private:
  static constexpr uint32_t kNoteBits = 6;
  // Where the thread of Tag notes its pool.
  std::atomic<tMessagePool*>& NoteOf(uintptr_t Tag) {
    // Thread tags are addresses or numbers with low bits alike:
    // multiplicative hashing spreads them over the notes by all their bits.
    const auto Word = static_cast<uint32_t>(Tag ^ (static_cast<uint64_t>(Tag) >> 32));
    return FLastUsed[(Word * 0x9E3779B9u) >> (32 - kNoteBits)];
  }
  // Claim's way when the thread's noted pool is another thread's or held
  // (or none is noted yet): a free pool the thread held last, another free
  // one, or a new one; noted for the thread.
  tMessagePool* ClaimAnother(uintptr_t Tag, std::atomic<tMessagePool*>& Note);

  std::atomic<tMessagePool*> FFirst{nullptr};
  // The pool of each thread's last message, by a hash of its tag: a hint
  // (a pool of this list, free or not, which the thread takes for its own
  // when the pool's holder tag is the thread's), written only when it
  // changes, so that threads that keep their pools only read these lines.
  // Threads whose tags hash alike find their own pools by the search.
  std::atomic<tMessagePool*> FLastUsed[1u << kNoteBits] = {};
  tMessagePool* FWaiting = nullptr;  // the worker's
};

namespace message_blocks {

// Where the copy of a host's record goes, once its size is known.
struct tPlacing {
  tMessagePool& Pool;
  tMessageBlock* Block;
  void* Data;
};

// Takes the block for a record of Size bytes (Context: a tPlacing) and
// answers where the copy goes.
void* PlaceMessage(void* Context, uint32_t Size);

}  // namespace message_blocks

// Builds the message in a block of Pool: the copy of the host's record
// whose size word the record gives (null data for a null record or a size
// of 0). Throws std::bad_alloc, or platform::tHostMemoryFault when the
// record cannot be read, leaving nothing taken. Every message is built so:
// inlined where it is called.
inline tMessageBlock* NewMessage(tMessagePool& Pool, int32_t SessionACT, uint32_t MsgCode,
                                 const void* MsgData, int32_t ContextA, int32_t ContextB) {
  message_blocks::tPlacing Placing{Pool, nullptr, nullptr};
  if (!MsgData) {
    Placing.Block = Pool.Take(0);
  } else if (!platform::ReadHostRecord(MsgData, &message_blocks::PlaceMessage, &Placing)) {
    // The host's record is read through the guarded copy, its size word
    // with it: a record that cannot be read is a failure like memory that
    // cannot be had.
    if (Placing.Block) Pool.PutBack(Placing.Block);
    throw platform::tHostMemoryFault();
  }
  tQueuedMessage& Message = Placing.Block->Message;
  Message.Size = sizeof(tQueuedMessage);
  Message.SessionACT = SessionACT;
  Message.MsgCode = MsgCode;
  Message.MsgData = Placing.Data;
  Message.ContextA = ContextA;
  Message.ContextB = ContextB;
  Message.ErrorCode = 0;
  Message.Result = 0;
  return Placing.Block;
}
