// hostsim load: many concurrent calls from several host threads through one
// module, with the figures a host integrator asks for.
//
// Every call is the normal walk-through of a transit call (settings,
// tariff session, authorization, entrance, seizure, tariff service, dial,
// answer, connection, a conversation of --talk tick-timer seconds with its
// fix request, the caller's hang-up and the closing of the tariffing).
// The host answers every command at once: replies that the module takes as
// messages are handed to the host thread that owns the call, which posts
// them. Timers run in virtual time: the host fires the conversation's
// tick timer itself, so a ten-second call costs no waiting.
//
// Measured separately: the host's own work inside the callback (on the
// module's worker thread, timed on a sample of the commands) and on the
// host threads, the time the host threads spend inside autoProcessMessage
// (the module's enqueue), and the worker thread's CPU time, its wait for a
// CPU and the time it was blocked, so that the module's own share is the
// worker's CPU time less the host's callback. The
// latency of a message is from just before autoProcessMessage to the first
// command its handler sends (messages whose handler sends none give none),
// taken on a random sample of the messages.
// Before the calls, --idle sessions are opened and left idle to measure the
// module's memory per open session (the heap's blocks in use).
#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
#endif

#include "hostsim/call_answers.h"
#include "hostsim/cli.h"
#include "hostsim/heap_in_use.h"
#include "hostsim/module_host.h"
#include "hostsim/reply_queue.h"
#include "hostsim/virtual_clock.h"
#include "session/command_codes.h"
#include "session/message_codes.h"
#include "session/message_records.h"

namespace hostsim {

namespace {

using tClock = std::chrono::steady_clock;

struct tLoadOptions {
  std::string Module = "transit_scenario";
  int Calls = 100000;
  int Threads = 4;
  int Window = 1000;  // calls open at once per host thread
  int Talk = 10;      // conversation seconds (tick-timer events)
  int Idle = 100000;  // idle sessions for the memory figure
  int Rounds = 3;
  // Host threads look for work this often instead of being woken for each
  // message (a wake-up costs the worker a system call); 0: woken each time.
  int PollUs = 200;
};

// The exchange setup every load call uses: any number is complete.
const char kLoadSetup[] =
    "[Common]\r\nUpdateProcess=Off\r\nIncoming=1\r\nOutgoing=1\r\n"
    "[Incoming_1]\r\nName=Load\r\nNodes=0-999\r\nIgnoreMask=1\r\n"
    "[Outgoing_1]\r\nName=LoadOut\r\nNodes=1000-1999\r\nMasksCount=1\r\nMasks_1=[1](1-)\r\n";
constexpr int32_t kFirstSession = 1;
constexpr int32_t kIdleBase = 1000000000;
// One message in this many (on average, chosen by the host thread that
// posts it) carries its post time for the delivery latency.
constexpr uint32_t kLatencySampleEvery = 16;
// One command in this many (on average) is timed for the callback's cost.
constexpr uint32_t kCallbackSampleEvery = 64;

// The next of a cheap pseudo-random sequence (never 0 from a state that is
// not 0): what the samplers of the latency and the callback's time draw.
uint32_t NextRandom(uint32_t& State) {
  State ^= State << 13;
  State ^= State >> 17;
  State ^= State << 5;
  return State;
}

uint64_t Nanoseconds(tClock::duration Duration) {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(Duration).count());
}

// The worker and a host thread meet here; what each writes on its own is
// kept on cache lines of its own, lest every message move a line between
// them.
constexpr std::size_t kCacheLine = 64;

// In a host thread's reply queue, beside the messages to post: the call
// has closed (no record), and its conversation is to be played (a
// tConversation).
constexpr uint32_t kCallFinished = 0;
constexpr uint32_t kConversation = 1;
struct tConversation {
  uint32_t TickTimer;
  int32_t CallNode;
  int32_t Seconds;
};

struct alignas(kCacheLine) tHostThread {
  // What the worker's answers give the thread to post, and that a call
  // has closed; no lock between them, and the worker writes nothing the
  // thread writes (a lock here moved its line between them for every
  // reply, and again at every look for work).
  tReplyQueue Replies;
  // What answers to the commands of an opening give (the opening runs on
  // the host thread itself).
  tReplyQueue Opening;
  // Only where the host thread is woken for each message (--poll-us 0).
  std::mutex WakeMutex;
  std::condition_variable Wake;
  // Measured by the thread itself.
  alignas(kCacheLine) uint64_t PostNs = 0;
  uint64_t OpenNs = 0, BusyNs = 0, Posted = 0;
  uint32_t SampleState = 0;  // which messages carry their post time
};

struct tCallState {
  tCallLine Line;
  uint16_t Thread = 0;
};

class tLoadHost final : public tMessageSink {
 public:
  tLoadHost(tModuleHost& Module, const tLoadOptions& Options)
      : FModule(Module),
        FOptions(Options),
        FAnswers(*this, Options.Talk),
        FThreads(static_cast<std::size_t>(Options.Threads)),
        FCalls(static_cast<std::size_t>(Options.Calls) + 1),
        FCallCount(static_cast<uint32_t>(Options.Calls)) {
    GActive = this;
    GOnHostThread = true;
    FOpenText = Module.ScenarioDefaults("Transit ATS Scenario");
    FClockReadingNs = ClockReadingNs();
    FLatency.reserve(static_cast<std::size_t>(Options.Calls) * 32 / kLatencySampleEvery);
  }
  ~tLoadHost() {
    GActive = nullptr;
#if defined(_WIN32)
    if (FWorkerThread) CloseHandle(FWorkerThread);
#endif
  }

  struct tRound {
    double Seconds = 0;
    uint64_t Messages = 0;
    uint64_t CallbackNs = 0, HostThreadNs = 0, EnqueueNs = 0, OpenNs = 0;
    uint64_t WorkerCpuNs = 0;   // 0: the worker's CPU time could not be read
    uint64_t WorkerWaitNs = 0;  // runnable, waiting for a CPU (0: not known)
    uint64_t WorkerSleeps = 0;  // times it blocked (0: not known)
    uint64_t Commands = 0;
    uint64_t Billed = 0;  // calls billed for the whole conversation
  };

  tRound RunCalls() {
    FSampledNs = 0;
    FSampled = 0;
    const uint64_t CommandsBefore = CommandsSoFar();
    FLastContextA = 0;
    FBilledRight = 0;
    FLatency.clear();
    for (auto& Thread : FThreads) {
      Thread.PostNs = Thread.OpenNs = Thread.BusyNs = Thread.Posted = 0;
    }
    FSetupSent = false;
    const uint64_t WorkerBefore = WorkerCpuNs();
    const uint64_t WaitBefore = WorkerWaitNs();
    const uint64_t SleepsBefore = WorkerSleeps();
    const auto Start = tClock::now();
    std::vector<std::thread> Workers;
    for (int I = 0; I < FOptions.Threads; ++I) Workers.emplace_back([this, I] { HostThread(I); });
    for (auto& Worker : Workers) Worker.join();
    tRound Round;
    Round.Seconds = std::chrono::duration<double>(tClock::now() - Start).count();
    const uint64_t WorkerAfter = WorkerCpuNs();
    Round.WorkerCpuNs = WorkerAfter > WorkerBefore ? WorkerAfter - WorkerBefore : 0;
    const uint64_t WaitAfter = WorkerWaitNs();
    Round.WorkerWaitNs = WaitAfter > WaitBefore ? WaitAfter - WaitBefore : 0;
    const uint64_t SleepsAfter = WorkerSleeps();
    Round.WorkerSleeps = SleepsAfter > SleepsBefore ? SleepsAfter - SleepsBefore : 0;
    for (auto& Thread : FThreads) {
      Round.Messages += Thread.Posted;
      Round.HostThreadNs += Thread.BusyNs;
      Round.EnqueueNs += Thread.PostNs;
      Round.OpenNs += Thread.OpenNs;
    }
    // The sampled commands stand for all of them; each sample also timed
    // one clock reading, which is not the callback's.
    const double PerSample =
        FSampled ? std::max(0.0, static_cast<double>(FSampledNs) / static_cast<double>(FSampled) -
                                     FClockReadingNs)
                 : 0.0;
    const uint64_t Commands = CommandsSoFar() - CommandsBefore;
    Round.CallbackNs = static_cast<uint64_t>(PerSample * static_cast<double>(Commands));
    Round.Commands = Commands;
    Round.Billed = FBilledRight;
    return Round;
  }

  std::vector<uint32_t>& Latency() { return FLatency; }
  double ClockReading() const { return FClockReadingNs; }

  // Opens Count sessions that stay idle; returns the heap bytes they hold
  // per session, then closes them.
  double IdleSessionBytes(int Count) {
    FIdleClosed = 0;
    const int64_t Before = HeapInUse(tHeapCount::WithOverhead);
    for (int I = 0; I < Count; ++I)
      FModule.OpenSession(kIdleBase + I, "Transit ATS Scenario", FOpenText, &tLoadHost::Callback);
    const int64_t After = HeapInUse(tHeapCount::WithOverhead);
    FModule.Post(-1, msg::kShutdown, nullptr, 0, -1);
    std::unique_lock<std::mutex> Guard(FIdleMutex);
    FIdleDone.wait_for(Guard, std::chrono::seconds(120),
                       [&] { return FIdleClosed.load() >= Count; });
    return Count > 0 ? static_cast<double>(After - Before) / Count : 0;
  }

 private:
  static int32_t TRANSIT_CALL Callback(uint32_t, int32_t SessionACT, uint32_t Command, void* Record,
                                       int32_t ContextA, int32_t, int32_t* Detail) {
    return GActive->OnCommand(SessionACT, Command, static_cast<uint8_t*>(Record), ContextA, Detail);
  }

  // The commands the worker has answered so far: the gaps between timed
  // commands up to the last one, and the part of the current gap gone by.
  uint64_t CommandsSoFar() const { return FCommands + (FGap - FUntilSample); }

  // What one clock reading adds to a timed interval: the median of many
  // intervals with nothing in them.
  static double ClockReadingNs() {
    std::vector<uint64_t> Empty(2001);
    for (uint64_t& Interval : Empty) {
      const auto Start = tClock::now();
      Interval = Nanoseconds(tClock::now() - Start);
    }
    std::nth_element(Empty.begin(), Empty.begin() + Empty.size() / 2, Empty.end());
    return static_cast<double>(Empty[Empty.size() / 2]);
  }

  // The worker's CPU clock, noted at its first command.
  void NoteWorkerThread() {
#if defined(_WIN32)
    FWorkerThread = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, GetCurrentThreadId());
#else
    clockid_t Clock;
    if (pthread_getcpuclockid(pthread_self(), &Clock) == 0) {
      FWorkerClock = Clock;
      FWorkerClockValid = true;
    }
    FWorkerTid = static_cast<long>(syscall(SYS_gettid));
#endif
    FWorkerClockKnown.store(true, std::memory_order_release);
  }

#if !defined(_WIN32)
  // One of the kernel's files on the worker thread, or null before the
  // worker is known or where it cannot be opened.
  std::FILE* OpenWorkerTaskFile(const char* Name) const {
    if (!FWorkerClockKnown.load(std::memory_order_acquire) || FWorkerTid <= 0) return nullptr;
    char Path[64];
    std::snprintf(Path, sizeof Path, "/proc/self/task/%ld/%s", FWorkerTid, Name);
    return std::fopen(Path, "r");
  }
#endif

  // How long the worker has waited, runnable, for a CPU (the kernel's
  // scheduler statistics); 0 where they cannot be read.
  uint64_t WorkerWaitNs() const {
#if defined(_WIN32)
    return 0;
#else
    std::FILE* File = OpenWorkerTaskFile("schedstat");
    if (!File) return 0;
    unsigned long long Running = 0, Waiting = 0;
    const bool Read = std::fscanf(File, "%llu %llu", &Running, &Waiting) == 2;
    std::fclose(File);
    return Read ? Waiting : 0;
#endif
  }

  // How often the worker has blocked (voluntary context switches: no
  // message to take, or a lock another thread held); 0 where not known.
  uint64_t WorkerSleeps() const {
#if defined(_WIN32)
    return 0;
#else
    std::FILE* File = OpenWorkerTaskFile("status");
    if (!File) return 0;
    char Line[128];
    unsigned long long Count = 0;
    while (std::fgets(Line, sizeof Line, File))
      if (std::sscanf(Line, "voluntary_ctxt_switches: %llu", &Count) == 1) break;
    std::fclose(File);
    return Count;
#endif
  }

  // The CPU time (user and kernel) the module's worker has used so far;
  // 0 before its first command or where it cannot be read.
  uint64_t WorkerCpuNs() const {
    if (!FWorkerClockKnown.load(std::memory_order_acquire)) return 0;
#if defined(_WIN32)
    FILETIME Created, Exited, Kernel, User;
    if (!FWorkerThread || !GetThreadTimes(FWorkerThread, &Created, &Exited, &Kernel, &User))
      return 0;
    auto Units = [](const FILETIME& Time) {
      return (static_cast<uint64_t>(Time.dwHighDateTime) << 32) | Time.dwLowDateTime;
    };
    return (Units(Kernel) + Units(User)) * 100;  // 100 ns units
#else
    timespec Spent{};
    if (!FWorkerClockValid || clock_gettime(FWorkerClock, &Spent) != 0) return 0;
    return static_cast<uint64_t>(Spent.tv_sec) * 1000000000u + static_cast<uint64_t>(Spent.tv_nsec);
#endif
  }

  // Queues a message for the call's host thread: from the worker in its
  // reply queue, from the host thread itself (the commands of an opening)
  // in its list of the opening's answers.
  void Send(int32_t SessionACT, uint32_t Code, const void* Record, uint32_t Size) override {
    tHostThread& Thread = ThreadOf(SessionACT);
    QueueOf(Thread).Push(SessionACT, Code, Record, Size);
    if (FOptions.PollUs == 0) WakeHostThread(Thread);
  }
  // The conversation's tick-timer events and hang-up are the host's own
  // timer service's, not answers to a command: the host thread makes and
  // posts them, and the worker hands it only what they carry.
  void Converse(int32_t SessionACT, uint32_t TickTimer, int32_t CallNode, int Seconds) override {
    const tConversation Conversation{TickTimer, CallNode, Seconds};
    Send(SessionACT, kConversation, &Conversation, sizeof Conversation);
  }

  tHostThread& ThreadOf(int32_t SessionACT) {
    return FThreads[FCalls[static_cast<std::size_t>(SessionACT)].Thread];
  }
  static tReplyQueue& QueueOf(tHostThread& Thread) {
    return GOnHostThread ? Thread.Opening : Thread.Replies;
  }

  // Wakes a host thread that waits for work (--poll-us 0 only). Taking its
  // wake mutex orders the change it is to see before its check or its wait.
  static void WakeHostThread(tHostThread& Thread) {
    { std::lock_guard<std::mutex> Guard(Thread.WakeMutex); }
    Thread.Wake.notify_one();
  }

  int32_t OnCommand(int32_t SessionACT, uint32_t Command, uint8_t* Record, int32_t ContextA,
                    int32_t* Detail) {
    // The commands of Open come on the host thread that opens the session.
    if (GOnHostThread) return Serve(SessionACT, Command, Record, Detail);
    // The first command of a sampled message ends its delivery latency
    // (the later ones of the same message carry the same context; the
    // unsampled ones carry 0). The post time travels in the context word
    // itself, so that the worker reads nothing a host thread wrote for it.
    if (ContextA != FLastContextA) {
      FLastContextA = ContextA;
      if (ContextA != 0)
        FLatency.push_back((PostStamp(tClock::now()) - static_cast<uint32_t>(ContextA)) &
                           kStampMask);
    }
    // The callback's own time is taken on a random sample of the commands:
    // two clock readings cost more than the host's answer to a command,
    // and reading them for every one of them would make the host a good
    // part of what the worker does. The gaps between the timed commands
    // are drawn at random (1 to twice the mean), so that no command of a
    // call's fixed sequence is always or never timed; the commands are
    // counted a gap at a time. The first command is timed, and notes the
    // worker thread.
    if (--FUntilSample != 0) return Serve(SessionACT, Command, Record, Detail);
    if (!FWorkerClockKnown.load(std::memory_order_relaxed)) NoteWorkerThread();
    FCommands += FGap;
    FGap = FUntilSample = 1 + NextRandom(FSampleState) % (2 * kCallbackSampleEvery - 1);
    const auto Start = tClock::now();
    const int32_t Result = Serve(SessionACT, Command, Record, Detail);
    FSampledNs += Nanoseconds(tClock::now() - Start);
    ++FSampled;
    return Result;
  }

  int32_t Serve(int32_t SessionACT, uint32_t Command, uint8_t* Record, int32_t* Detail) {
    if (static_cast<uint32_t>(SessionACT - kFirstSession) >= FCallCount)
      return ServeOther(SessionACT, Command, Record);
    switch (Command) {
      // Most of a call's commands (its log lines, published information and
      // killed timers) need nothing of this host but its "done": answered
      // before anything else is looked at.
      case cmd::kWriteLog:
      case cmd::kPublishSessionInfo:
      case cmd::kKillTimer:
        if (Detail) *Detail = 0;
        return 0;
      default:
        return ServeCall(SessionACT, Command, Record, Detail);
    }
  }

  // The commands of the idle sessions, and of numbers that are no call.
  [[gnu::noinline]] int32_t ServeOther(int32_t SessionACT, uint32_t Command, uint8_t* Record) {
    if (SessionACT < kIdleBase) return 1;
    uint32_t Size = 0;
    if (Record) std::memcpy(&Size, Record, 4);
    if (Command == cmd::kStartTimer) FAnswers.StartTimer(Record, Size);
    if (Command == cmd::kNotifyClosed && ++FIdleClosed >= FOptions.Idle) FIdleDone.notify_all();
    return Command == cmd::kGetParam ? 1 : 0;
  }

  // The commands of a call that take more than a "done".
  [[gnu::noinline]] int32_t ServeCall(int32_t SessionACT, uint32_t Command, uint8_t* Record,
                                      int32_t* Detail) {
    uint32_t Size = 0;
    if (Record) std::memcpy(&Size, Record, 4);
    tCallState& Call = FCalls[static_cast<std::size_t>(SessionACT)];
    int32_t Result = 0;
    if (FAnswers.Answer(SessionACT, Command, Record, Size, Call.Line, Result)) {
      if (Command == cmd::kTarCloseService && Call.Line.BilledSeconds == FOptions.Talk)
        ++FBilledRight;
      return Result;
    }
    switch (Command) {
      case cmd::kPluginRequest: {
        // Only the first reply of a round says the parameters changed (the
        // flag is read before it is written, so that the worker writes its
        // line once a round). The reply is composed where the host thread
        // will read it.
        const bool Changed =
            !FSetupSent.load(std::memory_order_relaxed) && !FSetupSent.exchange(true);
        const auto Size = static_cast<uint32_t>(PluginReplySize(kLoadSetup));
        tHostThread& Thread = ThreadOf(SessionACT);
        tReplyQueue& Queue = QueueOf(Thread);
        WritePluginReply(Record, Changed, kLoadSetup,
                         Queue.Reserve(SessionACT, msg::kPluginReply, Size));
        Queue.Publish();
        if (FOptions.PollUs == 0) WakeHostThread(Thread);
        return 2;
      }
      case cmd::kNotifyClosed:
        Send(SessionACT, kCallFinished, nullptr, 0);
        return 0;
      default:
        if (Detail) *Detail = 0;
        return 0;
    }
  }

  // A post time as the context word carries it: nanoseconds since the
  // start, kept to 31 bits (latencies up to 2 s read right) and never 0,
  // the context of an unsampled message.
  static constexpr uint32_t kStampMask = 0x7FFFFFFFu;
  uint32_t PostStamp(tClock::time_point Time) const {
    return (static_cast<uint32_t>(Nanoseconds(Time - FEpoch)) & kStampMask) | 1u;
  }

  void Post(tHostThread& Thread, int32_t SessionACT, uint32_t Code, const void* Record) {
    const auto Before = tClock::now();
    const bool Sampled = (NextRandom(Thread.SampleState) & (kLatencySampleEvery - 1)) == 0;
    FModule.Post(SessionACT, Code, Record, Sampled ? static_cast<int32_t>(PostStamp(Before)) : 0,
                 -1);
    Thread.PostNs += Nanoseconds(tClock::now() - Before);
    ++Thread.Posted;
  }

  void HostThread(int Index) {
    GOnHostThread = true;
    tHostThread& Thread = FThreads[static_cast<std::size_t>(Index)];
    Thread.SampleState = 0x9E3779B9u * static_cast<uint32_t>(Index + 1);
    const int Total = FOptions.Calls;
    int Next = Index;  // calls Index, Index + Threads, ...
    int Open = 0, Done = 0;
    int Mine = 0;
    for (int I = Index; I < Total; I += FOptions.Threads) ++Mine;
    const auto PostReply = [&](int32_t SessionACT, uint32_t Code, const uint8_t* Record, uint32_t) {
      if (Code == kCallFinished) {
        ++Done;
      } else if (Code == kConversation) {
        tConversation Conversation;
        std::memcpy(&Conversation, Record, sizeof Conversation);
        tTimerMsg Tick{};
        Tick.Size = sizeof Tick;
        Tick.TimerId = Conversation.TickTimer;
        for (int I = 0; I < Conversation.Seconds; ++I) Post(Thread, SessionACT, msg::kTimer, &Tick);
        tChanNodeMsg HangUp{};
        HangUp.Size = sizeof HangUp;
        HangUp.Node = Conversation.CallNode;
        Post(Thread, SessionACT, msg::kChanOffline, &HangUp);
      } else {
        Post(Thread, SessionACT, Code, Record);
      }
    };
    while (Done < Mine) {
      const auto Busy = tClock::now();
      // Open calls up to the window.
      while (Open - Done < FOptions.Window && Next < Total) {
        const int32_t SessionACT = kFirstSession + Next;
        tCallState& Call = FCalls[static_cast<std::size_t>(SessionACT)];
        Call.Thread = static_cast<uint16_t>(Index);
        Call.Line = tCallLine{};
        Call.Line.CallNode = Next % 1000;
        Call.Line.OutNode = 1000 + Next % 1000;
        const auto BeforeOpen = tClock::now();
        FModule.OpenSession(SessionACT, "Transit ATS Scenario", FOpenText, &tLoadHost::Callback);
        Thread.OpenNs += Nanoseconds(tClock::now() - BeforeOpen);
        tChanAONMsg Aon{};
        Aon.Size = sizeof Aon;
        std::memcpy(Aon.Number, kCallAon, sizeof kCallAon);
        Post(Thread, SessionACT, msg::kChanAON, &Aon);
        tChanCallInfoMsg Info{};
        Info.Size = sizeof Info;
        Info.Node = Call.Line.CallNode;
        std::snprintf(Info.Number, sizeof Info.Number, "555%04d", Next % 10000);
        Post(Thread, SessionACT, msg::kChanIncomingCall, &Info);
        ++Open;
        Next += FOptions.Threads;
      }
      Thread.Opening.Drain(PostReply);
      Thread.BusyNs += Nanoseconds(tClock::now() - Busy);
      const auto HasWork = [&] { return Thread.Replies.HasEntries(); };
      if (FOptions.PollUs > 0) {
        if (!HasWork()) std::this_thread::sleep_for(std::chrono::microseconds(FOptions.PollUs));
      } else {
        std::unique_lock<std::mutex> Guard(Thread.WakeMutex);
        Thread.Wake.wait_for(Guard, std::chrono::microseconds(5000), HasWork);
      }
      const auto Posting = tClock::now();
      Thread.Replies.Drain(PostReply);
      Thread.BusyNs += Nanoseconds(tClock::now() - Posting);
    }
  }

  static inline tLoadHost* GActive = nullptr;

  tModuleHost& FModule;
  tLoadOptions FOptions;
  tCallAnswers FAnswers;
  std::string FOpenText;
  std::vector<tHostThread> FThreads;
  std::vector<tCallState> FCalls;
  const uint32_t FCallCount;                        // calls per round, numbered from kFirstSession
  const tClock::time_point FEpoch = tClock::now();  // read by every host thread
  alignas(kCacheLine) std::atomic<bool> FSetupSent{false};
  // Set on the threads that play host (the program's main thread and the
  // host threads); the module's worker is every other thread that calls.
  static inline thread_local bool GOnHostThread = false;
  // Worker-thread figures (only the worker writes them).
  alignas(kCacheLine) std::atomic<bool> FWorkerClockKnown{false};
#if defined(_WIN32)
  HANDLE FWorkerThread = nullptr;
#else
  clockid_t FWorkerClock{};
  bool FWorkerClockValid = false;
  long FWorkerTid = 0;
#endif
  double FClockReadingNs = 0;
  uint64_t FSampledNs = 0;  // time inside the callback of the sampled commands
  uint64_t FSampled = 0;
  uint64_t FCommands = 0;
  uint32_t FSampleState = 2463534242u;
  uint32_t FUntilSample = 1;  // commands until the next timed one
  uint32_t FGap = 1;          // commands from the last timed one to the next
  int32_t FLastContextA = 0;
  uint64_t FBilledRight = 0;
  std::vector<uint32_t> FLatency;
  // Idle sessions.
  alignas(kCacheLine) std::atomic<int> FIdleClosed{0};
  std::mutex FIdleMutex;
  std::condition_variable FIdleDone;
};

double Median(std::vector<double> Values) {
  std::sort(Values.begin(), Values.end());
  return Values.empty() ? 0 : Values[Values.size() / 2];
}

int RunLoad(const tLoadOptions& Options) {
  tModuleHost Module(ModulePath(Options.Module));
  Module.Initialize();
  StartVirtualClock(46379.5);
  std::vector<double> CallRates, MessageRates;
  std::vector<uint32_t> Latency;
  tLoadHost::tRound Last;
  {
    tLoadHost Host(Module, Options);
    std::printf(
        "hostsim load: %d calls of %d s conversation per round, %d host threads, "
        "%d calls open per thread, %d rounds\n",
        Options.Calls, Options.Talk, Options.Threads, Options.Window, Options.Rounds);
    // The memory figure first, while the heap holds nothing of the calls.
    double Bytes = 0;
    if (Options.Idle > 0) {
      Bytes = Host.IdleSessionBytes(Options.Idle);
      std::printf("memory: %d idle sessions open hold %.0f bytes each (target: at most 4096)\n",
                  Options.Idle, Bytes);
    }
    for (int Round = 0; Round < Options.Rounds; ++Round) {
      Last = Host.RunCalls();
      CallRates.push_back(Options.Calls / Last.Seconds);
      MessageRates.push_back(static_cast<double>(Last.Messages) / Last.Seconds);
      std::printf(
          "  round %d: %.3f s, %.0f calls/s, %.0f messages/s (%.1f messages and %.1f "
          "commands per call on the worker)\n",
          Round + 1, Last.Seconds, CallRates.back(), MessageRates.back(),
          static_cast<double>(Last.Messages) / Options.Calls,
          static_cast<double>(Last.Commands) / Options.Calls);
      if (Last.Billed != static_cast<uint64_t>(Options.Calls)) {
        std::fprintf(stderr, "hostsim: only %llu of %d calls were billed for %d s\n",
                     static_cast<unsigned long long>(Last.Billed), Options.Calls, Options.Talk);
        return 1;
      }
      if (Round + 1 == Options.Rounds) Latency = Host.Latency();
    }
    const auto [MinCalls, MaxCalls] = std::minmax_element(CallRates.begin(), CallRates.end());
    std::printf("calls per second: median %.0f, spread %.0f..%.0f (target: at least 50000)\n",
                Median(CallRates), *MinCalls, *MaxCalls);
    const double Wall = Last.Seconds * 1e9;
    std::printf(
        "last round, where the time went (the module's share is what the host does not "
        "spend):\n");
    std::printf(
        "  host callback on the module's worker: %.2f s, %.0f%% of the run, %.0f ns per "
        "command (timed on 1 in %u of them, less a clock reading's %.0f ns)\n",
        Last.CallbackNs / 1e9, 100.0 * Last.CallbackNs / Wall,
        Last.Commands ? static_cast<double>(Last.CallbackNs) / Last.Commands : 0.0,
        kCallbackSampleEvery, Host.ClockReading());
    // The worker's own CPU time where it can be read; else the whole run
    // counts as the worker's.
    const double Busy = Last.WorkerCpuNs ? static_cast<double>(Last.WorkerCpuNs) : Wall;
    if (Last.WorkerCpuNs)
      std::printf("  module's worker thread busy (CPU time): %.2f s, %.0f%% of the run\n",
                  Busy / 1e9, 100.0 * Busy / Wall);
    // On a shared machine the worker may be ready to run and find no CPU:
    // that time is neither the module's nor the host's.
    if (Last.WorkerWaitNs)
      std::printf(
          "  module's worker ready to run but waiting for a CPU (other work on the machine): "
          "%.2f s, %.0f%% of the run\n",
          Last.WorkerWaitNs / 1e9, 100.0 * static_cast<double>(Last.WorkerWaitNs) / Wall);
    // The rest of the run it was blocked.
    if (Last.WorkerCpuNs && Last.WorkerSleeps)
      std::printf(
          "  module's worker blocked (no message to take, or a lock held elsewhere): %.2f s, "
          "%.0f%% of the run, %llu times\n",
          std::max(0.0, Wall - Busy - static_cast<double>(Last.WorkerWaitNs)) / 1e9,
          std::max(0.0, 100.0 * (Wall - Busy - static_cast<double>(Last.WorkerWaitNs)) / Wall),
          static_cast<unsigned long long>(Last.WorkerSleeps));
    const double Own = std::max(0.0, Busy - static_cast<double>(Last.CallbackNs));
    std::printf(
        "  module's worker apart from the host callback: about %.2f s, %.1f us per call, "
        "so about %.0f calls/s of the module's own\n",
        Own / 1e9, Own / 1e3 / Options.Calls, Own > 0 ? Options.Calls / (Own / 1e9) : 0.0);
    std::printf(
        "  host threads' own work: %.2f s in all; inside autoProcessMessage (enqueue): "
        "%.0f ns per message; autoOpenSession: %.1f us per call\n",
        (Last.HostThreadNs - Last.EnqueueNs - Last.OpenNs) / 1e9,
        Last.Messages ? static_cast<double>(Last.EnqueueNs) / Last.Messages : 0.0,
        Last.OpenNs / 1e3 / Options.Calls);
    std::sort(Latency.begin(), Latency.end());
    auto Percentile = [&](double P) {
      if (Latency.empty()) return 0.0;
      const std::size_t At =
          std::min(Latency.size() - 1, static_cast<std::size_t>(P * Latency.size()));
      return Latency[At] / 1000.0;
    };
    std::printf(
        "delivery latency, enqueue to the handler's first command (1 in %u messages, %zu "
        "samples): p50 %.1f us, p90 %.1f us, p99 %.1f us, max %.1f us\n",
        kLatencySampleEvery, Latency.size(), Percentile(0.5), Percentile(0.9), Percentile(0.99),
        Latency.empty() ? 0.0 : Latency.back() / 1000.0);
    std::printf("calls/s: %.0f messages/s: %.0f bytes/session: %.0f\n", Median(CallRates),
                Median(MessageRates), Bytes);
  }
  StopVirtualClock();
  Module.Finalize();
  return 0;
}

}  // namespace

void AddLoadCommand(CLI::App& App) {
  auto Options = std::make_shared<tLoadOptions>();
  CLI::App* Load =
      App.add_subcommand("load", "Many concurrent calls through one module; prints the figures");
  Load->add_option("-m,--module", Options->Module, "module name or path")->capture_default_str();
  Load->add_option("--calls", Options->Calls, "calls per round")
      ->capture_default_str()
      ->check(CLI::Range(1, 5000000));
  Load->add_option("--threads", Options->Threads, "host threads")
      ->capture_default_str()
      ->check(CLI::Range(1, 64));
  Load->add_option("--window", Options->Window, "calls open at once per host thread")
      ->capture_default_str()
      ->check(CLI::Range(1, 100000));
  Load->add_option("--talk", Options->Talk, "conversation seconds per call")
      ->capture_default_str()
      ->check(CLI::Range(1, 3600));
  Load->add_option("--idle", Options->Idle, "idle sessions opened for the memory figure (0: none)")
      ->capture_default_str()
      ->check(CLI::Range(0, 1000000));
  Load->add_option("--poll-us", Options->PollUs,
                   "host threads look for work this often, in microseconds (0: woken for each "
                   "message)")
      ->capture_default_str()
      ->check(CLI::Range(0, 100000));
  Load->add_option("--rounds", Options->Rounds, "rounds of calls")
      ->capture_default_str()
      ->check(CLI::Range(1, 100));
  Load->callback([Options] { FinishCommand([&] { return RunLoad(*Options); }, 2); });
}

}  // namespace hostsim
