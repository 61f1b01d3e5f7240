// The explorer's own tests, on the stand-in scenario whose fault is known,
// and the regression cases: every shortest sequence the explorer reported
// on the transit flows, replayed with the kinds of violation it showed.
#include "tests/explorer/explorer.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/explorer/explained.h"

namespace explorer {
namespace {

class ExplorerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { GRunner = std::make_unique<tRunner>("transit_explorer_module"); }
  static void TearDownTestSuite() { GRunner.reset(); }

  static std::vector<std::string> Replay(const tFlow& Flow, const std::string& Text) {
    const auto Sequence = ParseSequence(Text);
    EXPECT_TRUE(Sequence) << Text;
    if (!Sequence) return {"(does not parse)"};
    return KindsOf(GRunner->Run(Flow, {*Sequence}, false).front());
  }

  static std::unique_ptr<tRunner> GRunner;
};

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
  };
  const auto Back = ParseSequence(SequenceText(Events));
  ASSERT_TRUE(Back);
  EXPECT_EQ(Events, *Back);
  for (const char* Wrong : {"busy out", "offline nobody", "reply TarNothing ok", "timer oneshot x"})
    EXPECT_FALSE(ParseEvent(Wrong)) << Wrong;
}

TEST_F(ExplorerTest, TheStandInWalkEndsCleanly) {
  EXPECT_EQ(std::vector<std::string>{}, Replay(StandInFlow(), StandInFlow().Walk));
}

TEST_F(ExplorerTest, FindsTheStandInFaultWithItsShortestSequence) {
  tExploreOptions Options;
  Options.Depth = 1;
  const tExploreReport Report = Explore(*GRunner, StandInFlow(), Options);
  EXPECT_EQ(Report.WalkLength, Report.WalkReached);
  EXPECT_GT(Report.States, 5u);
  EXPECT_EQ(1, Report.DepthReached);
  ASSERT_EQ(1u, Report.Findings.size());
  const tFinding& Finding = Report.Findings.begin()->second;
  EXPECT_EQ("out-node-left-seized", Finding.Violation.Kind);
  EXPECT_EQ(
      "incoming call; reply TarOpenSession ok; close request; makecall ok; "
      "reply TarCloseSession ok",
      SequenceText(Finding.Sequence));
  const tExplained* Explained = Explain("standin", Finding.Violation.Kind);
  ASSERT_NE(nullptr, Explained);
  EXPECT_FALSE(Explained->Accepted);
}

// A case the explorer reported: the flow, the sequence as it printed it and
// the kinds of violation that sequence shows today. A mend in the scenario
// changes the kinds; then the case and the lists in explained.cpp follow.
struct tRegression {
  const char* Flow;
  const char* Sequence;
  std::vector<std::string> Kinds;
};

const tRegression kRegressions[] = {
    {"standin",
     "incoming call; reply TarOpenSession ok; close request; makecall ok; "
     "reply TarCloseSession ok",
     {"out-node-left-seized"}},
};

TEST_F(ExplorerTest, ReportedSequencesShowTheSameViolations) {
  for (const tRegression& Case : kRegressions) {
    const tFlow* Flow = FindFlow(Case.Flow);
    ASSERT_NE(nullptr, Flow) << Case.Flow;
    try {
      EXPECT_EQ(Case.Kinds, Replay(*Flow, Case.Sequence)) << Case.Flow << ": " << Case.Sequence;
    } catch (const tScenarioMissing&) {
      ADD_FAILURE() << "no scenario for flow " << Case.Flow;
    }
  }
}

}  // namespace
}  // namespace explorer
