#include "platform/lock.h"

#include <mutex>

namespace platform {

struct tReentrantLock::tImpl {
  std::recursive_mutex Mutex;
};

tReentrantLock::tReentrantLock() : FImpl(new tImpl) {}
tReentrantLock::~tReentrantLock() = default;
void tReentrantLock::Enter() { FImpl->Mutex.lock(); }
void tReentrantLock::Leave() { FImpl->Mutex.unlock(); }

}  // namespace platform
