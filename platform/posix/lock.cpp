#include "platform/lock.h"

#include <mutex>
#include <new>

namespace platform {

namespace {

constexpr int kSpinTries = 100;

}  // namespace

struct tReentrantLock::tImpl {
  std::recursive_mutex Mutex;
};

tReentrantLock::tImpl& tReentrantLock::Impl() {
  static_assert(sizeof(tImpl) <= kStorageSize && alignof(tImpl) <= 8,
                "the system lock does not fit in tReentrantLock");
  return *std::launder(reinterpret_cast<tImpl*>(FStorage));
}

tReentrantLock::tReentrantLock() { new (FStorage) tImpl; }
tReentrantLock::~tReentrantLock() { Impl().~tImpl(); }
void tReentrantLock::Enter() {
  // The lock is held for short steps (a lookup and an append): a thread
  // that finds it taken tries again a little while before it sleeps, since
  // sleeping and being woken cost far more than the wait.
  for (int Try = 0; Try < kSpinTries; ++Try) {
    if (Impl().Mutex.try_lock()) return;
#if defined(__i386__) || defined(__x86_64__)
    __builtin_ia32_pause();
#endif
  }
  Impl().Mutex.lock();
}
void tReentrantLock::Leave() { Impl().Mutex.unlock(); }

}  // namespace platform
