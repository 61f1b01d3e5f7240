#include "platform/semaphore.h"

#include <pthread.h>
#include <time.h>

#include <cerrno>
#include <new>

#include "platform/semaphore_count.h"

namespace platform {

// The count word (platform/semaphore_count.h) in front of a mutex and a
// condition that serve only a sleeping thread; a release that sees a
// sleeper takes the mutex before it signals, so that the signal finds the
// sleeper inside its wait. The timed wait runs on the monotonic clock
// through pthread_cond_timedwait, so that a change of the wall clock never
// stretches the worker's 20 ms wake-up, and so that the thread checkers
// (helgrind, DRD), which follow pthread_cond_timedwait, see every wait.
struct tSemaphore::tImpl {
  tImpl(int32_t Initial, int32_t Most) : Count(Initial, Most) {}
  pthread_mutex_t Mutex;
  pthread_cond_t Available;
  tSemaphoreCount Count;
};

tSemaphore::tSemaphore(int32_t InitialCount, int32_t MaximumCount)
    : FImpl(new tImpl(InitialCount, MaximumCount)) {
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
  return FImpl->Count.Release(Wake, [this] { WakeWaiter(); });
}

void tSemaphore::WakeWaiter() {
  pthread_mutex_lock(&FImpl->Mutex);
  pthread_cond_signal(&FImpl->Available);
  pthread_mutex_unlock(&FImpl->Mutex);
}

bool tSemaphore::Wait(uint32_t TimeoutMs) {
  tSemaphoreCount& Count = FImpl->Count;
  if (Count.TryTake()) return true;
  if (TimeoutMs == 0) return false;
  if (Count.SpinTake()) return true;
  timespec Deadline;
  clock_gettime(CLOCK_MONOTONIC, &Deadline);
  Deadline.tv_sec += static_cast<time_t>(TimeoutMs / 1000);
  Deadline.tv_nsec += static_cast<long>(TimeoutMs % 1000) * 1000000L;
  if (Deadline.tv_nsec >= 1000000000L) {
    ++Deadline.tv_sec;
    Deadline.tv_nsec -= 1000000000L;
  }
  pthread_mutex_lock(&FImpl->Mutex);
  Count.Sleepers.fetch_add(1);
  bool Taken = Count.TryTake();
  while (!Taken) {
    const bool TimedOut =
        pthread_cond_timedwait(&FImpl->Available, &FImpl->Mutex, &Deadline) == ETIMEDOUT;
    Taken = Count.TryTake();
    if (TimedOut) break;
  }
  Count.Sleepers.fetch_sub(1);
  pthread_mutex_unlock(&FImpl->Mutex);
  return Taken;
}

int32_t tSemaphore::TakeAvailable(int32_t Most) { return FImpl->Count.TakeUpTo(Most); }

}  // namespace platform
