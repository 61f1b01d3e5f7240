// The count word both systems' semaphores keep in front of the primitive
// that puts a waiter to sleep: a release and a wait that finds a count
// change it with one atomic operation, and make no system call while no
// thread sleeps. A sleeper notes itself in Sleepers before it looks at the
// count a last time; a release that then sees no sleeper left its count
// where that look finds it.
#pragma once

#include <atomic>
#include <cstdint>

namespace platform {

struct tSemaphoreCount {
  std::atomic<int32_t> Count;
  int32_t Maximum;
  std::atomic<int32_t> Sleepers{0};

  tSemaphoreCount(int32_t Initial, int32_t Most) : Count(Initial), Maximum(Most) {}

  // Adds one; false when the count is at its maximum.
  bool Add() {
    int32_t Seen = Count.load();
    do {
      if (Seen >= Maximum) return false;
    } while (!Count.compare_exchange_weak(Seen, Seen + 1));
    return true;
  }
  bool SomeoneSleeps() const { return Sleepers.load() > 0; }
  // A release: adds one (false at the maximum). Only a sleeping thread
  // needs the costly wake-up, which may come later (a sleeper that
  // meanwhile found the count ignores it): with Wake given, *Wake says
  // whether one is needed; without, WakeNow() is called when it is.
  template <typename tWakeNow>
  bool Release(bool* Wake, tWakeNow&& WakeNow) {
    const bool Added = Add();
    const bool Sleeping = Added && SomeoneSleeps();
    if (Wake)
      *Wake = Sleeping;
    else if (Sleeping)
      WakeNow();
    return Added;
  }
  // Takes one count if there is one.
  bool TryTake() {
    int32_t Seen = Count.load();
    while (Seen > 0)
      if (Count.compare_exchange_weak(Seen, Seen - 1)) return true;
    return false;
  }
  // Looks for a count for some tens of microseconds (a wake-up costs both
  // threads a system call and takes longer); true when it took one.
  bool SpinTake() {
    constexpr int kTries = 2000;  // about 50 us
    for (int Try = 0; Try < kTries; ++Try) {
#if defined(__i386__) || defined(__x86_64__)
      __builtin_ia32_pause();
#endif
      if (Count.load(std::memory_order_relaxed) > 0 && TryTake()) return true;
    }
    return false;
  }
  // Takes up to Most counts that are there; returns how many.
  int32_t TakeUpTo(int32_t Most) {
    if (Most <= 0) return 0;
    int32_t Seen = Count.load();
    int32_t Taken;
    do {
      Taken = Seen < Most ? Seen : Most;
      if (Taken <= 0) return 0;
    } while (!Count.compare_exchange_weak(Seen, Seen - Taken));
    return Taken;
  }
};

}  // namespace platform
