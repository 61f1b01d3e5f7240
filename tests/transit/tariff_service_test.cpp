// The tariff service of a transit call through the exports: the number to
// dial corrected by the dial mask, the dial delay, the conversation ticks
// with their fix requests and the granted seconds, and replies that come
// in a state that does not wait for them.
#include <gtest/gtest.h>

#include "tests/transit/call_fixture.h"

namespace transittest {
namespace {

std::string Cp(const std::string& Utf8) { return platform::Utf8ToCp1251(Utf8); }

bool HasLine(const std::vector<std::string>& Lines, const std::string& Line) {
  return std::find(Lines.begin(), Lines.end(), Line) != Lines.end();
}

// ---- Dial masks ----

struct tMaskCase {
  const char* Mask;
  const char* Number;  // sent with TarCreateMTRService and ChanDial
  int32_t AONIndex;    // after the correction, carried by ChanDial
  const char* Info;    // UTF-8
  const char* CallerNumber = "495";
};

void PrintTo(const tMaskCase& Case, std::ostream* Out) { *Out << Case.Mask; }

class DialMaskTest : public CallTest, public ::testing::WithParamInterface<tMaskCase> {};

// Received number 1234 behind the prefix 7 (every number complete), the
// caller's number 495 from the host, calling-number index 3.
TEST_P(DialMaskTest, CorrectsTheNumberSentToTariffingAndDialled) {
  const tMaskCase& Case = GetParam();
  if (*Case.CallerNumber) ParamText(8, Case.CallerNumber);
  UpToServiceCreation(SetupWith("IgnoreMask=1\r\n", std::string("Masks_1=") + Case.Mask + "\r\n"),
                      "1234", std::string(kDefaultOpenText) + "\r\nInCall.AONIndex=3");
  const std::string Prefix = "[Node=5,Ses=41,tarID=30064775732,outNode=150] ";
  const auto Logs = LogsFrom(0);
  EXPECT_TRUE(HasLine(Logs, Prefix + "Befor CorrectNumberToDial [Number=\"71234\",AON=\"" +
                                Case.CallerNumber + "\",AONIndex=3]"));
  const std::string After = Prefix + "After CorrectNumberToDial [Number=\"" + Case.Number +
                            "\",AONIndex=" + std::to_string(Case.AONIndex) + ",Info=\"" +
                            Cp(Case.Info) + "\"]";
  EXPECT_TRUE(HasLine(Logs, After)) << After;

  const auto Create = LastSent(cmd::kTarCreateMTRService);
  EXPECT_EQ(Case.Number, FieldText(reinterpret_cast<const char*>(Create.data()) + 1190, 65));
  EXPECT_EQ("71234", FieldText(reinterpret_cast<const char*>(Create.data()) + 64, 69));

  Deliver(msg::kTarCreateMTRService, CreateReply(300, 60, kClockBase));
  const auto Dial = LastSent(cmd::kChanDial);
  ASSERT_EQ(85u, Dial.size());
  EXPECT_EQ(Case.AONIndex, testhost::Get<int32_t>(Dial, 8));
  EXPECT_EQ(Case.Number, FieldText(reinterpret_cast<const char*>(Dial.data()) + 16, 69));
}

INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, DialMaskTest,
    ::testing::Values(
        tMaskCase{"[1](1-)", "71234", 3, ""}, tMaskCase{"[1]8(2-)", "81234", 3, ""},
        tMaskCase{"[1](3-0)", "234", 3, ""}, tMaskCase{"[1]0(1-3)9", "07129", 3, ""},
        tMaskCase{"[1]112", "112", 3, ""}, tMaskCase{"[1](1-);[2](1-)", "71234495", -1, ""},
        tMaskCase{"[2](1-);[1](1-)", "49571234", -1, ""},
        tMaskCase{"[1](1-);[2](2-)", "7123495", -1, ""},
        tMaskCase{"[1](1-);[!](1-)", "71234/A4/A9/A5", -1, ""},
        tMaskCase{"[1](1-);[5](1-)", "71234", 3,
                  "ERROR: Неверный тип маски АОН {aonMASK=\"[5](1-)\"}, применено "
                  "{MASK=\"[1](1-)\"}"},
        tMaskCase{"[1](1-);(1-)", "71234", 3,
                  "ERROR: Неверный формат маски АОН {aonMASK=\"(1-)\"}, применено "
                  "{MASK=\"[1](1-)\"}"},
        tMaskCase{"[a](1-)", "71234", 3,
                  "Except in CorrectNumberToDial [Number=\"71234\",AON=\"495\",AONIndex=3]"},
        tMaskCase{"[1](a-)", "71234", 3,
                  "Except in CorrectNumberToDial [Number=\"71234\",AON=\"495\",AONIndex=3]"},
        tMaskCase{"[1](1-);[2](b-)", "71234", 3, "EXCEPTION <'b' is not a valid integer value>"},
        // The host cannot tell the caller's number: the calling-number part
        // works on the empty text.
        tMaskCase{"[1](1-);[2](1-)", "71234", -1, "", ""}));

// The call's groups are the setup's as the call looked them up. A setup
// reloaded while the out node is seized (a plug-in pushing a changed one)
// serves the next calls: this one dials by the mask it found and rings for
// the alert time it found; the next call takes the new prefix, mask and
// time.
TEST_F(CallTest, AReloadLeavesTheGroupsOfACallUnderWayToTheNextCall) {
  const auto Dialled = [this] {
    const auto Create = LastSent(cmd::kTarCreateMTRService);
    return Create.size() < 1255
               ? std::string("?")
               : FieldText(reinterpret_cast<const char*>(Create.data()) + 1190, 65);
  };
  UpToSeizure(SetupWith("", "Masks_1=[1]8(2-)\r\n"));
  Deliver(msg::kChanMakeCall, MakeCallResult(kOutNode));
  Deliver(msg::kPluginReply, SetupReply(SetupWith("Prefix=6\r\nMasks_1=6xxx\r\n",
                                                  "Masks_1=[1]9(2-)\r\nAlertTimeOut=9000\r\n")));
  Deliver(msg::kChanReady, NodeEvent(kOutNode));
  EXPECT_EQ("8123", Dialled());
  Deliver(msg::kTarCreateMTRService, CreateReply(300, 60, kClockBase + 0.25));
  Deliver(msg::kChanDialing, NodeEvent(kOutNode));
  EXPECT_NE(0u, TimerOf(5000));
  EXPECT_EQ(0u, TimerOf(9000));
  Deliver(msg::kChanOffline, NodeEvent(kCallNode));
  CloseReplies();
  ASSERT_TRUE(Destroyed());
  ClearCommands();

  // The next call's reply says nothing changed: the setup loaded serves.
  ASSERT_NE(0u, Open());
  Deliver(msg::kChanIncomingCall, IncomingCall(kCallNode, "123"));
  Deliver(msg::kPluginReply, SetupReply(kSetup, false));
  Deliver(msg::kTarOpenSession, OpenSessionReply());
  Deliver(msg::kTarAuthorize, AuthorizeReply());
  Deliver(msg::kTarGetEntranceEntry, EntranceReply());
  Deliver(msg::kChanMakeCall, MakeCallResult(kOutNode));
  Deliver(msg::kChanReady, NodeEvent(kOutNode));
  EXPECT_EQ("9123", Dialled());
  Deliver(msg::kTarCreateMTRService, CreateReply(300, 60, kClockBase + 0.25));
  Deliver(msg::kChanDialing, NodeEvent(kOutNode));
  EXPECT_NE(0u, TimerOf(9000));
}

// ---- Dial delay ----

TEST_F(CallTest, DialDelayWaitsItsTimeThenSendsTheNumber) {
  UpToServiceCreation(SetupWith("", "DialDelayTimeOut=2000\r\n"));
  const std::size_t From = Mark();
  Deliver(msg::kTarCreateMTRService, CreateReply(300, 60, kClockBase));
  Deliver(msg::kTimer, TimerEvent(10));
  const std::vector<std::string> Expected = {
      "KillTimer #9",      "StartTimer 2000 #10",  // psWaitDialDelay
      "ChanDial 150 7123", "ChanCmd02 150",       "KillTimer #10", "StartTimer 120000 #11",
  };
  EXPECT_EQ(Expected, Trace(From));
  const auto Logs = LogsFrom(From);
  EXPECT_TRUE(HasLine(Logs, kFullPrefix + "StateChange(State=\"" +
                                Cp("Ожидание таймаута на начало дозвона") + "\")"));
  EXPECT_TRUE(HasLine(Logs, kFullPrefix + Cp("Тайм-аут состояния <Ожидание таймаута на начало "
                                             "дозвона>")));
}

TEST_F(CallTest, UniformDialDelayBelowOneMillisecondDialsAtOnce) {
  UpToServiceCreation(SetupWith("", "DialDelayTimeOut=1\r\nUniDeleayTimeOut=1\r\n"));
  const std::size_t From = Mark();
  Deliver(msg::kTarCreateMTRService, CreateReply(300, 60, kClockBase));
  const std::vector<std::string> Expected = {"ChanDial 150 7123", "ChanCmd02 150", "KillTimer #9",
                                             "StartTimer 120000 #10"};
  EXPECT_EQ(Expected, Trace(From));
}

TEST_F(CallTest, UniformDialDelayIsDrawnBelowTheGroupsTimeOut) {
  UpToServiceCreation(SetupWith("", "DialDelayTimeOut=2000\r\nUniDeleayTimeOut=1\r\n"));
  const std::size_t From = Mark();
  Deliver(msg::kTarCreateMTRService, CreateReply(300, 60, kClockBase));
  const auto Trace = this->Trace(From);
  ASSERT_GE(Trace.size(), 2u);
  if (Trace[0] == "ChanDial 150 7123") return;  // 0 was drawn
  EXPECT_EQ("KillTimer #9", Trace[0]);
  int Delay = 0;
  ASSERT_EQ(1, std::sscanf(Trace[1].c_str(), "StartTimer %d #10", &Delay)) << Trace[1];
  EXPECT_GE(Delay, 1);
  EXPECT_LE(Delay, 1999);
}

// ---- Replies in states that do not wait for them ----

// A second create reply while the number waits for its delay: the new
// service is closed with cause 41 before the tariff session.
TEST_F(CallTest, CreateReplyDuringTheDialDelayClosesTheNewService) {
  UpToServiceCreation(SetupWith("", "DialDelayTimeOut=2000\r\n"));
  Deliver(msg::kTarCreateMTRService, CreateReply(300, 60, kClockBase));
  const std::size_t From = Mark();
  auto Second = CreateReply(200, 60, kClockBase);
  testhost::Put<int32_t>(Second, 1166, 78);
  Deliver(msg::kTarCreateMTRService, Second);
  CloseReplies();
  const std::vector<std::string> Expected = {
      "ChanDisconnect 150 cause 0",
      "ChanRelease 150",
      "KillTimer #10",
      "StartTimer 120000 #11",
      "TarCloseService svc 78 dur 0 cause 41",
      "ChanDisconnect 5 cause 41",
      "ChanRelease 5",
      "TarCloseSession",
      "KillTimer #11",
      "StartTimer 120000 #12",
      "KillTimer #1",
      "KillTimer #12",
      "Request50003 13",
      "NotifyClosed",
  };
  EXPECT_EQ(Expected, Trace(From));
  const std::string Prefix = "[Node=5,Ses=41,tarID=30064775732,svcID=78,outNode=150] ";
  const auto Logs = LogsFrom(From);
  ASSERT_GE(Logs.size(), 2u);
  EXPECT_EQ(Prefix +
                "TarCreateMTRService(Number=\"7123\")->OK(Amount=200,FixPeriod=60) "
                "//ProcTime=7",
            Logs[0]);
  EXPECT_EQ(Prefix + "ERROR: Wrong state \"" + Cp("Ожидание таймаута на начало дозвона") +
                "\" on <OnTarCreateMTRService>",
            Logs[1]);
}

// A create reply after the call has begun to close: the same lines, and no
// close request for the service.
TEST_F(CallTest, CreateReplyWhileClosingWritesItsLinesOnly) {
  UpToServiceCreation();
  Deliver(msg::kClose);
  const std::size_t From = Mark();
  Deliver(msg::kTarCreateMTRService, CreateReply(300, 60, kClockBase));
  EXPECT_TRUE(Trace(From).empty());
  const auto Logs = LogsFrom(From);
  const std::string Prefix = "[Ses=41,tarID=30064775732,svcID=77] ";
  const std::vector<std::string> Expected = {
      // The service counts as created from the line after this one.
      "[Ses=41,tarID=30064775732] TarCreateMTRService(Number=\"7123\")->OK(Amount=300,"
      "FixPeriod=60) //ProcTime=7",
      Prefix + "ERROR: Wrong state \"" + Cp("Закрытие сеанса") + "\" on <OnTarCreateMTRService>",
  };
  EXPECT_EQ(Expected, Logs);
  Deliver(msg::kTarCloseSession, SessionClosedReply());
  EXPECT_TRUE(SentWithCode(cmd::kTarCloseService).empty());
  EXPECT_EQ(21, CallNodeCause());
  EXPECT_TRUE(Destroyed());
}

TEST_F(CallTest, StartReplyWhileClosingWritesItsLineOnly) {
  UpToWaitAnswer();
  Deliver(msg::kChanAnswer, NodeEvent(kOutNode));
  Deliver(msg::kChanOffline, NodeEvent(kCallNode));
  const std::size_t From = Mark();
  Deliver(msg::kTarStartService, StartReply(0, kClockBase));
  EXPECT_TRUE(Trace(From).empty());
  const std::vector<std::string> Expected = {
      "[Ses=41,tarID=30064775732] TarStartService(Number=\"7123\")->OK(Amount=0, MaxDur=300, "
      "TermTime=\"09/12/2025 12:00:00\") //ProcTime=7"};
  EXPECT_EQ(Expected, LogsFrom(From));
}

// A start that grants no time tells the caller (ChanCmd03) and ends the
// call.
const std::vector<std::string> kStartWithoutTime = {
    "ChanCmd03 5",   "ChanDisconnect 150 cause 0", "ChanRelease 150",
    "KillTimer #13", "StartTimer 120000 #14",      "TarCloseService svc 77 dur 0 cause 63"};

TEST_F(CallTest, StartWithoutTimeSignalsTheCallerAndEnds) {
  UpToWaitAnswer();
  Deliver(msg::kChanAnswer, NodeEvent(kOutNode));
  const std::size_t From = Mark();
  Deliver(msg::kTarStartService, StartReply(0, kClockBase));
  EXPECT_EQ(kStartWithoutTime, Trace(From));
}

TEST_F(CallTest, StartRequestNotPendingIsItsOwnReplyAndGrantsNothing) {
  FHost.SetAnswer(cmd::kTarStartService, {1, {}, false, 0});
  UpToWaitAnswer();
  const std::size_t From = Mark();
  Deliver(msg::kChanAnswer, NodeEvent(kOutNode));
  const auto Trace = this->Trace(From);
  const auto Start = std::find(Trace.begin(), Trace.end(), "TarStartService svc 77");
  ASSERT_NE(Trace.end(), Start);
  EXPECT_EQ(kStartWithoutTime, std::vector<std::string>(Start + 1, Trace.end()));
}

// ---- The conversation ----

struct tTickCase {
  const char* Name;
  int32_t CreateAmount;
  int32_t FixPeriod;    // as the create reply gives it
  int32_t StartAmount;  // -1: the legs connect before the answer, no start
  int32_t Ticks;
  int32_t TickMs;                 // the clock's step between two ticks
  std::vector<int32_t> FixTicks;  // ticks that send TarFixService
  int32_t EndTick;                // tick that ends the call with 63, 0 none
};

void PrintTo(const tTickCase& Case, std::ostream* Out) { *Out << Case.Name; }

class TickTest : public CallTest, public ::testing::WithParamInterface<tTickCase> {};

TEST_P(TickTest, FixesAtItsPeriodAndEndsAtTheGrantedSecond) {
  const tTickCase& Case = GetParam();
  UpToWaitAnswer(kSetup, Case.CreateAmount, Case.FixPeriod);
  if (Case.StartAmount < 0) {
    Deliver(msg::kChanConnected, NodePair(kCallNode, kOutNode));
    // The state no longer waits for the answer: no start request.
    Deliver(msg::kChanAnswer, NodeEvent(kOutNode));
    EXPECT_TRUE(SentWithCode(cmd::kTarStartService).empty());
  } else {
    Deliver(msg::kChanAnswer, NodeEvent(kOutNode));
    Deliver(msg::kTarStartService, StartReply(Case.StartAmount, kClockBase));
    Deliver(msg::kChanConnected, NodePair(kCallNode, kOutNode));
  }
  std::vector<int32_t> FixTicks;
  int32_t EndTick = 0;
  for (int32_t I = 1; I <= Case.Ticks; ++I) {
    const std::size_t From = Mark();
    Tick(Case.TickMs);
    for (const std::string& Line : Trace(From)) {
      if (Line == "TarFixService svc 77 dur " + std::to_string(I)) FixTicks.push_back(I);
      if (Line == "TarCloseService svc 77 dur " + std::to_string(I) + " cause 63") EndTick = I;
    }
  }
  EXPECT_EQ(Case.FixTicks, FixTicks);
  EXPECT_EQ(Case.EndTick, EndTick);
}

// A fix request goes out once more than the fix period has passed since the
// last one. Host timers never tick exactly a second apart, so the periods
// are counted on a clock that runs a little fast or slow.
INSTANTIATE_TEST_SUITE_P(
    Conversations, TickTest,
    ::testing::Values(
        // The answer came first: the first tick fixes at once, then the
        // first tick more than 60 s after the last fix.
        tTickCase{"AnswerBeforeConnectionLateTicks", 1000, 60, 1000, 130, 1002, {1, 61, 121}, 0},
        tTickCase{"AnswerBeforeConnectionEarlyTicks", 1000, 60, 1000, 130, 998, {1, 62, 123}, 0},
        // Connected while waiting for the answer: the first fix a period
        // after the connection; a period below 30 s counts as 30.
        tTickCase{"ConnectionBeforeAnswerLateTicks", 45, 10, -1, 50, 1002, {30}, 45},
        tTickCase{"ConnectionBeforeAnswerEarlyTicks", 45, 10, -1, 50, 998, {31}, 45},
        // Five seconds granted: the fifth tick ends the call, no fix on it.
        tTickCase{"FiveSecondsGranted", 5, 60, 5, 8, 1000, {1}, 5},
        // The start reply's seconds replace the create reply's.
        tTickCase{"StartRenewsTheSeconds", 300, 60, 3, 5, 1000, {1}, 3}),
    [](const ::testing::TestParamInfo<tTickCase>& Info) { return std::string(Info.param.Name); });

TEST_F(CallTest, FixReplyRenewsTheGrantedSeconds) {
  UpToConversation();
  Tick();
  const std::size_t From = Mark();
  Deliver(msg::kTarFixService, FixReply(2, kClockBase + 0.25));
  EXPECT_EQ(
      std::vector<std::string>{kFullPrefix + "TarFixService(ActualDur=1)->OK(Amount=1,MaxDur=2,"
                                             "TermTime=\"09/12/2025 18:00:00\")) //ProcTime=7"},
      LogsFrom(From));
  Tick();
  EXPECT_EQ(63, ServiceCloseCause());
  EXPECT_EQ(2, testhost::Get<int32_t>(LastSent(cmd::kTarCloseService), 52));
}

// A fix request the host neither keeps nor fills is its own reply: it
// grants nothing, and the next tick ends the call.
TEST_F(CallTest, FixRequestNotPendingGrantsNothing) {
  FHost.SetAnswer(cmd::kTarFixService, {1, {}, false, 0});
  UpToConversation();
  const std::size_t From = Mark();
  Tick();
  EXPECT_EQ(
      std::vector<std::string>{kFullPrefix + "TarFixService(ActualDur=1)->OK(Amount=1,MaxDur=0,"
                                             "TermTime=\"30/12/1899 00:00:00\")) //ProcTime=0"},
      LogsFrom(From));
  EXPECT_EQ(-1, ServiceCloseCause());
  Tick();
  EXPECT_EQ(63, ServiceCloseCause());
}

// A failed fix is only logged: the call keeps the seconds it had.
TEST_F(CallTest, FailedFixReplyKeepsTheCallGoing) {
  UpToConversation(kSetup, 3, 60);
  Tick();
  const std::size_t From = Mark();
  Deliver(msg::kTarFixService, FixReply(100, kClockBase, 1, 5));
  EXPECT_EQ(std::vector<std::string>{kFullPrefix +
                                     "TarFixService(Amount=1)->FAIL(Code=5(0x5)) //ProcTime=7"},
            LogsFrom(From));
  Tick();
  EXPECT_EQ(-1, ServiceCloseCause());
  Tick();
  EXPECT_EQ(63, ServiceCloseCause());
}

// The service closed with a payment: the amount in currency units with the
// locale's decimal separator.
TEST_F(CallTest, ServiceCloseShowsThePayment) {
  UpToConversation();
  Deliver(msg::kChanOffline, NodeEvent(kOutNode));
  const std::size_t From = Mark();
  Deliver(msg::kTarCloseService, ServiceClosedReply(0, 643));
  EXPECT_EQ(
      "[Node=5,Ses=41,tarID=30064775732] TarCloseService(Amount=0)->OK(Pay=0, Curr=643)) "
      "//ProcTime=7",
      LogsFrom(From).at(0));
}

}  // namespace
}  // namespace transittest
