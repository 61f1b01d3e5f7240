#include "platform/thread.h"

#include <mutex>
#include <thread>

namespace platform {

struct tThread::tImpl {
  std::mutex StartMutex;
  std::thread Thread;
};

struct tThreadTrampoline {
  static void Run(tThread* Self) { Self->Execute(); }
};

tThread::tThread() : FImpl(new tImpl) {}

tThread::~tThread() {
  if (FImpl->Thread.joinable()) FImpl->Thread.join();
}

void tThread::StartOnce() {
  std::lock_guard<std::mutex> Guard(FImpl->StartMutex);
  if (Started()) return;
  FImpl->Thread = std::thread(&tThreadTrampoline::Run, this);
  FStarted.store(true, std::memory_order_release);
}

void tThread::WaitFor() {
  try {
    Start();
  } catch (...) {
    // No thread could be made (memory): no body ever ran, none to wait for.
  }
  std::lock_guard<std::mutex> Guard(FImpl->StartMutex);
  if (FImpl->Thread.joinable()) FImpl->Thread.join();
}

}  // namespace platform
