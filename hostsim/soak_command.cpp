// hostsim soak: many live calls through one module over a long stretch of
// virtual time while the exchange setup is reloaded again and again, close
// requests and shutdown broadcasts arrive at random, and the module is
// finalised at the end with messages still queued.
//
// Each call is the walk-through of the load mode (the host answers at once).
// The settings plug-in serves a text that the host replaces every few
// requests by a changed one, one the module must refuse (UpdateProcess on)
// or one whose parse fails part-way (a negative MasksCount after the first
// outgoing group). Every served text gives the outgoing group's dial mask a
// prefix of its own, so the number a call dials shows which text's group it
// copied.
//
// The host follows the worker's dispatch order through the ContextA that
// each command carries back: the first command seen with a message's
// ContextA means the message was taken, and the worker takes one message
// at a time. In that order the host keeps its own picture of the setup in
// force (what a changed, a refused and a failing text do to it, and when the
// change byte or a failed load make the next reply load), notes which group
// a call must have copied when its seizure was handled, and checks the
// number the call dials against it.
//
// Checked: every answered call the host did not close completes, billed for
// its whole conversation, with the group it copied; every message the
// module accepted was taken before the end (the queue drains) or is still
// queued when autoFinalize discards it, and nothing reaches the host after
// autoFinalize; every session opened told the host it closed or was open at
// the end; the heap in use returns to its level before the calls and before
// the module was initialised.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "hostsim/call_answers.h"
#include "hostsim/cli.h"
#include "hostsim/heap_in_use.h"
#include "hostsim/module_host.h"
#include "hostsim/virtual_clock.h"
#include "session/command_codes.h"
#include "session/command_records.h"
#include "session/message_codes.h"
#include "session/message_records.h"

namespace hostsim {

namespace {

struct tSoakOptions {
  std::string Module = "transit_scenario";
  int Calls = 5000;
  int Window = 100;          // calls open at once
  int Talk = 30;             // conversation seconds
  int TextEvery = 4;         // plug-in requests served with one text
  int ClosePerMille = 50;    // chance of a close request per call opened
  int ShutdownPerMille = 2;  // of a shutdown broadcast per call opened
  int FinalCalls = 200;      // calls opened just before autoFinalize
  unsigned Seed = 1;
  int StepMs = 180000;  // virtual time between two groups of arrivals
  int StepCalls = 50;   // calls that arrive in one group
  // Heap bytes the module may hold more after the calls than before.
  int Slack = 65536;
};

enum class tTextKind : uint8_t { Changed, Refused, Failing };

std::string SetupText(tTextKind Kind, int Version) {
  char Mask[32];
  std::snprintf(Mask, sizeof Mask, "[1]8%03d(1-)", Version % 1000);
  std::string Text = "[Common]\r\nUpdateProcess=";
  Text += Kind == tTextKind::Refused ? "On" : "Off";
  Text += "\r\nIncoming=1\r\nOutgoing=";
  Text += Kind == tTextKind::Failing ? "2" : "1";
  Text +=
      "\r\n[Incoming_1]\r\nName=Soak\r\nNodes=0-999\r\nIgnoreMask=1\r\n"
      "[Outgoing_1]\r\nName=SoakOut\r\nNodes=1000-1999\r\nMasksCount=1\r\nMasks_1=";
  Text += Mask;
  Text += "\r\n";
  if (Kind == tTextKind::Failing)
    Text += "[Outgoing_2]\r\nName=Broken\r\nNodes=2000-2999\r\nMasksCount=-1\r\n";
  return Text;
}

constexpr int32_t kFirstSession = 1;

// What a posted message is to the host's picture of the module.
enum class tPostKind : uint8_t { Other, PluginReply, Seized };

struct tPosted {
  int32_t SessionACT = 0;
  tPostKind Kind = tPostKind::Other;
  tTextKind Text = tTextKind::Changed;
  bool Change = false;
  int Version = 0;
  bool Seen = false;
};

struct tCall {
  bool Opened = false, Closed = false, HostClosed = false, Answered = false;
  bool Copied = false, Dialed = false;
  int Expected = -1;  // version of the group the call must have copied
  tCallLine Line;
};

struct tFigures {
  uint64_t Accepted = 0, Refused = 0, Taken = 0, QueuedAtEnd = 0;
  uint64_t AcceptedDuringCalls = 0, QueuedAfterCalls = 0;
  uint64_t CommandsInFinalize = 0, LateCommands = 0;
  int Opened = 0, ClosedNotified = 0, OpenAtEnd = 0;
  int Answered = 0, Completed = 0, HostClosed = 0, Dialed = 0, WrongGroup = 0;
  int TextsServed = 0, Loads = 0, ChangedLoads = 0, RefusedLoads = 0, FailingLoads = 0;
  int CloseRequests = 0, Shutdowns = 0;
  int64_t VirtualMs = 0, Steps = 0, Billed = 0;
  int64_t HeapBeforeInit = 0, HeapBeforeCalls = 0, HeapAfterCalls = 0, HeapAfterFinal = 0;
};

class tSoakHost final : public tMessageSink {
 public:
  tSoakHost(tModuleHost& Module, const tSoakOptions& Options, tFigures& Figures)
      : FModule(Module),
        FOptions(Options),
        FAnswers(*this, Options.Talk),
        FFig(Figures),
        FRandom(Options.Seed),
        FTextRandom(Options.Seed + 1),
        FCalls(static_cast<std::size_t>(Options.Calls + Options.FinalCalls) + 1) {
    GActive = this;
    FOpenText = Module.ScenarioDefaults("Transit ATS Scenario");
    FPosted.resize(static_cast<std::size_t>(Options.Calls + Options.FinalCalls) * 56 + 1024);
    FOutbox.reserve(4096);
    FWork.reserve(4096);
    FText = SetupText(tTextKind::Changed, 0);
  }
  ~tSoakHost() { GActive = nullptr; }

  // The calls with reloads, closes and shutdowns, until every session closed.
  void Run() {
    int Next = 0;
    int64_t Now = 0;
    bool Stepped = false;
    while (Next < FOptions.Calls || FOpen > 0) {
      // The host's random events come with the calls it opens, so that
      // how many there are does not depend on the machine's speed.
      while (FOpen < FOptions.Window && Next < FOptions.Calls) {
        if (Next > 0 && Next % FOptions.StepCalls == 0 && !Stepped) {
          // Time passes between arrivals: once the calls open so far have
          // gone quiet, the clock moves on.
          if (PostOutbox() || FModule.QueueLength() != 0) break;
          Now += FOptions.StepMs;
          SetVirtualTime(Now);
          ++FFig.Steps;
          Stepped = true;
        }
        OpenCall(Next++);
        Stepped = false;
        RandomHostEvents();
      }
      if (PostOutbox()) continue;
      // Nothing to post: the module is busy, or its worker is on the last
      // message.
      if (FModule.QueueLength() != 0) {
        std::this_thread::yield();
        continue;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    FFig.VirtualMs = Now;
    // Everything accepted so far must be taken: the queue drains.
    const auto Limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (FModule.QueueLength() != 0 && std::chrono::steady_clock::now() < Limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    FFig.QueuedAfterCalls = FModule.QueueLength();
    FFig.AcceptedDuringCalls = FFig.Accepted;
  }

  // Opens the last calls and posts their first messages, then leaves them.
  void OpenFinalCalls() {
    for (int I = 0; I < FOptions.FinalCalls; ++I) OpenCall(FOptions.Calls + I);
    PostOutbox();
  }

  // 1: autoFinalize runs; 2: it has returned.
  void SetPhase(int Phase) { FPhase.store(Phase); }

  // The checks on each call, into the figures.
  void Tally() {
    for (const tCall& Call : FCalls) {
      if (!Call.Opened) continue;
      if (Call.HostClosed) ++FFig.HostClosed;
      if (Call.Dialed) ++FFig.Dialed;
      if (Call.Answered && !Call.HostClosed) {
        ++FFig.Answered;
        if (Call.Closed && Call.Line.BilledSeconds == FOptions.Talk) ++FFig.Completed;
      }
      if (Call.Line.BilledSeconds > 0) FFig.Billed += Call.Line.BilledSeconds;
    }
    for (const tPosted& Posted : FPosted)
      if (Posted.Seen) ++FFig.Taken;
  }

 private:
  struct tItem {
    int32_t SessionACT;
    uint32_t Code;
    std::vector<uint8_t> Bytes;
    tPostKind Kind;
    tTextKind Text;
    bool Change;
    int Version;
  };

  static int32_t TRANSIT_CALL Callback(uint32_t, int32_t SessionACT, uint32_t Command, void* Record,
                                       int32_t ContextA, int32_t, int32_t* Detail) {
    tSoakHost* Host = GActive;
    if (!Host) return 1;
    const int Phase = Host->FPhase.load();
    if (Phase != 0) {
      ++(Phase == 1 ? Host->FFig.CommandsInFinalize : Host->FFig.LateCommands);
      return 1;
    }
    return Host->OnCommand(SessionACT, Command, static_cast<uint8_t*>(Record), ContextA, Detail);
  }

  void OpenCall(int Index) {
    const int32_t SessionACT = kFirstSession + Index;
    tCall& Call = FCalls[static_cast<std::size_t>(SessionACT)];
    Call.Opened = true;
    Call.Line.CallNode = Index % 1000;
    Call.Line.OutNode = 1000 + Index % 1000;
    FModule.OpenSession(SessionACT, "Transit ATS Scenario", FOpenText, &tSoakHost::Callback);
    ++FOpen;
    ++FFig.Opened;
    FOpened = SessionACT;
    tChanAONMsg Aon{};
    Aon.Size = sizeof Aon;
    std::memcpy(Aon.Number, kCallAon, sizeof kCallAon);
    Queue(SessionACT, msg::kChanAON, &Aon, sizeof Aon);
    tChanCallInfoMsg Info{};
    Info.Size = sizeof Info;
    Info.Node = Call.Line.CallNode;
    std::snprintf(Info.Number, sizeof Info.Number, "555%04d", Index % 10000);
    Queue(SessionACT, msg::kChanIncomingCall, &Info, sizeof Info);
  }

  void RandomHostEvents() {
    std::uniform_int_distribution<int> PerMille(0, 999);
    if (FOpen > 0 && PerMille(FRandom) < FOptions.ClosePerMille) {
      // A close request to a call the host picks at random among the open.
      std::uniform_int_distribution<int> Pick(
          std::max(kFirstSession, FOpened - 2 * FOptions.Window), FOpened);
      for (int Try = 0; Try < 50; ++Try) {
        const int32_t SessionACT = Pick(FRandom);
        tCall& Call = FCalls[static_cast<std::size_t>(SessionACT)];
        if (!Call.Opened || Call.Closed || Call.HostClosed) continue;
        Call.HostClosed = true;
        ++FFig.CloseRequests;
        Post(SessionACT, msg::kClose, nullptr, {});
        break;
      }
    }
    if (FOpen > 0 && PerMille(FRandom) < FOptions.ShutdownPerMille) {
      ++FFig.Shutdowns;
      for (tCall& Call : FCalls)
        if (Call.Opened && !Call.Closed) Call.HostClosed = true;
      Post(-1, msg::kShutdown, nullptr, {});
    }
  }

  // The answers' messages: the seizure's tell the host which group the call
  // copies.
  void Send(int32_t SessionACT, uint32_t Code, const void* Record, uint32_t Size) override {
    const bool Seized = Code == msg::kChanMakeCall || Code == msg::kChanReady;
    Queue(SessionACT, Code, Record, Size, Seized ? tPostKind::Seized : tPostKind::Other);
  }

  // Queues a message for the host's thread to post (FMutex is taken).
  void Queue(int32_t SessionACT, uint32_t Code, const void* Record, uint32_t Size,
             tPostKind Kind = tPostKind::Other, tTextKind Text = tTextKind::Changed,
             bool Change = false, int Version = 0) {
    tItem Item{SessionACT, Code, {}, Kind, Text, Change, Version};
    const auto* Bytes = static_cast<const uint8_t*>(Record);
    Item.Bytes.assign(Bytes, Bytes + Size);
    std::lock_guard<std::mutex> Guard(FMutex);
    FOutbox.push_back(std::move(Item));
  }

  // Posts what the callback gathered; false when there was nothing. Both
  // lists keep their room from one swap to the next.
  bool PostOutbox() {
    {
      std::lock_guard<std::mutex> Guard(FMutex);
      std::swap(FWork, FOutbox);
    }
    for (tItem& Item : FWork) PostItem(Item);
    const bool Any = !FWork.empty();
    FWork.clear();
    return Any;
  }

  void PostItem(tItem& Item) {
    tPosted Posted;
    Posted.Kind = Item.Kind;
    Posted.Text = Item.Text;
    Posted.Change = Item.Change;
    Posted.Version = Item.Version;
    Post(Item.SessionACT, Item.Code, Item.Bytes.data(), Posted);
  }

  void Post(int32_t SessionACT, uint32_t Code, const void* Record, tPosted Posted) {
    if (FNextContext >= FPosted.size()) throw std::runtime_error("soak: too many messages");
    const uint32_t Context = FNextContext++;
    Posted.SessionACT = SessionACT;
    FPosted[Context] = Posted;
    int32_t Detail = 0;
    if (FModule.Post(SessionACT, Code, Record, static_cast<int32_t>(Context), -1, &Detail) == 2)
      ++FFig.Accepted;
    else
      ++FFig.Refused;
  }

  // The worker took the message with this ContextA: what it does to the
  // setup in force and to the call.
  void Taken(int32_t ContextA) {
    if (ContextA <= 0 || static_cast<uint32_t>(ContextA) >= FNextContext) return;
    tPosted& Posted = FPosted[static_cast<std::size_t>(ContextA)];
    if (Posted.Seen) return;
    Posted.Seen = true;
    if (Posted.Kind == tPostKind::PluginReply) {
      if (!Posted.Change && FLoaded) return;
      ++FFig.Loads;
      switch (Posted.Text) {
        case tTextKind::Changed:
          ++FFig.ChangedLoads;
          FInForce = Posted.Version;
          FLoaded = true;
          break;
        case tTextKind::Refused:
          ++FFig.RefusedLoads;
          break;
        case tTextKind::Failing:
          // The parse keeps the first outgoing group and fails on the second.
          ++FFig.FailingLoads;
          FInForce = Posted.Version;
          FLoaded = false;
          break;
      }
    } else if (Posted.Kind == tPostKind::Seized && Posted.SessionACT > 0) {
      tCall& Call = FCalls[static_cast<std::size_t>(Posted.SessionACT)];
      if (!Call.Copied) {
        Call.Copied = true;
        Call.Expected = FInForce;
      }
    }
  }

  void ServePlugin(int32_t SessionACT, const uint8_t* Record) {
    if (FServed++ % FOptions.TextEvery == 0 && FServed > 1) {
      std::uniform_int_distribution<int> Roll(0, 99);
      const int Dice = Roll(FTextRandom);
      FTextKind = Dice < 60   ? tTextKind::Changed
                  : Dice < 80 ? tTextKind::Refused
                              : tTextKind::Failing;
      ++FVersion;
      FText = SetupText(FTextKind, FVersion);
      ++FFig.TextsServed;
    }
    const bool Change = FSentVersion != FVersion;
    FSentVersion = FVersion;
    const std::vector<uint8_t> Message = PluginReply(Record, Change, FText);
    Queue(SessionACT, msg::kPluginReply, Message.data(), static_cast<uint32_t>(Message.size()),
          tPostKind::PluginReply, FTextKind, Change, FVersion);
  }

  int32_t OnCommand(int32_t SessionACT, uint32_t Command, uint8_t* Record, int32_t ContextA,
                    int32_t* Detail) {
    const bool Worker = std::this_thread::get_id() != FHostThread;
    if (Worker) Taken(ContextA);
    uint32_t Size = 0;
    if (Record) std::memcpy(&Size, Record, 4);
    if (SessionACT < kFirstSession || SessionACT > FOptions.Calls + FOptions.FinalCalls) return 1;
    tCall& Call = FCalls[static_cast<std::size_t>(SessionACT)];
    if (Command == cmd::kChanDial) {
      tChanDialRec Dial{};
      if (Size >= sizeof Dial) std::memcpy(&Dial, Record, sizeof Dial);
      Dial.Number[sizeof Dial.Number - 1] = 0;
      // The number dialled: 8, the text's version in three digits, the
      // number received.
      int Version = -2;
      if (Dial.Number[0] == '8' && std::strlen(Dial.Number) > 4)
        Version =
            (Dial.Number[1] - '0') * 100 + (Dial.Number[2] - '0') * 10 + (Dial.Number[3] - '0');
      Call.Dialed = true;
      if (!Call.Copied || Version != Call.Expected % 1000) {
        ++FFig.WrongGroup;
        if (FFig.WrongGroup <= 5)
          std::fprintf(stderr,
                       "hostsim soak: call %d dialled \"%s\"; the group in force when its "
                       "seizure was handled was that of text %d\n",
                       SessionACT, Dial.Number, Call.Copied ? Call.Expected : -1);
      }
      Call.Answered = true;
    }
    int32_t Result = 0;
    if (FAnswers.Answer(SessionACT, Command, Record, Size, Call.Line, Result)) return Result;
    switch (Command) {
      case cmd::kPluginRequest:
        if (Size < sizeof(tPluginMsg)) return 1;
        ServePlugin(SessionACT, Record);
        return 2;
      case cmd::kNotifyClosed:
        if (!Call.Closed) {
          Call.Closed = true;
          ++FFig.ClosedNotified;
          --FOpen;
        }
        return 0;
      default:
        if (Detail) *Detail = 0;
        return 0;
    }
  }

 public:
  int Open() const { return FOpen.load(); }

 private:
  static inline tSoakHost* GActive = nullptr;

  tModuleHost& FModule;
  tSoakOptions FOptions;
  tCallAnswers FAnswers;
  tFigures& FFig;
  std::mt19937 FRandom;      // the host thread's choices
  std::mt19937 FTextRandom;  // the plug-in's, on the worker
  std::string FOpenText;
  std::vector<tCall> FCalls;
  std::vector<tPosted> FPosted;
  uint32_t FNextContext = 1;
  std::mutex FMutex;
  std::vector<tItem> FOutbox, FWork;
  std::atomic<int> FOpen{0};
  int32_t FOpened = 0;  // the last session opened
  std::atomic<int> FPhase{0};
  const std::thread::id FHostThread = std::this_thread::get_id();
  // The settings plug-in (worker thread only) and the host's picture of the
  // setup in force (worker thread only).
  std::string FText;
  tTextKind FTextKind = tTextKind::Changed;
  int FVersion = 0, FSentVersion = -1, FServed = 0;
  int FInForce = -1;
  bool FLoaded = false;
};

// One initialised life of the module with the soak's calls, on a thread of
// its own: the allocator's cache of a thread is given back when it ends, so
// the heap after the thread compares with the heap before it.
void RunCycle(tModuleHost& Module, const tSoakOptions& Options, tFigures& Fig) {
  std::string Error;
  std::thread Run([&] {
    try {
      Module.Initialize();
      StartVirtualClock(46379.5);
      tSoakHost Host(Module, Options, Fig);
      Fig.HeapBeforeCalls = HeapInUse(tHeapCount::Data);
      Host.Run();
      Fig.HeapAfterCalls = HeapInUse(tHeapCount::Data);
      Host.OpenFinalCalls();
      Fig.QueuedAtEnd = Module.QueueLength();
      Fig.OpenAtEnd = Host.Open();
      Host.SetPhase(1);
      Module.Finalize();
      Host.SetPhase(2);
      StopVirtualClock();
      Host.Tally();
    } catch (const std::exception& Failure) {
      Error = Failure.what();
    }
  });
  Run.join();
  if (!Error.empty()) throw std::runtime_error(Error);
}

int RunSoak(const tSoakOptions& Options) {
  tModuleHost Module(ModulePath(Options.Module));
  // A short life first, so that what the process sets up once (the
  // allocator's arenas, the runtime's first thread) is not in the figure.
  tSoakOptions WarmUp = Options;
  WarmUp.Calls = 20;
  WarmUp.Window = 5;
  WarmUp.FinalCalls = 5;
  tFigures WarmFig;
  RunCycle(Module, WarmUp, WarmFig);

  tFigures Fig;
  Fig.HeapBeforeInit = HeapInUse(tHeapCount::Data);
  RunCycle(Module, Options, Fig);
  Fig.HeapAfterFinal = HeapInUse(tHeapCount::Data);

  std::printf(
      "hostsim soak: %d calls (%d open at once) of %d s conversation, seed %u, then %d calls "
      "left open for autoFinalize\n",
      Options.Calls, Options.Window, Options.Talk, Options.Seed, Options.FinalCalls);
  std::printf(
      "virtual time: the clock moved %.1f hours in %lld steps; %.1f hours of conversation "
      "billed\n",
      Fig.VirtualMs / 3600000.0, static_cast<long long>(Fig.Steps), Fig.Billed / 3600.0);
  std::printf("setup: %d texts served, %d loads (%d changed, %d refused, %d failing part-way)\n",
              Fig.TextsServed, Fig.Loads, Fig.ChangedLoads, Fig.RefusedLoads, Fig.FailingLoads);
  std::printf("host events: %d close requests, %d shutdown broadcasts\n", Fig.CloseRequests,
              Fig.Shutdowns);
  std::printf(
      "calls: %d answered and not closed by the host, %d of them completed and billed; %d "
      "dialled, %d with a group other than the one in force at their seizure\n",
      Fig.Answered, Fig.Completed, Fig.Dialed, Fig.WrongGroup);
  std::printf(
      "messages: %llu accepted, %llu refused; of the %llu accepted during the calls %llu left "
      "queued after them (%llu seen handled through the commands they gave); %llu accepted "
      "at the end, %llu of them still queued when autoFinalize began; %llu commands during "
      "autoFinalize, %llu after it\n",
      static_cast<unsigned long long>(Fig.Accepted), static_cast<unsigned long long>(Fig.Refused),
      static_cast<unsigned long long>(Fig.AcceptedDuringCalls),
      static_cast<unsigned long long>(Fig.QueuedAfterCalls),
      static_cast<unsigned long long>(Fig.Taken),
      static_cast<unsigned long long>(Fig.Accepted - Fig.AcceptedDuringCalls),
      static_cast<unsigned long long>(Fig.QueuedAtEnd),
      static_cast<unsigned long long>(Fig.CommandsInFinalize),
      static_cast<unsigned long long>(Fig.LateCommands));
  std::printf("sessions: %d opened, %d told the host they closed, %d open at autoFinalize\n",
              Fig.Opened, Fig.ClosedNotified, Fig.OpenAtEnd);
  std::printf(
      "heap in use: %lld bytes more after the calls than before them, %lld bytes more after "
      "autoFinalize than before autoInitialize\n",
      static_cast<long long>(Fig.HeapAfterCalls - Fig.HeapBeforeCalls),
      static_cast<long long>(Fig.HeapAfterFinal - Fig.HeapBeforeInit));

  std::vector<std::string> Failures;
  if (Fig.WrongGroup || WarmFig.WrongGroup)
    Failures.push_back("calls dialled with a group not in force");
  if (Fig.Completed != Fig.Answered) Failures.push_back("answered calls that did not complete");
  if (Fig.Answered == 0) Failures.push_back("no call was answered");
  if (Fig.LateCommands) Failures.push_back("commands reached the host after autoFinalize");
  if (Fig.Opened != Fig.ClosedNotified + Fig.OpenAtEnd)
    Failures.push_back("sessions neither closed nor open at the end");
  if (Fig.QueuedAfterCalls != 0 || Fig.Taken > Fig.Accepted ||
      Fig.QueuedAtEnd > Fig.Accepted - Fig.AcceptedDuringCalls)
    Failures.push_back("accepted messages neither taken nor queued at the end");
  if (Fig.HeapAfterCalls - Fig.HeapBeforeCalls > Options.Slack ||
      Fig.HeapAfterFinal - Fig.HeapBeforeInit > 1024)
    Failures.push_back("heap in use did not return to its level");
  for (const std::string& Failure : Failures)
    std::fprintf(stderr, "hostsim soak: %s\n", Failure.c_str());
  return Failures.empty() ? 0 : 1;
}

}  // namespace

void AddSoakCommand(CLI::App& App) {
  auto Options = std::make_shared<tSoakOptions>();
  CLI::App* Soak = App.add_subcommand(
      "soak", "Live calls while the setup is reloaded and the host closes at random");
  Soak->add_option("-m,--module", Options->Module, "module name or path")->capture_default_str();
  Soak->add_option("--calls", Options->Calls, "calls")
      ->capture_default_str()
      ->check(CLI::Range(1, 1000000));
  Soak->add_option("--window", Options->Window, "calls open at once")
      ->capture_default_str()
      ->check(CLI::Range(1, 10000));
  Soak->add_option("--talk", Options->Talk, "conversation seconds per call")
      ->capture_default_str()
      ->check(CLI::Range(1, 3600));
  Soak->add_option("--text-every", Options->TextEvery, "plug-in requests served with one text")
      ->capture_default_str()
      ->check(CLI::Range(1, 1000000));
  Soak->add_option("--close-per-mille", Options->ClosePerMille,
                   "chance of a close request per call opened, per mille")
      ->capture_default_str()
      ->check(CLI::Range(0, 1000));
  Soak->add_option("--shutdown-per-mille", Options->ShutdownPerMille,
                   "chance of a shutdown broadcast per call opened, per mille")
      ->capture_default_str()
      ->check(CLI::Range(0, 1000));
  Soak->add_option("--final-calls", Options->FinalCalls, "calls left queued for autoFinalize")
      ->capture_default_str()
      ->check(CLI::Range(0, 100000));
  Soak->add_option("--step-calls", Options->StepCalls, "calls that arrive in one group")
      ->capture_default_str()
      ->check(CLI::Range(1, 1000000));
  Soak->add_option("--step-ms", Options->StepMs,
                   "virtual milliseconds between two groups of arrivals (the clock moves while "
                   "the module is quiet)")
      ->capture_default_str()
      ->check(CLI::Range(1, 3600000));
  Soak->add_option("--seed", Options->Seed, "seed of the host's random choices")
      ->capture_default_str();
  Soak->add_option("--slack", Options->Slack,
                   "heap bytes the module may hold more after the calls than before them (the "
                   "allocator's caches of the running threads included)")
      ->capture_default_str();
  Soak->callback([Options] { FinishCommand([&] { return RunSoak(*Options); }, 2); });
}

}  // namespace hostsim
