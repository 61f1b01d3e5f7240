#include "platform/lock.h"

#include <atomic>
#include <mutex>
#include <new>

namespace platform {

namespace {

// About 20 to 60 microseconds of looking before a thread that finds the
// lock taken sleeps: long enough to outlast a session being opened under
// it, the longest step it guards that runs often.
constexpr int kSpinTries = 1500;

}  // namespace

// Depth is written only by the thread that holds the mutex and read by the
// threads waiting for it: they look at it, not at the mutex, while they
// spin, so that waiting does not keep taking the mutex's cache line away
// from its holder.
struct tReentrantLock::tImpl {
  std::recursive_mutex Mutex;
  std::atomic<int> Depth{0};
  void Entered() {
    Depth.store(Depth.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  }
};

tReentrantLock::tImpl& tReentrantLock::Impl() {
  static_assert(sizeof(tImpl) <= kStorageSize && alignof(tImpl) <= 8,
                "the system lock does not fit in tReentrantLock");
  return *std::launder(reinterpret_cast<tImpl*>(FStorage));
}

tReentrantLock::tReentrantLock() { new (FStorage) tImpl; }
tReentrantLock::~tReentrantLock() { Impl().~tImpl(); }
void tReentrantLock::Enter() {
  tImpl& Lock = Impl();
  // The holder taking it again gets it here at once.
  if (Lock.Mutex.try_lock()) return Lock.Entered();
  // The lock is held for short steps: a thread that finds it taken waits a
  // little while before it sleeps, since sleeping and being woken cost far
  // more than the wait.
  for (int Try = 0; Try < kSpinTries; ++Try) {
#if defined(__i386__) || defined(__x86_64__)
    __builtin_ia32_pause();
#endif
    if (Lock.Depth.load(std::memory_order_relaxed) == 0 && Lock.Mutex.try_lock())
      return Lock.Entered();
  }
  Lock.Mutex.lock();
  Lock.Entered();
}
void tReentrantLock::Leave() {
  tImpl& Lock = Impl();
  Lock.Depth.store(Lock.Depth.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
  Lock.Mutex.unlock();
}

}  // namespace platform
