// Holds the worker inside the Dispatch of the next probe message until
// released, so that a test can queue behind it. The state is shared with
// the hook, which may still be running when the gate goes out of scope.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

#include "testhost/probe_protocol.h"
#include "testhost/test_host.h"

class tWorkerGate {
 public:
  explicit tWorkerGate(testhost::tTestHost& Host)
      : FHost(Host), FState(std::make_shared<tState>()) {
    FHost.SetHook([State = FState](const testhost::tCommand& Command, void*, int32_t&) {
      if (Command.Code != probe::kDispatched) return;
      std::unique_lock<std::mutex> Guard(State->Mutex);
      if (State->Used) return;
      State->Used = true;
      State->Changed.notify_all();
      State->Changed.wait(Guard, [&] { return State->Open; });
    });
  }
  ~tWorkerGate() {
    FHost.SetHook(nullptr);
    Open();
  }
  void WaitHeld() {
    std::unique_lock<std::mutex> Guard(FState->Mutex);
    FState->Changed.wait(Guard, [this] { return FState->Used; });
  }
  void Open() {
    {
      std::lock_guard<std::mutex> Guard(FState->Mutex);
      FState->Open = true;
    }
    FState->Changed.notify_all();
  }

 private:
  struct tState {
    std::mutex Mutex;
    std::condition_variable Changed;
    bool Used = false, Open = false;
  };
  testhost::tTestHost& FHost;
  std::shared_ptr<tState> FState;
};
