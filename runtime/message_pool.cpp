#include "runtime/message_pool.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/happens_before.h"
#include "platform/host_memory.h"

namespace {

// The copy of the record follows the message in the same block, at an
// offset that keeps the record's doubles aligned.
constexpr std::size_t kDataOffset = (sizeof(tMessageBlock) + 7) / 8 * 8;
// The blocks of the two pooled sizes: the ordinary records (a few dozen to
// some two hundred bytes) and the tariff replies (about 1.2 KB).
constexpr std::size_t kClassBytes[2] = {256, 1536};
constexpr uint32_t kOwnSize = 2;
// The pooled blocks a pool makes of each size at most (a queue that long is
// some 10 MiB); a burst beyond that gets blocks that its holder frees as
// they come back.
constexpr uint32_t kMade[2] = {16384, 4096};
// What a pool keeps of them once its holder is idle (20 KiB): see Tidy.
constexpr uint32_t kKept[2] = {32, 8};

uint32_t ClassOf(std::size_t Bytes) {
  return Bytes <= kClassBytes[0] ? 0 : Bytes <= kClassBytes[1] ? 1 : kOwnSize;
}

}  // namespace

void tMessagePool::FreeChain(tMessageBlock* Block) {
  while (Block) {
    tMessageBlock* Next = Block->Next.load(std::memory_order_relaxed);
    Block->~tMessageBlock();
    std::free(Block);
    Block = Next;
  }
}

tMessagePool::~tMessagePool() {
  HandBackAll();
  for (uint32_t Class = 0; Class < kClasses; ++Class) {
    FreeChain(FFree[Class]);
    FreeChain(FReturned[Class].exchange(nullptr, std::memory_order_acquire));
  }
}

tMessageBlock* tMessagePool::Take(uint32_t DataBytes) {
  FreeOwnSized();
  // Most records find a free block of their size.
  if (DataBytes <= kClassBytes[1] - kDataOffset) {
    const uint32_t Class = DataBytes <= kClassBytes[0] - kDataOffset ? 0 : 1;
    if (tMessageBlock* Block = FFree[Class]) {
      FFree[Class] = Block->Next.load(std::memory_order_relaxed);
      return Block;
    }
  }
  return TakeMore(DataBytes);
}

tMessageBlock* tMessagePool::TakeMore(uint32_t DataBytes) {
  if (DataBytes > SIZE_MAX - kDataOffset) throw std::bad_alloc();
  const std::size_t Bytes = kDataOffset + DataBytes;
  const uint32_t Class = ClassOf(Bytes);
  uint32_t Kind = Class;
  if (Class != kOwnSize) {
    if (!FFree[Class]) TakeBack(Class);
    if (tMessageBlock* Block = FFree[Class]) {
      FFree[Class] = Block->Next.load(std::memory_order_relaxed);
      return Block;
    }
    // Past the most a pool makes, the block comes back as one of its own.
    if (FOwned[Class] < kMade[Class])
      ++FOwned[Class];
    else
      Kind = kOwnSize;
  }
  const std::size_t Size = Class == kOwnSize ? Bytes : kClassBytes[Class];
  if (Size > UINT32_MAX) throw std::bad_alloc();
  void* Memory = std::malloc(Size);
  if (!Memory) {
    if (Kind != kOwnSize) --FOwned[Class];
    throw std::bad_alloc();
  }
  auto* Block = new (Memory) tMessageBlock;
  Block->Owner = this;
  Block->Class = Kind;
  Block->Bytes = static_cast<uint32_t>(Size);
  return Block;
}

void tMessagePool::PutBack(tMessageBlock* Block) {
  if (Block->Class == kOwnSize) {
    Block->Next.store(nullptr, std::memory_order_relaxed);
    FreeChain(Block);
    return;
  }
  Block->Next.store(FFree[Block->Class], std::memory_order_relaxed);
  FFree[Block->Class] = Block;
}

void tMessagePool::FreeReturnedOwnSized() {
  // Blocks beyond the keep, and records of their own size, are freed as
  // soon as the holder sees them back.
  tMessageBlock* Chain = FReturned[kOwnSize].exchange(nullptr, std::memory_order_acquire);
  platform::TakenOver(&FReturned[kOwnSize]);
  FreeChain(Chain);
}

void tMessagePool::TakeBack(uint32_t Class) {
  // The free list is empty: every chain the worker handed back becomes it.
  if (FReturned[Class].load(std::memory_order_relaxed)) {
    FFree[Class] = FReturned[Class].exchange(nullptr, std::memory_order_acquire);
    platform::TakenOver(&FReturned[Class]);
  }
}

void tMessagePool::HandBackChain(uint32_t Class) {
  tMessageBlock* First = FWaitingFirst[Class];
  if (!First) return;
  tMessageBlock* Last = FWaitingLast[Class];
  FWaitingFirst[Class] = FWaitingLast[Class] = nullptr;
  FWaitingCount[Class] = 0;
  FWaitingBytes = 0;
  tMessageBlock* Before = FReturned[Class].load(std::memory_order_relaxed);
  do {
    Last->Next.store(Before, std::memory_order_relaxed);
    platform::HandedOver(&FReturned[Class]);
  } while (!FReturned[Class].compare_exchange_weak(Before, First, std::memory_order_release,
                                                   std::memory_order_relaxed));
}

void tMessagePool::HandBackAll() {
  for (uint32_t Class = 0; Class < kClasses; ++Class) HandBackChain(Class);
}

void tMessagePool::Trim() {
  FreeOwnSized();
  for (uint32_t Class = 0; Class < kOwnSize; ++Class) {
    // The blocks handed back since the holder last ran out join the free
    // ones; those beyond the keep go back to the heap.
    if (FReturned[Class].load(std::memory_order_relaxed)) {
      tMessageBlock* Chain = FReturned[Class].exchange(nullptr, std::memory_order_acquire);
      platform::TakenOver(&FReturned[Class]);
      while (Chain) {
        tMessageBlock* Next = Chain->Next.load(std::memory_order_relaxed);
        Chain->Next.store(FFree[Class], std::memory_order_relaxed);
        FFree[Class] = Chain;
        Chain = Next;
      }
    }
    uint32_t Free = 0;
    for (tMessageBlock* Block = FFree[Class]; Block;
         Block = Block->Next.load(std::memory_order_relaxed))
      ++Free;
    for (; Free > kKept[Class]; --Free) {
      tMessageBlock* Block = FFree[Class];
      FFree[Class] = Block->Next.load(std::memory_order_relaxed);
      Block->Next.store(nullptr, std::memory_order_relaxed);
      FreeChain(Block);
      --FOwned[Class];
    }
  }
}

tMessagePools::~tMessagePools() {
  HandBackAll();
  for (tMessagePool* Pool = FFirst.load(std::memory_order_acquire); Pool;) {
    tMessagePool* Next = Pool->NextPool;
    delete Pool;
    Pool = Next;
  }
}

namespace {

// The pool listed after Pool (fixed once Pool is listed; for the thread
// checker, written before the list's exchange that listed Pool).
tMessagePool* NextListed(const tMessagePool* Pool) {
  platform::TakenOver(&Pool->NextPool);
  return Pool->NextPool;
}

bool TryClaim(tMessagePool* Pool) {
  return !Pool->Claimed.load(std::memory_order_relaxed) &&
         !Pool->Claimed.exchange(true, std::memory_order_acquire);
}

}  // namespace

tMessagePool* tMessagePools::ClaimAnother(uintptr_t Tag, std::atomic<tMessagePool*>& Note) {
  tMessagePool* Pool = FFirst.load(std::memory_order_acquire);
  for (; Pool; Pool = NextListed(Pool))
    if (Pool->Holder.load(std::memory_order_relaxed) == Tag && TryClaim(Pool)) break;
  if (!Pool)
    for (Pool = FFirst.load(std::memory_order_acquire); Pool; Pool = NextListed(Pool))
      if (TryClaim(Pool)) break;
  if (Pool) {
    platform::TakenOver(Pool);
  } else {
    Pool = new tMessagePool;
    Pool->Claimed.store(true, std::memory_order_relaxed);
    Pool->NextPool = FFirst.load(std::memory_order_relaxed);
    do {
      platform::HandedOver(&Pool->NextPool);
    } while (!FFirst.compare_exchange_weak(Pool->NextPool, Pool, std::memory_order_release,
                                           std::memory_order_relaxed));
  }
  if (Pool->Holder.load(std::memory_order_relaxed) != Tag)
    Pool->Holder.store(Tag, std::memory_order_relaxed);
  if (Note.load(std::memory_order_relaxed) != Pool) Note.store(Pool, std::memory_order_release);
  return Pool;
}

void tMessagePools::Tidy() {
  const uintptr_t Tag = platform::ThreadTag();
  tMessagePool* Last = NoteOf(Tag).load(std::memory_order_acquire);
  if (!Last || Last->Holder.load(std::memory_order_relaxed) != Tag ||
      Last->Claimed.exchange(true, std::memory_order_acquire))
    return;
  platform::TakenOver(Last);
  Last->Trim();
  Release(Last);
}

uint32_t tMessagePools::Appended() const {
  uint32_t Sum = 0;
  for (const tMessagePool* Pool = FFirst.load(std::memory_order_acquire); Pool;
       Pool = NextListed(Pool))
    Sum += Pool->Appended.load(std::memory_order_acquire);
  return Sum;
}

void tMessagePools::HandBackAll() {
  for (tMessagePool* Pool = FWaiting; Pool; Pool = Pool->NextWaiting) {
    Pool->HandBackAll();
    Pool->Waiting = false;
  }
  FWaiting = nullptr;
}

// Takes the block for a record of Size bytes; answers where the copy of
// the record goes (null for a size of 0).
void* message_blocks::PlaceMessage(void* Context, uint32_t Size) {
  auto& Placing = *static_cast<tPlacing*>(Context);
  // A record shorter than its own size word still gets a whole size word
  // in the copy (zero-filled), so that handlers can read it.
  const uint32_t Copy = Size == 0 ? 0 : Size < sizeof(uint32_t) ? sizeof(uint32_t) : Size;
  tMessageBlock* Block = Placing.Pool.Take(Copy);
  Placing.Block = Block;
  if (Copy == 0) return nullptr;
  Placing.Data = reinterpret_cast<unsigned char*>(Block) + kDataOffset;
  if (Size < sizeof(uint32_t)) std::memset(Placing.Data, 0, sizeof(uint32_t));
  return Placing.Data;
}
