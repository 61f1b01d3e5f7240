#include "platform/lock.h"

#include <mutex>
#include <new>

namespace platform {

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
void tReentrantLock::Enter() { Impl().Mutex.lock(); }
void tReentrantLock::Leave() { Impl().Mutex.unlock(); }

}  // namespace platform
