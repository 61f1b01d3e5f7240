// Host events a random-order host delivers and the usual call never sees:
// replies that come late, twice or unasked, and reports naming a node the
// session does not hold. Each of these once left an out line seized or
// released one the call still used, lost a tariff session or closed one
// twice, or started a negative timer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>

#include "tests/transit/call_fixture.h"

namespace transittest {
namespace {

constexpr int32_t kOtherOutNode = 151;
constexpr int32_t kForeignNode = 98;

std::size_t CountOf(const std::vector<std::string>& Lines, const std::string& Line) {
  return static_cast<std::size_t>(std::count(Lines.begin(), Lines.end(), Line));
}

bool AnyLineHas(const std::vector<std::string>& Lines, const std::string& Text) {
  return std::any_of(Lines.begin(), Lines.end(),
                     [&Text](const std::string& Line) { return Line.find(Text) != Line.npos; });
}

class ReplyOrderTest : public CallTest {
 public:
  // For the tables' steps.
  using CallTest::ServiceClosedReply;
  using CallTest::UpToConversation;
  using CallTest::UpToSeizure;

 protected:
  // The call is ended by the host and the tariffing subsystem answers
  // whatever close requests are outstanding: the session must be gone,
  // with the out node released once and each close sent once.
  void EndAndExpectOneRelease(int32_t OutNode = kOutNode) {
    Deliver(msg::kClose);
    CloseReplies();
    EXPECT_TRUE(Destroyed());
    const auto All = Trace();
    EXPECT_EQ(1u, CountOf(All, "ChanRelease " + std::to_string(OutNode)));
    EXPECT_GE(1u, SentWithCode(cmd::kTarCloseService).size());
    EXPECT_EQ(1u, SentWithCode(cmd::kTarCloseSession).size());
  }
};

// A plug-in error reply that comes once the call has its out node ends the
// call the way every other end does: the out leg is released first.
TEST_F(ReplyOrderTest, ALatePluginErrorReleasesTheOutNode) {
  for (const std::string& Data : {std::string(1, '\x01'), std::string(2, '\x01')}) {
    SCOPED_TRACE(Data.size());
    UpToSeizure();
    Deliver(msg::kChanMakeCall, MakeCallResult(kOutNode));
    const std::size_t From = Mark();
    Deliver(msg::kPluginReply, PluginReply(Data));
    const auto Steps = Trace(From);
    ASSERT_GE(Steps.size(), 2u);
    EXPECT_EQ("ChanDisconnect 150 cause 0", Steps[0]);
    EXPECT_EQ("ChanRelease 150", Steps[1]);
    EXPECT_TRUE(AnyLineHas(LogsFrom(From), "[DBG] Plugin"));
    Deliver(msg::kTarCloseSession, SessionClosedReply());
    EXPECT_TRUE(Destroyed());
    EXPECT_EQ(1u, CountOf(Trace(), "ChanRelease 150"));
    ClearCommands();
  }
}

// A setup reply that comes again once the call is under way (a plug-in
// re-sending its reply, or pushing a changed setup) may reload the shared
// setup, but the call goes on with what it has: no second authorization,
// no second seizure, no tone played again.
TEST_F(ReplyOrderTest, ASetupReplyAfterTheSetupDoesNotRestartTheCall) {
  const std::string Collecting = SetupWith("IncomingTimeOut=5000\r\nMasks_1=7xxxx\r\n");
  struct tCase {
    const char* Name;
    std::function<void(ReplyOrderTest&)> Reach;
  };
  const tCase Cases[] = {
      {"seizing, out node held",
       [](ReplyOrderTest& T) {
         T.UpToSeizure();
         T.Deliver(msg::kChanMakeCall, MakeCallResult(kOutNode));
       }},
      {"in the conversation", [](ReplyOrderTest& T) { T.UpToConversation(); }},
      {"collecting digits",
       [&Collecting](ReplyOrderTest& T) {
         ASSERT_NE(0u, T.Open());
         T.Deliver(msg::kChanIncomingCall, IncomingCall(kCallNode, "123"));
         T.Deliver(msg::kPluginReply, SetupReply(Collecting));
       }},
  };
  for (const tCase& Case : Cases) {
    for (const bool Changed : {true, false}) {
      SCOPED_TRACE(std::string(Case.Name) + (Changed ? ", changed setup" : ", same setup"));
      Case.Reach(*this);
      const std::size_t From = Mark();
      Deliver(msg::kPluginReply, SetupReply(kSetup, Changed));
      EXPECT_EQ(std::vector<std::string>{}, Trace(From));
      const auto Lines = LogsFrom(From);
      EXPECT_TRUE(AnyLineHas(Lines, Changed ? "Params Loaded" : "Params Use OLD"));
      EXPECT_FALSE(AnyLineHas(Lines, "Incoming Call has Params"));
      if (SentWithCode(cmd::kChanMakeCall).empty()) {
        // Still collecting: the next digit completes the number.
        Deliver(msg::kChanDigit, Digit(kCallNode, 4));
        EXPECT_EQ(1u, SentWithCode(cmd::kTarOpenSession).size());
        Deliver(msg::kClose);
        CloseReplies();
        EXPECT_TRUE(Destroyed());
      } else {
        EndAndExpectOneRelease();
      }
      ClearCommands();
    }
  }
}

// Reports naming the out node together with a foreign node, and reports
// naming node -1 before any out node is held, are a foreign node's: the
// call's own lines are kept and the call goes on.
TEST_F(ReplyOrderTest, OnlyForeignNodesAreReleasedAndMinusOneIsNoOutNode) {
  struct tCase {
    const char* Name;
    bool InConversation;  // else waiting for the setup, no out node held
    uint32_t Code;
    std::vector<uint8_t> Record;
    std::vector<std::string> Trace;
  };
  const tCase Cases[] = {
      {"connected out, foreign",
       true,
       msg::kChanConnected,
       NodePair(kOutNode, kForeignNode),
       {"ChanRelease 98"}},
      {"connected foreign, out",
       true,
       msg::kChanConnected,
       NodePair(kForeignNode, kOutNode),
       {"ChanRelease 98"}},
      {"connected call, foreign",
       true,
       msg::kChanConnected,
       NodePair(kCallNode, kForeignNode),
       {"ChanRelease 98"}},
      {"busy -1", false, msg::kChanBusy, NodeEvent(-1, 17), {}},
      // A report naming no line releases nothing.
      {"off line -1", false, msg::kChanOffline, NodeEvent(-1), {}},
      {"error -1", false, msg::kChanError, ChanErrorEvent(-1, 1), {}},
      {"free -1", false, msg::kChanFree, NodeEvent(-1), {}},
      {"dialling -1", false, msg::kChanDialing, NodeEvent(-1), {}},
      {"answer -1", false, msg::kChanAnswer, NodeEvent(-1), {}},
      {"held -1", false, msg::kChanHolded, NodeEvent(-1), {}},
  };
  for (const tCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    if (Case.InConversation) {
      UpToConversation();
    } else {
      ASSERT_NE(0u, Open());
      Deliver(msg::kChanIncomingCall, IncomingCall(kCallNode, "123"));
    }
    const std::size_t From = Mark();
    Deliver(Case.Code, Case.Record);
    EXPECT_EQ(Case.Trace, Trace(From));
    EXPECT_FALSE(AnyLineHas(LogsFrom(From), "Out node"));
    EXPECT_FALSE(AnyLineHas(LogsFrom(From), "Out  node"));
    if (Case.InConversation) {
      EndAndExpectOneRelease();
    } else {
      // The call goes on with its setup.
      Deliver(msg::kPluginReply, SetupReply(kSetup));
      EXPECT_EQ(1u, SentWithCode(cmd::kTarOpenSession).size());
      Deliver(msg::kClose);
      CloseReplies();
      EXPECT_TRUE(Destroyed());
    }
    ClearCommands();
  }
}

// A ready report for node -1 while the out node is being seized, before
// the host has named it, asks for no service.
TEST_F(ReplyOrderTest, AReadyReportForMinusOneBeforeTheResultAsksForNoService) {
  UpToSeizure();
  const std::size_t From = Mark();
  Deliver(msg::kChanReady, NodeEvent(-1));
  EXPECT_EQ(std::vector<std::string>{}, Trace(From));
  Deliver(msg::kChanMakeCall, MakeCallResult(kOutNode));
  Deliver(msg::kChanReady, NodeEvent(kOutNode));
  ASSERT_EQ(1u, SentWithCode(cmd::kTarCreateMTRService).size());
  EXPECT_EQ(kOutNode, testhost::Get<int32_t>(LastSent(cmd::kTarCreateMTRService), 1162));
}

// The answer time-out is parameter 13 in seconds; a negative value is
// taken as a failed query, 0 leaves the call ringing without a time-out.
// The alert timer (5000 ms) starts beside it.
TEST_F(ReplyOrderTest, TheAnswerTimeOutIsNeverNegative) {
  const struct {
    int32_t Seconds;
    std::vector<int32_t> Timers;
  } Cases[] = {
      {30, {30000, 5000}},
      {0, {5000}},
      {-1, {120000, 5000}},
      {INT32_MIN, {120000, 5000}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Seconds);
    Param(13, Case.Seconds);
    UpToNumberSending();
    const std::size_t Started = FTimers.size();
    Deliver(msg::kChanDialing, NodeEvent(kOutNode));
    std::vector<int32_t> Timers;
    for (std::size_t I = Started; I < FTimers.size(); ++I) Timers.push_back(FTimers[I].first);
    EXPECT_EQ(Case.Timers, Timers);
    Deliver(msg::kClose);
    CloseReplies();
    EXPECT_TRUE(Destroyed());
    ClearCommands();
  }
}

// A make-call result that repeats the node the call holds changes nothing;
// one naming another node while the call has its out node gives that node
// back and keeps the call's.
TEST_F(ReplyOrderTest, AMakeCallResultForAHeldNodeChangesNothing) {
  struct tCase {
    const char* Name;
    bool Ready;  // the out node has reported ready: the service is asked for
    int32_t Node;
    std::vector<std::string> Trace;
  };
  const tCase Cases[] = {
      {"the same node after the ready report", true, kOutNode, {}},
      {"the same node while seizing", false, kOutNode, {}},
      {"the call node", true, kCallNode, {}},
      {"another node while seizing",
       false,
       kOtherOutNode,
       {"ChanDisconnect 151 cause 0", "ChanRelease 151"}},
  };
  for (const tCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    UpToSeizure();
    Deliver(msg::kChanMakeCall, MakeCallResult(kOutNode));
    if (Case.Ready) Deliver(msg::kChanReady, NodeEvent(kOutNode));
    const std::size_t From = Mark();
    Deliver(msg::kChanMakeCall, MakeCallResult(Case.Node));
    EXPECT_EQ(Case.Trace, Trace(From));
    if (!Case.Ready) {
      // The call goes on with its own out node.
      Deliver(msg::kChanReady, NodeEvent(kOutNode));
      ASSERT_EQ(1u, SentWithCode(cmd::kTarCreateMTRService).size());
      EXPECT_EQ(kOutNode, testhost::Get<int32_t>(LastSent(cmd::kTarCreateMTRService), 1162));
    }
    Deliver(msg::kTarCreateMTRService, CreateReply(300, 60, kClockBase + 0.25));
    EXPECT_EQ(1u, CountOf(Trace(), "ChanDial 150 7123"));
    EndAndExpectOneRelease();
    EXPECT_EQ(1u, CountOf(Trace(), "ChanRelease 5"));
    ClearCommands();
  }
}

// Once its close has been asked for, the tariff session is not asked to
// close again, whatever comes before the reply: a repeated close-service
// reply, the shutdown message, a second close request, a late plug-in
// error. The reply ends the session; the shutdown message, which the host
// sends when it must end the session without waiting, ends it at once.
TEST_F(ReplyOrderTest, EachTariffSessionAndServiceIsClosedOnce) {
  struct tCase {
    const char* Name;
    bool WithService;     // a conversation with its tariff service, else authorizing
    bool BeforeTheReply;  // before the service's close reply, else after it
    std::function<void(ReplyOrderTest&)> Disturb;
    bool EndsAtOnce = false;  // the session ends without the tariff session's reply
  };
  const auto Shutdown = [](ReplyOrderTest& T) { T.Deliver(msg::kShutdown); };
  const auto CloseAgain = [](ReplyOrderTest& T) { T.Deliver(msg::kClose); };
  const auto PluginError = [](ReplyOrderTest& T) {
    T.Deliver(msg::kPluginReply, PluginReply(std::string(1, '\x01')));
  };
  const tCase Cases[] = {
      {"the service's reply again", true, false,
       [](ReplyOrderTest& T) { T.Deliver(msg::kTarCloseService, T.ServiceClosedReply()); }},
      {"shutdown after the service's reply", true, false, Shutdown, true},
      {"shutdown before the service's reply", true, true, Shutdown},
      {"a second close request", true, false, CloseAgain},
      {"a plug-in error", true, false, PluginError},
      {"shutdown while authorizing", false, false, Shutdown, true},
      {"a plug-in error while authorizing", false, false, PluginError},
  };
  for (const tCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    if (Case.WithService) {
      UpToConversation();
    } else {
      ASSERT_NE(0u, Open());
      Deliver(msg::kChanIncomingCall, IncomingCall(kCallNode, "123"));
      Deliver(msg::kPluginReply, SetupReply(kSetup));
      Deliver(msg::kTarOpenSession, OpenSessionReply());
    }
    Deliver(msg::kClose);
    if (Case.BeforeTheReply) {
      Case.Disturb(*this);
      Deliver(msg::kTarCloseService, ServiceClosedReply());
    } else {
      if (Case.WithService) Deliver(msg::kTarCloseService, ServiceClosedReply());
      Case.Disturb(*this);
    }
    EXPECT_EQ(1u, SentWithCode(cmd::kTarCloseSession).size());
    if (!Case.EndsAtOnce) {
      EXPECT_FALSE(Destroyed());
      Deliver(msg::kTarCloseSession, SessionClosedReply());
    }
    EXPECT_TRUE(Destroyed());
    EXPECT_EQ(Case.WithService ? 1u : 0u, SentWithCode(cmd::kTarCloseService).size());
    EXPECT_EQ(1u, CountOf(Trace(), "ChanRelease 5"));
    ClearCommands();
  }
}

// An open-session reply that comes again once the call has its tariff
// session (a copy, or one for a request the host retried, naming another
// session) never takes the call's session's place: the call's own is the
// one it closes, once; another session the reply names is asked to close
// at once, and the answer to that close is not taken for the call's. The
// call itself ends with cause 41, as for every open-session reply in a
// state that does not wait for it.
TEST_F(ReplyOrderTest, ARepeatedOpenSessionReplyKeepsTheCallsTariffSession) {
  constexpr int64_t kOther = kTarSessionID + 1;
  const auto OpenReplyFor = [](int64_t Id) {
    std::vector<uint8_t> Reply = OpenSessionReply();
    testhost::Put<int64_t>(Reply, 16, Id);
    return Reply;
  };
  const auto ClosesOf = [this](int64_t Id) {
    std::size_t Count = 0;
    for (const auto& Command : SentWithCode(cmd::kTarCloseSession))
      if (testhost::Get<int64_t>(Command.Record, 16) == Id) ++Count;
    return Count;
  };
  struct tCase {
    const char* Name;
    std::function<void(ReplyOrderTest&)> Reach;
    int64_t Repeated;  // the session the repeated reply names
    int32_t Cause;     // the call node is disconnected with
  };
  const auto Authorizing = [](ReplyOrderTest& T) {
    ASSERT_NE(0u, T.Open());
    T.Deliver(msg::kChanIncomingCall, IncomingCall(kCallNode, "123"));
    T.Deliver(msg::kPluginReply, SetupReply(kSetup));
    T.Deliver(msg::kTarOpenSession, OpenSessionReply());
  };
  const auto Talking = [](ReplyOrderTest& T) { T.UpToConversation(); };
  const auto Closing = [Authorizing](ReplyOrderTest& T) {
    Authorizing(T);
    T.Deliver(msg::kClose);
  };
  const tCase Cases[] = {
      {"authorizing, another session", Authorizing, kOther, 41},
      {"authorizing, the same session", Authorizing, kTarSessionID, 41},
      {"in the conversation, another session", Talking, kOther, 41},
      {"closing, another session", Closing, kOther, 21},
  };
  for (const tCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Case.Reach(*this);
    Deliver(msg::kTarOpenSession, OpenReplyFor(Case.Repeated));
    const bool Other = Case.Repeated != kTarSessionID;
    EXPECT_EQ(Other ? 1u : 0u, ClosesOf(kOther));
    if (Other) {
      // The other session's close is answered first: the call still waits
      // for its own.
      std::vector<uint8_t> Closed = SessionClosedReply();
      testhost::Put<int64_t>(Closed, 16, kOther);
      Deliver(msg::kTarCloseSession, Closed);
      EXPECT_FALSE(Destroyed());
    }
    if (!SentWithCode(cmd::kTarCloseService).empty())
      Deliver(msg::kTarCloseService, ServiceClosedReply());
    EXPECT_EQ(1u, ClosesOf(kTarSessionID));
    std::vector<uint8_t> Closed = SessionClosedReply();
    testhost::Put<int64_t>(Closed, 16, kTarSessionID);
    Deliver(msg::kTarCloseSession, Closed);
    EXPECT_TRUE(Destroyed());
    EXPECT_EQ(1u, ClosesOf(kTarSessionID));
    EXPECT_EQ(Other ? 1u : 0u, ClosesOf(kOther));
    EXPECT_EQ(1u, CountOf(Trace(), "ChanRelease 5"));
    EXPECT_EQ(Case.Cause, CallNodeCause());
    ClearCommands();
  }
}

// A host that never answers the tariff session's close can still end the
// session: the close request only records its cause while the session
// closes, and the shutdown message that follows ends it without asking for
// the close again. Each line is released once, the tariff session asked to
// close once.
TEST_F(ReplyOrderTest, TheShutdownEndsASessionWhoseTariffCloseIsNotAnswered) {
  struct tCase {
    const char* Name;
    std::function<void(ReplyOrderTest&)> Reach;
    std::size_t CallNodeReleases;
    std::size_t OutNodeReleases;
  };
  const tCase Cases[] = {
      {"the caller gone while authorizing",
       [](ReplyOrderTest& T) {
         ASSERT_NE(0u, T.Open());
         T.Deliver(msg::kChanIncomingCall, IncomingCall(kCallNode, "123"));
         T.Deliver(msg::kPluginReply, SetupReply(kSetup));
         T.Deliver(msg::kTarOpenSession, OpenSessionReply());
         T.Deliver(msg::kChanOffline, NodeEvent(kCallNode));
       },
       0, 0},
      {"the service closed after the conversation",
       [](ReplyOrderTest& T) {
         T.UpToConversation();
         T.Deliver(msg::kChanOffline, NodeEvent(kOutNode));
         T.Deliver(msg::kTarCloseService, T.ServiceClosedReply());
       },
       1, 1},
      {"a handed-over call closed before its batch",
       [](ReplyOrderTest& T) {
         ASSERT_NE(0u, T.Open());
         T.Deliver(msg::kRedirectIn, RedirectAskingForTheBatch());
         T.Deliver(msg::kClose);
       },
       0, 0},
  };
  for (const tCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Case.Reach(*this);
    ASSERT_EQ(1u, SentWithCode(cmd::kTarCloseSession).size());
    Deliver(msg::kClose);
    EXPECT_FALSE(Destroyed());
    Deliver(msg::kShutdown);
    EXPECT_TRUE(Destroyed());
    EXPECT_EQ(1u, SentWithCode(cmd::kTarCloseSession).size());
    EXPECT_EQ(1u, SentWithCode(cmd::kRequest50003).size());
    const auto All = Trace();
    EXPECT_EQ(Case.CallNodeReleases, CountOf(All, "ChanRelease 5"));
    EXPECT_EQ(Case.OutNodeReleases, CountOf(All, "ChanRelease 150"));
    ClearCommands();
  }
}

// A close reply that no close asked for (a late or retried copy) in the
// middle of a call is not the end of the session: the call ends in its
// fixed order with cause 41, the out leg released, the service and the
// tariff session closed, each once.
TEST_F(ReplyOrderTest, ACloseReplyNothingAskedForEndsTheCallInItsOrder) {
  struct tCase {
    const char* Name;
    bool InConversation;  // else seizing, out node held, no service
    uint32_t Code;
    std::vector<uint8_t> Reply;
  };
  const tCase Cases[] = {
      {"close-session reply in the conversation", true, msg::kTarCloseSession, CloseSessionReply()},
      {"close-service reply in the conversation", true, msg::kTarCloseService, CloseServiceReply()},
      {"close-session reply while seizing", false, msg::kTarCloseSession, CloseSessionReply()},
  };
  for (const tCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    if (Case.InConversation) {
      UpToConversation();
    } else {
      UpToSeizure();
      Deliver(msg::kChanMakeCall, MakeCallResult(kOutNode));
    }
    const std::size_t From = Mark();
    Deliver(Case.Code, Case.Reply);
    const auto Steps = Trace(From);
    ASSERT_GE(Steps.size(), 2u);
    EXPECT_EQ("ChanDisconnect 150 cause 0", Steps[0]);
    EXPECT_EQ("ChanRelease 150", Steps[1]);
    EXPECT_FALSE(Destroyed());
    EXPECT_EQ(Case.InConversation ? 1u : 0u, SentWithCode(cmd::kTarCloseService).size());
    CloseReplies();
    EXPECT_TRUE(Destroyed());
    EXPECT_EQ(41, CallNodeCause());
    const auto Closes = SentWithCode(cmd::kTarCloseSession);
    ASSERT_EQ(1u, Closes.size());
    EXPECT_EQ(kTarSessionID, testhost::Get<int64_t>(Closes[0].Record, 16));
    EXPECT_EQ(1u, CountOf(Trace(), "ChanRelease 150"));
    EXPECT_EQ(1u, CountOf(Trace(), "ChanRelease 5"));
    ClearCommands();
  }
}

// While the session has no call node (a handed-over call not yet taken
// up), a report naming node -1 is no report about the call node: it
// neither ends the call nor is logged as the call node's, and the batch
// then takes the call up.
TEST_F(ReplyOrderTest, AReportNamingMinusOneIsNotTheCallNodes) {
  struct tCase {
    const char* Name;
    uint32_t Code;
    std::vector<uint8_t> Record;
  };
  const tCase Cases[] = {
      {"off line -1", msg::kChanOffline, NodeEvent(-1)},
      {"busy -1", msg::kChanBusy, NodeEvent(-1, 17)},
      {"error -1", msg::kChanError, ChanErrorEvent(-1, 1)},
      {"free -1", msg::kChanFree, NodeEvent(-1)},
      {"held -1", msg::kChanHolded, NodeEvent(-1)},
  };
  for (const tCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    ASSERT_NE(0u, Open());
    Deliver(msg::kRedirectIn, RedirectAskingForTheBatch());
    const std::size_t From = Mark();
    Deliver(Case.Code, Case.Record);
    EXPECT_EQ(std::vector<std::string>{}, Trace(From));
    EXPECT_FALSE(AnyLineHas(LogsFrom(From), "Call node"));
    Deliver(msg::kMessageBatch, testhost::MakeRecord(20));
    EXPECT_EQ(1u, SentWithCode(cmd::kPluginRequest).size());
    Deliver(msg::kClose);
    CloseReplies();
    EXPECT_TRUE(Destroyed());
    EXPECT_EQ(1u, SentWithCode(cmd::kTarCloseSession).size());
    ClearCommands();
  }
}

}  // namespace
}  // namespace transittest
