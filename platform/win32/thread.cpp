#include "platform/thread.h"

#include <windows.h>

#include <mutex>
#include <new>

namespace platform {

struct tThread::tImpl {
  std::mutex StartMutex;
  HANDLE Handle = nullptr;
  bool Joined = false;
};

struct tThreadTrampoline {
  static DWORD WINAPI Run(LPVOID Parameter) {
    static_cast<tThread*>(Parameter)->Execute();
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
  WaitFor();
  CloseHandle(FImpl->Handle);
}

void tThread::Start() {
  if (Started()) return;
  std::lock_guard<std::mutex> Guard(FImpl->StartMutex);
  if (Started()) return;
  ResumeThread(FImpl->Handle);
  FStarted.store(true, std::memory_order_release);
}

void tThread::WaitFor() {
  Start();
  std::lock_guard<std::mutex> Guard(FImpl->StartMutex);
  if (!FImpl->Joined) {
    WaitForSingleObject(FImpl->Handle, INFINITE);
    FImpl->Joined = true;
  }
}

}  // namespace platform
