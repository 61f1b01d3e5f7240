#include "platform/lock.h"

#include <windows.h>

namespace platform {

struct tReentrantLock::tImpl {
  CRITICAL_SECTION Section;
};

tReentrantLock::tReentrantLock() : FImpl(new tImpl) { InitializeCriticalSection(&FImpl->Section); }
tReentrantLock::~tReentrantLock() { DeleteCriticalSection(&FImpl->Section); }
void tReentrantLock::Enter() { EnterCriticalSection(&FImpl->Section); }
void tReentrantLock::Leave() { LeaveCriticalSection(&FImpl->Section); }

}  // namespace platform
