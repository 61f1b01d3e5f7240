// The session base seen from outside: the session test module driven
// through its exports by the test host, as the exchange drives the module.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "session/command_codes.h"
#include "session/command_records.h"
#include "session/message_codes.h"
#include "session/message_records.h"
#include "session/record_access.h"
#include "session/tariff_records.h"
#include "testhost/test_host.h"
#include "tests/session/module/session_test_protocol.h"
#include "tests/session/record_bytes.h"

namespace {

constexpr int32_t kSessionACT = 17;
constexpr int32_t kDBIndex = 0x35;

// Opens one session in the real module for each test. The order in SetUp matters: the module is
// initialized first, and the hook must be in place before Open, because opening already asks for
// the database index.
class SessionExportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Api().Initialize();
    // The host answers the database index by writing into the buffer the
    // query names: module and host share one address space.
    FHost.SetHook([](const testhost::tCommand& Command, void* Record, int32_t& Result) {
      // Other commands, other parameters and buffers under four bytes leave Result as the host has
      // set it.
      if (Command.Code != cmd::kGetParam) return;
      const auto Query = CopyRecord<tParamQuery>(Record);
      if (Query.Number != 7 || Query.BufferSize < 4) return;
      // The query carries the address in 32 bits; it is widened through uintptr_t before it
      // becomes a pointer again.
      std::memcpy(reinterpret_cast<void*>(static_cast<uintptr_t>(Query.Buffer)), &kDBIndex, 4);
      Result = 0;
    });
    FSession = FHost.Open(kSessionACT, sessiontest::kScenario, "InCall.AON=5\r\nFoo=1");
    ASSERT_NE(0u, FSession);
  }
  void TearDown() override { Api().Finalize(); }
  const testhost::tModuleExports& Api() { return FHost.Api(); }

  // The commands the test session sent, in order.
  std::vector<testhost::tCommand> Sent() {
    std::vector<testhost::tCommand> Result;
    // The host lists commands of all its sessions, so they are filtered by handle. The query sent
    // on opening stays in the list until ClearCommands.
    for (const auto& Command : FHost.Commands())
      if (Command.Session == FSession) Result.push_back(Command);
    return Result;
  }
  std::vector<uint32_t> SentCodes() {
    std::vector<uint32_t> Codes;
    for (const auto& Command : Sent()) Codes.push_back(Command.Code);
    return Codes;
  }
  // Sends a message and waits until the module is idle, so that the commands it caused can be read
  // afterwards. Send answers 2 for a message that was taken. A failed ASSERT leaves only this
  // helper, not the test that called it.
  void Deliver(uint32_t Code, const std::vector<uint8_t>& Record = {}, int32_t ContextA = 0,
               int32_t ContextB = -1) {
    ASSERT_EQ(2, FHost.Send(kSessionACT, Code, Record, ContextA, ContextB));
    ASSERT_TRUE(FHost.WaitIdle());
  }

  testhost::tTestHost FHost{"session_test_module"};
  uint32_t FSession = 0;
};

TEST_F(SessionExportsTest, OpeningAsksTheDatabaseIndexAndClosingEndsTheTariffSessionFirst) {
  ASSERT_EQ(std::vector<uint32_t>{cmd::kGetParam}, SentCodes());
  const auto Query = Sent().front();
  EXPECT_EQ(kSessionACT, Query.SessionACT);
  EXPECT_EQ(0, Query.ContextA);
  EXPECT_EQ(-1, Query.ContextB);
  EXPECT_EQ(7, FieldValue(CopyRecord<tParamQuery>(Query.Record.data()).Number));

  // The tariff session the host opened is the one closed at the end.
  auto Reply = EmptyRecord<tTarOpenSessionRec>();
  // The reply gives the session its tariff session id; the close record further down must carry
  // the same one.
  Reply.Header.TarSessionID = MakeInt64Hi4(0x1234, kDBIndex);
  Deliver(msg::kTarOpenSession, BytesOf(Reply));
  FHost.ClearCommands();
  Deliver(msg::kClose, {}, 4, 5);
  // The tariff session is closed before the host hears that the session is gone. The first command
  // still carries the contexts of the closing message, 4 and 5, the notification has ContextB 0.
  ASSERT_EQ((std::vector<uint32_t>{cmd::kTarCloseSession, cmd::kNotifyClosed}), SentCodes());
  const auto Commands = Sent();
  const auto Close = CopyRecord<tTarCloseSessionRec>(Commands[0].Record.data());
  EXPECT_EQ(sizeof(tTarCloseSessionRec), FieldValue(Close.Header.Size));
  EXPECT_EQ(MakeInt64Hi4(0x1234, kDBIndex), FieldValue(Close.Header.TarSessionID));
  EXPECT_EQ(1, FieldValue(Close.Header.Mode));
  EXPECT_EQ(4, Commands[0].ContextA);
  EXPECT_EQ(5, Commands[0].ContextB);
  EXPECT_FALSE(Commands[1].HadRecord);
  EXPECT_FALSE(Commands[1].HadDetail);
  EXPECT_EQ(0, Commands[1].ContextB);
  // Gone: the next message finds no session.
  int32_t Detail = 0;
  // The answer is 1 here, not 2, because the handle's session no longer exists.
  EXPECT_EQ(1, FHost.Send(kSessionACT, msg::kSessionEvent02, {}, 0, -1, &Detail));
  EXPECT_EQ(0x2000010, Detail);
}

TEST_F(SessionExportsTest, MessagesReachTheirHandlersOnlyWithRecordsThatHoldThem) {
  FHost.ClearCommands();
  auto Timer = EmptyRecord<tTimerMsg>();
  Timer.TimerId = 77;
  auto Short = BytesOf(Timer);
  // Lowers only the size the record states; the vector keeps all its bytes. One byte is enough, as
  // the size is below 256 and its low byte comes first.
  Short[0] = sizeof(tTimerMsg) - 1;
  Deliver(msg::kTimer, Short);
  Deliver(0x10030015, BytesOf(Timer));  // no such message
  EXPECT_TRUE(Sent().empty());
  Deliver(msg::kTimer, BytesOf(Timer));
  ASSERT_EQ(std::vector<uint32_t>{cmd::kWriteLog}, SentCodes());
  EXPECT_STREQ("Timer=77", CopyRecord<tLogRec>(Sent()[0].Record.data()).Line);
}

TEST_F(SessionExportsTest, MakeCallTakesTheHostsOutNodeAndDetailFromItsRecord) {
  testhost::tAnswer Seized;
  Seized.Result = 1;
  // The host seizes node 9 by writing it into the record it was handed, at the place of OutNode.
  Seized.Writes = {{offsetof(tMakeCallRec, OutNode), BytesOf<int32_t>(9)}};
  Seized.WriteDetail = true;  // through the pointer into the record
  Seized.Detail = 0x4000033;
  FHost.SetAnswer(cmd::kChanMakeCall, Seized);
  FHost.ClearCommands();
  Deliver(msg::kAuxEvent1, {}, 11, 22);
  ASSERT_EQ((std::vector<uint32_t>{cmd::kChanMakeCall, cmd::kChanDial, cmd::kWriteLog}),
            SentCodes());
  const auto Commands = Sent();
  for (const auto& Command : Commands) {
    EXPECT_EQ(11, Command.ContextA);
    EXPECT_EQ(22, Command.ContextB);
  }
  const auto Call = CopyRecord<tMakeCallRec>(Commands[0].Record.data());
  EXPECT_EQ(sessiontest::kCallNode, FieldValue(Call.CallNode));
  // The host keeps the record as it was sent, so -1 is seen here although the answer put 9 in its
  // place. The dial command that follows must use the 9.
  EXPECT_EQ(-1, FieldValue(Call.OutNode));
  EXPECT_STREQ(sessiontest::kNumber, Call.Number);
  EXPECT_STREQ(sessiontest::kRootName, Call.CallRootName);
  EXPECT_TRUE(Commands[0].HadDetail);
  EXPECT_EQ(9, FieldValue(CopyRecord<tChanDialRec>(Commands[1].Record.data()).Node));
  // The detail is logged in hex without leading zeros.
  EXPECT_STREQ("MakeCall->Detail=4000033", CopyRecord<tLogRec>(Commands[2].Record.data()).Line);
}

TEST_F(SessionExportsTest, TimerIdComesBackFromTheStartRecord) {
  testhost::tAnswer Started;
  // The new id, 0x55, is written into the start record; the kill command must name it, which shows
  // the session read it back.
  Started.Writes = {{offsetof(tTimerRec, TimerId), BytesOf<uint32_t>(0x55)}};
  FHost.SetAnswer(cmd::kStartTimer, Started);
  FHost.ClearCommands();
  Deliver(msg::kAuxEvent2, {}, 3, 4);
  ASSERT_EQ((std::vector<uint32_t>{cmd::kStartTimer, cmd::kKillTimer}), SentCodes());
  const auto Commands = Sent();
  const auto Start = CopyRecord<tTimerRec>(Commands[0].Record.data());
  EXPECT_EQ(1, FieldValue(Start.Periodic));
  EXPECT_EQ(sessiontest::kTickMs, FieldValue(Start.Interval));
  // Starting goes out with ContextB 0, while the kill command keeps the 4 of the message being
  // handled.
  EXPECT_EQ(0, Commands[0].ContextB);
  EXPECT_EQ(0x55u, FieldValue(CopyRecord<tTimerRec>(Commands[1].Record.data()).TimerId));
  EXPECT_EQ(4, Commands[1].ContextB);
}

TEST_F(SessionExportsTest, InformationTextNamesTheScenarioAndTheHandleTheHostHolds) {
  // "0x", eight digits and the terminating zero take 11 of the 16 characters.
  char Handle[16];
  std::snprintf(Handle, sizeof Handle, "0x%08X", static_cast<unsigned>(FSession));
  EXPECT_EQ(std::string("Scenario=") + sessiontest::kScenario + "\r\nHandle=" + Handle +
                "\r\nSessionACT=17",
            FHost.SessionInfo(kSessionACT));
}

}  // namespace
