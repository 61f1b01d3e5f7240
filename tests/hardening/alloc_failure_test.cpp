// Every allocation of the module's host-facing operations and of a setup
// reload, failed one at a time. Each failure must give the operation's
// failure result (rcException with detail 1, or the step's own fallback),
// leave nothing behind on the calling thread, and leave the module working.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "boundary/record_helpers.h"
#include "session/command_codes.h"
#include "session/command_records.h"
#include "session/message_codes.h"
#include "session/record_access.h"
#include "setup/setup_mngr.h"
#include "testhost/probe_protocol.h"
#include "testhost/test_host.h"
#include "tests/hardening/alloc_faults.h"
#include "tests/hardening/in_process_module.h"
#include "tests/session/module/session_test_protocol.h"
#include "tests/setup/example_setups.h"
#include "tests/transit/transit_fixture.h"
#include "transit/ats_scenario.h"
#include "transit/registration.h"

namespace {

constexpr int32_t kDBIndex = 0x35;
// Far more than any of the operations here makes; a walk that reaches it
// has lost its way.
constexpr uint64_t kWalkLimit = 20000;

struct tOutcome {
  int32_t Result = -1;
  int32_t Detail = -1;
};

// Runs Step with its n-th allocation failing for n = 1, 2, ... until a run
// is granted every allocation it asks for; Check judges each failed run.
// Returns the number of allocations of the complete run.
uint64_t WalkAllocations(
    const std::function<tOutcome()>& Step,
    const std::function<void(uint64_t, const tOutcome&, const allocfaults::tTally&)>& Check,
    allocfaults::tReleases Releases = allocfaults::tReleases::ArmedThread) {
  for (uint64_t N = 1; N < kWalkLimit; ++N) {
    allocfaults::tArmed Armed(N, Releases);
    const tOutcome Outcome = Step();
    const allocfaults::tTally Tally = Armed.Stop();
    if (!Tally.Failed) {
      // For the test command's figures.
      std::printf("[ figures  ] %s: %llu allocations, each failed once\n",
                  ::testing::UnitTest::GetInstance()->current_test_info()->name(),
                  static_cast<unsigned long long>(Tally.Allocations));
      return Tally.Allocations;
    }
    Check(N, Outcome, Tally);
    if (::testing::Test::HasFatalFailure()) return N;
  }
  ADD_FAILURE() << "the walk did not end";
  return kWalkLimit;
}

// The host of these tests, with its own allocations left uncounted: what
// fails here is the module's memory, never the host's.
int32_t TRANSIT_CALL UncountedHost(uint32_t Session, int32_t SessionACT, uint32_t Command,
                                   void* Record, int32_t ContextA, int32_t ContextB,
                                   int32_t* Detail) {
  allocfaults::tPaused Paused;
  return testhost::tTestHost::Callback()(Session, SessionACT, Command, Record, ContextA, ContextB,
                                         Detail);
}

class AllocationFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Api().Initialize();
    // The host answers the database index through the buffer the query
    // names.
    FHost.SetHook([](const testhost::tCommand& Command, void* Record, int32_t& Result) {
      if (Command.Code != cmd::kGetParam || !Record) return;
      tParamQuery Query;
      std::memcpy(&Query, Record, sizeof Query);
      if (Query.Number != 7 || Query.BufferSize < 4) return;
      std::memcpy(reinterpret_cast<void*>(static_cast<uintptr_t>(Query.Buffer)), &kDBIndex, 4);
      Result = 0;
    });
    // Starts the worker and opens the sync session.
    ASSERT_TRUE(FHost.WaitIdle());
  }
  void TearDown() override { Api().Finalize(); }
  const testhost::tModuleExports& Api() { return FHost.Api(); }

  tOutcome Open(uint32_t& Session, int32_t SessionACT, const char* Scenario, const char* InitText) {
    tOutcome Outcome;
    Outcome.Result = Api().OpenSession(&Session, SessionACT, Scenario, InitText, &UncountedHost,
                                       &Outcome.Detail);
    return Outcome;
  }
  uint32_t QueueLength() {
    tPerformanceInfo Info{sizeof(tPerformanceInfo), 0};
    Api().GetPerformanceInfo(&Info, nullptr);
    return Info.QueueLength;
  }
  bool IsOpen(int32_t SessionACT) {
    uint32_t Size = 0;
    int32_t Detail = 0;
    Api().GetSessionInfo(SessionACT, nullptr, &Size, &Detail);
    return Detail != 0x2000010;
  }
  size_t DispatchedTo(int32_t SessionACT) {
    size_t Count = 0;
    for (const auto& Command : FHost.CommandsWithCode(probe::kDispatched))
      if (Command.SessionACT == SessionACT) ++Count;
    return Count;
  }

  testhost::tTestHost FHost{InProcessExports()};
};

TEST_F(AllocationFailureTest, AMessageThatCannotBeCopiedIsRefusedAndNothingIsQueued) {
  uint32_t Session = 0;
  ASSERT_EQ(0, Open(Session, 5, probe::kProbe, "").Result);
  // An ordinary record and a tariff reply's size come from the thread's
  // pool, which makes a block only while it has none free; a larger record
  // always gets a block of its own.
  for (const uint32_t Size : {40u, 1200u, 5000u}) {
    SCOPED_TRACE("record of " + std::to_string(Size) + " bytes");
    const size_t Before = FHost.CommandsWithCode(probe::kDispatched).size();
    std::vector<uint8_t> Record = testhost::MakeRecord(Size);
    Record[20] = 0x5A;
    // Every failure must also leave the worker with nothing to deliver.
    const uint64_t Allocations = WalkAllocations(
        [&] {
          tOutcome Outcome;
          Outcome.Result =
              Api().ProcessMessage(5, 0x10030002, Record.data(), 1, 2, &Outcome.Detail);
          return Outcome;
        },
        [&](uint64_t N, const tOutcome& Outcome, const allocfaults::tTally& Tally) {
          EXPECT_EQ(3, Outcome.Result) << "allocation " << N;
          EXPECT_EQ(1, Outcome.Detail) << "allocation " << N;
          EXPECT_EQ(0, Tally.LiveBlocks) << "allocation " << N;
          EXPECT_EQ(0u, QueueLength()) << "allocation " << N;
        });
    if (Size == 5000u) {
      EXPECT_GE(Allocations, 1u);  // the block with the copy of the record
    }
    ASSERT_TRUE(FHost.WaitIdle());
    // Only the run that was granted everything reached the session, intact.
    const auto Dispatched = FHost.CommandsWithCode(probe::kDispatched);
    ASSERT_EQ(Before + 1, Dispatched.size());
    EXPECT_EQ(sizeof(probe::tDispatchedRec) + Size, Dispatched.back().Record.size());
    EXPECT_EQ(0x5A, Dispatched.back().Record[sizeof(probe::tDispatchedRec) + 20]);
  }
}

// The first message a thread delivers to a session list makes the thread's
// pool of message blocks, then the block.
TEST(AllocationFailureFirstMessage, AThreadsFirstMessageWithoutMemoryIsRefused) {
  testhost::tTestHost Host{InProcessExports()};
  const auto& Api = Host.Api();
  std::vector<uint8_t> Record = testhost::MakeRecord(40);
  uint32_t Length = 0;
  size_t Dispatched = 0;
  const uint64_t Allocations = WalkAllocations(
      [&] {
        {
          allocfaults::tPaused Paused;
          Api.Initialize();
          uint32_t Session = 0;
          Api.OpenSession(&Session, 5, probe::kProbe, "", &UncountedHost, nullptr);
        }
        tOutcome Outcome;
        Outcome.Result = Api.ProcessMessage(5, 0x10030002, Record.data(), 1, 2, &Outcome.Detail);
        allocfaults::tPaused Paused;
        tPerformanceInfo Info{sizeof(tPerformanceInfo), 0};
        Api.GetPerformanceInfo(&Info, nullptr);
        Length = Info.QueueLength;
        EXPECT_TRUE(Host.WaitIdle());
        Dispatched = Host.CommandsWithCode(probe::kDispatched).size();
        Api.Finalize();
        Host.ClearCommands();
        return Outcome;
      },
      [&](uint64_t N, const tOutcome& Outcome, const allocfaults::tTally& Tally) {
        EXPECT_EQ(3, Outcome.Result) << "allocation " << N;
        EXPECT_EQ(1, Outcome.Detail) << "allocation " << N;
        EXPECT_EQ(0u, Length) << "allocation " << N;
        EXPECT_EQ(0u, Dispatched) << "allocation " << N;
        // The pool, once made, stays for the thread's next message (the
        // list frees it as it ends, uncounted here).
        EXPECT_LE(Tally.LiveBlocks, 1) << "allocation " << N;
      });
  // The pool, and the block where the C heap is counted too.
  EXPECT_GE(Allocations, 1u);
}

TEST_F(AllocationFailureTest, ABroadcastThatRunsOutOfMemoryQueuesOnlyWholeCopies) {
  const int32_t Numbers[] = {11, 12, 13};
  const auto OpenAll = [&] {
    for (int32_t Number : Numbers) {
      if (IsOpen(Number)) continue;
      uint32_t Session = 0;
      ASSERT_EQ(0, Open(Session, Number, probe::kProbe, "").Result);
    }
  };
  OpenAll();
  std::vector<uint8_t> Record = testhost::MakeRecord(12);
  size_t Before[3] = {};
  const auto Count = [&] {
    for (int I = 0; I < 3; ++I) Before[I] = DispatchedTo(Numbers[I]);
  };
  Count();
  WalkAllocations(
      [&] {
        tOutcome Outcome;
        Outcome.Result = Api().ProcessMessage(-1, probe::kShutdownBroadcast, Record.data(), 0, -1,
                                              &Outcome.Detail);
        return Outcome;
      },
      [&](uint64_t N, const tOutcome& Outcome, const allocfaults::tTally&) {
        // A copy that cannot be made is skipped (the test host's sync
        // session gets one too, so a failure may miss the probes); a failure
        // before any copy is reported.
        if (Outcome.Result == 3) {
          EXPECT_EQ(1, Outcome.Detail) << "allocation " << N;
        } else {
          EXPECT_EQ(0, Outcome.Result) << "allocation " << N;
        }
        ASSERT_TRUE(FHost.WaitIdle());
        size_t Reached = 0;
        for (int I = 0; I < 3; ++I) {
          const size_t Got = DispatchedTo(Numbers[I]) - Before[I];
          EXPECT_LE(Got, 1u) << "allocation " << N;
          // The message closes the probe session it reaches.
          EXPECT_EQ(Got == 0, IsOpen(Numbers[I])) << "allocation " << N;
          Reached += Got;
        }
        if (Outcome.Result == 3) {
          EXPECT_EQ(0u, Reached) << "allocation " << N;
        }
        OpenAll();
        Count();
      });
  ASSERT_TRUE(FHost.WaitIdle());
  for (int32_t Number : Numbers) EXPECT_FALSE(IsOpen(Number));
}

TEST_F(AllocationFailureTest, ASessionThatCannotBeBuiltIsNeverTabled) {
  struct tCase {
    const char* Scenario;
    const char* InitText;
  };
  const tCase Cases[] = {
      {probe::kProbe, "OpenDetail=0"},
      {sessiontest::kScenario,
       "InCall.AON=5\r\nUser.Long=a value longer than a short string\r\n"
       "Foo=1\r\nPluginName=a plug-in name longer than that too"},
  };
  int32_t Number = 100;
  for (const tCase& Case : Cases) {
    SCOPED_TRACE(Case.Scenario);
    uint32_t Absorbed = 0;
    const uint64_t Allocations = WalkAllocations(
        [&] {
          uint32_t Session = 0xDEAD;
          tOutcome Outcome = Open(Session, Number, Case.Scenario, Case.InitText);
          EXPECT_EQ(Outcome.Result == 0, Session != 0);
          return Outcome;
        },
        [&](uint64_t N, const tOutcome& Outcome, const allocfaults::tTally& Tally) {
          if (Outcome.Result == 0) {
            // A failure the session absorbed on its own (a parameter it
            // could not ask for reads as 0): it is open and works.
            ++Absorbed;
            EXPECT_TRUE(IsOpen(Number)) << "allocation " << N;
            ++Number;
            return;
          }
          EXPECT_EQ(3, Outcome.Result) << "allocation " << N;
          EXPECT_EQ(1, Outcome.Detail) << "allocation " << N;
          EXPECT_EQ(0, Tally.LiveBlocks) << "allocation " << N;
          EXPECT_FALSE(IsOpen(Number)) << "allocation " << N;
        });
    EXPECT_GE(Allocations, 1u);
    EXPECT_TRUE(IsOpen(Number));
    // Every session that was kept answers its number and can be closed.
    for (int32_t Open = 100; Open <= Number; ++Open) {
      ASSERT_EQ(2, FHost.Send(Open, msg::kClose));
    }
    ASSERT_TRUE(FHost.WaitIdle());
    for (int32_t Open = 100; Open <= Number; ++Open) EXPECT_FALSE(IsOpen(Open));
    std::printf("[ figures  ] open %s: %llu allocations, %u failures absorbed\n", Case.Scenario,
                static_cast<unsigned long long>(Allocations), Absorbed);
    Number = 100;
  }
}

TEST_F(AllocationFailureTest, SessionInformationThatCannotBeComposedIsAnException) {
  uint32_t Session = 0;
  ASSERT_EQ(0, Open(Session, 21, sessiontest::kScenario, "InCall.AON=5").Result);
  uint32_t Needed = 0;
  Api().GetSessionInfo(21, nullptr, &Needed, nullptr);
  ASSERT_GT(Needed, 1u);
  std::vector<char> Buffer(Needed + 8);
  const std::string Expected = FHost.SessionInfo(21);
  struct tCase {
    const char* Name;
    char* Buffer;
    uint32_t Size;
  };
  const tCase Cases[] = {{"size query", nullptr, 0}, {"text", Buffer.data(), Needed}};
  for (const tCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    WalkAllocations(
        [&] {
          uint32_t Size = Case.Size;
          tOutcome Outcome;
          Outcome.Result = Api().GetSessionInfo(21, Case.Buffer, &Size, &Outcome.Detail);
          return Outcome;
        },
        [&](uint64_t N, const tOutcome& Outcome, const allocfaults::tTally& Tally) {
          EXPECT_EQ(3, Outcome.Result) << "allocation " << N;
          EXPECT_EQ(1, Outcome.Detail) << "allocation " << N;
          EXPECT_EQ(0, Tally.LiveBlocks) << "allocation " << N;
        });
  }
  EXPECT_EQ(Expected, std::string(Buffer.data()));
  EXPECT_EQ(Expected, FHost.SessionInfo(21));
}

TEST_F(AllocationFailureTest, TheOtherExportsFailCleanly) {
  char Text[64];
  tScenarioEntry Entries[4];
  struct tCase {
    const char* Name;
    std::function<tOutcome()> Step;
  };
  const tCase Cases[] = {
      {"enumerate",
       [&] {
         uint32_t Count = 4;
         tOutcome Outcome;
         Outcome.Result = Api().EnumScenarios(Entries, &Count, &Outcome.Detail);
         return Outcome;
       }},
      {"defaults",
       [&] {
         uint32_t Size = sizeof Text;
         tOutcome Outcome;
         Outcome.Result = Api().GetScenarioDefaults(probe::kProbe, Text, &Size, &Outcome.Detail);
         return Outcome;
       }},
      {"debug data",
       [&] {
         uint32_t Size = sizeof Text;
         tOutcome Outcome;
         Outcome.Result = Api().GetScenarioDebugData(probe::kProbe, Text, &Size, &Outcome.Detail);
         return Outcome;
       }},
  };
  for (const tCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    WalkAllocations(Case.Step,
                    [&](uint64_t N, const tOutcome& Outcome, const allocfaults::tTally& Tally) {
                      // A class text that cannot be had reads as empty.
                      EXPECT_TRUE(Outcome.Result == 3 || Outcome.Result == 0) << "allocation " << N;
                      EXPECT_EQ(Outcome.Result == 3 ? 1 : 0, Outcome.Detail) << "allocation " << N;
                      EXPECT_EQ(0, Tally.LiveBlocks) << "allocation " << N;
                    });
  }
}

TEST(AllocationFailureLifetime, InitialiseAndFinaliseWithoutMemoryLeaveNothingBehind) {
  testhost::tTestHost Host{InProcessExports()};
  const auto& Api = Host.Api();
  WalkAllocations(
      [&] {
        Api.Initialize();
        Api.Finalize();
        return tOutcome{};
      },
      [&](uint64_t N, const tOutcome&, const allocfaults::tTally& Tally) {
        EXPECT_EQ(0, Tally.LiveBlocks) << "allocation " << N;
        int32_t Detail = 0;
        EXPECT_EQ(3, Api.EnumScenarios(nullptr, nullptr, &Detail)) << "allocation " << N;
      },
      // The worker's start state is released by the worker.
      allocfaults::tReleases::AnyThread);
  // And the module still starts whole.
  Api.Initialize();
  uint32_t Count = 0;
  EXPECT_EQ(0, Api.EnumScenarios(nullptr, &Count, nullptr));
  EXPECT_GE(Count, 4u);
  EXPECT_TRUE(Host.WaitIdle());
  Api.Finalize();
}

// Whether two managers answer every lookup alike.
void ExpectSameAnswers(const tATSSetupMNGR& Expected, const tATSSetupMNGR& Manager, uint64_t N) {
  EXPECT_EQ(Expected.Ready(), Manager.Ready()) << "allocation " << N;
  EXPECT_EQ(Expected.FLoaded, Manager.FLoaded) << "allocation " << N;
  ASSERT_EQ(Expected.IncomingGroups().size(), Manager.IncomingGroups().size())
      << "allocation " << N;
  ASSERT_EQ(Expected.OutgoingGroups().size(), Manager.OutgoingGroups().size())
      << "allocation " << N;
  for (int32_t Node : {0, 5, 25, 150, 200, 3000}) {
    tATSIncomingCallParams A, B;
    int32_t StatusA = -1, StatusB = -1;
    EXPECT_EQ(Expected.GetIncomingParams(Node, A, StatusA),
              Manager.GetIncomingParams(Node, B, StatusB));
    EXPECT_EQ(StatusA, StatusB) << "node " << Node << ", allocation " << N;
    EXPECT_EQ(A.Name, B.Name) << "node " << Node << ", allocation " << N;
    EXPECT_EQ(A.Masks, B.Masks) << "node " << Node << ", allocation " << N;
    tATSOutgoingCallParams C, D;
    EXPECT_EQ(Expected.GetOutgoingParams(Node, C, 1), Manager.GetOutgoingParams(Node, D, 1));
    EXPECT_EQ(C.Name, D.Name) << "node " << Node << ", allocation " << N;
    EXPECT_EQ(C.Masks, D.Masks) << "node " << Node << ", allocation " << N;
  }
}

// A setup reload that runs out of memory returns false and never throws,
// with the manager as ready as before; a load that succeeds all the same
// (a failure the containers absorb) answers as a load with memory to spare.
TEST(AllocationFailureSetup, AReloadThatRunsOutOfMemoryReturnsFalse) {
  const std::string Earlier = "[Common]\nIncoming=1\n";
  const std::string Refused = std::string("[Common]\nUpdateProcess=") +
                              "Switched on by the operator, do not load\nIncoming=1\n";
  const std::string Failing = "[Common]\nIncoming=1\nOutgoing=2\n[Outgoing_2]\nMasksCount=-1\n";
  struct tCase {
    const char* Name;
    std::string Text;
    bool Loads;
  };
  const tCase Cases[] = {{"typical", kTypicalSetup, true},
                         {"refused by a long UpdateProcess", Refused, false},
                         {"negative mask count", Failing, false}};
  for (const tCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const std::vector<std::string> Lines{Case.Text};
    for (bool LoadedBefore : {false, true}) {
      SCOPED_TRACE(LoadedBefore ? "over a loaded text" : "into an empty manager");
      tATSSetupMNGR Fresh;
      if (LoadedBefore) Fresh.LoadFromStrings({Earlier});
      EXPECT_EQ(Case.Loads, Fresh.LoadFromStrings(Lines));
      tATSSetupMNGR Manager;
      if (LoadedBefore) {
        ASSERT_TRUE(Manager.LoadFromStrings({Earlier}));
      }
      bool Loaded = false;
      uint32_t Absorbed = 0;
      WalkAllocations(
          [&] {
            Loaded = false;
            try {
              Loaded = Manager.LoadFromStrings(Lines);
            } catch (...) {
              ADD_FAILURE() << "the load threw";
            }
            return tOutcome{};
          },
          [&](uint64_t N, const tOutcome&, const allocfaults::tTally&) {
            if (Loaded) {
              ++Absorbed;
              ExpectSameAnswers(Fresh, Manager, N);
              return;
            }
            EXPECT_EQ(LoadedBefore, Manager.Ready()) << "allocation " << N;
          });
      EXPECT_EQ(Case.Loads, Loaded);
      ExpectSameAnswers(Fresh, Manager, 0);
      if (Absorbed) {
        EXPECT_TRUE(Case.Loads);
      }
    }
  }
}

// ---- A whole transit call ----

// The host of the whole-call walk: tariffing, the plug-in and the make call
// are answered later (pending), timers get ids 1, 2, ...; what it records
// is the commands' codes.
std::vector<uint32_t> GCallCommands;
uint32_t GNextTimer = 0;
int32_t TRANSIT_CALL CallHost(uint32_t, int32_t, uint32_t Command, void* Record, int32_t, int32_t,
                              int32_t*) {
  allocfaults::tPaused Paused;
  GCallCommands.push_back(Command);
  if (Command == cmd::kStartTimer && Record) {
    const uint32_t Id = ++GNextTimer;
    std::memcpy(static_cast<unsigned char*>(Record) + offsetof(tTimerRec, TimerId), &Id, 4);
  }
  if ((Command >> 16) == 0x2004 || Command == cmd::kPluginRequest || Command == cmd::kChanMakeCall)
    return 2;
  return 0;
}

// One call from its opening to its end, the messages handed to Dispatch as
// the worker hands them (a failure inside a handler drops that message
// only), and the session destroyed at the end as the worker destroys it.
// True when the session closed (it told the host so). Number is the one the
// call arrives with.
bool PlayWholeCall(std::string_view Number = "7123") {
  using namespace transittest;
  static const tScenarioClassOf<tAutoAtsScenario> Class;
  GCallCommands.clear();
  GNextTimer = 0;
  tScenarioSession* Session = nullptr;
  try {
    Session = Class.Create(nullptr, kSessionACT, kDefaultOpenText, &CallHost);
    int32_t Detail = 0;
    if (Session->Open(&Detail) != 0) {
      Session->FCallback = nullptr;
      DestroySession(Session);
      return false;
    }
  } catch (...) {
    return false;  // the session list answers rcException; nothing is tabled
  }
  // Built once for each number, by its first (unarmed) call: the host's
  // records are not the module's memory.
  struct tPlay {
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> Messages;
    std::vector<std::vector<uint8_t>> Copies;
  };
  static std::map<std::string, tPlay, std::less<>> Plays;
  auto Found = Plays.find(Number);
  if (Found == Plays.end()) {
    tPlay Made;
    Made.Messages = {
        {msg::kChanAON, CallingNumber("4951234567")},
        {msg::kChanIncomingCall, IncomingCall(kCallNode, std::string(Number))},
        {msg::kPluginReply, SetupReply(kSetup)},
        {msg::kTarOpenSession, OpenSessionReply()},
        {msg::kTarAuthorize, AuthorizeReply()},
        {msg::kTarGetEntranceEntry, EntranceReply()},
        {msg::kChanMakeCall, MakeCallResult(kOutNode)},
        {msg::kChanReady, NodeEvent(kOutNode)},
        {msg::kTarCreateMTRService, Resized(BytesOf(TarReply<tTarCreateMTRServiceRec>()), 1328)},
        {msg::kChanDialing, NodeEvent(kOutNode)},
        {msg::kChanAnswer, NodeEvent(kOutNode)},
        {msg::kTarStartService, BytesOf(TarReply<tTarStartServiceRec>())},
        {msg::kTimer, TimerEvent(1)},
        {msg::kChanOffline, NodeEvent(kCallNode)},
        {msg::kTarCloseService, CloseServiceReply()},
        {msg::kTarCloseSession, CloseSessionReply()},
    };
    // The copies autoProcessMessage makes (walked by the message tests),
    // made once and refilled for every call.
    for (const auto& Message : Made.Messages) Made.Copies.push_back(Message.second);
    Found = Plays.emplace(std::string(Number), std::move(Made)).first;
  }
  const auto& Messages = Found->second.Messages;
  auto& Copies = Found->second.Copies;
  for (std::size_t I = 0; I < Messages.size(); ++I) {
    const uint32_t Code = Messages[I].first;
    std::vector<uint8_t>& Copy = Copies[I];
    std::memcpy(Copy.data(), Messages[I].second.data(), Copy.size());
    uint32_t MsgCode = Code;
    int32_t Detail = 0;
    try {
      Session->FContextA = 1;
      Session->Dispatch(MsgCode, Copy.data(), 1, 2, &Detail);
      Session->FContextA = 0;
      Session->FContextB = -1;
    } catch (...) {
      continue;
    }
    if (Session->FFinished) break;
  }
  try {
    DestroySession(Session);
  } catch (...) {
  }
  for (uint32_t Command : GCallCommands)
    if (Command == cmd::kNotifyClosed) return true;
  return false;
}

TEST(AllocationFailureCall, EveryAllocationOfAWholeCallFailsCleanly) {
  autoInitialize();
  tATSSetupMNGRHolder* Holder = SetupMNGRHolder();
  ASSERT_NE(nullptr, Holder);
  tATSSetupMNGR& Manager = Holder->GetSetupMNGR(transittest::kPlugin, transittest::kParamsID);
  // The usual number, and one too long for the copy of the information
  // fields host threads read (its version of its own is allocated).
  for (std::string_view Number : {"7123", "712345678901234567890123456789"}) {
    SCOPED_TRACE(std::string(Number));
    ASSERT_TRUE(PlayWholeCall(Number));
    const std::vector<uint32_t> Reference = GCallCommands;
    ASSERT_GT(Reference.size(), 10u);
    uint32_t Closed = 0;
    // Every run starts from an empty manager and releases what it loaded
    // before its end, so that all it keeps shows.
    Manager = tATSSetupMNGR();
    WalkAllocations(
        [&] {
          const bool Ended = PlayWholeCall(Number);
          Manager = tATSSetupMNGR();
          return tOutcome{Ended ? 1 : 0, 0};
        },
        [&](uint64_t N, const tOutcome& Outcome, const allocfaults::tTally& Tally) {
          EXPECT_EQ(0, Tally.LiveBlocks) << "allocation " << N;
          if (Outcome.Result) ++Closed;
          // And the next call, with memory to spare, runs as the first did.
          EXPECT_TRUE(PlayWholeCall(Number)) << "allocation " << N;
          EXPECT_EQ(Reference, GCallCommands) << "allocation " << N;
          Manager = tATSSetupMNGR();
        });
    std::printf("[ figures  ] whole call: %u of the failed runs still ended with the close\n",
                Closed);
  }
  autoFinalize();
}

// The call's numbers, names and setup groups live in a block of their own,
// allocated when the call arrives. Without memory for it the call is not
// taken: the session holds no call node, stays opening and takes no block;
// whatever allocation of the arrival fails, the host can still end the
// session, and nothing is left behind.
TEST(AllocationFailureCall, ACallThatFindsNoMemoryForItsFieldsIsNotTakenAndTheSessionCloses) {
  using namespace transittest;
  autoInitialize();
  static const tScenarioClassOf<tAutoAtsScenario> Class;
  const std::vector<uint8_t> Arrival = IncomingCall(kCallNode, "7123");
  uint32_t WithoutBlock = 0;
  for (uint64_t N = 1; N < kWalkLimit; ++N) {
    GCallCommands.clear();
    GNextTimer = 0;
    tScenarioSession* Created = Class.Create(nullptr, kSessionACT, kDefaultOpenText, &CallHost);
    auto* Session = static_cast<tAutoAtsScenario*>(Created);
    int32_t Detail = 0;
    ASSERT_EQ(0, Session->Open(&Detail));
    ASSERT_EQ(nullptr, Session->FCall) << "an idle session holds no call block";
    std::vector<uint8_t> Copy = Arrival;
    uint32_t MsgCode = msg::kChanIncomingCall;
    allocfaults::tArmed Armed(N);
    try {
      Session->Dispatch(MsgCode, Copy.data(), 1, 2, &Detail);
    } catch (const std::bad_alloc&) {
    }
    const allocfaults::tTally Tally = Armed.Stop();
    const int32_t CallNode = Session->FCallNode;
    const bool HasBlock = Session->FCall != nullptr;
    if (!HasBlock) {
      ++WithoutBlock;
      EXPECT_EQ(-1, Session->FCallNode) << "allocation " << N;
      EXPECT_EQ(psSeanceOpening, Session->FState) << "allocation " << N;
    }
    uint32_t Close = msg::kClose;
    Session->Dispatch(Close, nullptr, 1, 2, &Detail);
    EXPECT_TRUE(Session->FFinished) << "allocation " << N;
    DestroySession(Created);
    EXPECT_NE(std::find(GCallCommands.begin(), GCallCommands.end(), cmd::kNotifyClosed),
              GCallCommands.end())
        << "allocation " << N;
    if (!Tally.Failed) {
      // With memory to spare the call is taken.
      EXPECT_EQ(kCallNode, CallNode);
      EXPECT_TRUE(HasBlock);
      break;
    }
  }
  EXPECT_GE(WithoutBlock, 1u);
  autoFinalize();
}

}  // namespace
