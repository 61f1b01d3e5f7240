// A counting semaphore with a timed wait. The count starts at an initial
// value and never exceeds its maximum; a release that would pass the
// maximum is refused.
#pragma once

#include <cstdint>
#include <memory>

namespace platform {

class tSemaphore {
 public:
  tSemaphore(int32_t InitialCount, int32_t MaximumCount);
  ~tSemaphore();
  tSemaphore(const tSemaphore&) = delete;
  tSemaphore& operator=(const tSemaphore&) = delete;

  // Adds one to the count; false when the count is already at its maximum.
  // With Wake null a waiting thread is woken at once; otherwise *Wake says
  // whether one may be waiting, and the caller wakes it with WakeWaiter
  // once it has left its own locks.
  bool Release(bool* Wake = nullptr);
  void WakeWaiter();
  // Waits until the count is above zero, then takes one. Returns false when
  // TimeoutMs milliseconds passed without a count; with 0, takes a count
  // that is there and never waits.
  bool Wait(uint32_t TimeoutMs);
  // Takes up to Most counts that are there, without waiting; returns how
  // many it took.
  int32_t TakeAvailable(int32_t Most);

 private:
  struct tImpl;
  std::unique_ptr<tImpl> FImpl;
};

}  // namespace platform
