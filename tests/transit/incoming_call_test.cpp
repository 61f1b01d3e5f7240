// A transit call from its opening to the seizure of the out node, through
// the exports of a module carrying the scenario.
#include <gtest/gtest.h>

#include "tests/transit/transit_fixture.h"

namespace transittest {
namespace {

TEST_F(TransitTest, NormalCallReachesTheSeizureOfAnOutNodeInOrder) {
  CallUpToSeizure("123");
  const std::vector<uint32_t> Expected = {
      cmd::kStartTimer,
      cmd::kStartTimer,  // Open
      cmd::kPluginRequest,
      cmd::kKillTimer,
      cmd::kStartTimer,  // call info
      cmd::kChanPlay,
      cmd::kTarOpenSession,
      cmd::kKillTimer,
      cmd::kStartTimer,  // setup
      cmd::kKillTimer,
      cmd::kStartTimer,
      cmd::kTarAuthorize,
      cmd::kKillTimer,
      cmd::kStartTimer,  // tariff session
      cmd::kTarGetEntranceEntry,
      cmd::kKillTimer,
      cmd::kStartTimer,  // authorized
      cmd::kChanMakeCall,
      cmd::kKillTimer,
      cmd::kStartTimer,  // recoded
  };
  EXPECT_EQ(Expected, Codes());

  auto MakeCall = EmptyRecord<tMakeCallRec>();
  MakeCall.CallNode = kCallNode;
  MakeCall.CallerValue = 1;
  MakeCall.OutNode = -1;
  MakeCall.AONIndex = -1;
  MakeCall.Category = -1;
  CopyText(MakeCall.Number, sizeof MakeCall.Number, "7123", 63);
  MakeCall.Flag101 = 1;
  MakeCall.Flag102 = 1;
  CopyText(MakeCall.CallRootName, sizeof MakeCall.CallRootName, "Root", 63);
  ASSERT_EQ(1u, SentWithCode(cmd::kChanMakeCall).size());
  EXPECT_EQ(BytesOf(MakeCall), SentWithCode(cmd::kChanMakeCall)[0].Record);
  EXPECT_TRUE(Logged("State=\"" + std::string("Захват исх. канала"_cp1251) + "\""));
}

}  // namespace
}  // namespace transittest
