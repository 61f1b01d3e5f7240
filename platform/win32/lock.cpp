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

// The lock is held for short steps: a thread that finds it taken spins this
// often before it sleeps.
tReentrantLock::tReentrantLock() {
  InitializeCriticalSectionAndSpinCount(&(new (FStorage) tImpl)->Section, 1000);
}
tReentrantLock::~tReentrantLock() {
  DeleteCriticalSection(&Impl().Section);
  Impl().~tImpl();
}
void tReentrantLock::Enter() { EnterCriticalSection(&Impl().Section); }
void tReentrantLock::Leave() { LeaveCriticalSection(&Impl().Section); }

}  // namespace platform
