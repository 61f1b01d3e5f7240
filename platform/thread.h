// A thread object that is created without running and started exactly once.
// Derived classes put their body in Execute and poll Terminated.
#pragma once

#include <atomic>
#include <memory>

namespace platform {

class tThread {
 public:
  tThread();
  virtual ~tThread();  // joins a started thread that is still running
  tThread(const tThread&) = delete;
  tThread& operator=(const tThread&) = delete;

  // Starts the body. Safe to call from several threads at once: only the
  // first call starts it, the others return at once (in place: every
  // message delivered calls it).
  void Start() {
    if (!Started()) StartOnce();
  }
  bool Started() const { return FStarted.load(std::memory_order_acquire); }
  // Asks the body to end; it sees the request at its next Terminated test.
  void Terminate() { FTerminated.store(true, std::memory_order_release); }
  // Waits until the body has returned; starts it first when it never ran,
  // so that a thread created and never used still ends cleanly.
  void WaitFor();

 protected:
  virtual void Execute() = 0;
  bool Terminated() const { return FTerminated.load(std::memory_order_acquire); }

 private:
  void StartOnce();
  struct tImpl;
  std::unique_ptr<tImpl> FImpl;
  std::atomic<bool> FStarted{false};
  std::atomic<bool> FTerminated{false};
  friend struct tThreadTrampoline;
};

}  // namespace platform
