#include "platform/semaphore.h"

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <new>

namespace platform {

namespace {

// About 20 to 60 microseconds of looking before a wait sleeps.
constexpr int kSpinTries = 2000;

}  // namespace

// Plain POSIX primitives: the timed wait runs on the monotonic clock
// through pthread_cond_timedwait, so that a change of the wall clock never
// stretches the worker's 20 ms wake-up, and so that the thread checkers
// (helgrind, DRD), which follow pthread_cond_timedwait, see every wait.
//
// The count changes only under the mutex; it is atomic so that a wait may
// look at it without the mutex while it spins before sleeping.
struct tSemaphore::tImpl {
  pthread_mutex_t Mutex;
  pthread_cond_t Available;
  std::atomic<int32_t> Count;
  int32_t Maximum;
  int32_t Waiters = 0;
};

tSemaphore::tSemaphore(int32_t InitialCount, int32_t MaximumCount) : FImpl(new tImpl) {
  FImpl->Count.store(InitialCount, std::memory_order_relaxed);
  FImpl->Maximum = MaximumCount;
  pthread_condattr_t Attributes;
  if (pthread_condattr_init(&Attributes) != 0) throw std::bad_alloc();
  pthread_condattr_setclock(&Attributes, CLOCK_MONOTONIC);
  const int CondError = pthread_cond_init(&FImpl->Available, &Attributes);
  pthread_condattr_destroy(&Attributes);
  if (CondError != 0) throw std::bad_alloc();
  if (pthread_mutex_init(&FImpl->Mutex, nullptr) != 0) {
    pthread_cond_destroy(&FImpl->Available);
    throw std::bad_alloc();
  }
}

tSemaphore::~tSemaphore() {
  pthread_cond_destroy(&FImpl->Available);
  pthread_mutex_destroy(&FImpl->Mutex);
}

bool tSemaphore::Release(bool* Wake) {
  pthread_mutex_lock(&FImpl->Mutex);
  if (FImpl->Count >= FImpl->Maximum) {
    pthread_mutex_unlock(&FImpl->Mutex);
    if (Wake) *Wake = false;
    return false;
  }
  FImpl->Count.store(FImpl->Count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  const bool Waiting = FImpl->Waiters > 0;
  pthread_mutex_unlock(&FImpl->Mutex);
  // Only a waiting thread needs the (costly) wake-up; it takes the count
  // under the mutex, so the signal need not be sent holding it, and may
  // come later: a waiter that meanwhile found the count ignores it.
  if (Wake)
    *Wake = Waiting;
  else if (Waiting)
    pthread_cond_signal(&FImpl->Available);
  return true;
}

void tSemaphore::WakeWaiter() { pthread_cond_signal(&FImpl->Available); }

bool tSemaphore::Wait(uint32_t TimeoutMs) {
  // A count that comes within a few microseconds is taken without
  // sleeping: going to sleep and being woken cost both this thread and the
  // releasing one a system call, and the wake-up takes longer than the spin.
  const int Tries = TimeoutMs > 0 ? kSpinTries : 0;
  for (int Try = 0; Try < Tries && FImpl->Count.load(std::memory_order_relaxed) == 0; ++Try) {
#if defined(__i386__) || defined(__x86_64__)
    __builtin_ia32_pause();
#endif
  }
  pthread_mutex_lock(&FImpl->Mutex);
  if (FImpl->Count == 0 && TimeoutMs == 0) {
    pthread_mutex_unlock(&FImpl->Mutex);
    return false;
  }
  if (FImpl->Count == 0) {
    timespec Deadline;
    clock_gettime(CLOCK_MONOTONIC, &Deadline);
    Deadline.tv_sec += static_cast<time_t>(TimeoutMs / 1000);
    Deadline.tv_nsec += static_cast<long>(TimeoutMs % 1000) * 1000000L;
    if (Deadline.tv_nsec >= 1000000000L) {
      ++Deadline.tv_sec;
      Deadline.tv_nsec -= 1000000000L;
    }
    ++FImpl->Waiters;
    while (FImpl->Count == 0) {
      if (pthread_cond_timedwait(&FImpl->Available, &FImpl->Mutex, &Deadline) == ETIMEDOUT) break;
    }
    --FImpl->Waiters;
    if (FImpl->Count == 0) {
      pthread_mutex_unlock(&FImpl->Mutex);
      return false;
    }
  }
  FImpl->Count.store(FImpl->Count.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
  pthread_mutex_unlock(&FImpl->Mutex);
  return true;
}

int32_t tSemaphore::TakeAvailable(int32_t Most) {
  if (Most <= 0) return 0;
  pthread_mutex_lock(&FImpl->Mutex);
  const int32_t Count = FImpl->Count.load(std::memory_order_relaxed);
  const int32_t Taken = Count < Most ? Count : Most;
  FImpl->Count.store(Count - Taken, std::memory_order_relaxed);
  pthread_mutex_unlock(&FImpl->Mutex);
  return Taken;
}

}  // namespace platform
