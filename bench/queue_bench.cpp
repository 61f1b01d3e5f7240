// Messages per second from autoProcessMessage to Dispatch, with 1 and 8
// host threads and 64-byte and 1 KiB records, next to the floor: the work
// every message must cost (two allocations, one copy of the record, one
// lock/unlock, one semaphore hand-off to a second thread), measured in the
// same run.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/lock.h"
#include "platform/semaphore.h"
#include "platform/thread.h"
#include "testhost/module_library.h"

namespace {

using tClock = std::chrono::steady_clock;
constexpr uint32_t kTargetReached = 0x7F000010;

std::mutex GDoneMutex;
std::condition_variable GDone;
bool GReached = false;

int32_t TRANSIT_CALL Callback(uint32_t, int32_t, uint32_t Command, void*, int32_t, int32_t,
                              int32_t*) {
  if (Command == kTargetReached) {
    std::lock_guard<std::mutex> Guard(GDoneMutex);
    GReached = true;
    GDone.notify_all();
  }
  return 0;
}

double EndToEnd(const testhost::tModuleExports& Api, int Threads, uint32_t RecordSize,
                long Messages, int32_t SessionACT) {
  const long PerThread = Messages / Threads;
  const std::string Init = "Target=" + std::to_string(PerThread * Threads);
  uint32_t Session = 0;
  if (Api.OpenSession(&Session, SessionACT, "Bench Sink", Init.c_str(), &Callback, nullptr) != 0)
    return 0;
  {
    std::lock_guard<std::mutex> Guard(GDoneMutex);
    GReached = false;
  }
  std::vector<uint8_t> Record(RecordSize, 0x5A);
  std::memcpy(Record.data(), &RecordSize, 4);
  std::atomic<bool> Go{false};
  std::vector<std::thread> Hosts;
  for (int T = 0; T < Threads; ++T)
    Hosts.emplace_back([&] {
      while (!Go.load()) std::this_thread::yield();
      for (long I = 0; I < PerThread; ++I)
        Api.ProcessMessage(SessionACT, 0x10030001, Record.data(), 0, -1, nullptr);
    });
  const auto Start = tClock::now();
  Go.store(true);
  for (auto& Host : Hosts) Host.join();
  {
    std::unique_lock<std::mutex> Guard(GDoneMutex);
    GDone.wait(Guard, [] { return GReached; });
  }
  const double Seconds = std::chrono::duration<double>(tClock::now() - Start).count();
  Api.ProcessMessage(SessionACT, 0x10010001, nullptr, 0, -1, nullptr);
  return static_cast<double>(PerThread * Threads) / Seconds;
}

// The floor: producers copy the record into two fresh allocations, append
// under a re-entrant lock and release a semaphore; one consumer takes the
// messages and frees them.
class tFloorConsumer final : public platform::tThread {
 public:
  struct tItem {
    void* Header;
    void* Data;
  };
  platform::tReentrantLock Lock;
  platform::tSemaphore Semaphore{0, 2147483647};
  std::deque<tItem> Queue;
  std::atomic<long> Consumed{0};

 protected:
  void Execute() override {
    while (!Terminated()) {
      if (!Semaphore.Wait(20)) continue;
      tItem Item;
      Lock.Enter();
      Item = Queue.front();
      Queue.pop_front();
      Lock.Leave();
      std::free(Item.Data);
      std::free(Item.Header);
      Consumed.fetch_add(1, std::memory_order_release);
    }
  }
};

double Floor(int Threads, uint32_t RecordSize, long Messages) {
  const long PerThread = Messages / Threads;
  tFloorConsumer Consumer;
  Consumer.Start();
  std::vector<uint8_t> Record(RecordSize, 0x5A);
  std::atomic<bool> Go{false};
  std::vector<std::thread> Hosts;
  for (int T = 0; T < Threads; ++T)
    Hosts.emplace_back([&] {
      while (!Go.load()) std::this_thread::yield();
      for (long I = 0; I < PerThread; ++I) {
        void* Header = std::malloc(32);
        void* Data = std::malloc(RecordSize);
        std::memcpy(Data, Record.data(), RecordSize);
        Consumer.Lock.Enter();
        Consumer.Queue.push_back({Header, Data});
        Consumer.Lock.Leave();
        Consumer.Semaphore.Release();
      }
    });
  const auto Start = tClock::now();
  Go.store(true);
  for (auto& Host : Hosts) Host.join();
  while (Consumer.Consumed.load(std::memory_order_acquire) < PerThread * Threads)
    std::this_thread::yield();
  const double Seconds = std::chrono::duration<double>(tClock::now() - Start).count();
  Consumer.Terminate();
  Consumer.WaitFor();
  return static_cast<double>(PerThread * Threads) / Seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const long Messages = argc > 1 ? std::atol(argv[1]) : 400000;
  const int Rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  testhost::tModuleLibrary Library(testhost::tModuleLibrary::PathOf("transit_scenario_bench"));
  const testhost::tModuleExports& Api = Library.Exports();
  Api.Initialize();
  std::printf("%-8s %-7s %16s %16s %8s\n", "threads", "record", "end-to-end msg/s", "floor msg/s",
              "ratio");
  int32_t SessionACT = 1;
  for (int Threads : {1, 8}) {
    for (uint32_t Size : {64u, 1024u}) {
      // Best of a few rounds for each: the machine is shared.
      double Best = 0, BestFloor = 0;
      for (int Round = 0; Round < Rounds; ++Round) {
        const double Rate = EndToEnd(Api, Threads, Size, Messages, SessionACT++);
        const double FloorRate = Floor(Threads, Size, Messages);
        if (Rate > Best) Best = Rate;
        if (FloorRate > BestFloor) BestFloor = FloorRate;
      }
      std::printf("%-8d %-7u %16.0f %16.0f %8.2f\n", Threads, Size, Best, BestFloor,
                  Best > 0 ? BestFloor / Best : 0.0);
    }
  }
  std::printf("ratio = floor rate / end-to-end rate (target with one host thread: at most 1.5)\n");
  Api.Finalize();
  return 0;
}
