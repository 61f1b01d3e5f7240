// How a transit call ends before it reaches the out node: every failure of
// the setup, tariff session, authorization and recoding steps, the host's
// close request and its shutdown broadcast, each with its release cause
// and the fixed closing order; state time-outs; the session's opening and
// information; the shipped module's registration.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>

#include "tests/transit/call_fixture.h"
#include "tests/transit/transit_fixture.h"

namespace transittest {
namespace {

// The trace without the state timer's restarts: what the call did.
std::vector<std::string> Actions(const std::vector<std::string>& Trace) {
  // Steps are matched by prefix. KillTimer(1) is kept by exact comparison because the closing
  // order ends on it, while KillTimer(10) or KillTimer(7) is dropped. So KillTimer(7),
  // StartTimer(120000), ChanRelease(5), KillTimer(1) becomes ChanRelease(5), KillTimer(1).
  std::vector<std::string> Result;
  for (const std::string& Step : Trace)
    if (Step.rfind("StartTimer(", 0) != 0 &&
        (Step.rfind("KillTimer(", 0) != 0 || Step == "KillTimer(1)"))
      Result.push_back(Step);
  return Result;
}

// From must not exceed the number of steps. The callers pass an earlier size of the same trace, so
// they get what was appended since then; an equal size gives an empty list.
std::vector<std::string> Tail(const std::vector<std::string>& Steps, std::size_t From) {
  return std::vector<std::string>(Steps.begin() + static_cast<std::ptrdiff_t>(From), Steps.end());
}

// Node 5 lies inside 0-10, so the call is not turned away for lack of a group. The texts of the
// other setup cases have UpdateProcess=Off; here it is On, and the case expects the setup to count
// as not loaded.
const std::string kRefusingSetup =
    "[Common]\r\nUpdateProcess=On\r\nIncoming=1\r\n[Incoming_1]\r\n"
    "Nodes=0-10\r\n";

// One row of the table below. The test marks the trace between Before and Event, so a step that
// belongs to the ending must be caused by Event, and a prepared refusal must be set in Before.
struct tEndCase {
  const char* Name;
  // Brings the call to the point just before the event that ends it.
  std::function<void(TransitTest&)> Before;
  // The event that ends it.
  std::function<void(TransitTest&)> Event;
  // Compared as text inside ChanDisconnect(5,Cause), so a wrong cause fails the same comparison as
  // a wrong order.
  int32_t Cause;    // the call node is disconnected with it
  std::string Log;  // a line the ending writes (part of it)
  // It is also true where the host refuses TarOpenSession or its reply reports a failure: the
  // ending still sends TarCloseSession and waits for the reply.
  bool TariffOpen;  // a tariff session is open and closed last
};

// Cases print by name.
void PrintTo(const tEndCase& Case, std::ostream* Out) { *Out << Case.Name; }

// Addresses the session by its ACT number, since the table's steps run before FSession is set.
// Waiting for idle lets the trace settle before it is read. A failed ASSERT leaves this helper but
// not the calling test.
void Deliver(TransitTest& T, uint32_t Code, const std::vector<uint8_t>& Record = {}) {
  ASSERT_EQ(2, T.FHost.Send(kSessionACT, Code, Record));
  ASSERT_TRUE(T.FHost.WaitIdle());
}
// The handle is checked but not stored; the tests that need it take it from the first recorded
// command.
void Opened(TransitTest& T) {
  ASSERT_NE(0u, T.FHost.Open(kSessionACT, kScenario, kDefaultOpenText));
}
// The stages from here to Recoding build on each other, and each adds one message. A refusal has
// to be set before the stage that sends the refused request; here that is the plugin request.
void Asked(TransitTest& T) {
  Opened(T);
  Deliver(T, msg::kChanIncomingCall, IncomingCall(kCallNode, "123"));
}
// The setup reply makes the call send TarOpenSession, so this stage waits for that reply.
void SessionAsked(TransitTest& T) {
  Asked(T);
  Deliver(T, msg::kPluginReply, SetupReply(kSetup));
}
// The reply to TarOpenSession makes the call send TarAuthorize.
void Authorizing(TransitTest& T) {
  SessionAsked(T);
  Deliver(T, msg::kTarOpenSession, OpenSessionReply());
}
// The authorization reply makes the call send TarGetEntranceEntry, and the call now waits for the
// recoded number.
void Recoding(TransitTest& T) {
  Authorizing(T);
  Deliver(T, msg::kTarAuthorize, AuthorizeReply());
}
// Makes the host answer this command code with result 1 and the given detail. The detail can then
// be looked for in the log: 0x99 appears there as Error=0x99.
void Refuse(TransitTest& T, uint32_t Code, int32_t Detail) {
  T.FHost.SetAnswer(Code, {1, {}, true, Detail});
}

// Deriving from TransitTest lets the table's functions, which take a TransitTest&, work on the
// running test itself.
class CallEndTest : public TransitTest, public ::testing::WithParamInterface<tEndCase> {};

TEST_P(CallEndTest, EndsWithItsCauseInTheClosingOrder) {
  const tEndCase& Case = GetParam();
  Case.Before(*this);
  // The handle comes from the first recorded command. With no commands it becomes 0, so the
  // assertion below fails instead of front() being called on an empty list.
  FSession = FHost.Commands().empty() ? 0 : FHost.Commands().front().Session;
  ASSERT_NE(0u, FSession);
  // Taken after Before, so the steps that led up to the ending stay out of the comparison.
  const std::size_t Mark = Trace().size();
  Case.Event(*this);
  EXPECT_TRUE(Logged(Case.Log)) << Case.Log;
  // What the event did from the moment the call node is released (a
  // request the event sent first is part of the case).
  const auto Ending = [&] {
    // The trace is read anew at each call, so the second use below also sees the steps that
    // followed the tariff reply.
    auto Steps = Actions(Tail(Trace(), Mark));
    // If the call node was never disconnected, the search returns the end and the list is empty,
    // so the comparison fails without reading out of range. In TarOpenSessionRefused this search
    // also drops the TarOpenSession request that precedes the release.
    const auto Released = std::find_if(Steps.begin(), Steps.end(), [](const std::string& Step) {
      return Step.rfind("ChanDisconnect(5,", 0) == 0;
    });
    return std::vector<std::string>(Released, Steps.end());
  };

  std::vector<std::string> Expected = {"ChanDisconnect(5," + std::to_string(Case.Cause) + ")",
                                       "ChanRelease(5)"};
  // With a tariff session the ending has two halves: it must stop after TarCloseSession with the
  // session still alive, and go on when the reply arrives. Without one, the whole ending happens
  // within the event.
  if (Case.TariffOpen) {
    Expected.push_back("TarCloseSession");
    EXPECT_EQ(Expected, Ending());
    EXPECT_FALSE(Destroyed());
    Deliver(msg::kTarCloseSession, CloseSessionReply());
  }
  // These steps are common to both kinds of ending. After a tariff session they must follow its
  // reply, not its request.
  for (const char* Step : {"KillTimer(1)", "Request50003(13)", "NotifyClosed"})
    Expected.push_back(Step);
  EXPECT_EQ(Expected, Ending());
  // The state timer is killed last of the timers, just before Request50003.
  const auto Steps = Trace();
  // The sizes are unsigned, so a trace of fewer than three steps would make the index below wrap
  // around.
  ASSERT_GE(Steps.size(), 3u);
  EXPECT_EQ("KillTimer(" + std::to_string(FNextTimerId) + ")", Steps[Steps.size() - 3]);
  EXPECT_TRUE(Logged("Digits dialed(DTMF=\"123\")"));
}

// Cause 16 stands for a failed setup request and for shutdown, 21 for an unusable setup and for
// the close request, 57 for a refused authorization, and 41 for the other tariff and recoding
// failures. Many rows share a cause, so the log text is what tells them apart.
const tEndCase kEndCases[] = {
    {"PluginRequestRefused",
     [](TransitTest& T) {
       // The refusal is in place before the session opens, because the incoming call that serves
       // as the event sends the plugin request at once.
       Refuse(T, cmd::kPluginRequest, 0x99);
       Opened(T);
     },
     [](TransitTest& T) { Deliver(T, msg::kChanIncomingCall, IncomingCall(kCallNode, "123")); }, 16,
     "[Node=5,Ses=41] Ask ScnSettingsPlugIn[TMR] (Error=0x99)()->Error", false},
    {"PluginDatabaseFailure", Asked,
     [](TransitTest& T) { Deliver(T, msg::kPluginReply, PluginReply("\x01")); }, 16,
     "[DBG] Plugin return some error while SQL (see plugin log for detail)", false},
    {"PluginHasNoParameters", Asked,
     [](TransitTest& T) { Deliver(T, msg::kPluginReply, PluginReply("\x01\x01")); }, 16,
     "[DBG] Plugin do not found Params", false},
    {"NodeInNoGroup",
     [](TransitTest& T) {
       Opened(T);
       Deliver(T, msg::kChanIncomingCall, IncomingCall(kCallNode, "123"));
     },
     [](TransitTest& T) {
       // The call arrives on node 5, outside 20-30, so no group of this otherwise ordinary setup
       // covers it.
       Deliver(T, msg::kPluginReply,
               SetupReply("[Common]\r\nUpdateProcess=Off\r\nIncoming=1\r\n[Incoming_1]\r\n"
                          "Nodes=20-30\r\n"));
     },
     21, "Входящий канал №5 не обслуживается сценариями"_cp1251, false},
    {"SetupNotAccepted", Asked,
     [](TransitTest& T) { Deliver(T, msg::kPluginReply, SetupReply(kRefusingSetup)); }, 21,
     "Загрузка параметров сценария не произведена по причине их отсутствия"_cp1251, false},
    {"SetupPartlyLoaded", Asked,
     [](TransitTest& T) {
       // The parse stops at the second group: the text is not accepted.
       Deliver(T, msg::kPluginReply,
               SetupReply("[Common]\r\nUpdateProcess=Off\r\nIncoming=2\r\n[Incoming_1]\r\n"
                          "Nodes=0-10\r\n[Incoming_2]\r\nNodes=11\r\nMasksCount=-1\r\n"));
     },
     21, "Загрузка параметров сценария не произведена по причине их отсутствия"_cp1251, false},
    {"TarOpenSessionFails", SessionAsked,
     [](TransitTest& T) { Deliver(T, msg::kTarOpenSession, OpenSessionReply("", 1, 5)); }, 41,
     "[Node=5,Ses=41,tarID=30064775732] TarOpenSession()->FAIL(Code=5(0x5)) //ProcTime=7", true},
    {"TarOpenSessionRefused",
     [](TransitTest& T) {
       // TarOpenSession goes out while the setup reply is handled, so the refusal must be set
       // before that event.
       Refuse(T, cmd::kTarOpenSession, 0x31);
       Asked(T);
     },
     [](TransitTest& T) { Deliver(T, msg::kPluginReply, SetupReply(kSetup)); }, 41,
     "AuthorizeSession()->FAIL(Session not in <psWaitSessionOpen> status)", true},
    {"TarOpenSessionReplyBeforeTheSetup", Asked,
     [](TransitTest& T) { Deliver(T, msg::kTarOpenSession, OpenSessionReply()); }, 41,
     "AuthorizeSession()->FAIL(Session not in <psWaitSessionOpen> status)", true},
    {"TarAuthorizeRefused",
     [](TransitTest& T) {
       // TarAuthorize is sent when the tariff session's opening is confirmed, which is the event
       // here. The detail 0x77 returns in the expected line.
       Refuse(T, cmd::kTarAuthorize, 0x77);
       SessionAsked(T);
     },
     [](TransitTest& T) { Deliver(T, msg::kTarOpenSession, OpenSessionReply()); }, 41,
     "AuthorizeSession()->FAIL(TarAuthorizeSession Error=0x77)", true},
    {"AuthorizationRefused", Authorizing,
     [](TransitTest& T) { Deliver(T, msg::kTarAuthorize, AuthorizeReply(1, 9)); }, 57,
     "TarAuthorize()->FAIL(Code=9(0x9)) //ProcTime=7", true},
    {"TarAuthorizeReplyInTheWrongState", SessionAsked,
     [](TransitTest& T) { Deliver(T, msg::kTarAuthorize, AuthorizeReply()); }, 41,
     "Error wrong state!!!(TarAuthorize)", true},
    {"TarGetEntranceEntryRefused",
     [](TransitTest& T) {
       // This request follows a successful authorization, so the call passes that step and then
       // fails on sending the next one.
       Refuse(T, cmd::kTarGetEntranceEntry, 0x12);
       Authorizing(T);
     },
     [](TransitTest& T) { Deliver(T, msg::kTarAuthorize, AuthorizeReply()); }, 41,
     "Fail!(TarGetEntranceEntry)", true},
    {"EntranceReplyTooShort", Recoding,
     [](TransitTest& T) {
       // The state is the right one here, so cutting the record to 400 bytes is what makes it
       // fail. The next case is the reverse: a full record in the wrong state.
       Deliver(T, msg::kTarGetEntranceEntry, Resized(EntranceReply("71", "8", "9"), 400));
     },
     41, "Error!!!(OnTarGetEntranceEntry)", true},
    {"EntranceReplyInTheWrongState", Authorizing,
     [](TransitTest& T) { Deliver(T, msg::kTarGetEntranceEntry, EntranceReply()); }, 41,
     "Error!!!(OnTarGetEntranceEntry)", true},
    {"CloseRequestWaitingForTheSetup", Asked, [](TransitTest& T) { Deliver(T, msg::kClose); }, 21,
     "StateChange(State=\"Закрытие сеанса\")"_cp1251, false},
    {"CloseRequestWhileRecoding", Recoding, [](TransitTest& T) { Deliver(T, msg::kClose); }, 21,
     "StateChange(State=\"Закрытие сеанса\")"_cp1251, true},
    {"ShutdownWaitingForTheSetup", Asked,
     [](TransitTest& T) {
       // Sent to -1 instead of a session number, so Deliver, which addresses kSessionACT, cannot
       // be used.
       T.FHost.Send(-1, msg::kShutdown);
       ASSERT_TRUE(T.FHost.WaitIdle());
     },
     16, "Digits dialed", false},
    {"ShutdownWhileAuthorizing", Authorizing,
     [](TransitTest& T) {
       // The tariff session is already open at this point, so even a shutdown has to close it and
       // wait for the reply before the session ends.
       T.FHost.Send(-1, msg::kShutdown);
       ASSERT_TRUE(T.FHost.WaitIdle());
     },
     16, "StateChange(State=\"Закрытие сеанса\")"_cp1251, true},
};

// The case names become part of the test names, so they must be unique and hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Transit, CallEndTest, ::testing::ValuesIn(kEndCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(TransitTest, TheTariffSessionCloseNotKeptPendingEndsTheCallAtOnce) {
  Recoding(*this);
  FSession = FHost.Commands().front().Session;
  // Result 0 without a pending reply means the host has finished the command during the call. The
  // closing then runs to NotifyClosed inside the one Deliver below, with no tariff reply sent by
  // the test.
  FHost.SetAnswer(cmd::kTarCloseSession, {0, {}, false, 0});
  const std::size_t Mark = Trace().size();
  Deliver(msg::kClose);
  // The unfiltered trace is compared, so the timers count too: 7 was running when the request
  // came, and the closing state starts a new one, which is killed as 8 before the tick timer.
  EXPECT_EQ((std::vector<std::string>{"KillTimer(7)", "StartTimer(120000)", "ChanDisconnect(5,21)",
                                      "ChanRelease(5)", "TarCloseSession", "KillTimer(8)",
                                      "KillTimer(1)", "Request50003(13)", "NotifyClosed"}),
            Tail(Trace(), Mark));
  // The record sent is the one handled as the reply.
  EXPECT_TRUE(Logged("TarCloseSession()->OK //ProcTime=0"));
  // at() throws if the command was never sent, so the test fails instead of reading a missing
  // record.
  const auto Close =
      CopyRecord<tTarCloseSessionRec>(SentWithCode(cmd::kTarCloseSession).at(0).Record.data());
  EXPECT_EQ(kTarSessionID, FieldValue(Close.Header.TarSessionID));
  EXPECT_EQ("123", FieldText(Close.DialedDigits, sizeof Close.DialedDigits));
}

TEST_F(TransitTest, ACallEndedWhileOpeningItsTariffSessionStaysEnded) {
  // The host refuses TarOpenSession and answers TarCloseSession at once:
  // the call ends within the setup reply, and no state or timer of the
  // call is taken up again after it.
  FHost.SetAnswer(cmd::kTarOpenSession, {1, {}, false, 0});
  // Both answers must be set before the setup reply, because opening, failure and closing all
  // happen while that one message is handled.
  FHost.SetAnswer(cmd::kTarCloseSession, {0, {}, false, 0});
  Asked(*this);
  FSession = FHost.Commands().front().Session;
  Deliver(msg::kPluginReply, SetupReply(kSetup));
  const auto Steps = Trace();
  // If the handler went on after the call had ended, a new timer or request would stand behind
  // NotifyClosed and the comparison of the last two steps would fail.
  ASSERT_GE(Steps.size(), 2u);
  EXPECT_EQ((std::vector<std::string>{"Request50003(13)", "NotifyClosed"}),
            Tail(Steps, Steps.size() - 2));
  EXPECT_EQ("KillTimer(1)", Steps[Steps.size() - 3]);
  // Later lines overwrite earlier ones, so a state entered after the closing one would be found
  // here.
  std::string LastState;
  for (const auto& Line : Logs())
    if (Line.find("StateChange") != std::string::npos) LastState = Line;
  EXPECT_NE(std::string::npos, LastState.find("Закрытие сеанса"_cp1251)) << LastState;
}

TEST_F(TransitTest, AShortOrFailedTariffSessionCloseStillEndsTheCall) {
  // Two replies are cut short and one is complete but carries the code 1. None of them may leave
  // the session waiting.
  for (const auto& Reply : {Resized(CloseSessionReply(), 40), Resized(CloseSessionReply(), 100),
                            CloseSessionReply(1)}) {
    // Each round needs a new session, since the one before was destroyed; its handle has to
    // replace the old one in FSession.
    FSession = FHost.Open(kSessionACT, kScenario, kDefaultOpenText);
    Deliver(msg::kChanIncomingCall, IncomingCall(kCallNode, "123"));
    Deliver(msg::kPluginReply, SetupReply(kSetup));
    Deliver(msg::kClose);
    Deliver(msg::kTarCloseSession, Reply);
    EXPECT_TRUE(Destroyed());
    ClearCommands();
  }
}

TEST_F(TransitTest, StateTimeOutsWithoutAnActionOnlyWriteTheirLine) {
  ASSERT_NE(0u, Open());
  // One call goes through all the steps in turn. Enter moves it to the next state, TimeOut is the
  // value its timer was started with, and State is the name expected in the log line.
  struct tStep {
    std::function<void()> Enter;
    int32_t TimeOut;
    const char* State;
  };
  const tStep Steps[] = {
      {[] {}, 30000, "Открытие сеанса"},
      {[this] { Deliver(msg::kChanIncomingCall, IncomingCall(kCallNode, "123")); }, 3000,
       "Ожидание параметров сценария"},
      {[this] { Deliver(msg::kPluginReply, SetupReply(kSetup)); }, 120000, "Открытие сессии"},
      {[this] { Deliver(msg::kTarOpenSession, OpenSessionReply()); }, 120000, "Авторизация"},
      {[this] { Deliver(msg::kTarAuthorize, AuthorizeReply()); }, 120000, "Перекодирование"},
      {[this] { Deliver(msg::kTarGetEntranceEntry, EntranceReply()); }, 10000,
       "Захват исх. канала"},
  };
  for (const tStep& Step : Steps) {
    SCOPED_TRACE(Step.State);
    Step.Enter();
    const uint32_t Timer = TimerOf(Step.TimeOut);
    // Clears what entering the state produced, so the trace and log below hold what the expiry
    // alone caused.
    ClearCommands();
    Deliver(msg::kTimer, TimerEvent(Timer));
    EXPECT_EQ(std::vector<std::string>{}, Trace());
    EXPECT_EQ(std::vector<std::string>{platform::Utf8ToCp1251("Тайм-аут состояния <") +
                                       platform::Utf8ToCp1251(Step.State) + ">"},
              [&] {
                // Drops the prefix up to the closing bracket. The whole list is compared, so a
                // second line written on expiry would fail as well.
                std::vector<std::string> Events;
                for (const auto& Line : Logs()) Events.push_back(Line.substr(Line.find("] ") + 2));
                return Events;
              }());
    // The expired timer is not started again: a second event is a stray one.
    ClearCommands();
    Deliver(msg::kTimer, TimerEvent(Timer));
    EXPECT_EQ(std::vector<std::string>{}, Trace()) << "the id is still the state timer's";
  }
  // A timer that is none of the session's is killed.
  ClearCommands();
  Deliver(msg::kTimer, TimerEvent(999));
  EXPECT_EQ(std::vector<std::string>{"KillTimer(999)"}, Trace());
  // The trace is not cleared in between, so the single KillTimer(999) still there shows that the
  // short record added nothing.
  Deliver(msg::kTimer, Resized(TimerEvent(999), 11));  // too short: nothing
  EXPECT_EQ(std::vector<std::string>{"KillTimer(999)"}, Trace());
}

TEST_F(TransitTest, ASessionWhoseTickTimerIsRefusedIsNotOpened) {
  // The detail 0x1234 should come back in the log line, while the caller of Open sees a zero
  // handle and result 1.
  FHost.SetAnswer(cmd::kStartTimer, {1, {}, true, 0x1234});
  int32_t Result = 0;
  EXPECT_EQ(0u, Open(kDefaultOpenText, &Result));
  EXPECT_EQ(1, Result);
  bool Logged = false;
  // The local Logged hides the fixture's function of that name. The flag is or-ed, so one exact
  // match among all log commands is enough and later lines cannot reset it.
  for (const auto& Command : FHost.CommandsWithCode(cmd::kWriteLog)) {
    const std::string Line = FieldText(CopyRecord<tLogRec>(Command.Record.data()).Line, 265);
    Logged |= Line == "[Ses=41] Timers subsystem()->FAIL(Error=0x1234)";
  }
  EXPECT_TRUE(Logged);
  // Only the tick timer was asked for: the first state got no time-out.
  EXPECT_EQ(1u, FHost.CommandsWithCode(cmd::kStartTimer).size());
}

TEST_F(TransitTest, OpenReadsItsTimingsFromTheHost) {
  // Parameter 1 is used unscaled: 4500 leads to StartTimer(4500) in place of the 30000 the opening
  // state has by default. For parameter 11 only the query is checked.
  Param(1, 4500);
  Param(11, 90);
  ASSERT_NE(0u, Open());
  std::vector<int32_t> Asked;
  for (const auto& Query : SentWithCode(cmd::kGetParam))
    Asked.push_back(CopyRecord<tParamQuery>(Query.Record.data()).Number);
  EXPECT_EQ((std::vector<int32_t>{1, 11, 13, 14}), Asked);
  // The tick timer is started before the first state's timer. Its byte 4 is 1, the state timer's
  // is 0, so a state time-out fires once.
  EXPECT_EQ((std::vector<std::string>{"StartTimer(1000)", "StartTimer(4500)"}), Trace());
  EXPECT_EQ(1, testhost::Get<uint8_t>(SentWithCode(cmd::kStartTimer)[0].Record, 4)) << "periodic";
  EXPECT_EQ(0, testhost::Get<uint8_t>(SentWithCode(cmd::kStartTimer)[1].Record, 4));
}

TEST_F(TransitTest, SessionInformationOnRequestAndThroughTheExport) {
  // Set before the call is made, so that the value is there to appear in the last line of the
  // information.
  ParamText(8, "5551");
  CallUpToSeizure();
  ClearCommands();
  Deliver(msg::kSessionInfoRequest);
  ASSERT_EQ(1u, Published().size());
  const std::string Expected =
      "Scenario=Transit ATS Scenario\r\nHandle=0x" +
      [this] {
        // Eight hexadecimal digits and the terminator take 9 of the 16 bytes.
        char Text[16];
        std::snprintf(Text, sizeof Text, "%08X", FSession);
        return std::string(Text);
      }() +
      "\r\nSessionACT=41\r\nState=" + platform::Utf8ToCp1251("Захват исх. канала") +
      "\r\nCURNUMBER=7123\r\nCALL_NODE=5\r\nOUT_NODE=-1\r\nPIN=" + platform::Utf8ToCp1251("АОН") +
      "=\"5551\"";
  EXPECT_EQ(Expected, Published()[0]);
  // The exported function must give the same text as the one published on request.
  EXPECT_EQ(Expected, FHost.SessionInfo(kSessionACT));

  // Too small a buffer: the size needed, nothing written.
  char Buffer[8] = "xxxxxxx";
  // Size goes in as the capacity, 8, and comes back as the length needed including the terminator,
  // hence the + 1 below.
  uint32_t Size = sizeof Buffer;
  int32_t Detail = 0;
  EXPECT_EQ(1, Api().GetSessionInfo(kSessionACT, Buffer, &Size, &Detail));
  EXPECT_EQ(0x2000013, Detail);
  EXPECT_EQ(Expected.size() + 1, Size);
  EXPECT_EQ('x', Buffer[0]);
}

TEST_F(TransitTest, LateAndShortMessagesChangeNothing) {
  CallUpToSeizure();
  ClearCommands();
  // Records too short for their handler, and events the state does not
  // wait for.
  Deliver(msg::kChanIncomingCall, Resized(IncomingCall(kCallNode, "9"), 154));
  // This record has its full length; it is ignored because the call is already past the state that
  // waits for an incoming call.
  Deliver(msg::kChanIncomingCall, IncomingCall(kCallNode, "9"));
  Deliver(msg::kChanAON, Resized(CallingNumber("9"), 44));
  Deliver(msg::kChanDigit, Resized(Digit(kCallNode, 1), 16));
  Deliver(msg::kChanDigit, Digit(kCallNode, 1));
  Deliver(msg::kTarOpenSession, Resized(OpenSessionReply(), 270));
  Deliver(msg::kTarAuthorize, Resized(AuthorizeReply(), 132));
  // The escape \x01 ends before the j, which is no hexadecimal digit, so the bytes are 5, 1 and
  // the word junk.
  Deliver(msg::kPluginReply, PluginReply("\x05\x01junk"));
  EXPECT_EQ(std::vector<std::string>{}, Trace());
  EXPECT_FALSE(Logged("StateChange"));

  // Once closing, a late reply only records its cause and sends nothing
  // to the released call node.
  Deliver(msg::kClose);
  // The close request itself releases node 5 and sends TarCloseSession. Clearing that leaves an
  // empty trace as proof that the late messages sent nothing.
  ClearCommands();
  Deliver(msg::kTarOpenSession, OpenSessionReply());
  Deliver(msg::kTarAuthorize, AuthorizeReply());
  Deliver(msg::kChanDigit, Digit(kCallNode, 1));
  Deliver(msg::kChanIncomingCall, IncomingCall(kCallNode, "9"));
  EXPECT_EQ(std::vector<std::string>{}, Trace());
  Deliver(msg::kTarCloseSession, CloseSessionReply());
  EXPECT_TRUE(Destroyed());
  // The session is gone: the host is told so.
  int32_t Detail = 0;
  // Sent directly to the host because the expected result is 1, not the 2 that a message to a
  // living session gives.
  EXPECT_EQ(1, FHost.Send(kSessionACT, msg::kChanDigit, Digit(kCallNode, 1), 0, -1, &Detail));
  EXPECT_EQ(0x2000010, Detail);
}

using ServiceCloseTest = CallTest;

TEST_F(ServiceCloseTest, ACloseRequestClosesTheServiceBeforeTheTariffSession) {
  UpToConversation();
  const std::size_t Mark = TransitTest::Trace().size();
  // The cause 21 goes into the service record and later to node 5, while the out node 150 is
  // disconnected with 0.
  Deliver(msg::kClose);
  EXPECT_EQ(
      (std::vector<std::string>{"ChanDisconnect(150,0)", "ChanRelease(150)", "TarCloseService"}),
      Actions(Tail(TransitTest::Trace(), Mark)));
  const auto Request =
      CopyRecord<tTarCloseServiceRec>(SentWithCode(cmd::kTarCloseService).at(0).Record.data());
  EXPECT_EQ(21, FieldValue(Request.Reason));
  EXPECT_EQ(kServiceID, FieldValue(Request.ServiceID));

  // Until this reply node 5 stays connected and the tariff session open; the reply sets off the
  // second half of the closing.
  Deliver(msg::kTarCloseService, CloseServiceReply(125, 643));
  EXPECT_EQ(
      (std::vector<std::string>{"ChanDisconnect(150,0)", "ChanRelease(150)", "TarCloseService",
                                "ChanDisconnect(5,21)", "ChanRelease(5)", "TarCloseSession"}),
      Actions(Tail(TransitTest::Trace(), Mark)));
  Deliver(msg::kTarCloseSession, CloseSessionReply());
  EXPECT_TRUE(Destroyed());
  // The first 6 steps are those compared above, so this checks what the tariff session's reply
  // added.
  EXPECT_EQ(std::vector<std::string>({"KillTimer(1)", "Request50003(13)", "NotifyClosed"}),
            Tail(Actions(Tail(TransitTest::Trace(), Mark)), 6));
}

// Unanswered within the answer time-out, the out line is released and the
// service closed with cause 19 before the call leg goes with cause 19.
TEST_F(ServiceCloseTest, TheAnswerTimeOutReleasesBothLegsWithNoAnswer) {
  // Unlike parameter 1, this one is scaled by 1000: 30 becomes the timer of 30000 looked up below.
  Param(13, 30);
  UpToWaitAnswer();
  const std::size_t Mark = TransitTest::Trace().size();
  Deliver(msg::kTimer, TimerEvent(TimerOf(30000)));
  EXPECT_TRUE(Logged("Тайм-аут состояния <Ожид. ответа>"_cp1251));
  EXPECT_EQ(
      (std::vector<std::string>{"ChanDisconnect(150,0)", "ChanRelease(150)", "TarCloseService"}),
      Actions(Tail(TransitTest::Trace(), Mark)));
  const auto Request =
      CopyRecord<tTarCloseServiceRec>(SentWithCode(cmd::kTarCloseService).at(0).Record.data());
  // The service gets the same cause as the call node later, although the out node is again
  // released with 0.
  EXPECT_EQ(19, FieldValue(Request.Reason));
  Deliver(msg::kTarCloseService, CloseServiceReply());
  EXPECT_EQ(
      (std::vector<std::string>{"ChanDisconnect(150,0)", "ChanRelease(150)", "TarCloseService",
                                "ChanDisconnect(5,19)", "ChanRelease(5)", "TarCloseSession"}),
      Actions(Tail(TransitTest::Trace(), Mark)));
  Deliver(msg::kTarCloseSession, CloseSessionReply());
  EXPECT_TRUE(Destroyed());
}

TEST_F(TransitTest, TheShippedModuleOffersTheScenarioWithItsDefaults) {
  // Loads the built module itself, so the exports are tested as a host would find them.
  testhost::tModuleLibrary Module(testhost::tModuleLibrary::PathOf("transit_scenario"));
  const auto& Shipped = Module.Exports();
  // The second round shows that the module can be initialized again after Finalize and gives the
  // same answers.
  for (int Round = 0; Round < 2; ++Round) {
    Shipped.Initialize();
    tScenarioEntry Entries[2] = {};
    // Count goes in as the room in Entries and comes back as the number of scenarios. With room
    // for two, an unexpected second one would show.
    uint32_t Count = 2;
    ASSERT_EQ(0, Shipped.EnumScenarios(Entries, &Count, nullptr));
    ASSERT_EQ(1u, Count);
    EXPECT_STREQ("Transit ATS Scenario", Entries[0].Name);
    char Defaults[256] = {};
    uint32_t Size = sizeof Defaults;
    ASSERT_EQ(0, Shipped.GetScenarioDefaults("Transit ATS Scenario", Defaults, &Size, nullptr));
    EXPECT_STREQ("DBIndex=0\r\nPluginName=ScnSettingsManager\r\nParamsID=TransitDef\r\n", Defaults);
    Shipped.Finalize();
  }
}

}  // namespace
}  // namespace transittest
