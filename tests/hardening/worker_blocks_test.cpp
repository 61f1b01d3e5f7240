// The worker's shelf of the blocks it allocates and frees itself: counted
// by the allocation counters, what the heap gives and gets back.
#include "runtime/worker_blocks.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "tests/hardening/alloc_faults.h"

namespace {

constexpr std::size_t kBytes = 304;

TEST(WorkerBlocks, TheWorkerTakesBackWhatItFreedAndOtherThreadsUseTheHeap) {
  if (worker_blocks::kMostShelved == 0) GTEST_SKIP() << "no shelf in this build";
  std::promise<void> Shelved, Looked;
  std::thread Worker([&] {
    worker_blocks::Begin();
    allocfaults::tArmed Armed(0);
    void* First = worker_blocks::Take(kBytes);
    worker_blocks::Give(First, kBytes);
    void* Again = worker_blocks::Take(kBytes);
    EXPECT_EQ(First, Again);
    worker_blocks::Give(Again, kBytes);
    // A block of another size than the shelf's goes to the heap both ways.
    worker_blocks::Give(worker_blocks::Take(kBytes / 2), kBytes / 2);
    allocfaults::tTally Tally = Armed.Stop();
    EXPECT_EQ(2u, Tally.Allocations);
    EXPECT_EQ(1, Tally.LiveBlocks);  // the first, on the shelf
    Shelved.set_value();
    Looked.get_future().wait();
    // Stopping gives the shelf's block back.
    allocfaults::tArmed Stopping(0);
    worker_blocks::End();
    Tally = Stopping.Stop();
    EXPECT_EQ(0u, Tally.Allocations);
    EXPECT_EQ(-1, Tally.LiveBlocks);
  });
  Shelved.get_future().wait();
  {
    // Another thread, also one that would be a worker while this one holds
    // the shelf, takes nothing from it and gives nothing to it.
    worker_blocks::Begin();
    allocfaults::tArmed Armed(0);
    worker_blocks::Give(worker_blocks::Take(kBytes), kBytes);
    const allocfaults::tTally Tally = Armed.Stop();
    EXPECT_EQ(1u, Tally.Allocations);
    EXPECT_EQ(0, Tally.LiveBlocks);
    worker_blocks::End();
  }
  Looked.set_value();
  Worker.join();
}

TEST(WorkerBlocks, AnIdleWorkerKeepsAFewAndAStoppedOneNone) {
  if (worker_blocks::kMostShelved == 0) GTEST_SKIP() << "no shelf in this build";
  std::thread Worker([] {
    worker_blocks::Begin();
    allocfaults::tArmed Armed(0);
    void* Blocks[worker_blocks::kKeptIdle + 8];
    for (void*& Block : Blocks) Block = worker_blocks::Take(kBytes);
    for (void* Block : Blocks) worker_blocks::Give(Block, kBytes);
    worker_blocks::Trim();
    EXPECT_EQ(static_cast<int64_t>(worker_blocks::kKeptIdle), Armed.Stop().LiveBlocks);
    allocfaults::tArmed Stopping(0);
    worker_blocks::End();
    EXPECT_EQ(-static_cast<int64_t>(worker_blocks::kKeptIdle), Stopping.Stop().LiveBlocks);
  });
  Worker.join();
}

}  // namespace
