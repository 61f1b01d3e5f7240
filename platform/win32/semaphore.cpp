#include "platform/semaphore.h"

#include <windows.h>

#include <new>

#include "platform/semaphore_count.h"

namespace platform {

// The count word (platform/semaphore_count.h) in front of the kernel's
// semaphore, which only puts a waiter to sleep and wakes it: a release that
// sees a sleeper releases the kernel's semaphore once. A sleeper that took
// a count without that wake-up leaves it behind; a later sleep then ends at
// once, finds no count and sleeps again.
struct tSemaphore::tImpl {
  tImpl(int32_t Initial, int32_t Most) : Count(Initial, Most) {}
  HANDLE Handle = nullptr;
  tSemaphoreCount Count;
};

tSemaphore::tSemaphore(int32_t InitialCount, int32_t MaximumCount)
    : FImpl(new tImpl(InitialCount, MaximumCount)) {
  FImpl->Handle = CreateSemaphoreW(nullptr, 0, 0x7FFFFFFF, nullptr);
  if (!FImpl->Handle) throw std::bad_alloc();
}

tSemaphore::~tSemaphore() { CloseHandle(FImpl->Handle); }

bool tSemaphore::Release(bool* Wake) {
  return FImpl->Count.Release(Wake, [this] { WakeWaiter(); });
}

void tSemaphore::WakeWaiter() { ReleaseSemaphore(FImpl->Handle, 1, nullptr); }

bool tSemaphore::Wait(uint32_t TimeoutMs) {
  tSemaphoreCount& Count = FImpl->Count;
  if (Count.TryTake()) return true;
  if (TimeoutMs == 0) return false;
  if (Count.SpinTake()) return true;
  const ULONGLONG Deadline = GetTickCount64() + TimeoutMs;
  Count.Sleepers.fetch_add(1);
  bool Taken = Count.TryTake();
  while (!Taken) {
    const ULONGLONG Now = GetTickCount64();
    if (Now >= Deadline) break;
    const DWORD Result = WaitForSingleObject(FImpl->Handle, static_cast<DWORD>(Deadline - Now));
    Taken = Count.TryTake();
    if (Result != WAIT_OBJECT_0) break;
  }
  Count.Sleepers.fetch_sub(1);
  return Taken;
}

int32_t tSemaphore::TakeAvailable(int32_t Most) { return FImpl->Count.TakeUpTo(Most); }

}  // namespace platform
