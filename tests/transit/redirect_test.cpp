// Calls handed to a transit session by another scenario or subsystem,
// through the exports: the redirect data with the call's variables and
// tariff session, the batch of kept messages, the answer to the redirect,
// and the take-over that joins the usual flow at the setup request.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "tests/transit/call_fixture.h"
#include "variables/variable_container.h"

namespace transittest {
namespace {

constexpr int32_t kTarSessionData = 0x66;

// The variables another scenario hands over with the call.
std::string PackedVariables(bool Authorized, bool WithNode = true) {
  tVariableContainer Variables;
  if (WithNode) Variables.SetValue("InCall.Node", "5");
  Variables.SetValue("InCall.AON", "4951112233");
  Variables.SetValue("InCall.AONIndex", "2");
  Variables.SetValue("InCall.Category", "$A");
  Variables.SetValue("InCall.CallRootName", "Trunk7");
  Variables.SetValue("InCall.NumberIn", "123");
  Variables.SetValue("Tar.NumberA", "4950001122");
  if (Authorized) Variables.SetValue("Tar.Authorized", "1");
  return Variables.GetPackedText();
}

// Redirect data (message 0x10010004) followed by the packed variables.
std::vector<uint8_t> RedirectData(int32_t RedirectID, int64_t TarSessionID,
                                  const std::string& Packed) {
  std::vector<uint8_t> Record = testhost::MakeRecord(static_cast<uint32_t>(50 + Packed.size()));
  testhost::Put<int32_t>(Record, 4, 50);
  testhost::Put<int32_t>(Record, 8, static_cast<int32_t>(Packed.size()));
  testhost::Put<int64_t>(Record, 16, TarSessionID);
  testhost::Put<int32_t>(Record, 24, kTarSessionData);
  testhost::Put<int32_t>(Record, 30, 11);
  testhost::Put<int32_t>(Record, 34, 12);
  testhost::Put<int32_t>(Record, 38, 13);
  testhost::Put<int32_t>(Record, 42, 14);
  testhost::Put<int32_t>(Record, 46, RedirectID);
  std::memcpy(Record.data() + 50, Packed.data(), Packed.size());
  return Record;
}

// A message batch (0x10010006) with one entry per record.
std::vector<uint8_t> Batch(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& Entries) {
  std::vector<uint8_t> Record = testhost::MakeRecord(20);
  testhost::Put<uint32_t>(Record, 12, static_cast<uint32_t>(Entries.size()));
  testhost::Put<uint32_t>(Record, 16, 20);
  int32_t Context = 1;
  for (const auto& [Code, Message] : Entries) {
    std::vector<uint8_t> Entry(24, 0);
    testhost::Put<uint32_t>(Entry, 0, static_cast<uint32_t>(24 + Message.size()));
    testhost::Put<uint32_t>(Entry, 4, Code);
    testhost::Put<int32_t>(Entry, 8, Context++);
    testhost::Put<int32_t>(Entry, 12, Context++);
    testhost::Put<uint32_t>(Entry, 20, 24);
    Entry.insert(Entry.end(), Message.begin(), Message.end());
    Record.insert(Record.end(), Entry.begin(), Entry.end());
  }
  testhost::Put<uint32_t>(Record, 0, static_cast<uint32_t>(Record.size()));
  return Record;
}

bool HasLine(const std::vector<std::string>& Lines, const std::string& Line) {
  return std::find(Lines.begin(), Lines.end(), Line) != Lines.end();
}

class RedirectTest : public CallTest {
 public:
  // For the tables' steps.
  using CallTest::UpToConversation;

  // The setup reply and the tariffing replies up to the make call, as far
  // as the redirected call asks for them.
  void ContinueToSeizure() {
    Deliver(msg::kPluginReply, SetupReply(kSetup));
    if (!SentWithCode(cmd::kTarOpenSession).empty())
      Deliver(msg::kTarOpenSession, OpenSessionReply());
    if (!SentWithCode(cmd::kTarAuthorize).empty()) Deliver(msg::kTarAuthorize, AuthorizeReply());
    Deliver(msg::kTarGetEntranceEntry, EntranceReply());
  }

 protected:
  void ExpectCallTakenFromTheVariables() {
    const auto MakeCall = LastSent(cmd::kChanMakeCall);
    ASSERT_EQ(172u, MakeCall.size());
    EXPECT_EQ(kCallNode, testhost::Get<int32_t>(MakeCall, 4));
    EXPECT_EQ(2, testhost::Get<int32_t>(MakeCall, 24));
    EXPECT_EQ(10, testhost::Get<int32_t>(MakeCall, 28));
    EXPECT_EQ("7123", FieldText(reinterpret_cast<const char*>(MakeCall.data()) + 32, 69));
    EXPECT_EQ("Trunk7", FieldText(reinterpret_cast<const char*>(MakeCall.data()) + 103, 69));
  }
};

// Id -1: no batch, no answer, the call is taken over at once.
TEST_F(RedirectTest, UnansweredRedirectIsTakenOverAtOnce) {
  ASSERT_NE(0u, Open());
  const std::size_t From = Mark();
  Deliver(msg::kRedirectIn, RedirectData(-1, -1, PackedVariables(false)));
  const std::vector<std::string> Expected = {"PluginRequest ScnSettingsManager", "KillTimer #2",
                                             "StartTimer 3000 #3"};
  EXPECT_EQ(Expected, Trace(From));
  std::vector<uint8_t> Request = testhost::MakeRecord(77 + 11);
  std::memcpy(Request.data() + 4, "ScnSettingsManager", 18);
  testhost::Put<int32_t>(Request, 69, 11);
  testhost::Put<int32_t>(Request, 73, 77);
  std::memcpy(Request.data() + 77, "\x01TransitDef", 11);
  EXPECT_EQ(Request, LastSent(cmd::kPluginRequest));

  const std::vector<std::string> ExpectedLogs = {
      "[Ses=41] FillRedirectData[SrcServID=11, SrcScenarioID=12, RecServID=13, RecScenarioID=14]",
      "[Ses=41] Process on Event (Timer or Plugin) produce...",
      "[Ses=41] Params container dump [-->]",
      "[Ses=41] System->",
      "[Ses=41] <-",
      "[Ses=41] InCall->",
      "[Ses=41] InCall.Node=5",
      "[Ses=41] InCall.AON=4951112233",
      "[Ses=41] InCall.AONIndex=2",
      "[Ses=41] InCall.Category=$A",
      "[Ses=41] InCall.CallRootName=Trunk7",
      "[Ses=41] InCall.NumberIn=123",
      "[Ses=41] <-",
      "[Ses=41] OutCall->",
      "[Ses=41] <-",
      "[Ses=41] User->",
      "[Ses=41] <-",
      "[Ses=41] Tar->",
      "[Ses=41] Tar.NumberA=4950001122",
      "[Ses=41] <-",
      "[Node=5,Ses=41] Call from SUBSYSTEM [inCallNode=5, inAON=\"4951112233\", InNumber=\"123\"]",
      "[Node=5,Ses=41] Ask ScnSettingsPlugin[RDR](PlgName=\"ScnSettingsManager\","
      "ParamsID=\"TransitDef\")",
      "[Node=5,Ses=41] StateChange(State=\"" +
          platform::Utf8ToCp1251("Ожидание параметров сценария") + "\")",
  };
  EXPECT_EQ(ExpectedLogs, LogsFrom(From));

  // Without a tariff session the call opens one, as an incoming call does.
  ContinueToSeizure();
  EXPECT_EQ(1u, SentWithCode(cmd::kTarOpenSession).size());
  EXPECT_EQ(1u, SentWithCode(cmd::kTarAuthorize).size());
  ExpectCallTakenFromTheVariables();
  // The calling number of the variables answers parameter 8.
  Deliver(msg::kChanMakeCall, MakeCallResult(kOutNode));
  Deliver(msg::kChanReady, NodeEvent(kOutNode));
  EXPECT_TRUE(HasLine(LogsFrom(0),
                      "[Node=5,Ses=41,tarID=30064775732,outNode=150] Befor "
                      "CorrectNumberToDial [Number=\"7123\",AON=\"4951112233\","
                      "AONIndex=2]"));
  EXPECT_TRUE(SentWithCode(cmd::kSendRedirectResult).empty());
  EXPECT_TRUE(SentWithCode(cmd::kSessionCmd09).empty());
}

// Id -2 with the call's tariff session: answered, no batch; the session
// authorizes on the tariff session it was given and closes it at the end.
TEST_F(RedirectTest, NegativeRedirectIsAnsweredAndKeepsItsTariffSession) {
  const int64_t Handed = 0x0000000200000099LL;
  ASSERT_NE(0u, Open());
  const std::size_t From = Mark();
  Deliver(msg::kRedirectIn, RedirectData(-2, Handed, PackedVariables(false)));
  const std::vector<std::string> Expected = {"SendRedirectResult 1 -2",
                                             "PluginRequest ScnSettingsManager", "KillTimer #2",
                                             "StartTimer 3000 #3"};
  EXPECT_EQ(Expected, Trace(From));
  std::vector<uint8_t> Result = testhost::MakeRecord(9);
  testhost::Put<uint8_t>(Result, 4, 1);
  testhost::Put<int32_t>(Result, 5, -2);
  EXPECT_EQ(Result, LastSent(cmd::kSendRedirectResult));

  Deliver(msg::kPluginReply, SetupReply(kSetup));
  EXPECT_TRUE(SentWithCode(cmd::kTarOpenSession).empty());
  const auto Authorize = LastSent(cmd::kTarAuthorize);
  ASSERT_FALSE(Authorize.empty());
  EXPECT_EQ(Handed, testhost::Get<int64_t>(Authorize, 16));
  Deliver(msg::kTarAuthorize, AuthorizeReply());
  const auto Entrance = LastSent(cmd::kTarGetEntranceEntry);
  EXPECT_EQ(kTarSessionData, testhost::Get<int32_t>(Entrance, 48));
  EXPECT_EQ("7123", FieldText(reinterpret_cast<const char*>(Entrance.data()) + 56, 65));

  Deliver(msg::kClose);
  const auto Close = LastSent(cmd::kTarCloseSession);
  ASSERT_FALSE(Close.empty());
  EXPECT_EQ(Handed, testhost::Get<int64_t>(Close, 16));
  EXPECT_EQ(21, CallNodeCause());
}

// A handed-over call whose group collects digits: the digit that completes
// the number authorizes on the tariff session that came with the call, as
// the collection's time-out does, and that session is the one closed.
TEST_F(RedirectTest, TheCompletingDigitAuthorizesOnTheHandedTariffSession) {
  const int64_t Handed = 0x0000000200000099LL;
  const std::string Collecting = SetupWith("IncomingTimeOut=5000\r\nMasks_1=7xxxx\r\n");
  for (const bool ByDigit : {true, false}) {
    SCOPED_TRACE(ByDigit ? "completing digit" : "collection time-out");
    ASSERT_NE(0u, Open());
    Deliver(msg::kRedirectIn, RedirectData(-1, Handed, PackedVariables(false)));
    Deliver(msg::kPluginReply, SetupReply(Collecting));
    if (ByDigit)
      Deliver(msg::kChanDigit, Digit(kCallNode, 4));
    else
      Deliver(msg::kTimer, TimerEvent(TimerOf(5000)));
    EXPECT_TRUE(SentWithCode(cmd::kTarOpenSession).empty());
    const auto Authorize = LastSent(cmd::kTarAuthorize);
    ASSERT_FALSE(Authorize.empty());
    EXPECT_EQ(Handed, testhost::Get<int64_t>(Authorize, 16));

    Deliver(msg::kClose);
    const auto Close = SentWithCode(cmd::kTarCloseSession);
    ASSERT_EQ(1u, Close.size());
    EXPECT_EQ(Handed, testhost::Get<int64_t>(Close[0].Record, 16));
    Deliver(msg::kTarCloseSession, SessionClosedReply());
    EXPECT_TRUE(Destroyed());
    ClearCommands();
  }
}

// Id 0 or more: the batch is asked for and the state waits 10 s for it;
// the batch's messages are kept, not handled; the call authorized already
// goes straight to the entrance recoding.
TEST_F(RedirectTest, RedirectWithBatchWaitsForItAndSkipsTheAuthorization) {
  ASSERT_NE(0u, Open());
  const std::size_t From = Mark();
  Deliver(msg::kRedirectIn, RedirectData(7, kTarSessionID, PackedVariables(true)));
  EXPECT_EQ((std::vector<std::string>{"SessionCmd09 7", "KillTimer #2", "StartTimer 10000 #3"}),
            Trace(From));
  std::vector<uint8_t> Request = testhost::MakeRecord(20);
  testhost::Put<int32_t>(Request, 4, -1);
  testhost::Put<int32_t>(Request, 8, 7);
  testhost::Put<int32_t>(Request, 16, 20);
  EXPECT_EQ(Request, LastSent(cmd::kSessionCmd09));
  EXPECT_TRUE(HasLine(LogsFrom(From),
                      "[Ses=41,tarID=30064775732] FillRedirectData[SrcServID=11, "
                      "SrcScenarioID=12, RecServID=13, RecScenarioID=14]"));

  const std::size_t BatchFrom = Mark();
  // Kept messages that would end the call if they were handled.
  Deliver(msg::kMessageBatch, Batch({{msg::kChanOffline, NodeEvent(kCallNode)},
                                     {msg::kClose, testhost::MakeRecord(4)}}));
  EXPECT_EQ((std::vector<std::string>{"SendRedirectResult 1 7", "PluginRequest ScnSettingsManager",
                                      "KillTimer #3", "StartTimer 3000 #4"}),
            Trace(BatchFrom));

  ContinueToSeizure();
  EXPECT_TRUE(SentWithCode(cmd::kTarOpenSession).empty());
  EXPECT_TRUE(SentWithCode(cmd::kTarAuthorize).empty());
  ExpectCallTakenFromTheVariables();
  EXPECT_TRUE(SentWithCode(cmd::kChanDisconnect).empty());
}

// A refused answer to the redirect ends the session before the call is
// taken: only the tariff session that came with it is closed.
TEST_F(RedirectTest, RefusedRedirectResultEndsTheSession) {
  FHost.SetAnswer(cmd::kSendRedirectResult, {1, {}, false, 0});
  ASSERT_NE(0u, Open());
  const std::size_t From = Mark();
  Deliver(msg::kRedirectIn, RedirectData(-2, kTarSessionID, PackedVariables(false)));
  EXPECT_EQ((std::vector<std::string>{"SendRedirectResult 1 -2", "TarCloseSession", "KillTimer #2",
                                      "StartTimer 120000 #3"}),
            Trace(From));
  EXPECT_TRUE(HasLine(LogsFrom(From),
                      "[Ses=41,tarID=30064775732] Terminating... "
                      "[Reason=\"CRITICAL ERROR: \"SendRedirectResult\" - FAIL "
                      "[???]\"]"));
  Deliver(msg::kTarCloseSession, SessionClosedReply());
  EXPECT_TRUE(SentWithCode(cmd::kChanDisconnect).empty());
  EXPECT_TRUE(Destroyed());
}

// A batch without redirect data starts the call with the variables the
// session has (here from its open parameters); nothing to answer.
TEST_F(RedirectTest, BatchAloneStartsTheCallFromTheSessionsVariables) {
  ASSERT_NE(0u, Open(std::string(kDefaultOpenText) + "\r\nInCall.Node=7\r\nInCall.NumberIn=55"));
  const std::size_t From = Mark();
  Deliver(msg::kMessageBatch, testhost::MakeRecord(19));  // too short to hold entries
  EXPECT_EQ((std::vector<std::string>{"PluginRequest ScnSettingsManager", "KillTimer #2",
                                      "StartTimer 3000 #3"}),
            Trace(From));
  EXPECT_TRUE(HasLine(LogsFrom(From),
                      "[Node=7,Ses=41] Call from SUBSYSTEM [inCallNode=7, "
                      "inAON=\"\", InNumber=\"55\"]"));
}

// Without "InCall.Node" the call node is -1: the setup serves no such node.
TEST_F(RedirectTest, RedirectWithoutNodeIsNotServed) {
  ASSERT_NE(0u, Open());
  Deliver(msg::kRedirectIn, RedirectData(-1, -1, PackedVariables(false, false)));
  EXPECT_TRUE(HasLine(LogsFrom(0),
                      "[Ses=41] Call from SUBSYSTEM [inCallNode=-1, "
                      "inAON=\"4951112233\", InNumber=\"123\"]"));
  Deliver(msg::kPluginReply, SetupReply(kSetup));
  EXPECT_TRUE(HasLine(LogsFrom(0), "[Ses=41] " + platform::Utf8ToCp1251("Входящий канал №") + "-1" +
                                       platform::Utf8ToCp1251(" не обслуживается сценариями")));
  EXPECT_TRUE(Destroyed());
}

TEST_F(RedirectTest, RefusedSetupRequestClosesTheSession) {
  FHost.SetAnswer(cmd::kPluginRequest, {1, {}, true, 0x55});
  ASSERT_NE(0u, Open());
  Deliver(msg::kRedirectIn, RedirectData(-1, -1, PackedVariables(false)));
  EXPECT_TRUE(
      HasLine(LogsFrom(0), "[Node=5,Ses=41] Ask ScnSettingsPlugIn[RDR] (Error=0x55)()->Error"));
  EXPECT_EQ(16, CallNodeCause());
  EXPECT_TRUE(Destroyed());
}

// A redirect or a batch that finds the session with a call (its own, or
// one handed over already) takes nothing over: the call keeps its call
// node, out node and tariff session, asks for no setup and is not taken
// up again, and at its end releases each line and closes its own tariff
// session once. The handed tariff session stays with its sender.
TEST_F(RedirectTest, AHandOverToASessionWithACallTakesNothingOver) {
  const int64_t Handed = 0x0000000200000099LL;
  struct tCase {
    const char* Name;
    std::function<void(RedirectTest&)> Reach;
    bool OutNode;       // the call has seized kOutNode
    bool SetupAwaited;  // the call waits for its setup, else it has it
  };
  const tCase Cases[] = {
      {"in the conversation", [](RedirectTest& T) { T.UpToConversation(); }, true, false},
      {"closing, the service's close awaited",
       [](RedirectTest& T) {
         T.UpToConversation();
         T.Deliver(msg::kClose);
       },
       true, false},
      {"waiting for the setup of an incoming call",
       [](RedirectTest& T) {
         ASSERT_NE(0u, T.Open());
         T.Deliver(msg::kChanIncomingCall, IncomingCall(kCallNode, "123"));
       },
       false, true},
      {"a handed-over call under way",
       [](RedirectTest& T) {
         ASSERT_NE(0u, T.Open());
         T.Deliver(msg::kRedirectIn, RedirectData(-1, kTarSessionID, PackedVariables(true)));
         T.ContinueToSeizure();
         T.Deliver(msg::kChanMakeCall, MakeCallResult(kOutNode));
       },
       true, false},
  };
  for (const tCase& Case : Cases) {
    for (const int32_t RedirectID : {-1, 7}) {
      SCOPED_TRACE(std::string(Case.Name) + ", redirect id " + std::to_string(RedirectID));
      Case.Reach(*this);
      const std::size_t From = Mark();
      tVariableContainer Other;
      Other.SetValue("InCall.Node", "9");
      Deliver(msg::kRedirectIn, RedirectData(RedirectID, Handed, Other.GetPackedText()));
      Deliver(msg::kMessageBatch, Batch({{msg::kChanOffline, NodeEvent(kCallNode)}}));
      EXPECT_EQ(std::vector<std::string>{}, Trace(From));
      if (Case.SetupAwaited) {
        // The call goes on with its own call node.
        Deliver(msg::kPluginReply, SetupReply(kSetup));
        const auto Open = LastSent(cmd::kTarOpenSession);
        ASSERT_FALSE(Open.empty());
        EXPECT_EQ(kCallNode, testhost::Get<int32_t>(Open, 60));
        Deliver(msg::kTarOpenSession, OpenSessionReply());
      } else {
        // The setup comes again: the call is not restarted on its account.
        Deliver(msg::kPluginReply, SetupReply(kSetup));
        EXPECT_EQ(std::vector<std::string>{}, Trace(From));
      }
      Deliver(msg::kClose);
      CloseReplies();
      EXPECT_TRUE(Destroyed());
      EXPECT_GE(1u, SentWithCode(cmd::kChanMakeCall).size());
      const auto All = Trace();
      EXPECT_EQ(1, std::count(All.begin(), All.end(), std::string("ChanRelease 5")));
      EXPECT_EQ(0, std::count(All.begin(), All.end(), std::string("ChanRelease 9")));
      EXPECT_EQ(Case.OutNode ? 1 : 0,
                std::count(All.begin(), All.end(), std::string("ChanRelease 150")));
      const auto Closes = SentWithCode(cmd::kTarCloseSession);
      ASSERT_EQ(1u, Closes.size());
      EXPECT_EQ(kTarSessionID, testhost::Get<int64_t>(Closes[0].Record, 16));
      EXPECT_TRUE(SentWithCode(cmd::kSendRedirectResult).empty());
      ClearCommands();
    }
  }
}

TEST_F(RedirectTest, ShortRedirectDataChangesNothing) {
  ASSERT_NE(0u, Open());
  const std::size_t From = Mark();
  Deliver(msg::kRedirectIn, Resized(RedirectData(-1, -1, ""), 49));
  EXPECT_TRUE(Trace(From).empty());
  EXPECT_TRUE(LogsFrom(From).empty());
}

}  // namespace
}  // namespace transittest
