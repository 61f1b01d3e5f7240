#include "platform/thread.h"

#include <windows.h>

#include <new>

namespace platform {

struct tThread::tImpl {
  // A slim lock needs no memory of its own, so that starting and waiting
  // cannot fail (a destructor waits).
  SRWLOCK StartLock = SRWLOCK_INIT;
  HANDLE Handle = nullptr;
  bool Joined = false;
  // Set when the object goes away without ever having been started: the
  // kernel thread is then let go without running the body, which by then
  // belongs to a derived object already destroyed (or never made whole).
  bool Abandoned = false;
};

struct tThreadTrampoline {
  static DWORD WINAPI Run(LPVOID Parameter) {
    auto* Self = static_cast<tThread*>(Parameter);
    if (!Self->FImpl->Abandoned) Self->Execute();
    return 0;
  }
};

// The kernel thread exists from construction on, suspended, so that starting
// it later cannot fail for want of resources.
tThread::tThread() : FImpl(new tImpl) {
  FImpl->Handle =
      CreateThread(nullptr, 0, &tThreadTrampoline::Run, this, CREATE_SUSPENDED, nullptr);
  if (!FImpl->Handle) throw std::bad_alloc();
}

tThread::~tThread() {
  if (!Started()) FImpl->Abandoned = true;
  WaitFor();
  CloseHandle(FImpl->Handle);
}

void tThread::StartOnce() {
  AcquireSRWLockExclusive(&FImpl->StartLock);
  if (!Started()) {
    ResumeThread(FImpl->Handle);
    FStarted.store(true, std::memory_order_release);
  }
  ReleaseSRWLockExclusive(&FImpl->StartLock);
}

void tThread::WaitFor() {
  Start();
  AcquireSRWLockExclusive(&FImpl->StartLock);
  if (!FImpl->Joined) {
    WaitForSingleObject(FImpl->Handle, INFINITE);
    FImpl->Joined = true;
  }
  ReleaseSRWLockExclusive(&FImpl->StartLock);
}

}  // namespace platform
