// Delivery figures of the module, printed as the median and the spread
// (lowest to highest) of several rounds, for a shared and noisy machine:
//
// 1. Messages per second from autoProcessMessage to Dispatch with 1 and 8
//    host threads and 64-byte and 1 KiB records, next to the floor: the work
//    every message must cost (two allocations, one copy of the record, one
//    lock/unlock, one semaphore hand-off to a second thread). Module and
//    floor rounds alternate, and each pair gives one ratio; the pairs run in
//    several repeats, each with its own median beside the overall one.
// 2. The open-session sweep, for sessions of the benchmark sink and of the
//    runtime tests' probe: with 10 to 100,000 sessions open, the time to
//    open and to close (shutdown broadcast) them, the memory each open
//    session holds, and the delivery rate of 64-byte records spread over all
//    of them from one host thread, with the host thread's and the worker's
//    CPU time per message; beside it the floor of the same access pattern
//    (the floor's pipeline plus an index lookup on the host thread and a
//    write to one of as many session-sized objects on the worker). The
//    points of a round run in alternating order, and so do each point's
//    module and floor rounds.
//
// Usage: bench_queue [messages per round, default 200000] [rounds, default 7]
//                    [largest sweep point, default 100000]
//                    [part: floor, sweep, all, or count-<record bytes>]
//                    [repeats of the floor comparison, default 3]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <linux/perf_event.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include "platform/lock.h"
#include "platform/semaphore.h"
#include "platform/thread.h"
#include "testhost/module_library.h"
#include "testhost/probe_protocol.h"

namespace {

using tClock = std::chrono::steady_clock;
constexpr uint32_t kTargetReached = 0x7F000010;
constexpr uint32_t kSync = 0x7F000020;
constexpr uint32_t kSessionClose = 0x10010001;
constexpr uint32_t kCloseRequest = 0x1001000C;
constexpr uint32_t kChannelEvent = 0x10030001;

// CPU seconds of the whole process: the work both threads did, without the
// time they waited for a processor on a busy machine.
double ProcessCpuSeconds() {
#if defined(CLOCK_PROCESS_CPUTIME_ID)
  timespec Now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &Now);
  return static_cast<double>(Now.tv_sec) + static_cast<double>(Now.tv_nsec) * 1e-9;
#else
  return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
#endif
}

// One measured run: messages per second of wall time, nanoseconds of
// process CPU time per message, and the worker's (or the floor consumer's)
// own CPU nanoseconds and instructions per message (negative: not counted).
struct tRun {
  double Rate;
  double CpuNanoseconds;
  double WorkerCpu = 0, WorkerInstructions = -1;
};

// CPU seconds of the calling thread.
double ThreadCpuSeconds() {
#if defined(CLOCK_THREAD_CPUTIME_ID)
  timespec Now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &Now);
  return static_cast<double>(Now.tv_sec) + static_cast<double>(Now.tv_nsec) * 1e-9;
#else
  return 0;
#endif
}

double SecondsSince(tClock::time_point Start) {
  return std::chrono::duration<double>(tClock::now() - Start).count();
}

// The module's worker thread, noted by the host callback (which runs on it)
// the first time it is called after Forget: its CPU clock, and where the
// processor offers one, its count of instructions retired in user mode.
class tWorkerCounters {
 public:
  void NoteCallingThread() {
#if defined(__linux__)
    if (FKnown.load(std::memory_order_acquire)) return;
    clockid_t Clock;
    if (pthread_getcpuclockid(pthread_self(), &Clock) != 0) return;
    FClock = Clock;
    perf_event_attr Attributes{};
    Attributes.type = PERF_TYPE_HARDWARE;
    Attributes.size = sizeof Attributes;
    Attributes.config = PERF_COUNT_HW_INSTRUCTIONS;
    Attributes.exclude_kernel = 1;
    Attributes.exclude_hv = 1;
    FInstructions = static_cast<int>(syscall(SYS_perf_event_open, &Attributes, 0, -1, -1, 0));
    FKnown.store(true, std::memory_order_release);
#endif
  }
  // Another module's worker comes next.
  void Forget() {
#if defined(__linux__)
    if (FInstructions >= 0) close(FInstructions);
    FInstructions = -1;
#endif
    FKnown.store(false, std::memory_order_release);
  }
  // The worker's CPU seconds so far; 0 before it is known.
  double CpuSeconds() const {
#if defined(__linux__)
    timespec Now{};
    if (!FKnown.load(std::memory_order_acquire) || clock_gettime(FClock, &Now) != 0) return 0;
    return static_cast<double>(Now.tv_sec) + static_cast<double>(Now.tv_nsec) * 1e-9;
#else
    return 0;
#endif
  }
  // Its instructions so far; -1 where they cannot be counted.
  double Instructions() const {
#if defined(__linux__)
    uint64_t Count = 0;
    if (FKnown.load(std::memory_order_acquire) && FInstructions >= 0 &&
        read(FInstructions, &Count, sizeof Count) == sizeof Count)
      return static_cast<double>(Count);
#endif
    return -1;
  }

 private:
  std::atomic<bool> FKnown{false};
#if defined(__linux__)
  clockid_t FClock{};
  int FInstructions = -1;
#endif
};
tWorkerCounters GWorker;

// A worker figure per message between two readings: CPU nanoseconds, or
// instructions (negative when not counted).
struct tWorkerReading {
  double Cpu, Instructions;
  static tWorkerReading Now() { return {GWorker.CpuSeconds(), GWorker.Instructions()}; }
  tWorkerReading PerMessage(const tWorkerReading& Start, double Messages) const {
    return {(Cpu - Start.Cpu) * 1e9 / Messages,
            Instructions < 0 || Start.Instructions < 0
                ? -1
                : (Instructions - Start.Instructions) / Messages};
  }
};

// What the scenarios report, counted: the sink's reports, and the probe's
// echo of every message and word of every destroyed session. A waiting
// thread is woken only when the count it waits for is reached, so that the
// echoes do not wake it once each.
std::mutex GReportMutex;
std::condition_variable GReported;
long GReports = 0, GEchoes = 0, GDestroyed = 0;
const long* GAwaited = nullptr;
long GAwaitedCount = 0;

int32_t TRANSIT_CALL Callback(uint32_t, int32_t, uint32_t Command, void*, int32_t, int32_t,
                              int32_t*) {
  // These two come from a session's Dispatch, on the worker (a session's
  // Open calls from the host's thread).
  if (Command == kTargetReached || Command == probe::kDispatched) GWorker.NoteCallingThread();
  long* Counter = Command == kTargetReached       ? &GReports
                  : Command == probe::kDispatched ? &GEchoes
                  : Command == probe::kDestroyed  ? &GDestroyed
                                                  : nullptr;
  if (Counter) {
    std::lock_guard<std::mutex> Guard(GReportMutex);
    if (++*Counter == GAwaitedCount && Counter == GAwaited) GReported.notify_all();
  }
  return 0;
}

long Count(const long& Counter) {
  std::lock_guard<std::mutex> Guard(GReportMutex);
  return Counter;
}

void WaitForCount(const long& Counter, long Reached) {
  std::unique_lock<std::mutex> Guard(GReportMutex);
  GAwaited = &Counter;
  GAwaitedCount = Reached;
  GReported.wait(Guard, [&] { return Counter >= Reached; });
  GAwaited = nullptr;
}

long Reports() { return Count(GReports); }

void WaitForReport(long Before) { WaitForCount(GReports, Before + 1); }

std::vector<uint8_t> MakeRecord(uint32_t Size) {
  std::vector<uint8_t> Record(Size, 0x5A);
  std::memcpy(Record.data(), &Size, 4);
  return Record;
}

struct tSpread {
  double Median, Low, High;
};

tSpread SpreadOf(std::vector<double> Values) {
  std::sort(Values.begin(), Values.end());
  const std::size_t N = Values.size();
  const double Median = N % 2 ? Values[N / 2] : (Values[N / 2 - 1] + Values[N / 2]) / 2;
  return {Median, Values.front(), Values.back()};
}

std::string Show(const tSpread& S, const char* Format) {
  char Text[96];
  std::snprintf(Text, sizeof Text, Format, S.Median, S.Low, S.High);
  return Text;
}

// Bytes the allocator has handed out and not taken back, or -1 where the
// allocator does not tell.
double BytesInUse() {
#if defined(__GLIBC__)
  return static_cast<double>(mallinfo2().uordblks);
#else
  return -1;
#endif
}

tRun EndToEnd(const testhost::tModuleExports& Api, int Threads, uint32_t RecordSize, long Messages,
              int32_t SessionACT) {
  const long PerThread = Messages / Threads;
  const std::string Init = "Target=" + std::to_string(PerThread * Threads);
  uint32_t Session = 0;
  if (Api.OpenSession(&Session, SessionACT, "Bench Sink", Init.c_str(), &Callback, nullptr) != 0)
    std::abort();
  const std::vector<uint8_t> Record = MakeRecord(RecordSize);
  const long Before = Reports();
  std::atomic<bool> Go{false};
  std::vector<std::thread> Hosts;
  for (int T = 0; T < Threads; ++T)
    Hosts.emplace_back([&] {
      while (!Go.load()) std::this_thread::yield();
      for (long I = 0; I < PerThread; ++I)
        Api.ProcessMessage(SessionACT, kChannelEvent, Record.data(), 0, -1, nullptr);
    });
  const double CpuStart = ProcessCpuSeconds();
  const tWorkerReading WorkerStart = tWorkerReading::Now();
  const auto Start = tClock::now();
  Go.store(true);
  for (auto& Host : Hosts) Host.join();
  WaitForReport(Before);
  const double Seconds = SecondsSince(Start);
  const double CpuSeconds = ProcessCpuSeconds() - CpuStart;
  const double Count = static_cast<double>(PerThread * Threads);
  const tWorkerReading Worker = tWorkerReading::Now().PerMessage(WorkerStart, Count);
  Api.ProcessMessage(SessionACT, kSessionClose, nullptr, 0, -1, nullptr);
  return {Count / Seconds, CpuSeconds * 1e9 / Count, Worker.Cpu, Worker.Instructions};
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
  long Target = 0;
  std::mutex DoneMutex;
  std::condition_variable Done;
  bool Reached = false;
  double CpuNanoseconds = 0;  // the consumer's own, per message

 protected:
  void Execute() override {
    const double CpuStart = ThreadCpuSeconds();
    while (!Terminated()) {
      if (!Semaphore.Wait(20)) continue;
      tItem Item;
      Lock.Enter();
      Item = Queue.front();
      Queue.pop_front();
      Lock.Leave();
      std::free(Item.Data);
      std::free(Item.Header);
      // As the module's sink: tell the waiting thread once the last arrived.
      if (++FConsumed == Target) {
        std::lock_guard<std::mutex> Guard(DoneMutex);
        CpuNanoseconds = (ThreadCpuSeconds() - CpuStart) * 1e9 / static_cast<double>(Target);
        Reached = true;
        Done.notify_all();
      }
    }
  }

 private:
  long FConsumed = 0;
};

tRun Floor(int Threads, uint32_t RecordSize, long Messages) {
  const long PerThread = Messages / Threads;
  tFloorConsumer Consumer;
  Consumer.Target = PerThread * Threads;
  Consumer.Start();
  const std::vector<uint8_t> Record = MakeRecord(RecordSize);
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
  const double CpuStart = ProcessCpuSeconds();
  const auto Start = tClock::now();
  Go.store(true);
  for (auto& Host : Hosts) Host.join();
  {
    std::unique_lock<std::mutex> Guard(Consumer.DoneMutex);
    Consumer.Done.wait(Guard, [&] { return Consumer.Reached; });
  }
  const double Seconds = SecondsSince(Start);
  const double CpuSeconds = ProcessCpuSeconds() - CpuStart;
  Consumer.Terminate();
  Consumer.WaitFor();
  const double Count = static_cast<double>(PerThread * Threads);
  return {Count / Seconds, CpuSeconds * 1e9 / Count, Consumer.CpuNanoseconds, -1};
}

// The floor of the sweep's access pattern: the floor's pipeline, where the
// host thread also finds each message's number in an index of the size the
// module's has for that many sessions (16-byte slots, at most half full) and
// the worker writes the context words of the object the slot names, one of
// Count heap blocks of an open session's size. Both fetch ahead as the
// module does: the host the slot before it copies the record, the worker
// the object of the message four places behind.
class tPatternFloor final : public platform::tThread {
 public:
  explicit tPatternFloor(int32_t Count) {
    while ((std::size_t{1} << FBits) < 2 * static_cast<std::size_t>(Count)) ++FBits;
    FSlots.assign(std::size_t{1} << FBits, tSlot{0, nullptr, nullptr, nullptr});
    for (int32_t Number = 1; Number <= Count; ++Number) {
      auto* Object = static_cast<int32_t*>(std::calloc(kObjectBytes, 1));
      FObjects.push_back(Object);
      std::size_t I = Home(Number);
      while (FSlots[I].Object) I = (I + 1) & (FSlots.size() - 1);
      FSlots[I] = {Number, Object, nullptr, nullptr};
    }
  }
  ~tPatternFloor() override {
    for (int32_t* Object : FObjects) std::free(Object);
  }

  // Delivers Messages 64-byte records spread as the sweep spreads them.
  double Run(int32_t Count, long Messages) {
    FTarget = Messages;
    FConsumed = 0;
    FReached = false;
    Start();
    const std::vector<uint8_t> Record = MakeRecord(64);
    const auto Begin = tClock::now();
    int32_t Position = 0;
    for (long I = 0; I < Messages; ++I) {
      __builtin_prefetch(&FSlots[Home(1 + Position)]);
      void* Header = std::malloc(32);
      void* Data = std::malloc(Record.size());
      std::memcpy(Data, Record.data(), Record.size());
      FLock.Enter();
      std::size_t Slot = Home(1 + Position);
      while (FSlots[Slot].Number != 1 + Position) Slot = (Slot + 1) & (FSlots.size() - 1);
      FQueue.push_back({Header, Data, FSlots[Slot].Object});
      FLock.Leave();
      FSemaphore.Release();
      Position = (Position + 7919) % Count;
    }
    {
      std::unique_lock<std::mutex> Guard(FDoneMutex);
      FDone.wait(Guard, [&] { return FReached; });
    }
    const double Seconds = SecondsSince(Begin);
    Terminate();
    WaitFor();
    return static_cast<double>(Messages) / Seconds;
  }

 protected:
  void Execute() override {
    while (!Terminated()) {
      if (!FSemaphore.Wait(20)) continue;
      FLock.Enter();
      const tItem Item = FQueue.front();
      FQueue.pop_front();
      if (FQueue.size() > 4) __builtin_prefetch(FQueue[4].Object, 1);
      FLock.Leave();
      Item.Object[1] = 0;
      Item.Object[2] = -1;
      ++Item.Object[0];
      std::free(Item.Data);
      std::free(Item.Header);
      if (++FConsumed == FTarget) {
        std::lock_guard<std::mutex> Guard(FDoneMutex);
        FReached = true;
        FDone.notify_all();
      }
    }
  }

 private:
  static constexpr std::size_t kObjectBytes = 112;
  struct tSlot {
    int32_t Number;
    int32_t* Object;
    void* Spare[2];
  };
  struct tItem {
    void* Header;
    void* Data;
    int32_t* Object;
  };
  std::size_t Home(int32_t Number) const {
    return (static_cast<uint32_t>(Number) * 0x9E3779B9u) >> (32 - FBits);
  }

  int FBits = 4;
  std::vector<tSlot> FSlots;
  std::vector<int32_t*> FObjects;
  platform::tReentrantLock FLock;
  platform::tSemaphore FSemaphore{0, 2147483647};
  std::deque<tItem> FQueue;
  long FTarget = 0, FConsumed = 0;
  std::mutex FDoneMutex;
  std::condition_variable FDone;
  bool FReached = false;
};

// The medians of consecutive groups of Rounds values: one per repeat, so
// that a reader sees how far the figure moves between repeats of the run.
std::string RepeatMedians(const std::vector<double>& Values, int Rounds, const char* Format) {
  std::string Text;
  for (std::size_t First = 0; First + Rounds <= Values.size(); First += Rounds) {
    const std::vector<double> Group(Values.begin() + First, Values.begin() + First + Rounds);
    char Median[32];
    std::snprintf(Median, sizeof Median, Format, SpreadOf(Group).Median);
    Text += (Text.empty() ? "" : " ") + std::string(Median);
  }
  return Text;
}

// For an instruction count (scripts/callgrind_queue.sh): Messages records of
// RecordSize from one host thread in bursts of 256, each burst handled
// before the next (a worker that keeps up with its host), nothing timed.
void PacedDeliveries(const testhost::tModuleExports& Api, uint32_t RecordSize, long Messages) {
  constexpr long kBurst = 256;
  uint32_t Session = 0;
  if (Api.OpenSession(&Session, 2, "Bench Sink", "", &Callback, nullptr) != 0) std::abort();
  const std::vector<uint8_t> Record = MakeRecord(RecordSize);
  for (long Sent = 0; Sent < Messages;) {
    for (long I = 0; I < kBurst && Sent < Messages; ++I, ++Sent)
      Api.ProcessMessage(2, kChannelEvent, Record.data(), 0, -1, nullptr);
    const long Before = Reports();
    Api.ProcessMessage(2, kSync, nullptr, 0, -1, nullptr);
    WaitForReport(Before);
  }
  Api.ProcessMessage(2, kSessionClose, nullptr, 0, -1, nullptr);
}

// Starts the module's worker and has it call the host once, so that the
// worker's own figures are known from the first round on.
void NoteWorker(const testhost::tModuleExports& Api, const char* Scenario, bool Echoes) {
  uint32_t Session = 0;
  if (Api.OpenSession(&Session, 1, Scenario, "Target=1", &Callback, nullptr) != 0) std::abort();
  const long Before = Echoes ? Count(GEchoes) : Reports();
  Api.ProcessMessage(1, kChannelEvent, nullptr, 0, -1, nullptr);
  WaitForCount(Echoes ? GEchoes : GReports, Before + 1);
  Api.ProcessMessage(1, kSessionClose, nullptr, 0, -1, nullptr);
}

// The worker's instructions per message, or "n/a" where not counted.
std::string ShowInstructions(const std::vector<double>& Values) {
  if (Values.empty() || *std::min_element(Values.begin(), Values.end()) < 0) return "n/a";
  return Show(SpreadOf(Values), "%.0f (%.0f-%.0f)");
}

void CompareWithFloor(const testhost::tModuleExports& Api, long Messages, int Rounds, int Repeats) {
  std::printf(
      "delivery against the floor, %d repeats of %d pairs of rounds, median (lowest-highest)\n",
      Repeats, Rounds);
  std::printf("%-7s %-6s %-26s %-26s %-30s %-18s %-18s %-30s %-18s %-18s %s\n", "threads", "record",
              "module msg/s", "floor msg/s", "time module/floor [repeats]", "module CPU ns/msg",
              "floor CPU ns/msg", "CPU module/floor [repeats]", "worker CPU ns/msg",
              "consumer CPU ns/msg", "worker instr/msg");
  int32_t SessionACT = 10000000;
  for (int Threads : {1, 8}) {
    for (uint32_t Size : {64u, 1024u}) {
      std::vector<double> Module, Floors, Ratios, ModuleCpu, FloorCpu, CpuRatios, WorkerCpu,
          ConsumerCpu, WorkerInstructions;
      for (int Round = 0; Round < Rounds * Repeats; ++Round) {
        tRun ModuleRun, FloorRun;
        if (Round % 2 == 0) {
          ModuleRun = EndToEnd(Api, Threads, Size, Messages, SessionACT++);
          FloorRun = Floor(Threads, Size, Messages);
        } else {
          FloorRun = Floor(Threads, Size, Messages);
          ModuleRun = EndToEnd(Api, Threads, Size, Messages, SessionACT++);
        }
        Module.push_back(ModuleRun.Rate);
        Floors.push_back(FloorRun.Rate);
        Ratios.push_back(FloorRun.Rate / ModuleRun.Rate);
        ModuleCpu.push_back(ModuleRun.CpuNanoseconds);
        FloorCpu.push_back(FloorRun.CpuNanoseconds);
        CpuRatios.push_back(ModuleRun.CpuNanoseconds / FloorRun.CpuNanoseconds);
        WorkerCpu.push_back(ModuleRun.WorkerCpu);
        ConsumerCpu.push_back(FloorRun.WorkerCpu);
        WorkerInstructions.push_back(ModuleRun.WorkerInstructions);
      }
      std::printf("%-7d %-6u %-26s %-26s %-30s %-18s %-18s %-30s %-18s %-18s %s\n", Threads, Size,
                  Show(SpreadOf(Module), "%.0f (%.0f-%.0f)").c_str(),
                  Show(SpreadOf(Floors), "%.0f (%.0f-%.0f)").c_str(),
                  (Show(SpreadOf(Ratios), "%.2f (%.2f-%.2f)") + " [" +
                   RepeatMedians(Ratios, Rounds, "%.2f") + "]")
                      .c_str(),
                  Show(SpreadOf(ModuleCpu), "%.0f (%.0f-%.0f)").c_str(),
                  Show(SpreadOf(FloorCpu), "%.0f (%.0f-%.0f)").c_str(),
                  (Show(SpreadOf(CpuRatios), "%.2f (%.2f-%.2f)") + " [" +
                   RepeatMedians(CpuRatios, Rounds, "%.2f") + "]")
                      .c_str(),
                  Show(SpreadOf(WorkerCpu), "%.0f (%.0f-%.0f)").c_str(),
                  Show(SpreadOf(ConsumerCpu), "%.0f (%.0f-%.0f)").c_str(),
                  ShowInstructions(WorkerInstructions).c_str());
    }
  }
  std::printf(
      "time module/floor = the floor's rate / the module's, one ratio per alternated pair of\n"
      "rounds, over all pairs; [repeats] = the median of each repeat's pairs; CPU = process\n"
      "CPU time (both threads' work, not the time they waited for a processor); worker CPU =\n"
      "the module's worker thread alone (the floor's consumer beside it), the figure that\n"
      "bounds the rate of one worker; instructions: the processor's count of the worker's\n"
      "user-mode instructions (n/a where it has none, as in many virtual machines:\n"
      "scripts/callgrind_queue.sh counts them).\n"
      "Target with one host thread: at most 1.5\n\n");
}

struct tPointFigures {
  std::vector<double> OpenMicroseconds, CloseMicroseconds, BytesPerSession, Rates;
  // CPU nanoseconds per message of the host thread and of the rest of the
  // process (the worker, with the sessions' handlers), and the messages
  // still queued when the host thread had delivered the last one.
  std::vector<double> HostCpu, WorkerCpu, Queued;
  std::vector<double> WorkerInstructions;  // negative where not counted
  std::vector<double> FloorRates;          // the floor of the same access pattern
};

// The sessions swept: the benchmark's sink, which only counts what it gets,
// or the runtime tests' probe, which echoes every message to the host with
// its record as a command.
struct tSubject {
  const char* Title;
  const testhost::tModuleExports* Api;
  const char* Scenario;
  bool Echoes;
};

// Opens Count sessions, delivers Messages 64-byte records spread over all
// of them, then closes them all with the shutdown broadcast.
void SweepPoint(const tSubject& Subject, int32_t Count, long Messages, tPointFigures& Figures) {
  const testhost::tModuleExports& Api = *Subject.Api;
  const double BytesBefore = BytesInUse();
  tClock::time_point Start = tClock::now();
  for (int32_t I = 1; I <= Count; ++I) {
    uint32_t Session = 0;
    // The last sink opened reports when it ends: the broadcast reaches it last.
    const char* Init = !Subject.Echoes && I == Count ? "ReportClose=1" : "";
    if (Api.OpenSession(&Session, I, Subject.Scenario, Init, &Callback, nullptr) != 0) std::abort();
  }
  Figures.OpenMicroseconds.push_back(SecondsSince(Start) * 1e6 / Count);
  if (BytesBefore >= 0) Figures.BytesPerSession.push_back((BytesInUse() - BytesBefore) / Count);

  const std::vector<uint8_t> Record = MakeRecord(64);
  long Before = Subject.Echoes ? ::Count(GEchoes) : Reports();
  const double CpuStart = ProcessCpuSeconds();
  const double HostStart = ThreadCpuSeconds();
  const tWorkerReading WorkerStart = tWorkerReading::Now();
  Start = tClock::now();
  // A step coprime with every point visits all sessions in a scattered
  // order; the position advances by addition, so that no product overflows
  // however many messages a round sends.
  int32_t Position = 0;
  for (long I = 0; I < Messages; ++I) {
    if (Api.ProcessMessage(1 + Position, kChannelEvent, Record.data(), 0, -1, nullptr) != 2) {
      std::printf("a delivery to an open session was refused\n");
      std::exit(1);
    }
    Position = (Position + 7919) % Count;
  }
  const double HostSeconds = ThreadCpuSeconds() - HostStart;
  tPerformanceInfo Info{sizeof Info, 0};
  Api.GetPerformanceInfo(&Info, nullptr);
  if (Subject.Echoes) {
    WaitForCount(GEchoes, Before + Messages);
  } else {
    Api.ProcessMessage(Count, kSync, nullptr, 0, -1, nullptr);
    WaitForReport(Before);
  }
  Figures.Rates.push_back(static_cast<double>(Messages) / SecondsSince(Start));
  const double AllSeconds = ProcessCpuSeconds() - CpuStart;
  Figures.HostCpu.push_back(HostSeconds * 1e9 / static_cast<double>(Messages));
  // The worker's own clock where it is known; else the rest of the process.
  const tWorkerReading Worker =
      tWorkerReading::Now().PerMessage(WorkerStart, static_cast<double>(Messages));
  Figures.WorkerCpu.push_back(WorkerStart.Cpu > 0 ? Worker.Cpu
                                                  : (AllSeconds - HostSeconds) * 1e9 /
                                                        static_cast<double>(Messages));
  Figures.WorkerInstructions.push_back(Worker.Instructions);
  Figures.Queued.push_back(Info.QueueLength);

  Before = Subject.Echoes ? ::Count(GDestroyed) : Reports();
  Start = tClock::now();
  Api.ProcessMessage(-1, kCloseRequest, nullptr, 0, -1, nullptr);
  if (Subject.Echoes)
    WaitForCount(GDestroyed, Before + Count);
  else
    WaitForReport(Before);
  Figures.CloseMicroseconds.push_back(SecondsSince(Start) * 1e6 / Count);
  if (Api.ProcessMessage(1, kSync, nullptr, 0, -1, nullptr) != 1) {
    std::printf("sessions were left open after the broadcast\n");
    std::abort();
  }
}

void OpenSessionSweep(const tSubject& Subject, long Messages, int Rounds, int32_t Largest) {
  std::vector<int32_t> Points;
  for (int32_t Count : {10, 1000, 10000, 100000})
    if (Count <= Largest) Points.push_back(Count);
  std::vector<tPointFigures> Figures(Points.size());
  for (int Round = 0; Round < Rounds; ++Round)
    for (std::size_t K = 0; K < Points.size(); ++K) {
      const std::size_t P = Round % 2 == 0 ? K : Points.size() - 1 - K;
      // The point's module and floor rounds alternate too.
      const auto FloorRound = [&] {
        tPatternFloor Floor(Points[P]);
        Figures[P].FloorRates.push_back(Floor.Run(Points[P], Messages));
      };
      if (Round % 2 == 0) FloorRound();
      SweepPoint(Subject, Points[P], Messages, Figures[P]);
      if (Round % 2 == 1) FloorRound();
    }

  std::printf("open-session sweep, %s: %d rounds, %ld messages of 64 bytes per point and\n",
              Subject.Title, Rounds, Messages);
  std::printf("round, one host thread, median (lowest-highest)\n");
  std::printf("%-8s %-26s %-9s %-18s %-18s %-26s %-9s %-14s %-22s %-22s %-16s %-16s %-16s %s\n",
              "sessions", "delivery msg/s", "vs first", "by round", "CPU by round", "floor msg/s",
              "vs first", "bytes/session", "open us/session", "close us/session", "host CPU ns/msg",
              "worker CPU ns/msg", "queued at end", "worker instr/msg");
  const double First = SpreadOf(Figures[0].Rates).Median;
  const double FloorFirst = SpreadOf(Figures[0].FloorRates).Median;
  for (std::size_t P = 0; P < Points.size(); ++P) {
    const tSpread Rate = SpreadOf(Figures[P].Rates);
    const std::string Bytes = Figures[P].BytesPerSession.empty()
                                  ? std::string("n/a")
                                  : Show(SpreadOf(Figures[P].BytesPerSession), "%.0f");
    const tSpread FloorRate = SpreadOf(Figures[P].FloorRates);
    // The same round's first point against this one: rounds run close
    // together in time, so what the machine does meanwhile touches both.
    std::vector<double> ByRound, CpuByRound;
    for (std::size_t R = 0; R < Figures[P].Rates.size(); ++R) {
      ByRound.push_back(Figures[0].Rates[R] / Figures[P].Rates[R]);
      CpuByRound.push_back((Figures[P].HostCpu[R] + Figures[P].WorkerCpu[R]) /
                           (Figures[0].HostCpu[R] + Figures[0].WorkerCpu[R]));
    }
    std::printf(
        "%-8d %-26s %-9.2f %-18s %-18s %-26s %-9.2f %-14s %-22s %-22s %-16s %-16s %-16s %s\n",
        Points[P], Show(Rate, "%.0f (%.0f-%.0f)").c_str(), First / Rate.Median,
        Show(SpreadOf(ByRound), "%.2f (%.2f-%.2f)").c_str(),
        Show(SpreadOf(CpuByRound), "%.2f (%.2f-%.2f)").c_str(),
        Show(FloorRate, "%.0f (%.0f-%.0f)").c_str(), FloorFirst / FloorRate.Median, Bytes.c_str(),
        Show(SpreadOf(Figures[P].OpenMicroseconds), "%.2f (%.2f-%.2f)").c_str(),
        Show(SpreadOf(Figures[P].CloseMicroseconds), "%.2f (%.2f-%.2f)").c_str(),
        Show(SpreadOf(Figures[P].HostCpu), "%.0f (%.0f-%.0f)").c_str(),
        Show(SpreadOf(Figures[P].WorkerCpu), "%.0f (%.0f-%.0f)").c_str(),
        Show(SpreadOf(Figures[P].Queued), "%.0f (%.0f-%.0f)").c_str(),
        ShowInstructions(Figures[P].WorkerInstructions).c_str());
  }
  std::printf(
      "vs first = the first point's median rate / this point's (target: at most 1.3); by\n"
      "round = the same ratio within each round, CPU by round = this point's process CPU time\n"
      "per message / the first point's, within each round; floor =\n"
      "the floor's pipeline with the same access pattern: each message's number found in an\n"
      "index of the module's size, and the named session-sized object written by the worker\n\n");
}

}  // namespace

int main(int argc, char** argv) {
  const long Messages = argc > 1 ? std::atol(argv[1]) : 200000;
  const int Rounds = argc > 2 ? std::atoi(argv[2]) : 7;
  const int32_t Largest = argc > 3 ? std::atoi(argv[3]) : 100000;
  const std::string Part = argc > 4 ? argv[4] : "all";
  const int Repeats = argc > 5 ? std::atoi(argv[5]) : 3;
  if (Messages <= 0 || Rounds <= 0 || Repeats <= 0) return 2;
  testhost::tModuleLibrary Library(testhost::tModuleLibrary::PathOf("transit_scenario_bench"));
  const testhost::tModuleExports& Api = Library.Exports();
  Api.Initialize();
  NoteWorker(Api, "Bench Sink", false);
  if (Part.rfind("count-", 0) == 0) {
    PacedDeliveries(Api, static_cast<uint32_t>(std::atol(Part.c_str() + 6)), Messages);
    Api.Finalize();
    return 0;
  }
  if (Part != "sweep") CompareWithFloor(Api, Messages, Rounds, Repeats);
  if (Part != "floor") {
    OpenSessionSweep({"sink sessions", &Api, "Bench Sink", false}, Messages, Rounds, Largest);
    // The probe module is built with the tests.
    try {
      testhost::tModuleLibrary Probe(testhost::tModuleLibrary::PathOf("transit_scenario_probe"));
      Probe.Exports().Initialize();
      GWorker.Forget();
      NoteWorker(Probe.Exports(), probe::kProbe, true);
      OpenSessionSweep(
          {"probe sessions (echo every message)", &Probe.Exports(), probe::kProbe, true}, Messages,
          Rounds, Largest);
      Probe.Exports().Finalize();
    } catch (const std::exception& Failure) {
      std::printf("probe sessions: %s\n", Failure.what());
    }
  }
  Api.Finalize();
  return 0;
}
