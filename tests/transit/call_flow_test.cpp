// A transit call from the seizure of the out node to the end of the
// session, through the exports: the normal call and its bridged variant
// as ordered command traces, the answer time-out, and every release cause
// reached through the event that sets it.
#include <gtest/gtest.h>

#include "platform/locale.h"
#include "tests/transit/call_fixture.h"

namespace transittest {
namespace {

// The module writes its Cyrillic texts in code page 1251 while this source holds them in UTF-8,
// and the comparisons are byte for byte. An expected text with Cyrillic in it must pass through
// here; plain ASCII parts are the same in both encodings and may be joined on as they are.
std::string Cp(const char* Utf8) { return platform::Utf8ToCp1251(Utf8); }

// ---- The normal call ----

TEST_F(CallTest, NormalCallRunsToTheDestroyedSessionInOrder) {
  // Read when the out node dials: 30 seconds become the 30000 ms of timer #11. The bridged test
  // leaves this parameter unset and gets 120000 there.
  Param(13, 30);
  ParamText(8, "4951112233");
  // Leaves state timer #8 running. From here the numbers follow the order of starting: #9 service
  // creation, #10 number sending, #11 waiting for the answer, #12 alert, #13 start of the service,
  // #14 and #15 the two closing steps. One more timer started earlier would shift them all, and
  // with them the ids the tests pass to TimerEvent.
  UpToSeizure();
  const std::size_t From = Mark();

  // The result of the make call shows up only in the log; the first traced command comes with the
  // ready report that follows.
  Deliver(msg::kChanMakeCall, MakeCallResult(kOutNode));
  Deliver(msg::kChanReady, NodeEvent(kOutNode));
  Deliver(msg::kTarCreateMTRService, CreateReply(300, 60, kClockBase + 0.25));
  Deliver(msg::kChanDialing, NodeEvent(kOutNode));
  Deliver(msg::kChanFree, NodeEvent(kOutNode));
  Deliver(msg::kChanAnswer, NodeEvent(kOutNode));
  Deliver(msg::kTarStartService, StartReply(300, kClockBase + 0.25));
  Deliver(msg::kChanConnected, NodePair(kCallNode, kOutNode));
  Tick();  // the answer came before the connection: the first fix goes at once
  Deliver(msg::kTarFixService, FixReply(300, kClockBase + 0.25));
  // No second fix goes out, as the fix period is 60 seconds. This tick shows only in the duration:
  // 1 in the fix request, 2 in the close request.
  Tick();
  Deliver(msg::kChanOffline, NodeEvent(kCallNode));
  // The payment counts ten-thousandths: 125 is logged as 0.0125, with the decimal separator of the
  // running system, which is why the expected text asks the platform for it.
  Deliver(msg::kTarCloseService, ServiceClosedReply(125, 643));
  Deliver(msg::kTarCloseSession, SessionClosedReply());

  // The whole list is compared, so an extra, missing or reordered command fails the test. Log
  // lines, published information and parameter queries are left out by Trace and may change
  // without touching this list. There is no ChanDisconnect for node 5, because the caller's leg
  // ended by itself.
  const std::vector<std::string> Expected = {
      // ready: the service is asked for
      "TarCreateMTRService out 150 7123",
      "KillTimer #8",
      "StartTimer 120000 #9",
      // created: the number is dialled
      "ChanDial 150 7123",
      "ChanCmd02 150",
      "KillTimer #9",
      "StartTimer 120000 #10",
      // dialling: the answer is awaited 30 s (parameter 13), the alert timer runs
      "ChanCmd0B 5 150",
      "KillTimer #10",
      "StartTimer 30000 #11",
      "StartTimer 5000 #12",
      // the out line is free
      "ChanCmd08 5",
      "ChanPlay 5 3",
      "KillTimer #12",
      // answer
      "ChanCmd02 5",
      "ChanConnect 5 150",
      "KillTimer #11",
      "StartTimer 10000 #13",
      "TarStartService svc 77",
      // connected: the conversation has no time-out
      "KillTimer #13",
      // first tick
      "TarFixService svc 77 dur 1",
      // the caller hangs up
      "ChanDisconnect 150 cause 0",
      "ChanRelease 150",
      "StartTimer 120000 #14",
      "TarCloseService svc 77 dur 2 cause 16",
      // service closed
      "TarCloseSession",
      "KillTimer #14",
      "StartTimer 120000 #15",
      // tariff session closed
      "KillTimer #1",
      "KillTimer #15",
      "Request50003 13",
      "NotifyClosed",
  };
  EXPECT_EQ(Expected, Trace(From));

  const std::string Full = kFullPrefix;
  // The prefix before the create reply: the out node is known, the service is not. The prefix
  // follows the session's fields both ways: svcID joins after the create reply, the nodes go once
  // both legs have ended, then svcID goes with the closed service and tarID with the closed tariff
  // session.
  const std::string Seized = "[Node=5,Ses=41,tarID=30064775732,outNode=150] ";
  // The date-times come from the virtual clock and the replies. The start line shows 12:00:00,
  // which is kClockBase; the fix line shows 18:00:00, the reply's kClockBase + 0.25, a quarter of
  // a day later.
  const std::vector<std::string> ExpectedLogs = {
      Seized + Cp("Выделен исходящий канал") + "(Node=150,Number=\"7123\")",
      Seized + "Befor CorrectNumberToDial [Number=\"7123\",AON=\"4951112233\",AONIndex=-1]",
      Seized + "After CorrectNumberToDial [Number=\"7123\",AONIndex=-1,Info=\"\"]",
      Seized + "StateChange(State=\"" + Cp("Создание сервиса") + "\")",
      Seized + "TarCreateMTRService(Number=\"7123\")->OK(Amount=300,FixPeriod=60) //ProcTime=7",
      Full + "Sending number to dial = \"7123\"",
      Full + "Make Dial [CallNode=5,OutNode=150]",
      Full + "StateChange(State=\"" + Cp("Трансляция номера") + "\")",
      Full + "Out node()->Dialing",
      Full + "StateChange(State=\"" + Cp("Ожид. ответа") + "\")",
      Full + "Out node()->Answer",
      Full + "StateChange(State=\"" + Cp("Разговор") + "\")",
      Full +
          "TarStartService(Number=\"7123\")->OK(Amount=0, MaxDur=300, "
          "TermTime=\"09/12/2025 12:00:00\") //ProcTime=7",
      Full + "Connection(CallNode=5,OutNode=150)",
      Full +
          "TarFixService(ActualDur=1)->OK(Amount=1,MaxDur=300,"
          "TermTime=\"09/12/2025 18:00:00\")) //ProcTime=7",
      Full + "Call node()->Off line",
      "[Ses=41,tarID=30064775732,svcID=77] StateChange(State=\"" + Cp("Закрытие сеанса") + "\")",
      "[Ses=41,tarID=30064775732] TarCloseService(Amount=2)->OK(Pay=0" +
          std::string(1, platform::DecimalSeparator()) +
          "0125, Curr=643)) "
          "//ProcTime=7",
      "[Ses=41] TarCloseSession()->OK //ProcTime=7",
      "[Ses=41] Digits dialed(DTMF=\"123\")",
  };
  EXPECT_EQ(ExpectedLogs, LogsFrom(From));
  EXPECT_TRUE(Destroyed());
}

// Every information text the normal call publishes, byte for byte: the
// lines the session leaves out while a field is empty, the state names in
// 1251 and the PIN line with and without a calling number from the host.
TEST_F(CallTest, InformationTextsOfTheNormalCallByteForByte) {
  struct tCase {
    const char* CallingNumber;  // parameter 8; null: the host refuses it
    const char* Pin;
  };
  // Both cases run inside one test, so the fixture has to be taken down and set up again by hand
  // for a new session.
  for (const tCase& Case : {tCase{"4951112233", "\"4951112233\""}, tCase{nullptr, "\"\""}}) {
    SCOPED_TRACE(Case.CallingNumber ? Case.CallingNumber : "refused");
    TearDown();
    // Without this the calling number of the first case would still be answered in the second,
    // which needs parameter 8 refused.
    FParams.clear();
    SetUp();
    if (Case.CallingNumber) ParamText(8, Case.CallingNumber);
    UpToConversation();
    Deliver(msg::kChanOffline, NodeEvent(kCallNode));
    Deliver(msg::kTarCloseService, ServiceClosedReply(125, 643));
    Deliver(msg::kTarCloseSession, SessionClosedReply());

    char Handle[16];
    // The handle is the session's own value and may differ between runs, so it is printed here in
    // the expected form: eight upper-case hexadecimal digits, zeros in front, as in 0x0000001A for
    // 26.
    std::snprintf(Handle, sizeof Handle, "0x%08X", FSession);
    const std::string Head = "Scenario=Transit ATS Scenario\r\nHandle=" + std::string(Handle) +
                             "\r\nSessionACT=41\r\nState=";
    const std::string Pin = "\r\nPIN=" + Cp("АОН") + "=" + Case.Pin;
    // Joins what changes from state to state with the head and the PIN line, which stay the same
    // throughout one case.
    const auto Text = [&](const char* State, const char* Rest) {
      return Head + Cp(State) + Rest + Pin;
    };
    // One text for each state, in the order passed. CURNUMBER appears once the setup has turned
    // 123 into 7123. OUT_NODE changes from -1 to 150 when the make call has succeeded, and both
    // nodes are -1 in the last text: the caller hung up and the out node was released.
    const std::vector<std::string> Expected = {
        Text("Ожидание параметров сценария", "\r\nCALL_NODE=5\r\nOUT_NODE=-1"),
        Text("Открытие сессии", "\r\nCURNUMBER=7123\r\nCALL_NODE=5\r\nOUT_NODE=-1"),
        Text("Авторизация", "\r\nCURNUMBER=7123\r\nCALL_NODE=5\r\nOUT_NODE=-1"),
        Text("Перекодирование", "\r\nCURNUMBER=7123\r\nCALL_NODE=5\r\nOUT_NODE=-1"),
        Text("Захват исх. канала", "\r\nCURNUMBER=7123\r\nCALL_NODE=5\r\nOUT_NODE=-1"),
        Text("Создание сервиса", "\r\nCURNUMBER=7123\r\nCALL_NODE=5\r\nOUT_NODE=150"),
        Text("Трансляция номера", "\r\nCURNUMBER=7123\r\nCALL_NODE=5\r\nOUT_NODE=150"),
        Text("Ожид. ответа", "\r\nCURNUMBER=7123\r\nCALL_NODE=5\r\nOUT_NODE=150"),
        Text("Разговор", "\r\nCURNUMBER=7123\r\nCALL_NODE=5\r\nOUT_NODE=150"),
        Text("Закрытие сеанса", "\r\nCURNUMBER=7123\r\nCALL_NODE=-1\r\nOUT_NODE=-1"),
    };
    EXPECT_EQ(Expected, Published());
    EXPECT_TRUE(Destroyed());
  }
}

// The requests of the normal call byte for byte, the date-times those of
// the virtual clock at the moment of sending.
TEST_F(CallTest, TariffRequestsOfTheNormalCallByteForByte) {
  ParamText(8, "4951112233");
  UpToServiceCreation();
  // Only the fields that carry a value are written; the rest stays as MakeRecord leaves it. Since
  // whole records are compared, a field the module fills in addition, or places at another offset,
  // fails as well.
  std::vector<uint8_t> Create = testhost::MakeRecord(1328);
  testhost::Put<int32_t>(Create, 12, 1);  // mode
  testhost::Put<int64_t>(Create, 16, kTarSessionID);
  testhost::Put<int32_t>(Create, 52, 11);
  // The clock has not been advanced since SetUp, so the moment of sending is still the base.
  testhost::Put<double>(Create, 56, kClockBase);
  std::memcpy(Create.data() + 64, "7123", 4);
  testhost::Put<int32_t>(Create, 1162, kOutNode);
  std::memcpy(Create.data() + 1190, "7123", 4);
  EXPECT_EQ(Create, LastSent(cmd::kTarCreateMTRService));

  Deliver(msg::kTarCreateMTRService, CreateReply(300, 60, kClockBase + 0.25));
  // The length follows from the last field: the number starts at 16 and takes 69 bytes, 85 in
  // total.
  std::vector<uint8_t> Dial = testhost::MakeRecord(85);
  testhost::Put<int32_t>(Dial, 4, kOutNode);
  testhost::Put<int32_t>(Dial, 8, -1);
  testhost::Put<int32_t>(Dial, 12, -1);
  std::memcpy(Dial.data() + 16, "7123", 4);
  EXPECT_EQ(Dial, LastSent(cmd::kChanDial));

  Deliver(msg::kChanDialing, NodeEvent(kOutNode));
  // Moves the answer away from the clock base. Without these 4 seconds a start request stamped
  // with the time of the service creation would compare equal.
  Advance(4000);
  // Kept in a variable because the close request must still carry this moment after the clock has
  // moved on.
  const double AnswerTime = Now();
  Deliver(msg::kChanAnswer, NodeEvent(kOutNode));
  std::vector<uint8_t> Start = testhost::MakeRecord(1194);
  testhost::Put<int32_t>(Start, 12, 1);
  testhost::Put<int64_t>(Start, 16, kTarSessionID);
  testhost::Put<int32_t>(Start, 48, kServiceID);
  testhost::Put<double>(Start, 52, AnswerTime);
  testhost::Put<int32_t>(Start, 60, kOutNode);
  testhost::Put<double>(Start, 68, AnswerTime);
  std::memcpy(Start.data() + 80, "7123", 4);
  EXPECT_EQ(Start, LastSent(cmd::kTarStartService));

  Deliver(msg::kTarStartService, StartReply(300, kClockBase + 0.25));
  Deliver(msg::kChanConnected, NodePair(kOutNode, kCallNode));  // either order
  // The clock now stands 5 seconds after the base and 1 second after the answer, which gives the
  // duration of 1 in the fix request.
  Tick();
  std::vector<uint8_t> Fix = testhost::MakeRecord(1146);
  testhost::Put<int32_t>(Fix, 12, 1);
  testhost::Put<int64_t>(Fix, 16, kTarSessionID);
  testhost::Put<int32_t>(Fix, 48, kServiceID);
  testhost::Put<int32_t>(Fix, 52, 1);
  testhost::Put<double>(Fix, 56, Now());
  testhost::Put<double>(Fix, 65, Now());
  EXPECT_EQ(Fix, LastSent(cmd::kTarFixService));

  // No reply to the fix is delivered in this test; counting goes on and the close request is sent
  // all the same.
  Tick();
  Tick();
  Deliver(msg::kChanOffline, NodeEvent(kOutNode));
  std::vector<uint8_t> CloseService = testhost::MakeRecord(1270);
  testhost::Put<int32_t>(CloseService, 12, 1);
  testhost::Put<int64_t>(CloseService, 16, kTarSessionID);
  testhost::Put<int32_t>(CloseService, 48, kServiceID);
  // Three ticks since the connection give 3 seconds, the same span as between the answer time at
  // 1129 and the end time at 1137. The 4 seconds of waiting before the answer are not counted.
  testhost::Put<int32_t>(CloseService, 52, 3);
  testhost::Put<double>(CloseService, 56, Now());
  testhost::Put<int32_t>(CloseService, 64, 16);
  testhost::Put<double>(CloseService, 1129, AnswerTime);
  testhost::Put<double>(CloseService, 1137, Now());
  EXPECT_EQ(CloseService, LastSent(cmd::kTarCloseService));
}

// With UseBridge the host gets the pair and the number in one command and
// reports the bridge; no further channel commands are sent before it, and
// a free report of the out line leaves the alert timer running.
TEST_F(CallTest, BridgedCallRunsToTheDestroyedSessionInOrder) {
  // SetupWith puts the extra line before the outgoing group, so UseBridge is read as a key of the
  // incoming one.
  UpToSeizure(SetupWith("UseBridge=1\r\n"));
  const std::size_t From = Mark();

  Deliver(msg::kChanMakeCall, MakeCallResult(kOutNode));
  Deliver(msg::kChanReady, NodeEvent(kOutNode));
  Deliver(msg::kTarCreateMTRService, CreateReply(300, 60, kClockBase + 0.25));
  Deliver(msg::kChanDialing, NodeEvent(kOutNode));
  Deliver(msg::kChanFree, NodeEvent(kOutNode));
  // Number 12 is the second timer started by the dialling report, after state timer #11. The free
  // report before it must have left this timer running; in the unbridged call the same report
  // kills it.
  Deliver(msg::kTimer, TimerEvent(12));  // the alert timer expires
  Deliver(msg::kChanAnswer, NodeEvent(kOutNode));
  Deliver(msg::kTarStartService, StartReply(300, kClockBase + 0.25));
  // The third argument is the record size. A bridge report is accepted with 12 bytes, whereas
  // ShortNodeReportsChangeNothing shows that a connection report of 12 bytes is ignored.
  Deliver(msg::kChanBridged, NodePair(kCallNode, kOutNode, 12));
  Tick();
  Deliver(msg::kTarFixService, FixReply(300, kClockBase + 0.25));
  Deliver(msg::kChanOffline, NodeEvent(kOutNode));  // the called side ends
  Deliver(msg::kTarCloseService, ServiceClosedReply());
  Deliver(msg::kTarCloseSession, SessionClosedReply());

  // Compared with the normal call, ChanBridge stands in for ChanDial and for the later
  // ChanConnect, and ChanCmd02 and ChanCmd0B do not occur. As the called side ends this call, node
  // 5 is still there and is disconnected with cause 16, but only after the service has been
  // closed.
  const std::vector<std::string> Expected = {
      "TarCreateMTRService out 150 7123",
      "KillTimer #8",
      "StartTimer 120000 #9",
      "ChanBridge 5 150 7123",
      "KillTimer #9",
      "StartTimer 120000 #10",
      // dialling: parameter 13 cannot be read, 120 s
      "KillTimer #10",
      "StartTimer 120000 #11",
      "StartTimer 5000 #12",
      // the alert timer acts on the call node, then the expired timer is killed
      "ChanCmd08 5",
      "KillTimer #12",
      // answer
      "KillTimer #11",
      "StartTimer 10000 #13",
      "TarStartService svc 77",
      // bridged
      "KillTimer #13",
      "TarFixService svc 77 dur 1",
      // the out node goes off line
      "ChanDisconnect 150 cause 0",
      "ChanRelease 150",
      "StartTimer 120000 #14",
      "TarCloseService svc 77 dur 1 cause 16",
      // service closed: the call leg goes with the cause
      "ChanDisconnect 5 cause 16",
      "ChanRelease 5",
      "TarCloseSession",
      "KillTimer #14",
      "StartTimer 120000 #15",
      "KillTimer #1",
      "KillTimer #15",
      "Request50003 13",
      "NotifyClosed",
  };
  EXPECT_EQ(Expected, Trace(From));

  // Both nodes come first and the 69 bytes of the number follow at 12, which makes 81 bytes.
  std::vector<uint8_t> Bridge = testhost::MakeRecord(81);
  testhost::Put<int32_t>(Bridge, 4, kCallNode);
  testhost::Put<int32_t>(Bridge, 8, kOutNode);
  std::memcpy(Bridge.data() + 12, "7123", 4);
  EXPECT_EQ(Bridge, LastSent(cmd::kChanBridge));

  const auto Logs = LogsFrom(From);
  const std::string Full = kFullPrefix;
  // Only the presence of these lines is checked, not their order. The texts must match exactly,
  // including the two spaces in "Out  node()" of the off-line report.
  for (const std::string& Line :
       {Full + "Make Bridge [CallNode=5,OutNode=150]",
        Full + "Channels are bridged(CallNode=5, BridgeNode=150)->OK",
        Full + "Connection(CallNode=5,OutNode=150)", Full + "Out  node()->Off line"})
    EXPECT_NE(Logs.end(), std::find(Logs.begin(), Logs.end(), Line)) << Line;
  EXPECT_TRUE(Destroyed());
}

// No answer within the answer time-out: the out line stops ringing (it is
// disconnected and released), the service is closed with cause 19, then
// the call leg goes with 19 and the tariff session is closed.
TEST_F(CallTest, AnswerTimeOutReleasesBothLegsAndClosesTheServiceWithCause19) {
  UpToWaitAnswer();
  const std::size_t From = Mark();
  // The dialling report started state timer #11 and alert timer #12, so the next timer the session
  // starts is #13.
  Deliver(msg::kTimer, TimerEvent(11));  // the state timer of psWaitAnswer
  Deliver(msg::kTarCloseService, ServiceClosedReply());
  Deliver(msg::kTarCloseSession, SessionClosedReply());
  const std::vector<std::string> Expected = {
      "ChanDisconnect 150 cause 0",
      "ChanRelease 150",
      "KillTimer #11",
      "StartTimer 120000 #13",
      "TarCloseService svc 77 dur 0 cause 19",
      "ChanDisconnect 5 cause 19",
      "ChanRelease 5",
      "TarCloseSession",
      "KillTimer #13",
      "StartTimer 120000 #14",
      "KillTimer #1",
      "KillTimer #14",
      "Request50003 13",
      "NotifyClosed",
  };
  EXPECT_EQ(Expected, Trace(From));
  // The time-out must be the first thing logged after the mark, before the change of state. With
  // no log line at all, at() throws and the test fails instead of reading past the end.
  EXPECT_EQ(kFullPrefix + Cp("Тайм-аут состояния <Ожид. ответа>"), LogsFrom(From).at(0));
}

// ---- Reports of the out line ----

// A hold report of the out node while the number is sent is the answer:
// psWaitAnswer is passed without a timer.
TEST_F(CallTest, OutNodeHoldWhileDiallingIsTakenAsTheAnswer) {
  UpToNumberSending();
  const std::size_t From = Mark();
  // A hold of the call node is logged and has no other effect.
  Deliver(msg::kChanHolded, NodeEvent(kCallNode));
  Deliver(msg::kChanHolded, NodeEvent(kOutNode, 0, 1));  // flag 1: not held
  Deliver(msg::kChanHolded, NodeEvent(kOutNode));
  // Number sending runs under timer #10. Its successor #11 is already the 10000 ms timer of the
  // service start: no answer timer, no alert timer and no ChanCmd0B come between, as they do after
  // a dialling report.
  const std::vector<std::string> Expected = {"KillTimer #10", "ChanCmd02 5", "ChanConnect 5 150",
                                             "StartTimer 10000 #11", "TarStartService svc 77"};
  EXPECT_EQ(Expected, Trace(From));
  // There is a single hold line for the out node although two reports came: the one with flag 1 is
  // not even logged.
  const std::vector<std::string> ExpectedLogs = {
      kFullPrefix + "Call node()->Holded",
      kFullPrefix + "Out  node()->Holded",
      kFullPrefix + "StateChange(State=\"" + Cp("Ожид. ответа") + "\")",
      kFullPrefix + "Out node()->Answer",
      kFullPrefix + "StateChange(State=\"" + Cp("Разговор") + "\")",
  };
  EXPECT_EQ(ExpectedLogs, LogsFrom(From));
}

// The out line reports free: the caller gets the free tone only while the
// answer is awaited; the alert timer stops either way.
TEST_F(CallTest, FreeOutLineBeforeTheAnswer) {
  UpToNumberSending();
  std::size_t From = Mark();
  Deliver(msg::kChanFree, NodeEvent(kOutNode));
  Deliver(msg::kChanFree, NodeEvent(kCallNode));  // ignored
  // Number sending has no alert timer yet, so the trace shows neither a kill nor a tone, just the
  // command to the call node.
  EXPECT_EQ(std::vector<std::string>{"ChanCmd08 5"}, Trace(From));

  Deliver(msg::kChanDialing, NodeEvent(kOutNode));
  // Marked again after the dialling report, so that the start of timers #11 and #12 stays out of
  // the comparison.
  From = Mark();
  Deliver(msg::kChanFree, NodeEvent(kOutNode));
  Deliver(msg::kChanFree, NodeEvent(kOutNode));  // the alert timer is gone already
  // The extra parentheses are needed: the preprocessor would take the commas inside the braces for
  // separators of macro arguments.
  EXPECT_EQ((std::vector<std::string>{"ChanCmd08 5", "ChanPlay 5 3", "KillTimer #12", "ChanCmd08 5",
                                      "ChanPlay 5 3"}),
            Trace(From));
}

// Reports for a node that is neither leg: released where the node may be
// left seized, ignored otherwise.
TEST_F(CallTest, ForeignNodesAreReleasedOnlyWhereTheyMayStaySeized) {
  UpToWaitAnswer();
  // In a connection report each node is judged by itself: 99 and 98 are both released, in the
  // order reported, while the pair of the call node and 98 costs only 98 its seizure.
  const struct {
    uint32_t Code;
    std::vector<uint8_t> Record;
    std::vector<std::string> Trace;
  } Cases[] = {
      {msg::kChanOffline, NodeEvent(99), {"ChanRelease 99"}},
      {msg::kChanError, ChanErrorEvent(99, 1), {"ChanRelease 99"}},
      {msg::kChanFree, NodeEvent(99), {"ChanRelease 99"}},
      {msg::kChanConnected, NodePair(99, 98), {"ChanRelease 99", "ChanRelease 98"}},
      {msg::kChanConnected, NodePair(kCallNode, 98), {"ChanRelease 98"}},
      {msg::kChanBusy, NodeEvent(99, 17), {}},
      {msg::kChanDialing, NodeEvent(99), {}},
      {msg::kChanAnswer, NodeEvent(99), {}},
      {msg::kChanHolded, NodeEvent(99), {}},
      {msg::kChanReady, NodeEvent(99), {}},
  };
  // The cases share one call, so each relies on those before it having left the state alone. The
  // mark is taken anew for each, which keeps their traces apart.
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Hex(Case.Code));
    const std::size_t From = Mark();
    Deliver(Case.Code, Case.Record);
    EXPECT_EQ(Case.Trace, Trace(From));
  }
  // The call itself is untouched.
  const std::size_t From = Mark();
  // A genuine answer still starts the connection, which shows that the session is in psWaitAnswer
  // after the foreign reports, a foreign answer among them.
  Deliver(msg::kChanAnswer, NodeEvent(kOutNode));
  EXPECT_EQ("ChanCmd02 5", Trace(From).at(0));
}

// Records too short for their event change nothing.
TEST_F(CallTest, ShortNodeReportsChangeNothing) {
  UpToWaitAnswer();
  const std::size_t From = Mark();
  // Sizes differ by event: 12 bytes are too few for these reports and for a connection, 11 too few
  // for an error or a bridge. Such records are not logged either. A short make-call result behaves
  // differently and ends the call; see the MakeCallResultTooShort case.
  for (const uint32_t Code :
       {msg::kChanOffline, msg::kChanBusy, msg::kChanFree, msg::kChanAnswer, msg::kChanHolded,
        msg::kChanDialing, msg::kChanReady, msg::kChanEvent04})
    Deliver(Code, Resized(NodeEvent(kOutNode), 12));
  Deliver(msg::kChanError, Resized(ChanErrorEvent(kOutNode, 1), 11));
  Deliver(msg::kChanConnected, NodePair(kCallNode, kOutNode, 12));
  Deliver(msg::kChanBridged, NodePair(kCallNode, kOutNode, 11));
  EXPECT_TRUE(Trace(From).empty());
  EXPECT_TRUE(LogsFrom(From).empty());
}

// ---- Release causes ----

class CauseTest;

// One row of the cause table: the events that end a call and what must be seen afterwards. The
// fields with defaults stand last, so a row may stop after OutReleased.
struct tCauseCase {
  // Also becomes the name of the test, so it must be unique in the table and made of letters and
  // digits.
  const char* Name;
  std::function<void(CauseTest&)> Drive;  // from the seizure of the out node on
  int32_t CallCause;      // sent with the call node's disconnection; -1 not disconnected
  int32_t ServiceCause;   // carried by TarCloseService; -1 no service to close
  bool OutReleased;       // the out node was disconnected and released
  const char* Line = "";  // a log line of the event (UTF-8)
  const char* OutgoingExtra = "";
  const char* Number = "123";
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// tCauseCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const tCauseCase& Case, std::ostream* Out) { *Out << Case.Name; }

// The table's lambdas are not members of the fixture and cannot reach its protected steps. The
// public methods and using-declarations here open what they need, each method going one step
// further from the state UpToSeizure leaves.
class CauseTest : public CallTest, public ::testing::WithParamInterface<tCauseCase> {
 public:
  // Steps for the table's drivers.
  void Send(uint32_t Code, const std::vector<uint8_t>& Record = {}) { Deliver(Code, Record); }
  void Seized() { Deliver(msg::kChanMakeCall, MakeCallResult(kOutNode)); }
  void Ready() { Deliver(msg::kChanReady, NodeEvent(kOutNode)); }
  void Created(int32_t Amount = 300) {
    Deliver(msg::kTarCreateMTRService, CreateReply(Amount, 60, kClockBase + 0.25));
  }
  void Dialing() { Deliver(msg::kChanDialing, NodeEvent(kOutNode)); }
  // Delivers the answer and a successful start reply together. A case that needs a failed start
  // reply has to send the two itself.
  void Answered(int32_t Amount = 300) {
    Deliver(msg::kChanAnswer, NodeEvent(kOutNode));
    Deliver(msg::kTarStartService, StartReply(Amount, kClockBase + 0.25));
  }
  void Connected() { Deliver(msg::kChanConnected, NodePair(kCallNode, kOutNode)); }
  void NumberSent(int32_t Amount = 300) {
    Seized();
    Ready();
    Created(Amount);
  }
  void WaitingForAnswer() {
    NumberSent();
    Dialing();
  }
  void Talking() {
    WaitingForAnswer();
    Answered();
    Connected();
  }
  void Ticks(int Count) {
    for (int I = 0; I < Count; ++I) Tick();
  }
  // Has to be called before the event whose handling sends the command, since the host answers at
  // the moment of sending.
  void Refuse(uint32_t Code) { FHost.SetAnswer(Code, {1, {}, false, 0}); }
  using CallTest::CreateReply;
  using CallTest::StartReply;
};

// The common frame of the table: reach the seizure, let the row drive the call to its end, then
// answer the close requests. CloseReplies delivers the service reply only if a close request was
// sent, so rows with and without a service share the same ending.
TEST_P(CauseTest, EndsTheCallWithItsCause) {
  const tCauseCase& Case = GetParam();
  UpToSeizure(SetupWith("", Case.OutgoingExtra), Case.Number);
  Case.Drive(*this);
  CloseReplies();
  EXPECT_EQ(Case.CallCause, CallNodeCause());
  EXPECT_EQ(Case.ServiceCause, ServiceCloseCause());
  // Looks at the first release only. The out node is let go before the call node, so after
  // CalledSideHangsUp the first release names 150, whereas after MakeCallResultBusy it names 5 and
  // the result is false. The emptiness check must come first, as it guards the index.
  EXPECT_EQ(Case.OutReleased,
            !SentWithCode(cmd::kChanRelease).empty() &&
                testhost::Get<int32_t>(SentWithCode(cmd::kChanRelease)[0].Record, 4) == kOutNode);
  if (*Case.Line) {
    const std::string Line = Cp(Case.Line);
    const auto Logs = LogsFrom(0);
    EXPECT_NE(Logs.end(), std::find(Logs.begin(), Logs.end(), Line)) << Case.Line;
  }
  EXPECT_TRUE(Destroyed());
}

// Macros rather than strings, because a prefix has to merge with the literal after it into the
// const char* of a row. The three stand for the stages of a call: out node known, service created,
// and neither yet. SERVICE repeats kFullPrefix and must change together with it.
#define SEIZED "[Node=5,Ses=41,tarID=30064775732,outNode=150] "
#define SERVICE "[Node=5,Ses=41,tarID=30064775732,svcID=77,outNode=150] "
#define RECODED "[Node=5,Ses=41,tarID=30064775732] "

INSTANTIATE_TEST_SUITE_P(
    Causes, CauseTest,
    ::testing::Values(
        tCauseCase{"DialingForbidden", [](CauseTest& T) { T.Seized(); }, 3, -1, true,
                   SEIZED "Набор с канала №5 по каналу №150 запрещен", "Masks_1=DISABLED\r\n"},
        // The call node is gone: Close does not disconnect it again.
        tCauseCase{"CallerHangsUp",
                   [](CauseTest& T) {
                     T.Talking();
                     T.Send(msg::kChanOffline, NodeEvent(kCallNode));
                   },
                   -1, 16, true, SERVICE "Call node()->Off line"},
        tCauseCase{"CallerBusy",
                   [](CauseTest& T) {
                     T.Talking();
                     // Busy from the call node counts as hanging up: the same log line as for off
                     // line, and no second disconnection.
                     T.Send(msg::kChanBusy, NodeEvent(kCallNode));
                   },
                   -1, 16, true, SERVICE "Call node()->Off line"},
        tCauseCase{"CallerError",
                   [](CauseTest& T) {
                     T.Talking();
                     // Unlike off line and busy, an error leaves the call node to be disconnected
                     // by the session, hence 16 in both columns.
                     T.Send(msg::kChanError, ChanErrorEvent(kCallNode, 0x1F));
                   },
                   16, 16, true, SERVICE "Call node()->Error(Code=0x1f)"},
        tCauseCase{"CalledSideHangsUp",
                   [](CauseTest& T) {
                     T.Talking();
                     T.Send(msg::kChanOffline, NodeEvent(kOutNode));
                   },
                   16, 16, true, SERVICE "Out  node()->Off line"},
        tCauseCase{"OutLineFreeInConversation",
                   [](CauseTest& T) {
                     T.Talking();
                     // Before the answer a free report only leads to the tone for the caller; in
                     // conversation it means that the called side has gone, and it is logged as
                     // off line.
                     T.Send(msg::kChanFree, NodeEvent(kOutNode));
                   },
                   16, 16, true, SERVICE "Out  node()->Off line"},
        tCauseCase{"MakeCallResultBusy",
                   [](CauseTest& T) {
                     // The detail 0x4000033 gives cause 17. No out node was obtained, so the
                     // prefix lacks it, nothing is released for it and there is no service to
                     // close.
                     T.Send(msg::kChanMakeCall, MakeCallResult(-1, 1, 0x4000033));
                   },
                   17, -1, false, RECODED "Канал занят"},
        tCauseCase{"BusyWithoutCause",
                   [](CauseTest& T) {
                     T.WaitingForAnswer();
                     // A reported cause of 0 is replaced by 17. While the answer is awaited the
                     // log shows the cause in effect, under ReasonNew.
                     T.Send(msg::kChanBusy, NodeEvent(kOutNode, 0));
                   },
                   17, 17, true, SERVICE "Out node(ReasonNew=17)->Busy"},
        tCauseCase{"BusyWithNegativeCauseWhileDialling",
                   [](CauseTest& T) {
                     T.NumberSent();
                     // A negative cause is replaced by 17 too, but in this state the log shows the
                     // value as reported, under Reason.
                     T.Send(msg::kChanBusy, NodeEvent(kOutNode, -5));
                   },
                   17, 17, true, SERVICE "Out node(Reason=-5)->Busy"},
        tCauseCase{"BusyWithItsOwnCause",
                   [](CauseTest& T) {
                     T.WaitingForAnswer();
                     T.Send(msg::kChanBusy, NodeEvent(kOutNode, 34));
                   },
                   34, 34, true, SERVICE "Out node(ReasonNew=34)->Busy"},
        tCauseCase{"BusyInConversationKeepsTheCause",
                   [](CauseTest& T) {
                     T.Talking();
                     // In conversation the reported 34 reaches the log only; both legs of the
                     // bookkeeping, the call node and the service, end with the normal 16.
                     T.Send(msg::kChanBusy, NodeEvent(kOutNode, 34));
                   },
                   16, 16, true, SERVICE "Out node(Reason=34)->Busy"},
        tCauseCase{"AnswerTimeOut",
                   [](CauseTest& T) {
                     T.WaitingForAnswer();
                     // Seizure ran under timer #8, service creation under #9 and number sending
                     // under #10, so #11 is the one that limits the wait for the answer.
                     T.Send(msg::kTimer, TimerEvent(11));
                   },
                   19, 19, true},
        tCauseCase{"HostClosesTheSession",
                   [](CauseTest& T) {
                     T.WaitingForAnswer();
                     T.Send(msg::kClose);
                   },
                   21, 21, true},
        tCauseCase{"ConnectedWhileDialling",
                   [](CauseTest& T) {
                     T.NumberSent();
                     // The service exists by now, so the unexpected connection closes it with 21
                     // as well as the call node.
                     T.Connected();
                   },
                   21, 21, true,
                   SERVICE "Connection terminated in unwaitable state(CallNode=5,OutNode=150,"
                           "State=\"Трансляция номера\")"},
        // The second Terminate (41) of the failed preparation only records
        // its cause: the call node has gone with 28 already.
        tCauseCase{"IncompleteNumber",
                   [](CauseTest& T) {
                     T.Seized();
                     T.Ready();
                   },
                   28, -1, true, SEIZED "Kill Session - Incorrect number to dial = \"712\"", "",
                   "12"},
        tCauseCase{"MakeCallResultNoFreeLine",
                   [](CauseTest& T) {
                     T.Send(msg::kChanMakeCall, MakeCallResult(-1, 1, 0x4000012));
                   },
                   34, -1, false, RECODED "Нет свободных линий"},
        tCauseCase{"CreateRequestRefused",
                   [](CauseTest& T) {
                     // Set before Ready, whose handling sends the create request. No service comes
                     // into being, so none is closed.
                     T.Refuse(cmd::kTarCreateMTRService);
                     T.Seized();
                     T.Ready();
                   },
                   41, -1, true, SEIZED "Fail!(TarCreateMTRService)"},
        tCauseCase{"CreateReplyFailed",
                   [](CauseTest& T) {
                     T.Seized();
                     T.Ready();
                     // The reply is built from the request sent, so it can be made only after
                     // Ready. Error code 0x4D2 is 1234 and is logged in both notations. The reply
                     // carries a service id, yet a failed creation leaves nothing to close.
                     T.Send(msg::kTarCreateMTRService,
                            T.CreateReply(300, 60, kClockBase, 1, 0x4D2));
                   },
                   63, -1, true,
                   SEIZED "TarCreateMTRService(Number=\"7123\")->FAIL(Code=1234(0x4d2)) "
                          "//ProcTime=7"},
        tCauseCase{"CreateGrantsNoTime", [](CauseTest& T) { T.NumberSent(0); }, 63, 63, true},
        tCauseCase{"StartReplyFailed",
                   [](CauseTest& T) {
                     T.WaitingForAnswer();
                     // Sent directly, since Answered would add a successful start reply. The
                     // service was created before, so the failed start still closes it, with 63.
                     T.Send(msg::kChanAnswer, NodeEvent(kOutNode));
                     T.Send(msg::kTarStartService, T.StartReply(300, kClockBase, 1, 9));
                   },
                   63, 63, true,
                   SERVICE "TarStartService(Number=7123)->FAIL(Code=9(0x9)) //ProcTime=7"},
        tCauseCase{"StartGrantsNoTime",
                   [](CauseTest& T) {
                     T.WaitingForAnswer();
                     T.Answered(0);
                   },
                   63, 63, true},
        tCauseCase{"GrantedTimeUsedUp",
                   [](CauseTest& T) {
                     // Both the creation and the start grant 3 seconds, which the three ticks of
                     // 1000 ms below use up.
                     T.NumberSent(3);
                     T.Dialing();
                     T.Answered(3);
                     T.Connected();
                     T.Ticks(3);
                   },
                   63, 63, true},
        tCauseCase{"MakeCallResultOtherFailure",
                   [](CauseTest& T) {
                     // A detail other than the busy and no-line ones gives the general cause 91,
                     // and the log shows its value.
                     T.Send(msg::kChanMakeCall, MakeCallResult(-1, 1, 0x4000099));
                   },
                   91, -1, false, RECODED "Ошибка при выборе исходящей линии(0x4000099)."},
        tCauseCase{"MakeCallResultTooShort",
                   [](CauseTest& T) {
                     // The record names node 150, but as it is too short the node is not taken
                     // over: it is missing from the prefix and is not released.
                     T.Send(msg::kChanMakeCall, Resized(MakeCallResult(kOutNode), 171));
                   },
                   111, -1, false, RECODED "Fail(tAutoAtsScenario.OnChanMakeCall)"},
        // The failed out line is neither disconnected nor released.
        tCauseCase{"OutNodeError",
                   [](CauseTest& T) {
                     T.WaitingForAnswer();
                     T.Send(msg::kChanError, ChanErrorEvent(kOutNode, 0xAB));
                   },
                   111, 111, false, SERVICE "Out node()->Error(Code=0xab)"},
        tCauseCase{"BridgeReportSwapped",
                   [](CauseTest& T) {
                     T.WaitingForAnswer();
                     // A bridge report must name the call node first. A connection report is
                     // accepted in either order, as the byte-for-byte test of the requests shows.
                     T.Send(msg::kChanBridged, NodePair(kOutNode, kCallNode, 12));
                   },
                   111, 111, true,
                   SERVICE "OnChanBridged Fail(Reason=Nodes is not in our plan)->Terminate"}),
    [](const ::testing::TestParamInfo<tCauseCase>& Info) { return std::string(Info.param.Name); });

#undef SEIZED
#undef SERVICE
#undef RECODED

// A host that takes a millisecond over every command: what the handling of
// one message writes (its log lines, the tariff request) carries one
// moment, and the next message's a later one.
TEST_F(CallTest, WhatOneMessageWritesCarriesOneMoment) {
  UpToSeizure();
  // The fixture's own answer is given first, so the host behaves as usual, and then the clock
  // moves on. The hook is set after the seizure, so the steps up to there take no time.
  FHost.SetHook([this](const testhost::tCommand& Command, void* Record, int32_t& Result) {
    Answer(Command, Record, Result);
    Advance(1);
  });
  Deliver(msg::kChanMakeCall, MakeCallResult(kOutNode));
  // A log record holds its date-time at offset 4, before the text at 12.
  const auto StampsFrom = [this](std::size_t From) {
    std::vector<double> Stamps;
    const auto All = FHost.Commands();
    for (std::size_t I = From; I < All.size(); ++I)
      if (All[I].Session == FSession && All[I].Code == cmd::kWriteLog)
        Stamps.push_back(testhost::Get<double>(All[I].Record, 4));
    return Stamps;
  };

  const std::size_t Ready = Mark();
  const double ReadyBegan = Now();
  Deliver(msg::kChanReady, NodeEvent(kOutNode));
  const std::vector<double> ReadyStamps = StampsFrom(Ready);
  // Needs two lines at least: a single stamp would agree with itself and prove nothing.
  ASSERT_GE(ReadyStamps.size(), 2u);
  // Two log lines and the tariff request are three commands of 1 ms each, and a day has 86400000
  // ms.
  EXPECT_GE(Now(), ReadyBegan + 3 / 86400000.0) << "the host took its time";
  EXPECT_LT(ReadyStamps[0], Now());
  // Exact equality is intended. If the clock were read again after a command, the second stamp
  // would be at least a millisecond later.
  for (const double Stamp : ReadyStamps) EXPECT_EQ(ReadyStamps[0], Stamp);
  EXPECT_EQ(ReadyStamps[0], testhost::Get<double>(LastSent(cmd::kTarCreateMTRService), 56));

  const std::size_t Created = Mark();
  Deliver(msg::kTarCreateMTRService, CreateReply(300, 60, kClockBase + 0.25));
  const std::vector<double> CreatedStamps = StampsFrom(Created);
  ASSERT_FALSE(CreatedStamps.empty());
  // The moment must be taken anew for the next message and not kept for the whole session.
  EXPECT_GT(CreatedStamps[0], ReadyStamps[0]);
  for (const double Stamp : CreatedStamps) EXPECT_EQ(CreatedStamps[0], Stamp);
}

// The make call refused at once by the host: the cause follows the detail.
class RefusedMakeCallTest : public CallTest,
                            public ::testing::WithParamInterface<std::pair<int32_t, int32_t>> {};

TEST_P(RefusedMakeCallTest, EndsWithTheCauseOfTheDetail) {
  const auto [Detail, Cause] = GetParam();
  // Here the refusal is the host's immediate answer to the command, not a later make-call result.
  // It must be in place before UpToSeizure, whose last step sends that command.
  FHost.SetAnswer(cmd::kChanMakeCall, {1, {}, true, Detail});
  UpToSeizure();
  // No service was created, so only the reply to the closing of the tariff session is delivered.
  CloseReplies();
  EXPECT_EQ(Cause, CallNodeCause());
  const std::string Line = "[Node=5,Ses=41,tarID=30064775732] " +
                           Cp(Cause == 17 ? "Канал занят" : "Нет свободных линий");
  const auto Logs = LogsFrom(0);
  EXPECT_NE(Logs.end(), std::find(Logs.begin(), Logs.end(), Line));
  EXPECT_TRUE(Destroyed());
}

// A refusal with detail 0 is treated like 0x4000012: cause 34 and the text about no free lines.
INSTANTIATE_TEST_SUITE_P(Details, RefusedMakeCallTest,
                         ::testing::Values(std::pair{0x4000033, 17}, std::pair{0x4000012, 34},
                                           std::pair{0, 34}));

}  // namespace
}  // namespace transittest
