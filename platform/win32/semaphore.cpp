#include "platform/semaphore.h"

#include <windows.h>

#include <atomic>
#include <new>

namespace platform {

namespace {

// About 50 microseconds of looking before a wait sleeps.
constexpr int kSpinTries = 2000;

}  // namespace

// The count is an atomic word, so that a release (a host thread queueing a
// message, inside the session list's lock) and a wait that finds a count
// make no kernel call. The kernel's semaphore only puts a waiter to sleep
// and wakes it: a sleeper notes itself in Sleepers before it looks at the
// count a last time, and a release that sees a sleeper releases the
// kernel's semaphore once. A sleeper that took a count without that
// wake-up leaves it behind; a later sleep then ends at once, finds no count
// and sleeps again.
struct tSemaphore::tImpl {
  HANDLE Handle;
  std::atomic<int32_t> Count;
  int32_t Maximum;
  std::atomic<int32_t> Sleepers{0};

  // Takes one count if there is one.
  bool TryTake() {
    int32_t Seen = Count.load();
    while (Seen > 0)
      if (Count.compare_exchange_weak(Seen, Seen - 1)) return true;
    return false;
  }
};

tSemaphore::tSemaphore(int32_t InitialCount, int32_t MaximumCount) : FImpl(new tImpl) {
  FImpl->Handle = CreateSemaphoreW(nullptr, 0, 0x7FFFFFFF, nullptr);
  if (!FImpl->Handle) throw std::bad_alloc();
  FImpl->Count.store(InitialCount);
  FImpl->Maximum = MaximumCount;
}

tSemaphore::~tSemaphore() { CloseHandle(FImpl->Handle); }

bool tSemaphore::Release(bool* Wake) {
  int32_t Seen = FImpl->Count.load();
  do {
    if (Seen >= FImpl->Maximum) {
      if (Wake) *Wake = false;
      return false;
    }
  } while (!FImpl->Count.compare_exchange_weak(Seen, Seen + 1));
  const bool Sleeping = FImpl->Sleepers.load() > 0;
  if (Wake)
    *Wake = Sleeping;
  else if (Sleeping)
    WakeWaiter();
  return true;
}

void tSemaphore::WakeWaiter() { ReleaseSemaphore(FImpl->Handle, 1, nullptr); }

bool tSemaphore::Wait(uint32_t TimeoutMs) {
  if (FImpl->TryTake()) return true;
  if (TimeoutMs == 0) return false;
  for (int Try = 0; Try < kSpinTries; ++Try) {
    YieldProcessor();
    if (FImpl->Count.load(std::memory_order_relaxed) > 0 && FImpl->TryTake()) return true;
  }
  const ULONGLONG Deadline = GetTickCount64() + TimeoutMs;
  FImpl->Sleepers.fetch_add(1);
  bool Taken = FImpl->TryTake();
  while (!Taken) {
    const ULONGLONG Now = GetTickCount64();
    if (Now >= Deadline) break;
    const DWORD Result = WaitForSingleObject(FImpl->Handle, static_cast<DWORD>(Deadline - Now));
    Taken = FImpl->TryTake();
    if (Result != WAIT_OBJECT_0) break;
  }
  FImpl->Sleepers.fetch_sub(1);
  return Taken;
}

int32_t tSemaphore::TakeAvailable(int32_t Most) {
  if (Most <= 0) return 0;
  int32_t Seen = FImpl->Count.load();
  int32_t Taken;
  do {
    Taken = Seen < Most ? Seen : Most;
    if (Taken <= 0) return 0;
  } while (!FImpl->Count.compare_exchange_weak(Seen, Seen - Taken));
  return Taken;
}

}  // namespace platform
