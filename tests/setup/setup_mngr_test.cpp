// The setup manager and its holder: reading the groups, the stop rule, the
// refusal and the partial failure, first-match lookups, the default
// outgoing group, copies handed to sessions, and bad setup texts.
#include "setup/setup_mngr.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "boundary/record_helpers.h"
#include "example_setups.h"
#include "platform/codepage.h"
#include "setup/dial_mask.h"
#include "setup/setup_mngr_holder.h"

namespace {

// Takes the same two steps for a whole text: split into lines, then parse. The result is the
// manager's verdict, false for a refusal or a parse cut short.
bool Load(tATSSetupMNGR& Manager, const std::string& Text) {
  return Manager.LoadFromStrings(SplitSetupLines(Text));
}

// Folds both outcomes into one number: the group's number when found, otherwise -100 minus the
// status. Status starts at -1, so a lookup that failed without setting it would show up as -99.
int32_t IncomingGroupOf(const tATSSetupMNGR& Manager, int32_t Node) {
  tATSIncomingCallParams Params;
  int32_t Status = -1;
  return Manager.GetIncomingParams(Node, Params, Status) ? Params.GroupNumber : -100 - Status;
}

// Leaves the result of the lookup aside, because it is false for a disabled mask even though the
// group was found and filled in. A node that no group holds comes back as -1, the number of the
// default group.
int32_t OutgoingGroupOf(const tATSSetupMNGR& Manager, int32_t Node) {
  tATSOutgoingCallParams Params;
  Manager.GetOutgoingParams(Node, Params, 1);
  return Params.GroupNumber;
}

// The expected values follow kTypicalSetup line by line, so a change to that text has to be
// carried over here. Together they separate three situations: a key that is missing gets its
// default, a key written empty stays empty for text values, and an unreadable or out-of-range
// number falls back to the default.
TEST(SetupMngr, ReadsEveryKeyOfTheGroupsWithTheirDefaults) {
  tATSSetupMNGR Manager;
  ASSERT_TRUE(Load(Manager, kTypicalSetup));
  EXPECT_TRUE(Manager.Ready());
  EXPECT_TRUE(Manager.FLoaded);
  // The sizes are asserted because the checks below index into the lists.
  ASSERT_EQ(Manager.IncomingGroups().size(), 3u);
  ASSERT_EQ(Manager.OutgoingGroups().size(), 2u);

  const tATSIncomingCallParams& In1 = Manager.IncomingGroups()[0].Group;
  // The key of an entry is the group's node list as text.
  EXPECT_EQ(Manager.IncomingGroups()[0].Key, "0-10");
  EXPECT_EQ(In1.GroupNumber, 1);
  EXPECT_EQ(In1.Name, "Городские линии"_cp1251);
  EXPECT_EQ(In1.Masks, (std::vector<std::string>{"8xxxx", "123"}));
  EXPECT_EQ(In1.IncomingTimeOut, 5000);
  EXPECT_FALSE(In1.IgnoreMask);
  EXPECT_TRUE(In1.UseBridge);
  EXPECT_EQ(In1.Prefix, "7");
  EXPECT_EQ(In1.SynthezCall, "1,2");
  EXPECT_EQ(In1.SynthezFree, "");  // written empty: not the default
  EXPECT_EQ(In1.SynthezBuzy, "$0001");
  EXPECT_EQ(In1.SynthezDial, "$0002");
  EXPECT_EQ(In1.SynthezNoRoot, "$0003");
  EXPECT_EQ(In1.AuthorType, 1);
  EXPECT_EQ(In1.AuthorParam, "4951234567");

  const tATSIncomingCallParams& In2 = Manager.IncomingGroups()[1].Group;
  EXPECT_EQ(In2.Name, "");          // empty value, not "NoName_2"
  EXPECT_EQ(In2.Masks.size(), 2u);  // MasksCount $2
  EXPECT_FALSE(In2.IgnoreMask);     // yes is no integer
  EXPECT_EQ(In2.AuthorType, 0);     // 3 is out of range
  EXPECT_EQ(In2.SynthezCall, "$0003");

  const tATSIncomingCallParams& In3 = Manager.IncomingGroups()[2].Group;
  EXPECT_EQ(In3.Name, "NoName_3");
  EXPECT_TRUE(In3.Masks.empty());  // MasksCount two
  EXPECT_TRUE(In3.IgnoreMask);     // 2
  EXPECT_EQ(In3.AuthorType, 0);    // -1

  const tATSOutgoingCallParams& Out1 = Manager.OutgoingGroups()[0].Group;
  EXPECT_EQ(Out1.Name, "Межгород"_cp1251);
  EXPECT_EQ(Out1.AlertTimeOut, 30000);
  EXPECT_EQ(Out1.DialDelayTimeOut, 500);
  EXPECT_TRUE(Out1.UniDeleayTimeOut);
  // MasksCount 3 with Masks_3 missing: the third sends the number as received.
  EXPECT_EQ(Out1.Masks, (std::vector<std::string>{"[1]8(2-)", "DISABLED", "[1](1-)"}));

  // A group with few keys shows the outgoing defaults: alert time-out -1, dial delay 0, the flag
  // off and no masks.
  const tATSOutgoingCallParams& Out2 = Manager.OutgoingGroups()[1].Group;
  EXPECT_EQ(Out2.GroupNumber, 2);
  EXPECT_EQ(Out2.Name, "NoName_2");
  EXPECT_EQ(Out2.AlertTimeOut, -1);
  EXPECT_EQ(Out2.DialDelayTimeOut, 0);
  EXPECT_FALSE(Out2.UniDeleayTimeOut);
  EXPECT_TRUE(Out2.Masks.empty());
}

// Each load replaces the groups of the one before, so one manager serves for all the steps. A
// default incoming group covers "0-2047", which is the very text that ends the reading; that is
// why a count of 3 without sections yields one group.
TEST(SetupMngr, GroupCountsAndTheIncomingStopRule) {
  tATSSetupMNGR Manager;
  // No Common section: accepted, no groups, no node served.
  ASSERT_TRUE(Load(Manager, "[Incoming_1]\nNodes=1-5\n"));
  EXPECT_TRUE(Manager.IncomingGroups().empty());
  EXPECT_EQ(IncomingGroupOf(Manager, 3), -100 - ipsNodeNotServed);

  // Incoming = 3 without sections: one default group; 2 and 3 are not made.
  ASSERT_TRUE(Load(Manager, "[Common]\nIncoming=3\n"));
  ASSERT_EQ(Manager.IncomingGroups().size(), 1u);
  const tATSIncomingCallParams& Group = Manager.IncomingGroups()[0].Group;
  EXPECT_EQ(Group.Name, "NoName_1");
  EXPECT_EQ(Group.Nodes, "0-2047");
  EXPECT_TRUE(Group.Masks.empty());
  EXPECT_FALSE(Group.IgnoreMask);

  // An incoming group holding exactly "0-2047" ends the reading; the same
  // nodes written otherwise do not.
  ASSERT_TRUE(
      Load(Manager,
           "[Common]\nIncoming=2\nOutgoing=2\n[Incoming_1]\nNodes=0-2047\n"
           "[Incoming_2]\nNodes=3000\n[Outgoing_1]\nNodes=0-2047\n[Outgoing_2]\nNodes=5\n"));
  EXPECT_EQ(Manager.IncomingGroups().size(), 1u);
  // Node 3000 is written in Incoming_2, but reading ended at the first group.
  EXPECT_EQ(IncomingGroupOf(Manager, 3000), -100 - ipsNodeNotServed);
  ASSERT_EQ(Manager.OutgoingGroups().size(), 2u);  // outgoing reading has no stop rule
  EXPECT_EQ(OutgoingGroupOf(Manager, 5), 1);       // but group 2 is never reached

  ASSERT_TRUE(Load(Manager,
                   "[Common]\nIncoming=2\n[Incoming_1]\nNodes=0 - 2047\n"
                   "[Incoming_2]\nNodes=3000\n"));
  // The stop rule compares text, not nodes. With blanks around the "-" the list falls into
  // separate items and holds just 0 and 2047, so the second group is read and serves 3000.
  EXPECT_EQ(Manager.IncomingGroups().size(), 2u);
  EXPECT_EQ(IncomingGroupOf(Manager, 3000), 2);
}

// The later [Incoming_1] replaces the earlier one whole, although their case differs. NAME=first
// is lost with it, and the name falls back to NoName_1.
TEST(SetupMngr, LowerCaseSectionsAndKeysAndTheLastOfAName) {
  tATSSetupMNGR Manager;
  ASSERT_TRUE(Load(Manager,
                   "[COMMON]\nINCOMING=1\n[incoming_1]\nnodes=1-3\nNAME=first\n"
                   "[Incoming_1]\nNodes=7\n"));
  ASSERT_EQ(Manager.IncomingGroups().size(), 1u);
  EXPECT_EQ(Manager.IncomingGroups()[0].Key, "7");
  EXPECT_EQ(Manager.IncomingGroups()[0].Group.Name, "NoName_1");  // sections are not merged
}

// A refusal is decided before the groups are touched, so the manager stays in the state it had:
// not ready if nothing was loaded, or answering from the old groups. An absent UpdateProcess is
// accepted, but one written with an empty value is not.
TEST(SetupMngr, UpdateProcessOtherThanOffRefusesTheText) {
  tATSSetupMNGR Manager;
  tATSIncomingCallParams Params;
  // A value other than the default, to show that a lookup on a manager that is not ready resets
  // the record. A node that is merely not served leaves the record alone, as the incoming lookup
  // test checks.
  Params.IncomingTimeOut = 99;
  int32_t Status = -1;
  EXPECT_FALSE(Manager.GetIncomingParams(1, Params, Status));  // before any load
  EXPECT_EQ(Status, ipsNotReady);
  EXPECT_EQ(Params.IncomingTimeOut, 0);

  EXPECT_FALSE(Load(Manager, "[Common]\nUpdateProcess=On\nIncoming=1\n"));
  EXPECT_FALSE(Manager.Ready());
  EXPECT_FALSE(Manager.FLoaded);
  EXPECT_FALSE(Manager.GetIncomingParams(1, Params, Status));
  EXPECT_EQ(Status, ipsNotReady);

  ASSERT_TRUE(Load(Manager, kTypicalSetup));
  // The comparison is sensitive to case, unlike the names of sections and keys, so "off" and "OFF"
  // refuse.
  for (const char* Value : {"On", "off", "OFF", "", "Off "}) {
    SCOPED_TRACE(Value);
    // "Off " is stripped to "Off" and accepted; every other value refuses.
    const bool Accepted = std::string(Value) == "Off ";
    // The new text has one group with node 500 only, so three groups and an answer for node 25 can
    // come from nothing but the earlier load.
    EXPECT_EQ(Load(Manager, std::string("[Common]\nIncoming=1\nUpdateProcess=") + Value +
                                "\n[Incoming_1]\nNodes=500\n"),
              Accepted);
    if (!Accepted) {
      EXPECT_EQ(Manager.IncomingGroups().size(), 3u);  // the old groups keep answering
      EXPECT_EQ(IncomingGroupOf(Manager, 25), 2);
    }
    // The accepted text has replaced the groups, so the typical setup is loaded again to give
    // every round the same start.
    ASSERT_TRUE(Load(Manager, kTypicalSetup));
  }
}

// A negative MasksCount stops the parse at once. Incoming groups are read first, so both of them
// survive; Outgoing_1 is kept, the faulty Outgoing_2 is dropped and Outgoing_3 is not reached.
// Unlike a refusal, this does replace the old groups. FLoaded and Ready keep their earlier values,
// which is why the three blocks start from different states.
TEST(SetupMngr, NegativeMasksCountEndsTheParseWithTheGroupsReadSoFar) {
  const std::string Text =
      "[Common]\nIncoming=2\nOutgoing=3\n[Incoming_1]\nNodes=1\n[Incoming_2]\nNodes=2\n"
      "[Outgoing_1]\nNodes=10\n[Outgoing_2]\nNodes=20\nMasksCount=-1\n[Outgoing_3]\nNodes=30\n";
  {
    tATSSetupMNGR Manager;  // Empty: stays so
    EXPECT_FALSE(Load(Manager, Text));
    EXPECT_EQ(Manager.IncomingGroups().size(), 2u);
    ASSERT_EQ(Manager.OutgoingGroups().size(), 1u);
    EXPECT_EQ(Manager.OutgoingGroups()[0].Group.GroupNumber, 1);
    EXPECT_FALSE(Manager.FLoaded);
    EXPECT_FALSE(Manager.Ready());
    // Two incoming groups are present, yet the lookup refuses: readiness decides, not the contents
    // of the list.
    EXPECT_EQ(IncomingGroupOf(Manager, 1), -100 - ipsNotReady);
  }
  {
    tATSSetupMNGR Manager;  // Loaded: stays so, answering from the partial groups
    ASSERT_TRUE(Load(Manager, kTypicalSetup));
    EXPECT_FALSE(Load(Manager, Text));
    EXPECT_TRUE(Manager.FLoaded);
    EXPECT_TRUE(Manager.Ready());
    // Node 2 is answered by the second group of the new text, so the partial groups have taken the
    // place of the typical ones.
    EXPECT_EQ(IncomingGroupOf(Manager, 2), 2);
    EXPECT_EQ(OutgoingGroupOf(Manager, 10), 1);
    // Outgoing_3 was not read, so its node falls to the default group.
    EXPECT_EQ(OutgoingGroupOf(Manager, 30), -1);
  }
  {
    tATSSetupMNGR Manager;  // Stale: stays so
    ASSERT_TRUE(Load(Manager, kTypicalSetup));
    // Set by hand, since the flag is a public field; it does not affect whether lookups are
    // answered.
    Manager.FLoaded = false;
    EXPECT_EQ(IncomingGroupOf(Manager, 25), 2);  // a stale manager still answers
    EXPECT_FALSE(Load(Manager, "[Common]\nIncoming=1\n[Incoming_1]\nMasksCount=-5\n"));
    EXPECT_FALSE(Manager.FLoaded);
    // The first incoming group is already faulty, so nothing is kept. The outgoing list is empty
    // as well, which shows that both old lists are cleared and not only the one being read.
    EXPECT_TRUE(Manager.IncomingGroups().empty());
    EXPECT_TRUE(Manager.OutgoingGroups().empty());
    ASSERT_TRUE(Load(Manager, kTypicalSetup));
    // A complete load is what sets the flag again.
    EXPECT_TRUE(Manager.FLoaded);
  }
}

// Order in the text decides when lists overlap: node 5 is in both groups and goes to the first.
TEST(SetupMngr, IncomingLookupTakesTheFirstGroupHoldingTheNode) {
  tATSSetupMNGR Manager;
  ASSERT_TRUE(Load(Manager,
                   "[Common]\nIncoming=2\n[Incoming_1]\nNodes=0-10\n"
                   "[Incoming_2]\nNodes=5, 1-2\n"));
  EXPECT_EQ(IncomingGroupOf(Manager, 5), 1);
  EXPECT_EQ(IncomingGroupOf(Manager, 11), -100 - ipsNodeNotServed);

  ASSERT_TRUE(Load(Manager, "[Common]\nIncoming=1\n[Incoming_1]\nNodes=1 2\n"));
  tATSIncomingCallParams Params;
  // A marker to show that a lookup for a node not served leaves the caller's record unchanged.
  Params.Name = "kept";
  int32_t Status = -1;
  EXPECT_FALSE(Manager.GetIncomingParams(3, Params, Status));
  EXPECT_EQ(Status, ipsNodeNotServed);
  EXPECT_EQ(Params.Name, "kept");
  EXPECT_TRUE(Manager.GetIncomingParams(2, Params, Status));
  EXPECT_EQ(Status, ipsFound);
  EXPECT_EQ(Params.Name, "NoName_1");
}

// Masks are numbered from 1. The lookup hands over a single mask, the chosen one, in place of the
// group's list; an index outside 1 to 3 gives "[1](1-)", the number as received. Only a chosen
// mask of DISABLED makes the result false.
TEST(SetupMngr, OutgoingLookupSelectsOneMask) {
  tATSSetupMNGR Manager;
  ASSERT_TRUE(Load(Manager, kTypicalSetup));
  tATSOutgoingCallParams Params;
  const struct {
    int32_t MaskIndex;
    const char* Mask;
    bool Result;
  } Cases[] = {{1, "[1]8(2-)", true}, {2, "DISABLED", false}, {3, "[1](1-)", true},
               {4, "[1](1-)", true},  {0, "[1](1-)", true},   {-1, "[1](1-)", true}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.MaskIndex);
    EXPECT_EQ(Manager.GetOutgoingParams(150, Params, Case.MaskIndex), Case.Result);
    // Params is used again for each case, so this also shows that the mask replaces the previous
    // one and is not added to it.
    EXPECT_EQ(Params.Masks, std::vector<std::string>{Case.Mask});
    EXPECT_EQ(Params.GroupNumber, 1);  // filled from the group also when disabled
    EXPECT_EQ(Params.AlertTimeOut, 30000);
    EXPECT_EQ(Params.Nodes, "100-199");
  }
  // A group with no masks: every call leaves with the number as received.
  EXPECT_TRUE(Manager.GetOutgoingParams(201, Params, 1));
  EXPECT_EQ(Params.Masks, std::vector<std::string>{"[1](1-)"});
}

// The outgoing lookup does not fail for an unknown node. It fills in number, name, nodes and one
// pass-through mask, and ignores the mask index, here 2. The three timing fields are the caller's
// own, so a record used twice carries the timings of its earlier use.
TEST(SetupMngr, NodeInNoOutgoingGroupGetsTheDefaultGroup) {
  tATSSetupMNGR Manager;
  ASSERT_TRUE(Load(Manager, kTypicalSetup));
  tATSOutgoingCallParams Params;
  Params.AlertTimeOut = 777;
  Params.DialDelayTimeOut = 5;
  Params.UniDeleayTimeOut = true;
  EXPECT_TRUE(Manager.GetOutgoingParams(5, Params, 2));
  EXPECT_EQ(Params.GroupNumber, -1);
  EXPECT_EQ(Params.Name, "Общая неопределенная группа каналов"_cp1251);
  EXPECT_EQ(Params.Nodes, "0-2047");
  EXPECT_EQ(Params.Masks, std::vector<std::string>{"[1](1-)"});
  EXPECT_EQ(Params.AlertTimeOut, 777);  // the timings stay as they were
  EXPECT_EQ(Params.DialDelayTimeOut, 5);
  EXPECT_TRUE(Params.UniDeleayTimeOut);

  // The outgoing lookup does not ask for readiness, whereas the incoming one answers ipsNotReady
  // in this state.
  tATSSetupMNGR Unloaded;  // also before any load
  EXPECT_TRUE(Unloaded.GetOutgoingParams(150, Params, 1));
  EXPECT_EQ(Params.GroupNumber, -1);
}

// A session holds its parameters by value. Changing a copy does not reach the manager, and a
// reload does not reach the copies; a session sees new settings only by asking again.
TEST(SetupMngr, SessionsGetCopiesThatAReloadLeavesAlone) {
  tATSSetupMNGR Manager;
  ASSERT_TRUE(Load(Manager, kTypicalSetup));
  tATSIncomingCallParams In;
  tATSOutgoingCallParams Out;
  int32_t Status;
  ASSERT_TRUE(Manager.GetIncomingParams(3, In, Status));
  ASSERT_TRUE(Manager.GetOutgoingParams(150, Out, 1));
  In.Masks.push_back("changed");
  // Still two masks in the group after the copy was given a third.
  EXPECT_EQ(Manager.IncomingGroups()[0].Group.Masks.size(), 2u);

  ASSERT_TRUE(Load(Manager,
                   "[Common]\nIncoming=1\nOutgoing=1\n[Incoming_1]\nNodes=3\n"
                   "[Outgoing_1]\nNodes=150\nAlertTimeOut=1\n"));
  EXPECT_EQ(In.Name, "Городские линии"_cp1251);
  EXPECT_EQ(Out.AlertTimeOut, 30000);
  EXPECT_EQ(Out.Masks, std::vector<std::string>{"[1]8(2-)"});
  ASSERT_TRUE(Manager.GetOutgoingParams(150, Out, 1));
  EXPECT_EQ(Out.AlertTimeOut, 1);
}

// The lookups of a call share the groups of the setup loaded then: a reload
// leaves them to the calls that hold them and serves the next lookups.
TEST(SetupMngr, SharedGroupsOutliveAReload) {
  tATSSetupMNGR Manager;
  int32_t Status = -1;
  EXPECT_EQ(Manager.FindIncomingGroup(3, Status), nullptr);
  EXPECT_EQ(Status, ipsNotReady);
  ASSERT_TRUE(Load(Manager, kTypicalSetup));
  const auto In = Manager.FindIncomingGroup(3, Status);
  ASSERT_NE(In, nullptr);
  EXPECT_EQ(Status, ipsFound);
  tATSSetupMNGR::tOutgoingChoice Out;
  EXPECT_FALSE(Manager.FindOutgoingGroup(150, 2, Out));
  EXPECT_EQ(Out.Mask, "DISABLED");
  ASSERT_TRUE(Manager.FindOutgoingGroup(150, 1, Out));

  ASSERT_TRUE(Load(Manager,
                   "[Common]\nIncoming=1\nOutgoing=1\n[Incoming_1]\nNodes=3\n"
                   "[Outgoing_1]\nNodes=150\nAlertTimeOut=1\n"));
  EXPECT_EQ(In->Group.Name, "Городские линии"_cp1251);
  EXPECT_EQ(In->Group.Masks.size(), 2u);
  EXPECT_EQ(Out.Group->AlertTimeOut, 30000);
  EXPECT_EQ(Out.Mask, "[1]8(2-)");

  EXPECT_EQ(Manager.FindIncomingGroup(3, Status)->Group.Name, "NoName_1");
  EXPECT_EQ(Manager.FindIncomingGroup(4, Status), nullptr);
  EXPECT_EQ(Status, ipsNodeNotServed);
  ASSERT_TRUE(Manager.FindOutgoingGroup(150, 1, Out));
  EXPECT_EQ(Out.Group->AlertTimeOut, 1);
  EXPECT_EQ(Out.Mask, "[1](1-)");
  // A node in no group: the default group, with the timings of the group
  // the call held (none: the default timings).
  ASSERT_TRUE(Manager.FindOutgoingGroup(5, 1, Out));
  EXPECT_EQ(Out.Group->GroupNumber, -1);
  EXPECT_EQ(Out.Group->Name, "Общая неопределенная группа каналов"_cp1251);
  EXPECT_EQ(Out.Group->AlertTimeOut, 1);
  EXPECT_EQ(Out.Mask, "[1](1-)");
  tATSSetupMNGR::tOutgoingChoice Fresh;
  ASSERT_TRUE(Manager.FindOutgoingGroup(5, 1, Fresh));
  EXPECT_EQ(Fresh.Group->AlertTimeOut, 0);
  EXPECT_EQ(Fresh.Group->Nodes, "0-2047");
}

// The tone lists a call plays are read with the setup, as the tone command
// would read their text.
TEST(SetupMngr, IncomingGroupsToneListsAreReadOnce) {
  tATSSetupMNGR Manager;
  ASSERT_TRUE(Load(Manager,
                   "[Common]\nIncoming=1\n[Incoming_1]\nNodes=3\nSynthez_Call=1, $10 x,-1\n"
                   "Synthez_Free=\n"));
  int32_t Status;
  const auto In = Manager.FindIncomingGroup(3, Status);
  ASSERT_NE(In, nullptr);
  for (const auto* Tones : {&In->CallTones, &In->FreeTones}) {
    const std::string& Text =
        Tones == &In->CallTones ? In->Group.SynthezCall : In->Group.SynthezFree;
    SCOPED_TRACE(Text);
    int16_t Items[32];
    int32_t Detail = -1;
    const int32_t Result = ParseShortList(Text.c_str(), Items, &Detail);
    ASSERT_TRUE(Tones->Read);
    EXPECT_EQ(Tones->Result, Result);
    EXPECT_EQ(Tones->Detail, Detail);
    EXPECT_EQ(0, std::memcmp(Tones->Items, Items, sizeof Items));
  }
  EXPECT_EQ(In->CallTones.Items[1], 16);
  EXPECT_EQ(In->CallTones.Items[2], -1);
  EXPECT_NE(In->FreeTones.Result, 0);
}

// A call dials by the mask as the setup read it when it was loaded: the
// mask chosen, the literal ones and those written past kLiteralMasks alike.
TEST(SetupMngr, OutgoingChoiceDialsByTheMaskChosen) {
  tATSSetupMNGR Manager;
  ASSERT_TRUE(Load(Manager,
                   "[Common]\nOutgoing=1\n[Outgoing_1]\nNodes=150\nMasksCount=100\n"
                   "Masks_1=[1]8(1-)\nMasks_2=[1](2-)\nMasks_70=[1]7(1-)\nMasks_90=[1]6(1-)\n"));
  const struct {
    int32_t Node, MaskIndex;
    const char* Mask;
    const char* Dialled;
  } Cases[] = {{150, 1, "[1]8(1-)", "8123"},  {150, 2, "[1](2-)", "23"},
               {150, 70, "[1]7(1-)", "7123"}, {150, 90, "[1]6(1-)", "6123"},
               {150, 80, "[1](1-)", "123"},   {150, 3, "[1](1-)", "123"},
               {7, 1, "[1](1-)", "123"}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(std::to_string(Case.Node) + "/" + std::to_string(Case.MaskIndex));
    tATSSetupMNGR::tOutgoingChoice Choice;
    ASSERT_TRUE(Manager.FindOutgoingGroup(Case.Node, Case.MaskIndex, Choice));
    EXPECT_EQ(Choice.Mask, Case.Mask);
    ASSERT_NE(Choice.Dial, nullptr);
    std::string Number = "123", Info;
    int32_t AONIndex = 0;
    Choice.Dial->Apply(Number, "495", Info, AONIndex);
    // The mask read once dials as the text read at the call would.
    std::string Expected = "123", ExpectedInfo;
    int32_t ExpectedIndex = 0;
    CorrectNumberToDial(*Choice.Mask, Expected, "495", ExpectedInfo, ExpectedIndex);
    EXPECT_EQ(Number, Expected);
    EXPECT_EQ(Info, ExpectedInfo);
    EXPECT_EQ(Number, Case.Dialled);
  }
}

// The lookup key is both names joined with "->" and compared without regard to case, so ("A->B",
// "C") and ("a", "b->c") both come to a->b->c and share a manager. A name that is not yet known
// creates an empty manager, and empty names are a valid key of their own.
TEST(SetupMngrHolder, OneManagerPerPluginAndParamsIgnoringCase) {
  tATSSetupMNGRHolder Holder;
  tATSSetupMNGR& Alpha = Holder.GetSetupMNGR("Alpha", "7");
  EXPECT_FALSE(Alpha.Ready());
  EXPECT_FALSE(Alpha.FLoaded);
  EXPECT_EQ(&Holder.GetSetupMNGR("ALPHA", "7"), &Alpha);
  EXPECT_NE(&Holder.GetSetupMNGR("Alpha", "8"), &Alpha);
  // The key is the joined text, whatever part of it each name gave.
  EXPECT_EQ(&Holder.GetSetupMNGR("A->B", "C"), &Holder.GetSetupMNGR("a", "b->c"));
  tATSSetupMNGR& Unnamed = Holder.GetSetupMNGR("", "");
  EXPECT_NE(&Unnamed, &Alpha);
  EXPECT_EQ(&Holder.GetSetupMNGR("", ""), &Unnamed);
  EXPECT_EQ(&Holder.GetSetupMNGR("Настройки"_cp1251, "Транзит"_cp1251),
            &Holder.GetSetupMNGR("НАСТРОЙКИ"_cp1251, "транзит"_cp1251));
  // Adds enough managers to make the holder grow, because callers keep the references they were
  // given.
  for (int I = 0; I < 100; ++I) Holder.GetSetupMNGR("P" + std::to_string(I), "id");
  EXPECT_EQ(&Holder.GetSetupMNGR("alpha", "7"), &Alpha);  // references outlive growth
  // Five from above (Alpha->7, Alpha->8, A->B->C, the unnamed one and the Cyrillic one) and the
  // hundred of the loop. The lookups that differ only in case added none.
  EXPECT_EQ(Holder.Count(), 105u);
}

// Huge counts: entries past what the text writes are defaults, so lookups
// are answered as for the full count without making billions of them.
TEST(SetupMngr, HugeCountsAreAnsweredWithoutMakingEveryEntry) {
  tATSSetupMNGR Manager;
  ASSERT_TRUE(Load(Manager, "[Common]\nIncoming=2147483647\nOutgoing=2147483647\n"));
  // The first default group holds "0-2047" and so ends the incoming reading. Outgoing groups have
  // no such end and need the bound checked below.
  EXPECT_EQ(Manager.IncomingGroups().size(), 1u);
  EXPECT_EQ(IncomingGroupOf(Manager, 7), 1);
  EXPECT_EQ(OutgoingGroupOf(Manager, 7), 1);
  EXPECT_EQ(OutgoingGroupOf(Manager, 5000), -1);
  EXPECT_LE(Manager.OutgoingGroups().size(),
            static_cast<std::size_t>(tATSSetupMNGR::kLiteralGroups));

  // Sections written far out are still read, in their place.
  std::string Text =
      "[Common]\nOutgoing=2147483647\n[Outgoing_2000000000]\nNodes=5000\n"
      "MasksCount=2147483647\nMasks_1=[1]9(1-)\nMasks_2000000000=DISABLED\n";
  // Writes groups 1 to 1030 without node 7, so the first default group, which does hold it, is
  // number 1031. The lookup has to number the gap correctly although not every group is stored.
  for (int N = 1; N <= 1030; ++N) Text += "[Outgoing_" + std::to_string(N) + "]\nNodes=3000\n";
  ASSERT_TRUE(Load(Manager, Text));
  EXPECT_EQ(OutgoingGroupOf(Manager, 3000), 1);
  EXPECT_EQ(OutgoingGroupOf(Manager, 7), 1031);  // the first group no section writes
  tATSOutgoingCallParams Params;
  // Group and mask are both numbered two thousand million; the written DISABLED has to be found
  // under that number.
  EXPECT_FALSE(Manager.GetOutgoingParams(5000, Params, 2000000000));
  EXPECT_EQ(Params.GroupNumber, 2000000000);
  EXPECT_TRUE(Manager.GetOutgoingParams(5000, Params, 1));
  EXPECT_EQ(Params.Masks, std::vector<std::string>{"[1]9(1-)"});
  // Within the count but not written, so it is the pass-through mask, not the nearest written one.
  EXPECT_TRUE(Manager.GetOutgoingParams(5000, Params, 1999999999));
  EXPECT_EQ(Params.Masks, std::vector<std::string>{"[1](1-)"});

  // Masks written past the first kLiteralMasks are selected by their number.
  ASSERT_TRUE(Load(Manager,
                   "[Common]\nOutgoing=1\n[Outgoing_1]\nMasksCount=100\n"
                   "Masks_70=DISABLED\nMasks_80=[1]5(1-)\nMasks_101=[1]6(1-)\n"));
  EXPECT_FALSE(Manager.GetOutgoingParams(1, Params, 70));
  EXPECT_TRUE(Manager.GetOutgoingParams(1, Params, 80));
  EXPECT_EQ(Params.Masks, std::vector<std::string>{"[1]5(1-)"});
  // Masks 79 and 90 are not written. Mask 101 is written, but lies beyond the count of 100 and
  // must not be used.
  for (int32_t K : {79, 90, 101}) {
    EXPECT_TRUE(Manager.GetOutgoingParams(1, Params, K));
    EXPECT_EQ(Params.Masks, std::vector<std::string>{"[1](1-)"}) << K;
  }

  ASSERT_TRUE(Load(Manager,
                   "[Common]\nIncoming=1\n[Incoming_1]\nNodes=1\n"
                   "MasksCount=2147483647\nMasks_2147483647=8xxxx\nMasks_99=7xx\n"));
  tATSIncomingCallParams In;
  int32_t Status;
  ASSERT_TRUE(Manager.GetIncomingParams(1, In, Status));
  // The fitting mask, 8xxxx, is the very last by number; the unwritten masks before it neither
  // complete a number nor stop the search.
  EXPECT_TRUE(In.IsNumberComplete("81234"));
  EXPECT_TRUE(In.IsNumberComplete("712"));
  EXPECT_FALSE(In.IsNumberComplete("91234"));
}

TEST(SetupMngr, MalformedTextsGiveDefaultsOrARefusal) {
  tATSSetupMNGR Manager;
  // Binary bytes, keys without values, unterminated quotes, stray brackets.
  std::string Binary = "[Common]\nIncoming=\nOutgoing=2\n\x01\x02\xff\xfe[\x80]\n=\n==\n[\n]\n[]\n";
  Binary += "[Outgoing_1]\nNodes=\"1-5\nMasks_1\nMasksCount=\n[Outgoing_2]\nNodes=\"\"\"7\n";
  // Adds every byte value except zero, with 1 in its place, since a zero byte would end the text.
  for (int I = 0; I < 256; ++I) Binary += static_cast<char>(I == 0 ? 1 : I);
  ASSERT_TRUE(Load(Manager, Binary));
  EXPECT_TRUE(Manager.IncomingGroups().empty());
  ASSERT_EQ(Manager.OutgoingGroups().size(), 2u);
  EXPECT_EQ(OutgoingGroupOf(Manager, 3), 1);
  // The quotes before the 7 make an item that is no number, so the group holds no node and the
  // default group answers.
  EXPECT_EQ(OutgoingGroupOf(Manager, 7), -1);

  // 100,000 lines.
  std::vector<std::string> Lines = {"[Common]", "Incoming=2147483647", "Outgoing=2147483647"};
  // Each round adds four lines to the first three. After 24999 rounds there are 99999 lines, so
  // one more round runs and 25000 incoming sections are written.
  for (int I = 1; Lines.size() < 100000; ++I) {
    Lines.push_back("[Incoming_" + std::to_string(I) + "]");
    Lines.push_back("Nodes=\"" + std::to_string(I) + ",");
    Lines.push_back("Masks_1");
    Lines.push_back("MasksCount=1");
  }
  // Passes the lines directly, without the splitting step in Load.
  ASSERT_TRUE(Manager.LoadFromStrings(Lines));
  // None of the 25000 written groups ends the reading. Group 25001 is the first without a section,
  // gets the default "0-2047" and stops it.
  EXPECT_EQ(Manager.IncomingGroups().size(), 25001u);                   // and the default group
  EXPECT_EQ(IncomingGroupOf(Manager, 24999), -100 - ipsNodeNotServed);  // quoted "24999,"
  // No outgoing section is written, so group 1 is a default one; 2047 is the last node it holds.
  EXPECT_EQ(OutgoingGroupOf(Manager, 2047), 1);
}

}  // namespace
