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
// Two ways to offer the calls. Closed loop (the default): each host thread
// keeps --window calls open and opens the next as one ends, so the module
// runs flat out and the rate is its saturated rate. Open loop (--rate):
// new calls arrive at random (Poisson) at the rate asked, whether or not
// the earlier ones have ended, as at an exchange; what counts there is how
// long a message waits before its handler runs.
//
// Measured separately: the host's own work inside the callback (on the
// module's worker thread, timed on a sample of the commands) and on the
// host threads, the time the host threads spend inside autoProcessMessage
// (the module's enqueue), and the worker thread's CPU time (with, where the
// processor's counters can be read, its instructions), its wait for a
// CPU and the time it was blocked, so that the module's own share is the
// worker's CPU time less the host's callback. The
// latency of a message is from just before autoProcessMessage to the first
// command its handler sends (messages whose handler sends none give none),
// taken on a random sample of the messages (every message in open loop).
// Before the calls, --idle sessions are opened and left idle to measure the
// module's memory per open session (the heap's blocks in use).
#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <linux/perf_event.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
#endif

#include "hostsim/call_answers.h"
#include "hostsim/cli.h"
#include "hostsim/heap_in_use.h"
#include "hostsim/load_command.h"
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
  // Open loop when either is above 0 (--rate); closed loop otherwise.
  tOfferedRate Offer;
};

// The exchange setup every load call uses: any number is complete.
const char kLoadSetup[] =
    "[Common]\r\nUpdateProcess=Off\r\nIncoming=1\r\nOutgoing=1\r\n"
    "[Incoming_1]\r\nName=Load\r\nNodes=0-999\r\nIgnoreMask=1\r\n"
    "[Outgoing_1]\r\nName=LoadOut\r\nNodes=1000-1999\r\nMasksCount=1\r\nMasks_1=[1](1-)\r\n";
constexpr int32_t kFirstSession = 1;
constexpr int32_t kIdleBase = 1000000000;
// One message in this many (on average, chosen by the host thread that
// posts it) carries its post time for the delivery latency, in closed
// loop; in open loop every message does, for the tail's sake (the worker
// has time to spare there).
constexpr uint32_t kLatencySampleEvery = 16;
// A post time travels in units of this many nanoseconds, 31 bits of them:
// latencies up to some 68 s read right, also past saturation.
constexpr uint32_t kStampShift = 5;
constexpr double kStampNs = 1u << kStampShift;
// One command in this many (on average) is timed for the callback's cost.
constexpr uint32_t kCallbackSampleEvery = 64;
// The longest an answer takes (the largest, a tariff reply's copy, takes
// about a microsecond); a timed command that took longer was preempted.
constexpr uint64_t kPreemptedNs = 20000;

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
  uint64_t CpuNs = 0;         // its CPU time in the round
  uint64_t LastOpenNs = 0;    // when it opened its last call, from the round's start
  uint32_t SampleState = 0;   // which messages carry their post time
  uint32_t ArrivalState = 0;  // open loop: the gaps between its calls' arrivals
  uint32_t Rounds = 0;        // rounds the thread has played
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
  }
  ~tLoadHost() {
    GActive = nullptr;
#if defined(_WIN32)
    if (FWorkerThread) CloseHandle(FWorkerThread);
#else
    if (FInstructionCounter >= 0) close(FInstructionCounter);
#endif
  }

  struct tRound {
    double Seconds = 0;
    uint64_t Messages = 0;
    uint64_t CallbackNs = 0, HostThreadNs = 0, EnqueueNs = 0, OpenNs = 0;
    uint64_t HostThreadCpuNs = 0;     // the host threads' CPU time (0: not known)
    uint64_t WorkerCpuNs = 0;         // 0: the worker's CPU time could not be read
    uint64_t WorkerWaitNs = 0;        // runnable, waiting for a CPU (0: not known)
    uint64_t WorkerSleeps = 0;        // times it blocked (0: not known)
    uint64_t WorkerInstructions = 0;  // 0: the processor's counter cannot be read here
    uint64_t Commands = 0;
    uint64_t Billed = 0;        // calls billed for the whole conversation
    double OfferedSeconds = 0;  // from the start to the last call's opening
  };

  // A round of the calls: closed loop when OfferedPerSecond is 0, else
  // that many new calls a second, open loop.
  tRound RunCalls(double OfferedPerSecond) {
    FOfferedPerSecond = OfferedPerSecond;
    FLatencySampleEvery = OfferedPerSecond > 0 ? 1 : kLatencySampleEvery;
    FLatency.reserve(static_cast<std::size_t>(FOptions.Calls) * 28 / FLatencySampleEvery);
    FSampledNs = 0;
    FSampled = 0;
    const uint64_t CommandsBefore = CommandsSoFar();
    FLastContextA = 0;
    FBilledRight = 0;
    FLatency.clear();
    for (auto& Thread : FThreads) {
      Thread.PostNs = Thread.OpenNs = Thread.BusyNs = Thread.Posted = Thread.LastOpenNs =
          Thread.CpuNs = 0;
    }
    FSetupSent = false;
    const uint64_t WorkerBefore = WorkerCpuNs();
    const uint64_t WaitBefore = WorkerWaitNs();
    const uint64_t SleepsBefore = WorkerSleeps();
    const uint64_t InstructionsBefore = WorkerInstructions();
    const auto Start = tClock::now();
    FRoundStart = Start;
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
    const uint64_t InstructionsAfter = WorkerInstructions();
    Round.WorkerInstructions =
        InstructionsAfter > InstructionsBefore ? InstructionsAfter - InstructionsBefore : 0;
    uint64_t LastOpenNs = 0;
    for (auto& Thread : FThreads) {
      Round.Messages += Thread.Posted;
      Round.HostThreadNs += Thread.BusyNs;
      Round.HostThreadCpuNs += Thread.CpuNs;
      Round.EnqueueNs += Thread.PostNs;
      Round.OpenNs += Thread.OpenNs;
      LastOpenNs = std::max(LastOpenNs, Thread.LastOpenNs);
    }
    Round.OfferedSeconds = static_cast<double>(LastOpenNs) / 1e9;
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
    FInstructionCounter = OpenInstructionCounter();
#endif
    FWorkerClockKnown.store(true, std::memory_order_release);
  }

#if !defined(_WIN32)
  // The processor's count of the instructions this thread retires in user
  // mode, as a file to read; -1 where the processor or the kernel offers no
  // such counter (as in many virtual machines).
  static int OpenInstructionCounter() {
    perf_event_attr Attributes{};
    Attributes.type = PERF_TYPE_HARDWARE;
    Attributes.size = sizeof Attributes;
    Attributes.config = PERF_COUNT_HW_INSTRUCTIONS;
    Attributes.exclude_kernel = 1;
    Attributes.exclude_hv = 1;
    return static_cast<int>(syscall(SYS_perf_event_open, &Attributes, 0, -1, -1, 0));
  }
#endif

  // The worker's instructions so far (from its first timed command); 0
  // where they cannot be counted.
  uint64_t WorkerInstructions() const {
#if defined(_WIN32)
    return 0;
#else
    if (!FWorkerClockKnown.load(std::memory_order_acquire) || FInstructionCounter < 0) return 0;
    uint64_t Count = 0;
    return read(FInstructionCounter, &Count, sizeof Count) == sizeof Count ? Count : 0;
#endif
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
    return (FileTimeUnits(Kernel) + FileTimeUnits(User)) * 100;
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
    // A sample that took longer than any answer does was the worker losing
    // its CPU meanwhile (on a busy machine, often): left out, lest it stand
    // for the many commands it represents.
    const uint64_t Spent = Nanoseconds(tClock::now() - Start);
    if (Spent < kPreemptedNs) {
      FSampledNs += Spent;
      ++FSampled;
    }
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

  // A post time as the context word carries it: kStampNs units since the
  // start, kept to 31 bits and never 0, the context of an unsampled
  // message (a 0 is taken as the next unit).
  static constexpr uint32_t kStampMask = 0x7FFFFFFFu;
  uint32_t PostStamp(tClock::time_point Time) const {
    const uint32_t Stamp =
        static_cast<uint32_t>(Nanoseconds(Time - FEpoch) >> kStampShift) & kStampMask;
    return Stamp ? Stamp : 1u;
  }

  void Post(tHostThread& Thread, int32_t SessionACT, uint32_t Code, const void* Record) {
    const auto Before = tClock::now();
    const bool Sampled = (NextRandom(Thread.SampleState) & (FLatencySampleEvery - 1)) == 0;
    FModule.Post(SessionACT, Code, Record, Sampled ? static_cast<int32_t>(PostStamp(Before)) : 0,
                 -1);
    Thread.PostNs += Nanoseconds(tClock::now() - Before);
    ++Thread.Posted;
  }

  void HostThread(int Index) {
    const uint64_t CpuBefore = ThreadCpuNs();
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
    const auto OpenCall = [&] {
      const int32_t SessionACT = kFirstSession + Next;
      tCallState& Call = FCalls[static_cast<std::size_t>(SessionACT)];
      Call.Thread = static_cast<uint16_t>(Index);
      Call.Line = tCallLine{};
      Call.Line.CallNode = Next % 1000;
      Call.Line.OutNode = 1000 + Next % 1000;
      const auto BeforeOpen = tClock::now();
      FModule.OpenSession(SessionACT, "Transit ATS Scenario", FOpenText, &tLoadHost::Callback);
      Thread.OpenNs += Nanoseconds(tClock::now() - BeforeOpen);
      Thread.LastOpenNs = Nanoseconds(BeforeOpen - FRoundStart);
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
    };
    // Open loop: this thread's calls arrive at random, each thread at its
    // share of the rate, the gaps between them drawn from the exponential
    // law (so the arrivals of all threads together are Poisson). A thread
    // that is late opens every call that is due at once.
    const bool OpenLoop = FOfferedPerSecond > 0;
    const double MeanGapNs = OpenLoop ? 1e9 * FOptions.Threads / FOfferedPerSecond : 0;
    // Each round and thread draws arrivals of its own (the same in every run).
    Thread.ArrivalState =
        0x85EBCA6Bu * static_cast<uint32_t>(Index + 1) ^ 0x27D4EB2Fu * ++Thread.Rounds;
    if (Thread.ArrivalState == 0) Thread.ArrivalState = 1;
    const auto NextGap = [&] {
      // Uniform in (0, 1] from 24 random bits.
      const double Uniform = static_cast<double>((NextRandom(Thread.ArrivalState) >> 8) + 1) /
                             static_cast<double>(1u << 24);
      return std::chrono::nanoseconds(static_cast<int64_t>(-std::log(Uniform) * MeanGapNs));
    };
    auto Arrival = FRoundStart + NextGap();
#if !defined(_WIN32)
    // Woken when the next call is due, not up to the usual 50 us later.
    if (OpenLoop) prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
    while (Done < Mine) {
      const auto Busy = tClock::now();
      if (OpenLoop) {
        while (Next < Total && Arrival <= Busy) {
          OpenCall();
          Arrival += NextGap();
        }
      } else {
        // Open calls up to the window.
        while (Open - Done < FOptions.Window && Next < Total) OpenCall();
      }
      Thread.Opening.Drain(PostReply);
      const auto Now = tClock::now();
      Thread.BusyNs += Nanoseconds(Now - Busy);
      // Wait for replies; in open loop no later than the next arrival.
      const auto HasWork = [&] { return Thread.Replies.HasEntries(); };
      const auto Look =
          Now + std::chrono::microseconds(FOptions.PollUs > 0 ? FOptions.PollUs : 5000);
      const auto Until = OpenLoop && Next < Total ? std::min(Look, Arrival) : Look;
      if (FOptions.PollUs > 0) {
        if (!HasWork()) std::this_thread::sleep_until(Until);
      } else {
        std::unique_lock<std::mutex> Guard(Thread.WakeMutex);
        Thread.Wake.wait_until(Guard, Until, HasWork);
      }
      const auto Posting = tClock::now();
      Thread.Replies.Drain(PostReply);
      Thread.BusyNs += Nanoseconds(tClock::now() - Posting);
    }
    Thread.CpuNs = ThreadCpuNs() - CpuBefore;
  }

  // The CPU time (user and kernel) the calling thread has used so far; 0
  // where it cannot be read.
  static uint64_t ThreadCpuNs() {
#if defined(_WIN32)
    FILETIME Created, Exited, Kernel, User;
    if (!GetThreadTimes(GetCurrentThread(), &Created, &Exited, &Kernel, &User)) return 0;
    return (FileTimeUnits(Kernel) + FileTimeUnits(User)) * 100;
#else
    timespec Spent{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &Spent) != 0) return 0;
    return static_cast<uint64_t>(Spent.tv_sec) * 1000000000u + static_cast<uint64_t>(Spent.tv_nsec);
#endif
  }
#if defined(_WIN32)
  static uint64_t FileTimeUnits(const FILETIME& Time) {  // 100 ns units
    return (static_cast<uint64_t>(Time.dwHighDateTime) << 32) | Time.dwLowDateTime;
  }
#endif

  static inline tLoadHost* GActive = nullptr;

  tModuleHost& FModule;
  tLoadOptions FOptions;
  tCallAnswers FAnswers;
  std::string FOpenText;
  std::vector<tHostThread> FThreads;
  std::vector<tCallState> FCalls;
  const uint32_t FCallCount;                        // calls per round, numbered from kFirstSession
  const tClock::time_point FEpoch = tClock::now();  // read by every host thread
  tClock::time_point FRoundStart;                   // set before the host threads start
  double FOfferedPerSecond = 0;                     // 0: closed loop
  uint32_t FLatencySampleEvery = kLatencySampleEvery;  // a power of 2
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
  int FInstructionCounter = -1;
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

// The median of figures and their lowest and highest.
struct tSpread {
  double Median = 0, Low = 0, High = 0;
};
tSpread SpreadOf(std::vector<double> Values) {
  if (Values.empty()) return {};
  std::sort(Values.begin(), Values.end());
  return {Values[Values.size() / 2], Values.front(), Values.back()};
}

// A round fails unless every call was billed for the whole conversation.
bool AllBilled(const tLoadHost::tRound& Round, const tLoadOptions& Options) {
  if (Round.Billed == static_cast<uint64_t>(Options.Calls)) return true;
  std::fprintf(stderr, "hostsim: only %llu of %d calls were billed for %d s\n",
               static_cast<unsigned long long>(Round.Billed), Options.Calls, Options.Talk);
  return false;
}

// The worker's figures per call of a round: CPU microseconds, and
// instructions (0 where not counted).
double CpuUsPerCall(const tLoadHost::tRound& Round, const tLoadOptions& Options) {
  return static_cast<double>(Round.WorkerCpuNs) / 1e3 / Options.Calls;
}
double InstructionsPerCall(const tLoadHost::tRound& Round, const tLoadOptions& Options) {
  return static_cast<double>(Round.WorkerInstructions) / Options.Calls;
}

void PrintWorkerPerCall(const std::vector<double>& CpuUs, const std::vector<double>& Instructions) {
  const tSpread Cpu = SpreadOf(CpuUs);
  std::printf("worker CPU per call: median %.1f us, spread %.1f..%.1f (target: at most 12)\n",
              Cpu.Median, Cpu.Low, Cpu.High);
  if (!Instructions.empty() && Instructions.front() > 0) {
    const tSpread Count = SpreadOf(Instructions);
    std::printf(
        "worker instructions per call, the host's callback included: median %.0f, spread "
        "%.0f..%.0f\n",
        Count.Median, Count.Low, Count.High);
  } else {
    std::printf(
        "worker instructions per call: not counted (no processor counter can be read here; "
        "scripts/callgrind_load.sh counts them)\n");
  }
}

void PrintWhereTheTimeWent(const tLoadHost& Host, const tLoadHost::tRound& Last,
                           const tLoadOptions& Options) {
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
    std::printf("  module's worker thread busy (CPU time): %.2f s, %.0f%% of the run\n", Busy / 1e9,
                100.0 * Busy / Wall);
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
        "%.0f%% of the run, %llu times (%.2f a call; a message that finds it asleep waits for "
        "it to be woken)\n",
        std::max(0.0, Wall - Busy - static_cast<double>(Last.WorkerWaitNs)) / 1e9,
        std::max(0.0, 100.0 * (Wall - Busy - static_cast<double>(Last.WorkerWaitNs)) / Wall),
        static_cast<unsigned long long>(Last.WorkerSleeps),
        static_cast<double>(Last.WorkerSleeps) / Options.Calls);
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
  // The host threads' CPU time goes mostly to the module's enqueue and
  // opening; unlike the times above it leaves out their waits for a CPU.
  if (Last.HostThreadCpuNs && Last.Messages)
    std::printf(
        "  host threads' CPU time: %.0f ns per message (the enqueue and the opening with the "
        "host's own posting work), %.1f us per call\n",
        static_cast<double>(Last.HostThreadCpuNs) / Last.Messages,
        Last.HostThreadCpuNs / 1e3 / Options.Calls);
}

int RunLoad(const tLoadOptions& Options) {
  tModuleHost Module(ModulePath(Options.Module));
  Module.Initialize();
  StartVirtualClock(46379.5);
  {
    tLoadHost Host(Module, Options);
    const bool OpenLoop = Options.Offer.PerSecond > 0 || Options.Offer.ShareOfSaturated > 0;
    std::printf(
        "hostsim load: %d calls of %d s conversation per round, %d host threads, %s, "
        "%d rounds\n",
        Options.Calls, Options.Talk, Options.Threads,
        OpenLoop ? "new calls arriving at random (open loop)"
                 : (std::to_string(Options.Window) + " calls open per thread").c_str(),
        Options.Rounds);
    // The memory figure first, while the heap holds nothing of the calls.
    double Bytes = 0;
    if (Options.Idle > 0) {
      Bytes = Host.IdleSessionBytes(Options.Idle);
      std::printf("memory: %d idle sessions open hold %.0f bytes each (target: at most 1024)\n",
                  Options.Idle, Bytes);
    }
    // Closed loop: the rounds measured. Open loop at a share of the
    // saturated rate: the rounds that measure that rate first.
    std::vector<double> CallRates, MessageRates, CpuUs, Instructions;
    tLoadHost::tRound Last;
    if (!OpenLoop || Options.Offer.ShareOfSaturated > 0) {
      if (OpenLoop)
        std::printf("the saturated rate first (closed loop, %d calls open per thread):\n",
                    Options.Window);
      for (int Round = 0; Round < Options.Rounds; ++Round) {
        Last = Host.RunCalls(0);
        if (!AllBilled(Last, Options)) return 1;
        CallRates.push_back(Options.Calls / Last.Seconds);
        MessageRates.push_back(static_cast<double>(Last.Messages) / Last.Seconds);
        CpuUs.push_back(CpuUsPerCall(Last, Options));
        Instructions.push_back(InstructionsPerCall(Last, Options));
        std::printf(
            "  round %d: %.3f s, %.0f calls/s, %.0f messages/s (%.1f messages and %.1f "
            "commands per call on the worker), worker CPU %.1f us per call",
            Round + 1, Last.Seconds, CallRates.back(), MessageRates.back(),
            static_cast<double>(Last.Messages) / Options.Calls,
            static_cast<double>(Last.Commands) / Options.Calls, CpuUs.back());
        if (Instructions.back() > 0) std::printf(", %.0f instructions", Instructions.back());
        std::printf("\n");
      }
      const tSpread Calls = SpreadOf(CallRates);
      std::printf("calls per second: median %.0f, spread %.0f..%.0f (target: at least 80000)\n",
                  Calls.Median, Calls.Low, Calls.High);
      PrintWorkerPerCall(CpuUs, Instructions);
    }
    if (!OpenLoop) {
      PrintWhereTheTimeWent(Host, Last, Options);
      const tLatencyFigures Latency = LatencyPercentiles(Host.Latency(), kStampNs);
      std::printf(
          "delivery latency, enqueue to the handler's first command (1 in %u messages, %zu "
          "samples): p50 %.1f us, p99 %.1f us, p99.9 %.1f us, max %.1f us\n",
          kLatencySampleEvery, Latency.Samples, Latency.P50, Latency.P99, Latency.P999,
          Latency.Max);
      std::printf("calls/s: %.0f messages/s: %.0f bytes/session: %.0f\n",
                  SpreadOf(CallRates).Median, SpreadOf(MessageRates).Median, Bytes);
    } else {
      const double Rate = Options.Offer.PerSecond > 0
                              ? Options.Offer.PerSecond
                              : SpreadOf(CallRates).Median * Options.Offer.ShareOfSaturated;
      if (Options.Offer.ShareOfSaturated > 0)
        std::printf("offering %.0f%% of the saturated rate: %.0f new calls a second\n",
                    100 * Options.Offer.ShareOfSaturated, Rate);
      std::vector<double> Offered, Completed, Busy;
      // The worker's CPU per call when saturated, where the closed rounds
      // measured it: what a call's work takes, without looking for messages.
      const double SaturatedCpuUs = SpreadOf(CpuUs).Median;
      CpuUs.clear();
      Instructions.clear();
      std::vector<uint32_t> Latencies;  // of every round
      for (int Round = 0; Round < Options.Rounds; ++Round) {
        Last = Host.RunCalls(Rate);
        if (!AllBilled(Last, Options)) return 1;
        Offered.push_back(Last.OfferedSeconds > 0 ? Options.Calls / Last.OfferedSeconds : 0);
        Completed.push_back(Options.Calls / Last.Seconds);
        Busy.push_back(static_cast<double>(Last.WorkerCpuNs) / (Last.Seconds * 1e9));
        CpuUs.push_back(CpuUsPerCall(Last, Options));
        Instructions.push_back(InstructionsPerCall(Last, Options));
        std::vector<uint32_t>& Samples = Host.Latency();
        Latencies.insert(Latencies.end(), Samples.begin(), Samples.end());
        const tLatencyFigures Latency = LatencyPercentiles(Samples, kStampNs);
        std::printf(
            "  round %d: %.3f s, offered %.0f calls/s, completed %.0f calls/s, worker busy "
            "%.0f%% (%.1f us CPU per call), latency p50 %.1f us, p99 %.1f us, p99.9 %.1f us, "
            "max %.1f us\n",
            Round + 1, Last.Seconds, Offered.back(), Completed.back(), 100 * Busy.back(),
            CpuUs.back(), Latency.P50, Latency.P99, Latency.P999, Latency.Max);
      }
      const tSpread Load = SpreadOf(Busy);
      std::printf(
          "worker utilisation (its CPU time in the round's time, its spin before it sleeps "
          "included): median %.0f%%, spread %.0f..%.0f%%\n",
          100 * Load.Median, 100 * Load.Low, 100 * Load.High);
      if (SaturatedCpuUs > 0)
        std::printf(
            "worker's work at this rate: about %.0f%% of its time (calls completed a second "
            "times its %.1f us CPU per call when saturated)\n",
            100 * SpreadOf(Completed).Median * SaturatedCpuUs / 1e6, SaturatedCpuUs);
      PrintWorkerPerCall(CpuUs, Instructions);
      PrintWhereTheTimeWent(Host, Last, Options);
      const tLatencyFigures Latency = LatencyPercentiles(Latencies, kStampNs);
      std::printf(
          "delivery latency, enqueue to the handler's first command (every message, %zu "
          "samples of %d rounds): p50 %.1f us, p99 %.1f us, p99.9 %.1f us, max %.1f us "
          "(targets: p99 at most 100 us at 10000 calls/s, at most 500 us at half the "
          "saturated rate)\n",
          Latency.Samples, Options.Rounds, Latency.P50, Latency.P99, Latency.P999, Latency.Max);
      std::printf(
          "%s\n",
          OfferedLoadLine(SpreadOf(Offered).Median, SpreadOf(Completed).Median, Latency).c_str());
    }
  }
  StopVirtualClock();
  Module.Finalize();
  return 0;
}

}  // namespace

tOfferedRate ReadOfferedRate(const std::string& Text) {
  const bool Share = !Text.empty() && Text.back() == '%';
  const std::string Number = Share ? Text.substr(0, Text.size() - 1) : Text;
  // Digits with at most one point, nothing else (no sign, exponent or blank).
  bool Point = false, Digit = false;
  for (const char C : Number) {
    if (C >= '0' && C <= '9') {
      Digit = true;
    } else if (C == '.' && !Point) {
      Point = true;
    } else {
      Digit = false;
      break;
    }
  }
  if (!Digit)
    throw std::invalid_argument(
        "a rate is calls per second (as 10000) or a share of the "
        "saturated rate (as 50%), not \"" +
        Text + "\"");
  const double Value = std::strtod(Number.c_str(), nullptr);
  tOfferedRate Rate;
  if (Share) {
    if (Value <= 0 || Value > 100 * kMaxOfferedShare)
      throw std::invalid_argument("a share of the saturated rate is above 0% and at most " +
                                  std::to_string(static_cast<int>(100 * kMaxOfferedShare)) + "%");
    Rate.ShareOfSaturated = Value / 100;
  } else {
    if (Value <= 0 || Value > kMaxOfferedRate)
      throw std::invalid_argument("a rate is above 0 and at most " +
                                  std::to_string(static_cast<int>(kMaxOfferedRate)) +
                                  " calls per second");
    Rate.PerSecond = Value;
  }
  return Rate;
}

tLatencyFigures LatencyPercentiles(std::vector<uint32_t>& Samples, double NsPerUnit) {
  tLatencyFigures Figures;
  Figures.Samples = Samples.size();
  if (Samples.empty()) return Figures;
  std::sort(Samples.begin(), Samples.end());
  const auto At = [&](double Share) {
    // The least sample with at least Share of the samples at or below it.
    const auto Rank =
        static_cast<std::size_t>(std::ceil(Share * static_cast<double>(Samples.size())));
    return Samples[std::min(Samples.size(), std::max<std::size_t>(Rank, 1)) - 1] * NsPerUnit / 1e3;
  };
  Figures.P50 = At(0.5);
  Figures.P99 = At(0.99);
  Figures.P999 = At(0.999);
  Figures.Max = Samples.back() * NsPerUnit / 1e3;
  return Figures;
}

std::string OfferedLoadLine(double OfferedPerSecond, double CompletedPerSecond,
                            const tLatencyFigures& Latency) {
  char Line[256];
  std::snprintf(Line, sizeof Line,
                "offered/s: %.0f completed/s: %.0f p50 us: %.0f p99 us: %.0f p999 us: %.0f max "
                "us: %.0f",
                OfferedPerSecond, CompletedPerSecond, Latency.P50, Latency.P99, Latency.P999,
                Latency.Max);
  return Line;
}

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
  Load->add_option_function<std::string>(
          "--rate", [Options](const std::string& Text) { Options->Offer = ReadOfferedRate(Text); },
          "open loop: new calls offered per second at random (Poisson) arrivals, or a share of "
          "the saturated rate as P% (measured first in closed rounds); prints the delivery "
          "latency's percentiles")
      ->check(CLI::Validator(
          [](std::string& Text) {
            try {
              ReadOfferedRate(Text);
              return std::string();
            } catch (const std::invalid_argument& Error) {
              return std::string(Error.what());
            }
          },
          "RATE|P%"));
  Load->callback([Options] { FinishCommand([&] { return RunLoad(*Options); }, 2); });
}

}  // namespace hostsim
