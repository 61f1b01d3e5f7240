#include "tests/hardening/alloc_faults.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#endif

// The C heap reaches us through the linker's --wrap of malloc, calloc,
// realloc and free; the originals are __real_*.
extern "C" {
void* __real_malloc(std::size_t Size);
void* __real_calloc(std::size_t Count, std::size_t Size);
void* __real_realloc(void* Block, std::size_t Size);
void __real_free(void* Block);
}

namespace {

// Nothing here may allocate or use thread-local storage: on some targets
// the first touch of a thread-local variable allocates, which would come
// back here.
std::atomic<uintptr_t> GArmedThread{0};
std::atomic<uint64_t> GFailAt{0};
std::atomic<uint64_t> GAllocations{0};
std::atomic<int64_t> GLive{0};
std::atomic<bool> GFailed{false};
std::atomic<bool> GAnyThreadReleases{false};

uintptr_t CurrentThread() {
#if defined(_WIN32)
  return static_cast<uintptr_t>(GetCurrentThreadId()) + 1;
#else
  return static_cast<uintptr_t>(pthread_self()) | 1;
#endif
}

bool Counting() {
  const uintptr_t Armed = GArmedThread.load(std::memory_order_relaxed);
  return Armed != 0 && Armed == CurrentThread();
}

// Counts one attempt; false when this one is to fail.
bool MayAllocate() {
  if (!Counting()) return true;
  const uint64_t N = GAllocations.fetch_add(1) + 1;
  if (N == GFailAt.load()) {
    GFailed.store(true);
    return false;
  }
  return true;
}

void Allocated(void* Block) {
  if (Block && Counting()) GLive.fetch_add(1);
}

void Releasing(void* Block) {
  if (!Block) return;
  if (Counting() || (GAnyThreadReleases.load(std::memory_order_relaxed) &&
                     GArmedThread.load(std::memory_order_relaxed) != 0))
    GLive.fetch_sub(1);
}

void* NewBlock(std::size_t Size) {
  if (!MayAllocate()) throw std::bad_alloc();
  void* Block = __real_malloc(Size ? Size : 1);
  if (!Block) throw std::bad_alloc();
  Allocated(Block);
  return Block;
}

void* NewBlockNoThrow(std::size_t Size) noexcept {
  if (!MayAllocate()) return nullptr;
  void* Block = __real_malloc(Size ? Size : 1);
  Allocated(Block);
  return Block;
}

void DeleteBlock(void* Block) noexcept {
  Releasing(Block);
  __real_free(Block);
}

}  // namespace

namespace allocfaults {

void Arm(uint64_t FailAt, tReleases Releases) {
  // The first exception thrown on a thread fills the runtime's caches
  // (unwind tables, the thread's exception state) for good; they are made
  // here, uncounted, so that a walk sees only what the code under test keeps.
  try {
    throw std::bad_alloc();
  } catch (const std::bad_alloc&) {
  }
  GFailAt.store(FailAt);
  GAllocations.store(0);
  GLive.store(0);
  GFailed.store(false);
  GAnyThreadReleases.store(Releases == tReleases::AnyThread);
  GArmedThread.store(CurrentThread());
}

tTally Disarm() {
  GArmedThread.store(0);
  tTally Tally;
  Tally.Allocations = GAllocations.load();
  Tally.LiveBlocks = GLive.load();
  Tally.Failed = GFailed.load();
  return Tally;
}

tPaused::tPaused() : FThread(Counting() ? CurrentThread() : 0) {
  if (FThread) GArmedThread.store(0);
}

tPaused::~tPaused() {
  if (FThread) GArmedThread.store(FThread);
}

}  // namespace allocfaults

extern "C" {

void* __wrap_malloc(std::size_t Size) {
  if (!MayAllocate()) return nullptr;
  void* Block = __real_malloc(Size);
  Allocated(Block);
  return Block;
}

void* __wrap_calloc(std::size_t Count, std::size_t Size) {
  if (!MayAllocate()) return nullptr;
  void* Block = __real_calloc(Count, Size);
  Allocated(Block);
  return Block;
}

void* __wrap_realloc(void* Block, std::size_t Size) {
  if (!Block) return __wrap_malloc(Size);
  if (!MayAllocate()) return nullptr;
  // A moved or released block counts out, its successor in.
  void* Moved = __real_realloc(Block, Size);
  if (Moved || Size == 0) Releasing(Block);
  Allocated(Moved);
  return Moved;
}

void __wrap_free(void* Block) {
  Releasing(Block);
  __real_free(Block);
}

}  // extern "C"

void* operator new(std::size_t Size) { return NewBlock(Size); }
void* operator new[](std::size_t Size) { return NewBlock(Size); }
void* operator new(std::size_t Size, const std::nothrow_t&) noexcept {
  return NewBlockNoThrow(Size);
}
void* operator new[](std::size_t Size, const std::nothrow_t&) noexcept {
  return NewBlockNoThrow(Size);
}
void operator delete(void* Block) noexcept { DeleteBlock(Block); }
void operator delete[](void* Block) noexcept { DeleteBlock(Block); }
void operator delete(void* Block, std::size_t) noexcept { DeleteBlock(Block); }
void operator delete[](void* Block, std::size_t) noexcept { DeleteBlock(Block); }
void operator delete(void* Block, const std::nothrow_t&) noexcept { DeleteBlock(Block); }
void operator delete[](void* Block, const std::nothrow_t&) noexcept { DeleteBlock(Block); }
