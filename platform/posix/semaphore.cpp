#include "platform/semaphore.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {

struct tSemaphore::tImpl {
  std::mutex Mutex;
  std::condition_variable Available;
  int32_t Count;
  int32_t Maximum;
  int32_t Waiters = 0;
};

tSemaphore::tSemaphore(int32_t InitialCount, int32_t MaximumCount)
    : FImpl(new tImpl{{}, {}, InitialCount, MaximumCount}) {}
tSemaphore::~tSemaphore() = default;

bool tSemaphore::Release() {
  bool Wake;
  {
    std::lock_guard<std::mutex> Guard(FImpl->Mutex);
    if (FImpl->Count >= FImpl->Maximum) return false;
    ++FImpl->Count;
    Wake = FImpl->Waiters > 0;
  }
  // Only a waiting thread needs the (costly) wake-up.
  if (Wake) FImpl->Available.notify_one();
  return true;
}

bool tSemaphore::Wait(uint32_t TimeoutMs) {
  std::unique_lock<std::mutex> Guard(FImpl->Mutex);
  if (FImpl->Count == 0) {
    ++FImpl->Waiters;
    FImpl->Available.wait_for(Guard, std::chrono::milliseconds(TimeoutMs),
                              [this] { return FImpl->Count > 0; });
    --FImpl->Waiters;
    if (FImpl->Count == 0) return false;
  }
  --FImpl->Count;
  return true;
}

}  // namespace platform
