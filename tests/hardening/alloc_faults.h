// Allocation-failure injection for tests. A program linked with this
// library (ts_add_alloc_fault_test) routes operator new and the C heap
// through counters: once armed, the allocations made on the arming thread
// are counted and the n-th of them fails (operator new throws
// std::bad_alloc, malloc and its kin return null), and the blocks that
// thread releases meanwhile are counted against them. Walking n from 1 up to
// the number of allocations an operation makes shows what every single
// failure does to it.
#pragma once

#include <cstdint>

namespace allocfaults {

struct tTally {
  uint64_t Allocations = 0;  // attempts counted while armed, the failed one included
  int64_t LiveBlocks = 0;    // blocks allocated minus blocks released while armed
  bool Failed = false;       // the n-th attempt was reached and refused
};

// Whose releases count against the armed thread's allocations.
enum class tReleases {
  ArmedThread,  // the armed thread's only: other threads may run meanwhile
  AnyThread,    // every thread's: for a thread that hands blocks to threads it
                // starts (a thread's start state), with nothing else running
};

// Starts counting the calling thread's allocations; the FailAt-th one fails
// (0: none fails, only count).
void Arm(uint64_t FailAt, tReleases Releases = tReleases::ArmedThread);
// Stops counting and tells what was seen since Arm.
tTally Disarm();

// Leaves the calling thread uncounted while it runs code that stands for
// the host (a test host's callback), and counts it again afterwards.
class tPaused {
 public:
  tPaused();
  ~tPaused();

 private:
  uintptr_t FThread;
};

// Arms for the lifetime of the object.
class tArmed {
 public:
  explicit tArmed(uint64_t FailAt, tReleases Releases = tReleases::ArmedThread) {
    Arm(FailAt, Releases);
  }
  ~tArmed() {
    if (!FDone) Disarm();
  }
  tTally Stop() {
    FDone = true;
    return Disarm();
  }

 private:
  bool FDone = false;
};

}  // namespace allocfaults
