#include "platform/lock.h"

#include <windows.h>

#include <new>

namespace platform {

struct tReentrantLock::tImpl {
  CRITICAL_SECTION Section;
};

tReentrantLock::tImpl& tReentrantLock::Impl() {
  static_assert(sizeof(tImpl) <= kStorageSize && alignof(tImpl) <= 8,
                "the system lock does not fit in tReentrantLock");
  return *std::launder(reinterpret_cast<tImpl*>(FStorage));
}

tReentrantLock::tReentrantLock() { InitializeCriticalSection(&(new (FStorage) tImpl)->Section); }
tReentrantLock::~tReentrantLock() {
  DeleteCriticalSection(&Impl().Section);
  Impl().~tImpl();
}
void tReentrantLock::Enter() { EnterCriticalSection(&Impl().Section); }
void tReentrantLock::Leave() { LeaveCriticalSection(&Impl().Section); }

}  // namespace platform
