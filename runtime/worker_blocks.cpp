#include "runtime/worker_blocks.h"

#include <atomic>
#include <new>

#include "platform/happens_before.h"
#include "platform/thread_slot.h"

#if !defined(_WIN32) && defined(__has_include)
#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#define TS_MEMORY_CHECKER_MARKS 1
#endif
#endif

namespace {

// A block on the shelf: its first word links it to the next one.
struct tShelved {
  tShelved* Next;
};

struct tShelf {
  // The tag of the worker thread whose shelf this is, 0 while no worker
  // holds it; written by that worker alone.
  std::atomic<uintptr_t> Worker{0};
  // The worker's alone, while it holds the shelf: the size of the blocks
  // shelved (that of the first block it shelved while empty), and the
  // blocks, the last shelved first.
  std::size_t Bytes = 0;
  uint32_t Count = 0;
  tShelved* First = nullptr;
};
constinit tShelf GShelf;

bool OnWorker() { return GShelf.Worker.load(std::memory_order_relaxed) == platform::ThreadTag(); }

// A shelved block is out of use: under the memory checker any access to it
// is reported, as to a freed block, until the shelf hands it out again.
void Shelve(void* Block, std::size_t Size) {
  auto* Shelved = static_cast<tShelved*>(Block);
  Shelved->Next = GShelf.First;
  GShelf.First = Shelved;
  ++GShelf.Count;
#if defined(TS_MEMORY_CHECKER_MARKS)
  VALGRIND_MAKE_MEM_NOACCESS(Block, Size);
#else
  (void)Size;
#endif
}

void* Unshelve() {
  tShelved* Block = GShelf.First;
#if defined(TS_MEMORY_CHECKER_MARKS)
  VALGRIND_MAKE_MEM_DEFINED(Block, sizeof(tShelved));
#endif
  GShelf.First = Block->Next;
  --GShelf.Count;
#if defined(TS_MEMORY_CHECKER_MARKS)
  VALGRIND_MAKE_MEM_UNDEFINED(Block, GShelf.Bytes);
#endif
  return Block;
}

void KeepAtMost(uint32_t Kept) {
  while (GShelf.Count > Kept) ::operator delete(Unshelve());
}

}  // namespace

void* worker_blocks::Take(std::size_t Size) {
  // Whether the caller is the worker is asked first: only then are the
  // shelf's other fields its to read.
  if (OnWorker() && GShelf.Count > 0 && Size == GShelf.Bytes) return Unshelve();
  return ::operator new(Size);
}

void worker_blocks::Give(void* Block, std::size_t Size) noexcept {
  if (Block && Size >= sizeof(tShelved) && OnWorker() &&
      GShelf.Count < worker_blocks::kMostShelved && (GShelf.Count == 0 || Size == GShelf.Bytes)) {
    GShelf.Bytes = Size;
    Shelve(Block, Size);
    return;
  }
  ::operator delete(Block);
}

void worker_blocks::Begin() {
  // Every thread that frees or allocates such a block reads the worker's
  // tag outside any lock; the thread checker would take that for a race.
  platform::NotChecked(&GShelf.Worker, sizeof GShelf.Worker);
  uintptr_t None = 0;
  GShelf.Worker.compare_exchange_strong(None, platform::ThreadTag(), std::memory_order_acquire,
                                        std::memory_order_relaxed);
}

void worker_blocks::Trim() {
  if (OnWorker()) KeepAtMost(kKeptIdle);
}

void worker_blocks::End() {
  if (!OnWorker()) return;
  KeepAtMost(0);
  // Release: the next worker to hold the shelf finds it as this one left it.
  GShelf.Worker.store(0, std::memory_order_release);
}
