#include "platform/semaphore.h"

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <new>

namespace platform {

namespace {

// About 50 microseconds of looking before a wait sleeps.
constexpr int kSpinTries = 2000;

}  // namespace

// The count is an atomic word, so that a release (a host thread queueing a
// message, inside the session list's lock) takes no mutex of its own; the
// mutex and the condition are only for a thread that sleeps. A sleeper
// notes itself in Waiters under the mutex before it looks at the count a
// last time, and a release that sees a sleeper takes the mutex before it
// signals, so no wake-up is lost. The timed wait runs on the monotonic
// clock through pthread_cond_timedwait, so that a change of the wall clock
// never stretches the worker's 20 ms wake-up, and so that the thread
// checkers (helgrind, DRD), which follow pthread_cond_timedwait, see every
// wait.
struct tSemaphore::tImpl {
  pthread_mutex_t Mutex;
  pthread_cond_t Available;
  std::atomic<int32_t> Count;
  int32_t Maximum;
  std::atomic<int32_t> Waiters{0};

  // Takes one count if there is one.
  bool TryTake() {
    int32_t Seen = Count.load();
    while (Seen > 0)
      if (Count.compare_exchange_weak(Seen, Seen - 1)) return true;
    return false;
  }
};

tSemaphore::tSemaphore(int32_t InitialCount, int32_t MaximumCount) : FImpl(new tImpl) {
  FImpl->Count.store(InitialCount);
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
  int32_t Seen = FImpl->Count.load();
  do {
    if (Seen >= FImpl->Maximum) {
      if (Wake) *Wake = false;
      return false;
    }
  } while (!FImpl->Count.compare_exchange_weak(Seen, Seen + 1));
  // Only a sleeping thread needs the (costly) wake-up, which may come later:
  // a sleeper that meanwhile found the count ignores it.
  const bool Waiting = FImpl->Waiters.load() > 0;
  if (Wake)
    *Wake = Waiting;
  else if (Waiting)
    WakeWaiter();
  return true;
}

void tSemaphore::WakeWaiter() {
  // Taking the mutex waits for a sleeper that has noted itself to be inside
  // its wait, where the signal reaches it.
  pthread_mutex_lock(&FImpl->Mutex);
  pthread_cond_signal(&FImpl->Available);
  pthread_mutex_unlock(&FImpl->Mutex);
}

bool tSemaphore::Wait(uint32_t TimeoutMs) {
  if (FImpl->TryTake()) return true;
  if (TimeoutMs == 0) return false;
  // A count that comes within a few tens of microseconds is taken without
  // sleeping: going to sleep and being woken cost both this thread and the
  // releasing one a system call, and the wake-up takes longer than the spin.
  for (int Try = 0; Try < kSpinTries; ++Try) {
#if defined(__i386__) || defined(__x86_64__)
    __builtin_ia32_pause();
#endif
    if (FImpl->Count.load(std::memory_order_relaxed) > 0 && FImpl->TryTake()) return true;
  }
  timespec Deadline;
  clock_gettime(CLOCK_MONOTONIC, &Deadline);
  Deadline.tv_sec += static_cast<time_t>(TimeoutMs / 1000);
  Deadline.tv_nsec += static_cast<long>(TimeoutMs % 1000) * 1000000L;
  if (Deadline.tv_nsec >= 1000000000L) {
    ++Deadline.tv_sec;
    Deadline.tv_nsec -= 1000000000L;
  }
  pthread_mutex_lock(&FImpl->Mutex);
  FImpl->Waiters.fetch_add(1);
  bool Taken = FImpl->TryTake();
  while (!Taken) {
    if (pthread_cond_timedwait(&FImpl->Available, &FImpl->Mutex, &Deadline) == ETIMEDOUT) {
      Taken = FImpl->TryTake();
      break;
    }
    Taken = FImpl->TryTake();
  }
  FImpl->Waiters.fetch_sub(1);
  pthread_mutex_unlock(&FImpl->Mutex);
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
