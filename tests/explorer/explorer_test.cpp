// The explorer's own tests, on the stand-in scenario whose fault is known,
// and the regression cases: every shortest sequence the explorer reported
// on the transit flows, replayed with the kinds of violation it showed.
#include "tests/explorer/explorer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>

#include "tests/explorer/explained.h"

namespace explorer {
namespace {

// Only the tests declared with TEST_F on this fixture need the scenario module. The event and
// check tests are plain TEST suites and never touch GRunner, so they also hold when no module can
// be loaded.
class ExplorerTest : public ::testing::Test {
 protected:
  // Built once before the first test of the suite and shared by its tests, not rebuilt for each of
  // them. Whatever the runner keeps between runs is therefore carried from one test to the next.
  static void SetUpTestSuite() { GRunner = std::make_unique<tRunner>("transit_explorer_module"); }
  // Released while the test program is still running normally, rather than left to the destruction
  // of static objects at exit, whose order across source files is not fixed.
  static void TearDownTestSuite() { GRunner.reset(); }

  // Turns a sequence in its printed form into the kinds of violation it shows, by parsing it,
  // playing it as the only session of a batch and reducing the result with KindsOf. The returned
  // list is sorted and free of duplicates, so callers can compare it directly with a list written
  // in that order.
  static std::vector<std::string> Replay(const tFlow& Flow, const std::string& Text) {
    const auto Sequence = ParseSequence(Text);
    // EXPECT and not ASSERT, because the fatal macros return without a value and so cannot be used
    // in a function that returns a vector.
    EXPECT_TRUE(Sequence) << Text;
    // The check above does not leave the function, so this return keeps the empty result from
    // being dereferenced. The text is no violation kind, so the caller's comparison fails as well,
    // even where an empty list was expected.
    if (!Sequence) return {"(does not parse)"};
    // One sequence goes in, so the front result is the one that belongs to it.
    return KindsOf(GRunner->Run(Flow, {*Sequence}, false).front());
  }

  static std::unique_ptr<tRunner> GRunner;
};

// The static member needs this definition outside the class. It stays null until SetUpTestSuite
// has run, so nothing may use it during static initialization.
std::unique_ptr<tRunner> ExplorerTest::GRunner;

TEST(ExplorerEventTest, NamesReadBackAsTheSameEvent) {
  const std::vector<tEvent> Events = {
      {eKind::Busy, 1, -5},
      {eKind::Connected, 0, 2},
      {eKind::TariffReply, 0x1004001E, static_cast<int32_t>(eTariffReply::ZeroGranted)},
      {eKind::Timer, 0, 120000},
      {eKind::Timer, 1, 1000},
      {eKind::MakeCallReply, static_cast<int32_t>(eMakeCallReply::Short)},
      {eKind::PluginReply, static_cast<int32_t>(ePluginReply::ForeignName)},
      {eKind::Redirect, -2},
      {eKind::TariffAnswers, static_cast<int32_t>(eTariffAnswer::AtOnce)},
      {eKind::MakeCallAnswer, static_cast<int32_t>(eMakeCallAnswer::RefuseNoLines)},
      {eKind::PluginRefuses},
      {eKind::RedirectResultRefuses},
      {eKind::UnknownTimer},
      {eKind::StaleTimer},
      {eKind::Offline, static_cast<int32_t>(eRole::None)},
      {eKind::Connected, static_cast<int32_t>(eRole::Released), static_cast<int32_t>(eRole::Out)},
      {eKind::PluginReply, static_cast<int32_t>(ePluginReply::Changed)},
      {eKind::Again, static_cast<int32_t>(eAgain::MakeCall)},
      {eKind::Again, static_cast<int32_t>(eAgain::Plugin)},
      {eKind::Again, 0x10040063},
      {eKind::ParamAnswer, static_cast<int32_t>(eParamAnswer::Negative)},
  };
  const auto Back = ParseSequence(SequenceText(Events));
  ASSERT_TRUE(Back);
  EXPECT_EQ(Events, *Back);
  for (const char* Wrong : {"busy out", "offline nobody", "reply TarNothing ok", "timer oneshot x",
                            "again TarNothing", "host param13 never"})
    EXPECT_FALSE(ParseEvent(Wrong)) << Wrong;
}

// The checks on calls made up of commands, without a module: each case is a
// few commands a session might send and the kinds they must give.
struct tSent {
  // The command code decides how the record is read. Field4 and Field8 are named after the byte
  // offsets at which KindsOfCall stores them, and they default to zero so that a case spells out
  // only what matters to it.
  uint32_t Code;
  int32_t Field4 = 0;
  int32_t Field8 = 0;
};

// Runs the checks without a module by playing both sides itself: the events go to a fresh model as
// the host's messages, the commands as the session's answers, and CheckCall judges what the model
// recorded.
std::vector<std::string> KindsOfCall(const std::vector<tEvent>& Events,
                                     const std::vector<tSent>& Commands) {
  // The first transit flow is "dial". Its walk is not played here; the model sees only the events
  // and commands given by the caller.
  tCallModel Model(TransitFlows().front());
  // The events come first because the end-of-call checks skip a node that was never seized.
  // Without the incoming call delivered beforehand, a call node that is never released would go
  // unnoticed.
  for (const tEvent& Event : Events) Model.Deliver(Event);
  for (const tSent& Sent : Commands) {
    // A zeroed record of 77 bytes, so every field a case does not set reads as zero. The first
    // four bytes hold the record's own size, the next two groups of four hold Field4 and Field8.
    // The fields are copied as bytes because the buffer is not typed.
    std::vector<uint8_t> Record(77, 0);
    const uint32_t Size = static_cast<uint32_t>(Record.size());
    std::memcpy(Record.data(), &Size, 4);
    std::memcpy(Record.data() + 4, &Sent.Field4, 4);
    std::memcpy(Record.data() + 8, &Sent.Field8, 4);
    // This command has a single byte at offset 4 instead of a 32-bit field. With Field4 = 1 the
    // byte becomes 1, which marks the timer as periodic, and the case expects the periodic kind
    // and not the one-shot kind.
    if (Sent.Code == 0x20020001) Record[4] = static_cast<uint8_t>(Sent.Field4);  // periodic flag
    // The closing notification is passed with no record at all, so the model must not read one for
    // this code.
    Model.OnCommand(Sent.Code, Sent.Code == 0x20010001 ? nullptr : Record.data());
  }
  // Wrapped in a run result only so that KindsOf can sort and reduce the kinds in the same way as
  // for a real run.
  tRunResult Result;
  Result.Violations = CheckCall(Model);
  return KindsOf(Result);
}

TEST(ExplorerCheckTest, NamesWhatAHostSeesWrong) {
  constexpr uint32_t kRelease = 0x20030001, kDisconnect = 0x20030005, kNotify = 0x20010001,
                     kStart = 0x20020001, kDial = 0x2003000A;
  const tEvent Call{eKind::IncomingCall};
  const std::vector<tSent> CallReleased = {{kDisconnect, kCallNode, 16}, {kRelease, kCallNode}};
  struct tCase {
    const char* Name;
    std::vector<tSent> Commands;
    std::vector<std::string> Kinds;
  };
  const tCase Cases[] = {
      {"released and notified", {CallReleased[0], CallReleased[1], {kNotify}}, {}},
      {"no closing notification", CallReleased, {"session-does-not-end"}},
      {"call node kept", {{0x20030004, kCallNode}, {kNotify}}, {"call-node-left-seized"}},
      {"call node never taken", {{kNotify}}, {"call-node-left-seized:never-taken"}},
      {"released without a cause",
       {{kDisconnect, kCallNode, 0}, {kRelease, kCallNode}, {kNotify}},
       {"call-node-released-without-cause"}},
      {"cause outside the table",
       {{kDisconnect, kCallNode, 99}, {kRelease, kCallNode}, {kNotify}},
       {"unknown-release-cause:99"}},
      {"released twice, then dialled",
       {CallReleased[0], CallReleased[1], {kRelease, kCallNode}, {kDial, kCallNode}, {kNotify}},
       {"command-after-release:ChanDial call", "node-released-twice:call"}},
      {"periodic timer kept",
       {{kStart, 1}, CallReleased[0], CallReleased[1], {kNotify}},
       {"periodic-timer-left-running"}},
      {"a command after the notification",
       {CallReleased[0], CallReleased[1], {kNotify}, {kRelease, kForeignNode}},
       {"command-after-close-notification:ChanRelease", "released-unknown-node"}},
  };
  for (const tCase& Case : Cases)
    EXPECT_EQ(Case.Kinds, KindsOfCall({Call}, Case.Commands)) << Case.Name;
}

// The baseline for the next test: the walk itself shows no violation, so what the explorer finds
// there comes from events that depart from it.
TEST_F(ExplorerTest, TheStandInWalkEndsCleanly) {
  EXPECT_EQ(std::vector<std::string>{}, Replay(StandInFlow(), StandInFlow().Walk));
}

TEST_F(ExplorerTest, FindsTheStandInFaultsWithTheirShortestSequences) {
  tExploreOptions Options;
  Options.Depth = 1;
  const tExploreReport Report = Explore(*GRunner, StandInFlow(), Options);
  EXPECT_EQ(Report.WalkLength, Report.WalkReached);
  EXPECT_GT(Report.States, 5u);
  EXPECT_EQ(1, Report.DepthReached);
  EXPECT_TRUE(Report.RootPairsMissed.empty());
  // The fault the stand-in keeps, and those of a scenario that trusts its
  // host, which the replies to no request show: a close-session reply
  // finishes it in any state, its close waits for the tariffing reply
  // however the host asks it to end, it closes no service.
  std::map<std::string, std::string> Shortest;
  for (const auto& [Kind, Finding] : Report.Findings)
    Shortest[Kind] = SequenceText(Finding.Sequence);
  const std::map<std::string, std::string> Expected = {
      {"call-node-left-seized", "incoming call; reply TarOpenSession ok; reply TarCloseSession ok"},
      {"call-node-left-seized:never-taken", "incoming call; reply TarCloseSession ok"},
      {"host-cannot-end-session", "incoming call; close request; close request; shutdown"},
      {"out-node-left-seized",
       "reply TarOpenSession ok; close request; makecall ok; reply TarCloseSession ok"},
      {"service-left-open", "reply TarCreateMTRService ok; close request"},
      {"tariff-session-left-open", "incoming call; reply TarCloseSession fail"},
  };
  EXPECT_EQ(Expected, Shortest);
  const tExplained* Explained = Explain("standin", "out-node-left-seized");
  ASSERT_NE(nullptr, Explained);
  EXPECT_FALSE(Explained->Accepted);
}

// A case the explorer reported: the flow, the sequence as it printed it and
// the kinds of violation that sequence shows today. A mend in the scenario
// changes the kinds; then the case and the lists in explained.cpp follow.
struct tRegression {
  // Must be a name that FindFlow knows, since an unknown one ends the whole regression test.
  const char* Flow;
  const char* Sequence;  // null: the flow's walk
  // The complete list, sorted and without duplicates. An empty list is a demand too: the sequence
  // must end with no violation at all.
  std::vector<std::string> Kinds;
};

const tRegression kRegressions[] = {
    {"standin",
     "incoming call; reply TarOpenSession ok; close request; makecall ok; "
     "reply TarCloseSession ok",
     {"out-node-left-seized"}},
    // The transit flows as they normally go end cleanly.
    {"dial", nullptr, {}},
    {"bridge", nullptr, {}},
    {"redirect", nullptr, {}},
    {"forbidden", nullptr, {}},
    {"unserved", nullptr, {}},
    // Depth 2 over the transit flows: for every kind found, the first case
    // that shows it. The answer time-out ends the call in the fixed order;
    // only the alert timer outlives it.
    {"dial",
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply TarAuthorize ok; "
     "reply TarGetEntranceEntry ok; makecall ok; ready out; reply TarCreateMTRService ok; dialing "
     "out; timer oneshot 30000; close request; reply TarCloseService ok; reply TarCloseSession ok",
     {"one-shot-timer-left-running"}},
    {"redirect",
     "redirect 0; batch; plugin setup; reply TarAuthorize ok; reply TarGetEntranceEntry ok; "
     "makecall ok; ready out; reply TarCreateMTRService ok; dialing out; timer oneshot 30000; "
     "close request; reply TarCloseService ok; reply TarCloseSession ok",
     {"one-shot-timer-left-running"}},
    {"dial",
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply TarAuthorize ok; "
     "reply TarGetEntranceEntry ok; makecall ok; shutdown; close request; reply TarCloseSession ok",
     {}},
    {"dial",
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply TarAuthorize ok; "
     "reply TarGetEntranceEntry ok; error call; makecall ok; close request; reply TarCloseSession "
     "ok",
     {"closing-order:out leg released after call leg released:seized-while-closing",
      "closing-order:out leg released after closing state entered:seized-while-closing"}},
    {"dial",
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply TarAuthorize "
     "ok; reply TarGetEntranceEntry ok; makecall ok; ready out; reply TarCreateMTRService ok; "
     "shutdown; ready released; close request; reply TarCloseService ok; reply TarCloseSession "
     "ok",
     {}},
    {"dial",
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply TarAuthorize "
     "ok; reply TarGetEntranceEntry ok; makecall ok; shutdown; connected call released; close "
     "request; reply TarCloseSession ok",
     {}},
    {"dial",
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply TarAuthorize ok; "
     "reply TarGetEntranceEntry ok; makecall ok; ready out; reply TarCreateMTRService ok; dialing "
     "out; close request; reply TarCloseService ok; reply TarCloseSession ok",
     {"one-shot-timer-left-running"}},
    {"dial",
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply TarAuthorize ok; "
     "reply TarGetEntranceEntry ok; makecall ok; ready out; reply TarCreateMTRService ok; dialing "
     "out; shutdown; close request; reply TarCloseService ok; reply TarCloseSession ok",
     {"one-shot-timer-left-running"}},
    {"dial",
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply TarAuthorize ok; "
     "reply TarGetEntranceEntry ok; makecall ok; ready out; reply TarCreateMTRService ok; dialing "
     "out; ready out; close request; reply TarCloseService ok; reply TarCloseSession ok",
     {"one-shot-timer-left-running"}},
    {"dial",
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply TarAuthorize ok; "
     "reply TarGetEntranceEntry ok; makecall ok; error out; close request; reply TarCloseSession "
     "ok",
     {"out-node-left-seized-after-error"}},
    {"dial",
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply TarAuthorize ok; "
     "reply TarGetEntranceEntry ok; makecall ok; error out; shutdown; close request; reply "
     "TarCloseSession ok",
     {"out-node-left-seized-after-error"}},
    {"dial",
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply TarAuthorize ok; "
     "reply TarGetEntranceEntry ok; makecall ok; ready out; error out; close request; reply "
     "TarCreateMTRService ok; reply TarCloseSession ok",
     {"out-node-left-seized-after-error", "service-left-open:created-while-closing"}},
    {"dial",
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply TarAuthorize ok; "
     "reply TarGetEntranceEntry ok; shutdown; close request; makecall ok; reply TarCloseSession ok",
     {"closing-order:out leg released after call leg released:seized-while-closing",
      "closing-order:out leg released after closing state entered:seized-while-closing"}},
    {"dial",
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply TarAuthorize ok; "
     "reply TarGetEntranceEntry ok; close request; makecall ok; reply TarCloseSession ok",
     {"closing-order:out leg released after call leg released:seized-while-closing",
      "closing-order:out leg released after closing state entered:seized-while-closing"}},
    {"dial",
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply TarAuthorize ok; "
     "reply TarGetEntranceEntry ok; makecall ok; ready out; reply TarCreateMTRService ok; ready "
     "out; close request; reply TarCloseService ok; reply TarCloseSession ok",
     {}},
    {"dial",
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply TarAuthorize ok; "
     "reply TarGetEntranceEntry ok; makecall ok; ready out; ready out; shutdown; close request; "
     "reply TarCreateMTRService ok; reply TarCloseSession ok",
     {"service-left-open:created-while-closing"}},
    {"dial",
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply TarAuthorize ok; "
     "reply TarGetEntranceEntry ok; makecall ok; ready out; ready out; close request; reply "
     "TarCreateMTRService ok; reply TarCloseSession ok",
     {"service-left-open:created-while-closing"}},
    {"redirect",
     "redirect 0; close request; reply TarCloseSession ok",
     {"call-node-left-seized:never-taken"}},
    {"redirect",
     "redirect 0; shutdown; close request; reply TarCloseSession ok",
     {"call-node-left-seized:never-taken"}},
    {"redirect",
     "redirect 0; close request; batch; close request; reply TarCloseSession ok",
     {"call-node-left-seized:never-taken"}},
    // Depth 4: the kinds that depth 2 does not reach, each by its first case.
    {"dial",
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply TarAuthorize "
     "ok; reply TarGetEntranceEntry ok; makecall ok; shutdown; ready released; close request; "
     "reply TarCloseSession ok",
     {}},
    {"dial",
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply TarAuthorize "
     "ok; reply TarGetEntranceEntry ok; error call; makecall ok; ready released; close "
     "request; reply TarCloseSession ok",
     {"closing-order:out leg released after call leg released:seized-while-closing",
      "closing-order:out leg released after closing state entered:seized-while-closing"}},
    {"dial",
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply TarAuthorize "
     "ok; reply TarGetEntranceEntry ok; makecall ok; shutdown; ready released; connected call "
     "released; close request; reply TarCloseSession ok",
     {}},
    {"dial",
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply TarAuthorize "
     "ok; reply TarGetEntranceEntry ok; offline call; makecall ok; connected call released; "
     "close request; reply TarCloseSession ok",
     {"closing-order:out leg released after closing state entered:seized-while-closing"}},
    {"dial",
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply TarAuthorize "
     "ok; reply TarGetEntranceEntry ok; offline call; makecall ok; error released; close "
     "request; reply TarCloseSession ok",
     {"closing-order:out leg released after closing state entered:seized-while-closing"}},
    {"dial",
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply TarAuthorize "
     "ok; reply TarGetEntranceEntry ok; makecall ok; shutdown; connected call released; error "
     "released; close request; reply TarCloseSession ok",
     {}},
    {"dial",
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply TarAuthorize "
     "ok; reply TarGetEntranceEntry ok; offline call; makecall ok; connected call released; "
     "error released; close request; reply TarCloseSession ok",
     {"closing-order:out leg released after closing state entered:seized-while-closing"}},
    {"dial",
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply TarAuthorize "
     "ok; reply TarGetEntranceEntry ok; makecall ok; shutdown; ready released; dialing "
     "released; close request; reply TarCloseSession ok",
     {}},
    {"dial",
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply TarAuthorize "
     "ok; reply TarGetEntranceEntry ok; makecall ok; shutdown; ready released; holded "
     "released; close request; reply TarCloseSession ok",
     {}},
    {"bridge",
     "calling number; incoming call; plugin setup; digit; reply TarOpenSession ok; reply "
     "TarAuthorize ok; reply TarGetEntranceEntry ok; makecall ok; shutdown; ready released; "
     "close request; reply TarCloseSession ok",
     {}},
    {"bridge",
     "calling number; incoming call; plugin setup; digit; reply TarOpenSession ok; reply "
     "TarAuthorize ok; reply TarGetEntranceEntry ok; error call; makecall ok; ready released; "
     "close request; reply TarCloseSession ok",
     {"closing-order:out leg released after call leg released:seized-while-closing",
      "closing-order:out leg released after closing state entered:seized-while-closing"}},
    {"redirect",
     "redirect 0; close request; host redirectresult refuse; batch; close request; reply "
     "TarCloseSession ok",
     {"call-node-left-seized:never-taken"}},
    {"redirect",
     "redirect 0; close request; shutdown; batch; close request; reply TarCloseSession ok",
     {"call-node-left-seized:never-taken"}},

    // Depth 5: the kinds that depth 4 does not reach.
    {"dial",
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply TarAuthorize "
     "ok; reply TarGetEntranceEntry ok; offline call; makecall ok; ready released; connected "
     "call released; close request; reply TarCloseSession ok",
     {"closing-order:out leg released after closing state entered:seized-while-closing"}},
    {"dial",
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply TarAuthorize "
     "ok; reply TarGetEntranceEntry ok; makecall ok; shutdown; ready released; connected call "
     "released; dialing released; close request; reply TarCloseSession ok",
     {}},
    {"dial",
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply TarAuthorize "
     "ok; reply TarGetEntranceEntry ok; makecall ok; shutdown; ready released; connected call "
     "released; holded released; close request; reply TarCloseSession ok",
     {}},
    {"dial",
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply TarAuthorize "
     "ok; reply TarGetEntranceEntry ok; offline call; makecall ok; ready released; dialing "
     "released; close request; reply TarCloseSession ok",
     {"closing-order:out leg released after closing state entered:seized-while-closing"}},
    {"dial",
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply TarAuthorize "
     "ok; reply TarGetEntranceEntry ok; offline call; makecall ok; ready released; offline "
     "released; close request; reply TarCloseSession ok",
     {"closing-order:out leg released after closing state entered:seized-while-closing"}},
    {"dial",
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply TarAuthorize "
     "ok; reply TarGetEntranceEntry ok; offline call; makecall ok; ready released; holded "
     "released; close request; reply TarCloseSession ok",
     {"closing-order:out leg released after closing state entered:seized-while-closing"}},
    {"dial",
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply TarAuthorize "
     "ok; reply TarGetEntranceEntry ok; makecall ok; shutdown; ready released; holded "
     "released; timer periodic 1000; close request; reply TarCloseSession ok",
     {}},
    {"bridge",
     "calling number; incoming call; plugin setup; digit; reply TarOpenSession ok; reply "
     "TarAuthorize ok; reply TarGetEntranceEntry ok; makecall ok; shutdown; ready released; "
     "connected call released; close request; reply TarCloseSession ok",
     {}},

    // Channel commands for no node (depth 3).
    {"dial",
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply TarAuthorize "
     "ok; reply TarGetEntranceEntry ok; makecall ok; shutdown; free released; close request; "
     "reply TarCloseSession ok",
     {}},
    {"dial",
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply TarAuthorize "
     "ok; reply TarGetEntranceEntry ok; offline call; makecall ok; free released; close "
     "request; reply TarCloseSession ok",
     {"closing-order:out leg released after closing state entered:seized-while-closing"}},
    // The generated catalogue (node roles, replies with no request, repeats,
    // the host's answers): the shortest case of each kind it found, each a
    // violation before its mend.
    // A report naming no line (-1) in a connected pair released node -1.
    {"dial", "calling number; incoming call; connected foreign none; close request", {}},
    // A late plug-in error ended the call through Close alone, the out leg left seized (fault 1).
    {"dial",
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply "
     "TarAuthorize ok; reply TarGetEntranceEntry ok; makecall ok; plugin dberror; close "
     "request; reply TarCloseSession ok",
     {}},
    // A connected report naming the out node twice released the held line (fault 4).
    {"dial",
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply "
     "TarAuthorize ok; reply TarGetEntranceEntry ok; makecall ok; connected out out; close "
     "request; reply TarCloseSession ok",
     {}},
    // A busy report for -1 counted as the out node's (fault 5).
    {"dial", "calling number; incoming call; busy none 0; close request", {}},
    // A ready report for -1 while seizing asked for a service (fault 5).
    {"dial",
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply "
     "TarAuthorize ok; reply TarGetEntranceEntry ok; ready none; close request; reply "
     "TarCloseSession ok",
     {}},
    // A second make-call result while seizing overwrote the held out node.
    {"dial",
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply "
     "TarAuthorize ok; reply TarGetEntranceEntry ok; makecall ok; makecall ok; close "
     "request; reply TarCloseSession ok",
     {}},
    // A late plug-in error left the service open (fault 1).
    {"dial",
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply "
     "TarAuthorize ok; reply TarGetEntranceEntry ok; makecall ok; ready out; reply "
     "TarCreateMTRService ok; plugin dberror; close request; reply TarCloseService ok; reply "
     "TarCloseSession ok",
     {}},
    // A setup reply while closing started the call again (fault 2).
    {"dial",
     "calling number; incoming call; reply TarCreateMTRService ok; close request; plugin "
     "setup; reply TarCloseService ok; reply TarOpenSession ok; reply TarCloseSession ok",
     {}},
    // A setup reply after the seizure ran the authorization again (fault 2).
    {"dial",
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply "
     "TarAuthorize ok; reply TarGetEntranceEntry ok; plugin setup; close request; reply "
     "TarCloseSession ok",
     {}},
    // A changed setup in the conversation sent the call back to collecting digits (fault 2).
    {"dial",
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply "
     "TarAuthorize ok; reply TarGetEntranceEntry ok; makecall ok; ready out; reply "
     "TarCreateMTRService ok; dialing out; free out; answer out; plugin changed; close "
     "request; reply TarStartService ok; reply TarCloseService ok; reply TarCloseSession ok",
     {}},
    // The shutdown message while closing asked the tariff session to close again (fault 8).
    {"dial", "reply TarOpenSession ok; close request; shutdown; reply TarCloseSession ok", {}},
    // A failed close-session reply that nothing asked for made the call forget its tariff session.
    {"dial",
     "calling number; incoming call; plugin setup; reply TarCloseSession fail; close "
     "request; reply TarOpenSession ok; reply TarCloseSession ok",
     {}},
    // Before the batch, a busy report for -1 counted as the call node's.
    {"redirect",
     "redirect 0; busy none 0; close request; reply TarCloseSession ok",
     {"call-node-left-seized:never-taken"}},
    // A failed close-session reply that nothing asked for made the call forget the tariff session
    // handed over with it.
    {"redirect",
     "redirect 0; reply TarCloseSession fail; close request; reply TarCloseSession ok",
     {"call-node-left-seized:never-taken"}},
    // An off-line report for -1 released node -1.
    {"dial", "calling number; incoming call; offline none; close request", {}},
    // A close-service reply that nothing asked for ended the call through Close alone: the out leg
    // after the call leg.
    {"dial",
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply "
     "TarAuthorize ok; reply TarGetEntranceEntry ok; makecall ok; reply TarCloseService ok; "
     "close request; reply TarCloseSession ok",
     {}},
    // A repeated make-call result for the line the call had released released it again.
    {"dial",
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply "
     "TarAuthorize ok; reply TarGetEntranceEntry ok; makecall ok; ready out; reply "
     "TarCreateMTRService ok; dialing out; free out; answer out; reply TarStartService ok; "
     "connected call out; timer periodic 1000; reply TarFixService ok; offline call; again "
     "makecall; close request; reply TarCloseService ok; reply TarCloseSession ok",
     {}},
    // The shutdown message while the tariff session's close was awaited did not end the session.
    {"dial", "reply TarOpenSession ok; close request; shutdown", {}},
    // A close-session reply that nothing asked for finished the call with its out node seized.
    {"dial",
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply "
     "TarAuthorize ok; reply TarGetEntranceEntry ok; makecall ok; reply TarCloseSession ok; "
     "close request; reply TarCloseSession ok",
     {}},
    // A failed close-service reply that nothing asked for left the service open.
    {"dial",
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply "
     "TarAuthorize ok; reply TarGetEntranceEntry ok; makecall ok; ready out; reply "
     "TarCreateMTRService ok; reply TarCloseService fail; close request; reply "
     "TarCloseService ok; reply TarCloseSession ok",
     {}},
    // A completing digit opened a second tariff session over the handed-over one (fault 3).
    {"redirect",
     "redirect -1; plugin changed; digit; close request; reply TarAuthorize ok; reply "
     "TarCloseSession ok",
     {}},
    // A negative answer time-out started a timer of -1000 ms (fault 6).
    {"dial",
     "host param13 negative; calling number; incoming call; plugin setup; reply "
     "TarOpenSession ok; reply TarAuthorize ok; reply TarGetEntranceEntry ok; makecall ok; "
     "ready out; reply TarCreateMTRService ok; dialing out; close request; reply "
     "TarCloseService ok; reply TarCloseSession ok",
     {"one-shot-timer-left-running"}},
    // A repeated make-call result for the held line released it (fault 7).
    {"dial",
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply "
     "TarAuthorize ok; reply TarGetEntranceEntry ok; makecall ok; ready out; again makecall; "
     "close request; reply TarCreateMTRService ok; reply TarCloseSession ok",
     {"service-left-open:created-while-closing"}},
    // A repeated close-service reply asked the tariff session to close again (fault 8).
    {"dial",
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply "
     "TarAuthorize ok; reply TarGetEntranceEntry ok; makecall ok; ready out; reply "
     "TarCreateMTRService ok; dialing out; free out; answer out; reply TarStartService ok; "
     "connected call out; offline call; reply TarCloseService ok; again TarCloseService; "
     "reply TarCloseSession ok",
     {}},
    // A repeated make-call result for the line the host had dropped after its error released it.
    {"dial",
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply "
     "TarAuthorize ok; reply TarGetEntranceEntry ok; makecall ok; error out; again makecall; "
     "close request; reply TarCloseSession ok",
     {"out-node-left-seized-after-error"}},
    // Depth 3: a result for no request gives a line back; the call's own
    // request then gets a copy of that result, which it takes for the
    // host seizing the line again, and releases the line at the end.
    {"dial",
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply "
     "TarAuthorize ok; makecall ok; reply TarGetEntranceEntry ok; again makecall; close "
     "request; makecall ok; reply TarCloseSession ok",
     {"command-after-release:ChanDisconnect out:stale-result",
      "node-released-twice:out:stale-result"}},
};

// The random walks find what the search finds at their depth, play every
// step as a sequence of its own, and choose the same walks from the same
// seed.
TEST_F(ExplorerTest, RandomWalksFindTheStandInFaultsAndRepeatFromTheirSeed) {
  tExploreOptions Options;
  Options.Depth = 2;
  Options.Samples = 3000;
  Options.Seed = 11;
  const tExploreReport First = SampleWalks(*GRunner, StandInFlow(), Options);
  EXPECT_TRUE(First.Sampled);
  EXPECT_GE(First.Sequences, Options.Samples);
  EXPECT_EQ(2, First.DepthReached);
  ASSERT_EQ(2u, First.PairsByDepth.size());
  EXPECT_GT(First.PairsByDepth[1], 0u);
  for (const char* Kind : {"out-node-left-seized", "service-left-open", "host-cannot-end-session"})
    EXPECT_EQ(1u, First.Findings.count(Kind)) << Kind;

  const tExploreReport Again = SampleWalks(*GRunner, StandInFlow(), Options);
  EXPECT_EQ(First.Sequences, Again.Sequences);
  ASSERT_EQ(First.Findings.size(), Again.Findings.size());
  for (const auto& [Kind, Finding] : First.Findings) {
    ASSERT_EQ(1u, Again.Findings.count(Kind)) << Kind;
    EXPECT_EQ(Finding.Count, Again.Findings.at(Kind).Count) << Kind;
    EXPECT_EQ(SequenceText(Finding.Sequence), SequenceText(Again.Findings.at(Kind).Sequence));
  }
}

TEST_F(ExplorerTest, ReportedSequencesShowTheSameViolations) {
  for (const tRegression& Case : kRegressions) {
    const tFlow* Flow = FindFlow(Case.Flow);
    // Fatal, because the flow is dereferenced below. It leaves the test, so the entries after it
    // are not replayed.
    ASSERT_NE(nullptr, Flow) << Case.Flow;
    // The exception is caught inside the loop, so a missing scenario fails its own entries while
    // the other flows are still checked.
    try {
      const std::string Sequence = Case.Sequence ? Case.Sequence : Flow->Walk;
      // The flow and the full sequence are printed on a mismatch, which is enough to replay the
      // case on its own.
      EXPECT_EQ(Case.Kinds, Replay(*Flow, Sequence)) << Case.Flow << ": " << Sequence;
    } catch (const tScenarioMissing&) {
      ADD_FAILURE() << "no scenario for flow " << Case.Flow;
    }
  }
}

}  // namespace
}  // namespace explorer
