// Blocks that the worker both allocates and frees, once a call each (the
// transit call's block: allocated by the call's first message, freed when
// its session ends). The worker keeps the blocks it frees for its next
// allocations of the same size instead of giving them back to the heap,
// whose per-thread caches hold only a few blocks of a size: calls that
// start and end in waves (a thousand ending, then a thousand starting)
// sent every such allocation and free to the heap's bins, some 240
// instructions each way. Only the worker's own allocations and frees use
// its shelf, so the shelf takes no lock and no atomic operation; a block
// allocated or freed on any other thread (the sessions the finalizing
// thread frees, a test's session handled on the test's thread) goes to and
// comes from the heap as ever. The shelf holds as many blocks as the
// worker has freed and not taken again (at most kMostShelved, some 1.2 MiB
// of call blocks); all but a few go back to the heap once the worker has
// had nothing to do for a while (Trim), and all of them when it stops.
#pragma once

#include <cstddef>
#include <cstdint>

namespace worker_blocks {

// Under the address checker every block goes back to the heap, which keeps
// a freed block out of use for a while and reports any access to it.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr uint32_t kMostShelved = 0;
#else
inline constexpr uint32_t kMostShelved = 4096;
#endif
inline constexpr uint32_t kKeptIdle = 32;

// A block of Size bytes: one from the shelf when the caller is the worker
// and the shelf holds blocks of that size, else from ::operator new (throws
// std::bad_alloc).
void* Take(std::size_t Size);
// Block (of Size bytes, from Take) is done with: onto the shelf when the
// caller is the worker and the shelf has room for it, else ::operator delete.
void Give(void* Block, std::size_t Size) noexcept;

// The worker's, around its loop: the calling thread is the one whose
// blocks are shelved until End (unless another worker holds the shelf
// already: then the caller's blocks are the heap's).
void Begin();
void End();
// The worker's, when it has had nothing to do for a while: all but
// kKeptIdle blocks go back to the heap.
void Trim();

}  // namespace worker_blocks

// A class whose objects the worker allocates and frees itself derives from
// this: its new and delete go through the worker's shelf.
struct tWorkerBlock {
  static void* operator new(std::size_t Size) { return worker_blocks::Take(Size); }
  static void operator delete(void* Block, std::size_t Size) noexcept {
    worker_blocks::Give(Block, Size);
  }
};
