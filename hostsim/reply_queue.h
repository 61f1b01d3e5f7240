// The messages one thread hands another to post, in the order handed, with
// no lock between them: in the load mode the module's worker (the host's
// callback) hands a host thread the replies to the commands of its calls.
//
// A chain of blocks: the giving thread appends entries (a head and the
// record) to the last block and publishes how far it has filled it; the
// taking thread reads up to that point and, once a block is read to its end
// and the next one exists, hands the read block back for reuse. Each thread
// keeps its own place on a cache line of its own, so that an entry moves
// only its own bytes and a block's fill mark, and the taker's look for work
// reads that mark alone; the blocks handed back pass through a small lock
// touched once per block, not per entry.
//
// One giving thread and one taking thread; the records are copied.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace hostsim {

class tReplyQueue {
 public:
  // Entries go into blocks of at least this many bytes.
  static constexpr uint32_t kBlockBytes = 64 * 1024;

  tReplyQueue() : FWrite(NewBlock(kBlockBytes)), FRead(FWrite) {}
  ~tReplyQueue() {
    for (tBlock* Block = FRead; Block;) {
      tBlock* Next = Block->Next.load(std::memory_order_relaxed);
      FreeBlock(Block);
      Block = Next;
    }
    for (tBlock* Block : FSpare) FreeBlock(Block);
  }
  tReplyQueue(const tReplyQueue&) = delete;
  tReplyQueue& operator=(const tReplyQueue&) = delete;

  // Giving thread: room for a record of Size bytes, to be filled and then
  // published with Publish (nothing else in between).
  uint8_t* Reserve(int32_t SessionACT, uint32_t Code, uint32_t Size) {
    const uint32_t Need = EntryBytes(Size);
    if (Need > FWrite->Capacity - FWriteAt) {
      // The taker moves on only after it has seen Next, which comes after
      // the block's last published entry.
      tBlock* Next = TakeSpare(Need);
      FWrite->Next.store(Next, std::memory_order_release);
      FWrite = Next;
      FWriteAt = 0;
    }
    uint8_t* At = FWrite->Data() + FWriteAt;
    const tHead Head{SessionACT, Code, Size, 0};
    std::memcpy(At, &Head, sizeof Head);
    FWriteAt += Need;
    return At + sizeof Head;
  }
  void Publish() { FWrite->Filled.store(FWriteAt, std::memory_order_release); }

  void Push(int32_t SessionACT, uint32_t Code, const void* Record, uint32_t Size) {
    uint8_t* At = Reserve(SessionACT, Code, Size);
    if (Size) std::memcpy(At, Record, Size);
    Publish();
  }

  // Taking thread: whether anything published waits.
  bool HasEntries() const {
    return FRead->Filled.load(std::memory_order_acquire) != FReadAt ||
           FRead->Next.load(std::memory_order_acquire) != nullptr;
  }

  // Taking thread: Visit(SessionACT, Code, Record, Size) for every entry
  // published so far, in order; the record stays valid during the call.
  template <typename tVisit>
  void Drain(tVisit&& Visit) {
    for (;;) {
      // Next first: once it is set, the block's fill mark is final.
      tBlock* Next = FRead->Next.load(std::memory_order_acquire);
      const uint32_t Filled = FRead->Filled.load(std::memory_order_acquire);
      while (FReadAt < Filled) {
        const uint8_t* At = FRead->Data() + FReadAt;
        tHead Head;
        std::memcpy(&Head, At, sizeof Head);
        Visit(Head.SessionACT, Head.Code, At + sizeof Head, Head.Size);
        FReadAt += EntryBytes(Head.Size);
      }
      if (!Next) return;
      GiveBack(FRead);
      FRead = Next;
      FReadAt = 0;
    }
  }

 private:
  struct tHead {
    int32_t SessionACT;
    uint32_t Code;
    uint32_t Size;
    uint32_t Unused;  // keeps the records 8-byte aligned
  };
  static constexpr std::size_t kCacheLine = 64;

  struct alignas(kCacheLine) tBlock {
    std::atomic<uint32_t> Filled{0};  // bytes published, written by the giver
    std::atomic<tBlock*> Next{nullptr};
    uint32_t Capacity = 0;
    uint8_t* Data() { return reinterpret_cast<uint8_t*>(this + 1); }
  };

  static uint32_t EntryBytes(uint32_t Size) {
    return static_cast<uint32_t>(sizeof(tHead)) + ((Size + 7u) & ~7u);
  }
  static tBlock* NewBlock(uint32_t Capacity) {
    void* Memory = ::operator new (sizeof(tBlock) + Capacity, std::align_val_t{kCacheLine});
    tBlock* Block = new (Memory) tBlock;
    Block->Capacity = Capacity;
    return Block;
  }
  static void FreeBlock(tBlock* Block) {
    Block->~tBlock();
    ::operator delete (Block, std::align_val_t{kCacheLine});
  }

  // Giving thread: an empty block with room for Need bytes.
  tBlock* TakeSpare(uint32_t Need) {
    {
      std::lock_guard<std::mutex> Guard(FSpareLock);
      if (!FSpare.empty() && FSpare.back()->Capacity >= Need) {
        tBlock* Block = FSpare.back();
        FSpare.pop_back();
        return Block;
      }
    }
    return NewBlock(Need > kBlockBytes ? Need : kBlockBytes);
  }
  // Taking thread: a block read to its end, for reuse.
  void GiveBack(tBlock* Block) {
    Block->Filled.store(0, std::memory_order_relaxed);
    Block->Next.store(nullptr, std::memory_order_relaxed);
    if (Block->Capacity != kBlockBytes) return FreeBlock(Block);
    std::lock_guard<std::mutex> Guard(FSpareLock);
    FSpare.push_back(Block);
  }

  // The giver's place.
  alignas(kCacheLine) tBlock* FWrite;
  uint32_t FWriteAt = 0;
  // The taker's place.
  alignas(kCacheLine) tBlock* FRead;
  uint32_t FReadAt = 0;
  // Blocks read to their end.
  alignas(kCacheLine) std::mutex FSpareLock;
  std::vector<tBlock*> FSpare;
};

}  // namespace hostsim
