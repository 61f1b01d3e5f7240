#include "platform/semaphore.h"

#include <windows.h>

#include <new>

namespace platform {

struct tSemaphore::tImpl {
  HANDLE Handle;
};

tSemaphore::tSemaphore(int32_t InitialCount, int32_t MaximumCount)
    : FImpl(new tImpl{CreateSemaphoreW(nullptr, InitialCount, MaximumCount, nullptr)}) {
  if (!FImpl->Handle) throw std::bad_alloc();
}

tSemaphore::~tSemaphore() { CloseHandle(FImpl->Handle); }

bool tSemaphore::Release(bool* Wake) {
  // The kernel wakes a waiting thread within the release.
  if (Wake) *Wake = false;
  return ReleaseSemaphore(FImpl->Handle, 1, nullptr) != 0;
}

void tSemaphore::WakeWaiter() {}

bool tSemaphore::Wait(uint32_t TimeoutMs) {
  return WaitForSingleObject(FImpl->Handle, TimeoutMs) == WAIT_OBJECT_0;
}

int32_t tSemaphore::TakeAvailable(int32_t Most) {
  // The kernel's semaphore takes one count per wait.
  int32_t Taken = 0;
  while (Taken < Most && WaitForSingleObject(FImpl->Handle, 0) == WAIT_OBJECT_0) ++Taken;
  return Taken;
}

}  // namespace platform
