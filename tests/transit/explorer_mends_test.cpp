// Host events in orders the usual call does not take, each of which once
// left a line seized, a tariff service open or a closed call acting again:
// the shutdown message in the middle of a call, a make-call result or a
// ready report that comes when nothing waits for it, a message batch after
// the close request.
#include <gtest/gtest.h>

#include "tests/transit/call_fixture.h"

namespace transittest {
namespace {

constexpr int32_t kOtherOutNode = 151;

// A batch with one kept message: the call node's off-line report.
std::vector<uint8_t> BatchWithOneMessage() {
  const std::vector<uint8_t> Message = NodeEvent(kCallNode);
  std::vector<uint8_t> Record = testhost::MakeRecord(20 + 24);
  testhost::Put<uint32_t>(Record, 12, 1);
  testhost::Put<uint32_t>(Record, 16, 20);
  testhost::Put<uint32_t>(Record, 20, static_cast<uint32_t>(24 + Message.size()));
  testhost::Put<uint32_t>(Record, 24, msg::kChanOffline);
  testhost::Put<uint32_t>(Record, 40, 24);
  Record.insert(Record.end(), Message.begin(), Message.end());
  testhost::Put<uint32_t>(Record, 0, static_cast<uint32_t>(Record.size()));
  return Record;
}

// The shutdown message while the number is being sent: the out leg is
// released and the service closed before the call leg and the tariff
// session, as every other end of the call does, with the cause kept so far.
TEST_F(CallTest, ShutdownInTheMiddleOfACallReleasesTheOutLegAndClosesTheService) {
  UpToNumberSending();
  const std::size_t From = Mark();
  Deliver(msg::kShutdown);
  EXPECT_EQ(
      (std::vector<std::string>{"ChanDisconnect 150 cause 0", "ChanRelease 150", "KillTimer #10",
                                "StartTimer 120000 #11", "TarCloseService svc 77 dur 0 cause 16"}),
      Trace(From));
  // Reports the host had already sent for the out node find no call.
  Deliver(msg::kChanReady, NodeEvent(kOutNode));
  Deliver(msg::kChanDialing, NodeEvent(kOutNode));
  EXPECT_EQ(5u, Trace(From).size());

  const std::size_t Closing = Mark();
  CloseReplies();
  EXPECT_EQ(
      (std::vector<std::string>{"ChanDisconnect 5 cause 16", "ChanRelease 5", "TarCloseSession",
                                "KillTimer #11", "StartTimer 120000 #12", "KillTimer #1",
                                "KillTimer #12", "Request50003 13", "NotifyClosed"}),
      Trace(Closing));
}

// A make-call result that nothing waits for: the node it brings goes back
// to the host at once, and the call keeps its own out node.
TEST_F(CallTest, AMakeCallResultNothingWaitsForReleasesItsNodeAtOnce) {
  struct tCase {
    const char* Name;
    bool AfterTheCloseRequest;  // else a second result while the service is created
    int32_t Node;
  };
  const tCase Cases[] = {
      {"after the close request", true, kOutNode},
      {"a second one while the service is created", false, kOtherOutNode},
  };
  for (const tCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    if (Case.AfterTheCloseRequest) {
      UpToSeizure();
      Deliver(msg::kClose);
    } else {
      UpToServiceCreation();
    }
    const std::size_t From = Mark();
    Deliver(msg::kChanMakeCall, MakeCallResult(Case.Node));
    EXPECT_EQ((std::vector<std::string>{"ChanDisconnect " + std::to_string(Case.Node) + " cause 0",
                                        "ChanRelease " + std::to_string(Case.Node)}),
              Trace(From));
    // Its ready report is not taken for the call's.
    Deliver(msg::kChanReady, NodeEvent(Case.Node));
    EXPECT_EQ(2u, Trace(From).size());

    Deliver(msg::kClose);
    CloseReplies();
    EXPECT_TRUE(Destroyed());
    int Releases = 0;
    for (const auto& Line : Trace(From))
      Releases += Line == "ChanRelease " + std::to_string(Case.Node);
    EXPECT_EQ(1, Releases) << "the released node is not released again";
    ClearCommands();
  }
}

// The out node's ready report is the call's only while the out channel is
// being seized; one that comes again asks for no second service.
TEST_F(CallTest, AReadyReportAfterTheSeizureCreatesNoSecondService) {
  UpToServiceCreation();
  const std::size_t From = Mark();
  Deliver(msg::kChanReady, NodeEvent(kOutNode));
  Deliver(msg::kTarCreateMTRService, CreateReply(300, 60, kClockBase + 0.25));
  Deliver(msg::kChanReady, NodeEvent(kOutNode));
  EXPECT_EQ(1u, SentWithCode(cmd::kTarCreateMTRService).size());
  EXPECT_EQ("ChanDial 150 7123", Trace(From).front()) << "the call goes on dialling";

  Deliver(msg::kClose);
  CloseReplies();
  EXPECT_EQ(1u, SentWithCode(cmd::kTarCloseService).size());
  EXPECT_TRUE(Destroyed());
}

// A batch that comes after the close request keeps its messages but does
// not take the handed-over call up again: the session only waits for its
// tariff session's close.
TEST_F(CallTest, ABatchAfterTheCloseRequestDoesNotStartTheCall) {
  ASSERT_NE(0u, Open());
  Deliver(msg::kRedirectIn, RedirectAskingForTheBatch());
  Deliver(msg::kClose);
  ASSERT_EQ(1u, SentWithCode(cmd::kTarCloseSession).size());
  const std::size_t From = Mark();
  Deliver(msg::kMessageBatch, BatchWithOneMessage());
  EXPECT_TRUE(Trace(From).empty());
  EXPECT_TRUE(LogsFrom(From).empty());
  Deliver(msg::kTarCloseSession, SessionClosedReply());
  EXPECT_TRUE(Destroyed());
  EXPECT_TRUE(SentWithCode(cmd::kPluginRequest).empty());
  EXPECT_TRUE(SentWithCode(cmd::kSendRedirectResult).empty());
}

}  // namespace
}  // namespace transittest
