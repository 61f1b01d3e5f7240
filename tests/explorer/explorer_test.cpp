// The explorer's own tests, on the stand-in scenario whose fault is known,
// and the regression cases: every shortest sequence the explorer reported
// on the transit flows, replayed with the kinds of violation it showed.
#include "tests/explorer/explorer.h"

#include <gtest/gtest.h>

#include <cstring>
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

// Regression cases and findings are stored as text, so a sequence is only worth reporting if the
// text reads back as exactly the events that were played. The test goes from events to text and
// back and compares the events, not the wording.
TEST(ExplorerEventTest, NamesReadBackAsTheSameEvent) {
  // The list mixes events with no argument, one and two, negative values such as -5 and -2, and
  // both values of the first timer argument. An event kind whose text drops or reorders an
  // argument fails the comparison below. A new kind of event should get an entry here.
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
  };
  const auto Back = ParseSequence(SequenceText(Events));
  // Fatal, since the next line dereferences the result.
  ASSERT_TRUE(Back);
  EXPECT_EQ(Events, *Back);
  // Each text starts with the word of a real event and goes wrong later: nothing after the node,
  // an unknown party, an unknown request, and a duration that is no number. The parser must refuse
  // the whole event rather than fill the gap with a default.
  for (const char* Wrong : {"busy out", "offline nobody", "reply TarNothing ok", "timer oneshot x"})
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

// Each case states the complete list of kinds, so it also proves that no other check fires on the
// same commands. The lists must be written in sorted order, as KindsOf returns them:
// "command-after-release" stands before "node-released-twice" although the second release is sent
// before the dialling.
TEST(ExplorerCheckTest, NamesWhatAHostSeesWrong) {
  // Written out as numbers rather than taken from the header with the command codes, so these
  // constants have to be changed by hand if the codes do.
  constexpr uint32_t kRelease = 0x20030001, kDisconnect = 0x20030005, kNotify = 0x20010001,
                     kStart = 0x20020001, kDial = 0x2003000A;
  // Puts the call node in the seized state, which makes its release an obligation in every case
  // below.
  const tEvent Call{eKind::IncomingCall};
  // The smallest proper release of the call node: a disconnect with cause 16, which is in the
  // table of known causes, and then the release. The cases build on it by adding, dropping or
  // replacing a step. With cause 0 the disconnect no longer counts as giving a cause, and with 99
  // it counts but is reported as unknown.
  const std::vector<tSent> CallReleased = {{kDisconnect, kCallNode, 16}, {kRelease, kCallNode}};
  struct tCase {
    const char* Name;
    std::vector<tSent> Commands;
    std::vector<std::string> Kinds;
  };
  // Two neighbouring cases differ only in whether a command names the call node before the end.
  // Any such command makes the node taken, so it is merely left seized; with the notification
  // alone it gets the ":never-taken" kind. The case without a notification expects one kind
  // because the end-of-call checks do not run for a call that has not ended.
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
       {"command-after-close-notification:ChanRelease"}},
  };
  // The case name is printed on a mismatch, and EXPECT lets the remaining cases run.
  for (const tCase& Case : Cases)
    EXPECT_EQ(Case.Kinds, KindsOfCall({Call}, Case.Commands)) << Case.Name;
}

// The baseline for the next test: the walk itself shows no violation, so what the explorer finds
// there comes from events that depart from it.
TEST_F(ExplorerTest, TheStandInWalkEndsCleanly) {
  EXPECT_EQ(std::vector<std::string>{}, Replay(StandInFlow(), StandInFlow().Walk));
}

// Checks the whole chain of search, replay and checks on a fault that is known beforehand,
// including that the sequence found is a shortest one and that the list of explained violations
// knows it.
TEST_F(ExplorerTest, FindsTheStandInFaultWithItsShortestSequence) {
  tExploreOptions Options;
  // One event beyond a walk prefix is enough. The fault starts from the first two walk events,
  // adds the close request, and the two replies that follow only answer requests already sent.
  Options.Depth = 1;
  const tExploreReport Report = Explore(*GRunner, StandInFlow(), Options);
  // If the module left the walk early, later prefixes would not be proper starting points and the
  // search would cover less than it seems to.
  EXPECT_EQ(Report.WalkLength, Report.WalkReached);
  // A loose lower bound, as the walk alone has five events. An exact number would change with each
  // new kind of event offered.
  EXPECT_GT(Report.States, 5u);
  EXPECT_EQ(1, Report.DepthReached);
  // The one fault, alone or after the shutdown message.
  for (const auto& [Kind, Finding] : Report.Findings)
    EXPECT_EQ(0u, Kind.rfind("out-node-left-seized", 0)) << Kind;
  // The lookup needs the exact kind without a suffix. Variants with a suffix are separate keys in
  // the map; the loop above accepts them, but they do not satisfy this test.
  const auto Found = Report.Findings.find("out-node-left-seized");
  // Fatal, because the iterator is dereferenced next.
  ASSERT_NE(Report.Findings.end(), Found);
  const tFinding& Finding = Found->second;
  // The out node is seized by the makecall reply that arrives after the close request and is then
  // never released. The text is compared in full, so a change in the order in which the search
  // offers events can alter it where several sequences are equally short.
  EXPECT_EQ(
      "incoming call; reply TarOpenSession ok; close request; makecall ok; "
      "reply TarCloseSession ok",
      SequenceText(Finding.Sequence));
  const tExplained* Explained = Explain("standin", Finding.Violation.Kind);
  ASSERT_NE(nullptr, Explained);
  // The fault has to be listed, but as a known one and not as accepted behaviour.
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

// Long sequences are split into adjacent literals, often in the middle of an event, and the
// compiler joins them without a separator. The space at the end of a piece is therefore part of
// the text: "dialing " and "out" would otherwise become "dialingout". Kinds in one entry share a
// suffix such as ":seized-while-closing" because CheckCall appends it to every violation of the
// call.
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
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply TarAuthorize ok; "
     "reply TarGetEntranceEntry ok; makecall ok; ready out; reply TarCreateMTRService ok; "
     "shutdown; ready out; close request; reply TarCloseService ok; reply TarCloseSession ok",
     {}},
    {"dial",
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply TarAuthorize ok; "
     "reply TarGetEntranceEntry ok; makecall ok; shutdown; connected call out; close request; "
     "reply TarCloseSession ok",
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
     {"out-node-left-seized-after-error:created-while-closing",
      "service-left-open:created-while-closing"}},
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
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply TarAuthorize ok; "
     "reply TarGetEntranceEntry ok; makecall ok; shutdown; ready out; close request; reply "
     "TarCloseSession ok",
     {}},
    {"dial",
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply TarAuthorize ok; "
     "reply TarGetEntranceEntry ok; error call; makecall ok; ready out; close request; reply "
     "TarCloseSession ok",
     {"closing-order:out leg released after call leg released:seized-while-closing",
      "closing-order:out leg released after closing state entered:seized-while-closing"}},
    {"dial",
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply TarAuthorize ok; "
     "reply TarGetEntranceEntry ok; makecall ok; shutdown; ready out; connected call out; close "
     "request; reply TarCloseSession ok",
     {}},
    {"dial",
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply TarAuthorize ok; "
     "reply TarGetEntranceEntry ok; offline call; makecall ok; connected call out; close request; "
     "reply TarCloseSession ok",
     {"closing-order:out leg released after closing state entered:seized-while-closing"}},
    {"dial",
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply TarAuthorize ok; "
     "reply TarGetEntranceEntry ok; offline call; makecall ok; error out; close request; reply "
     "TarCloseSession ok",
     {"closing-order:out leg released after closing state entered:seized-while-closing"}},
    {"dial",
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply TarAuthorize ok; "
     "reply TarGetEntranceEntry ok; makecall ok; shutdown; connected call out; error out; close "
     "request; reply TarCloseSession ok",
     {}},
    {"dial",
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply TarAuthorize ok; "
     "reply TarGetEntranceEntry ok; offline call; makecall ok; connected call out; error out; "
     "close request; reply TarCloseSession ok",
     {"closing-order:out leg released after closing state entered:seized-while-closing"}},
    {"dial",
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply TarAuthorize ok; "
     "reply TarGetEntranceEntry ok; makecall ok; shutdown; ready out; dialing out; close request; "
     "reply TarCloseSession ok",
     {}},
    {"dial",
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply TarAuthorize ok; "
     "reply TarGetEntranceEntry ok; makecall ok; shutdown; ready out; holded out; close request; "
     "reply TarCloseSession ok",
     {}},
    {"bridge",
     "calling number; incoming call; plugin setup; digit; reply TarOpenSession ok; reply "
     "TarAuthorize ok; reply TarGetEntranceEntry ok; makecall ok; shutdown; ready out; close "
     "request; reply TarCloseSession ok",
     {}},
    {"bridge",
     "calling number; incoming call; plugin setup; digit; reply TarOpenSession ok; reply "
     "TarAuthorize ok; reply TarGetEntranceEntry ok; error call; makecall ok; ready out; close "
     "request; reply TarCloseSession ok",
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
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply TarAuthorize ok; "
     "reply TarGetEntranceEntry ok; offline call; makecall ok; ready out; connected call out; "
     "close request; reply TarCloseSession ok",
     {"closing-order:out leg released after closing state entered:seized-while-closing"}},
    {"dial",
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply TarAuthorize ok; "
     "reply TarGetEntranceEntry ok; makecall ok; shutdown; ready out; connected call out; dialing "
     "out; close request; reply TarCloseSession ok",
     {}},
    {"dial",
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply TarAuthorize ok; "
     "reply TarGetEntranceEntry ok; makecall ok; shutdown; ready out; connected call out; holded "
     "out; close request; reply TarCloseSession ok",
     {}},
    {"dial",
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply TarAuthorize ok; "
     "reply TarGetEntranceEntry ok; offline call; makecall ok; ready out; dialing out; close "
     "request; reply TarCloseSession ok",
     {"closing-order:out leg released after closing state entered:seized-while-closing"}},
    {"dial",
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply TarAuthorize ok; "
     "reply TarGetEntranceEntry ok; offline call; makecall ok; ready out; offline out; close "
     "request; reply TarCloseSession ok",
     {"closing-order:out leg released after closing state entered:seized-while-closing"}},
    {"dial",
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply TarAuthorize ok; "
     "reply TarGetEntranceEntry ok; offline call; makecall ok; ready out; holded out; close "
     "request; reply TarCloseSession ok",
     {"closing-order:out leg released after closing state entered:seized-while-closing"}},
    {"dial",
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply TarAuthorize ok; "
     "reply TarGetEntranceEntry ok; makecall ok; shutdown; ready out; holded out; timer periodic "
     "1000; close request; reply TarCloseSession ok",
     {}},
    {"bridge",
     "calling number; incoming call; plugin setup; digit; reply TarOpenSession ok; reply "
     "TarAuthorize ok; reply TarGetEntranceEntry ok; makecall ok; shutdown; ready out; connected "
     "call out; close request; reply TarCloseSession ok",
     {}},

    // Channel commands for no node (depth 3).
    {"dial",
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply TarAuthorize ok; "
     "reply TarGetEntranceEntry ok; makecall ok; shutdown; free out; close request; reply "
     "TarCloseSession ok",
     {}},
    {"dial",
     "calling number; incoming call; plugin setup; reply TarOpenSession ok; reply TarAuthorize ok; "
     "reply TarGetEntranceEntry ok; offline call; makecall ok; free out; close request; reply "
     "TarCloseSession ok",
     {"closing-order:out leg released after closing state entered:seized-while-closing"}},
};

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
