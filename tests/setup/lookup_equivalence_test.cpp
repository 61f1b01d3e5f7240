// The manager's lookups through node lists parsed once per load must answer
// exactly as the plain lookups that read every group's node-list text anew:
// same result, status, group and mask, for every node.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <span>
#include <string>
#include <vector>

#include "generated_setup.h"
#include "literal_lookup.h"
#include "setup/node_list.h"
#include "setup/setup_mngr.h"

namespace {

// Nodes 0 to 2047 plus seven outside that range, 2055 in all. Read 64 at a time this makes 32 full
// readings and one of seven. As 32-bit values, -1 and -16 have the bits of $FFFFFFFF and
// $FFFFFFF0, which appear in the odd lists.
std::vector<int32_t> NodesToTry() {
  std::vector<int32_t> Nodes;
  for (int32_t Node = 0; Node <= 2047; ++Node) Nodes.push_back(Node);
  for (int32_t Node : {-1, -16, 2048, 3000, 5047, INT32_MAX, INT32_MIN}) Nodes.push_back(Node);
  return Nodes;
}

// NodesInRanges answers as IsNodeInRanges, 64 nodes at a time (the last
// reading asks for fewer).
void ExpectSameInOneReading(std::string_view List) {
  const std::vector<int32_t> Nodes = NodesToTry();
  for (std::size_t First = 0; First < Nodes.size(); First += 64) {
    const std::span<const int32_t> Some =
        std::span(Nodes).subspan(First, std::min<std::size_t>(64, Nodes.size() - First));
    const uint64_t Held = NodesInRanges(List, Some);
    for (std::size_t I = 0; I < Some.size(); ++I)
      ASSERT_EQ(IsNodeInRanges(List, Some[I]), ((Held >> I) & 1) != 0) << List << ' ' << Some[I];
  }
}

// Asks both lookups about each node and stops at the first difference. An ASSERT leaves only this
// function, so the calling test carries on.
void ExpectSameAnswers(const tATSSetupMNGR& Manager) {
  for (int32_t Node : NodesToTry()) {
    tATSIncomingCallParams Parsed, Literal;
    // Different starting values, so a status that neither lookup sets still fails the comparison.
    int32_t ParsedStatus = -1, LiteralStatus = -2;
    ASSERT_EQ(Manager.GetIncomingParams(Node, Parsed, ParsedStatus),
              LiteralGetIncomingParams(Manager, Node, Literal, LiteralStatus))
        << "incoming node " << Node;
    ASSERT_EQ(ParsedStatus, LiteralStatus) << "incoming node " << Node;
    ASSERT_EQ(Parsed.GroupNumber, Literal.GroupNumber) << "incoming node " << Node;
    ASSERT_EQ(Parsed.Name, Literal.Name) << "incoming node " << Node;

    // 600 lies far past the masks of these setups, which have at most four per group, so an index
    // out of range must be treated alike too.
    for (int32_t MaskIndex : {0, 2, 600}) {
      tATSOutgoingCallParams ParsedOut, LiteralOut;
      ASSERT_EQ(Manager.GetOutgoingParams(Node, ParsedOut, MaskIndex),
                LiteralGetOutgoingParams(Manager, Node, LiteralOut, MaskIndex))
          << "outgoing node " << Node << " mask " << MaskIndex;
      ASSERT_EQ(ParsedOut.GroupNumber, LiteralOut.GroupNumber) << "outgoing node " << Node;
      ASSERT_EQ(ParsedOut.Masks, LiteralOut.Masks) << "outgoing node " << Node;
    }
  }
}

TEST(LookupEquivalence, GeneratedSetupOf500And500Groups) {
  for (uint32_t Seed : {1u, 2u}) {
    SCOPED_TRACE(Seed);
    tATSSetupMNGR Manager;
    ASSERT_TRUE(Manager.LoadFromStrings(tSetupGenerator(Seed).Lines(500, 500)));
    // Guards the comparison itself: both lookups walk the same loaded groups, so groups lost while
    // loading would not show up as a difference.
    ASSERT_EQ(Manager.IncomingGroups().size(), 500u);
    ASSERT_EQ(Manager.OutgoingGroups().size(), 500u);
    ExpectSameAnswers(Manager);
  }
}

// Puts malformed and borderline lists through a loaded manager, then through the parser and the
// 64-node reading one by one.
TEST(LookupEquivalence, OddNodeLists) {
  const char* const Lists[] = {
      "\"1-5",
      "\"\"\"7",
      ",,, ,",
      "-",
      "5-",
      "-5",
      "10-0, 3",
      "0 - 10",
      "1-2-3, 4",
      "$A-0x0C x20 X21",
      "\"3\"\"4\" 9",
      "$FFFFFFFF $FFFFFFF0-$FFFFFFFF",
      "2147483647",
      "-2147483648 0",
      "1-3,2-8,\t9",
      "\x01\x7f\xff 12 \x80-\x90",
      "0-2047 junk",
      "\"0-2047\"",
      "2047-2047,2048",
      "00-002 0x-1 $-1 +3 +4-+6",
  };
  // Incoming counts one group more than there are lists, so the last announced section is missing
  // from the text.
  std::vector<std::string> Lines = {"[Common]", "Incoming=" + std::to_string(std::size(Lists) + 1),
                                    "Outgoing=" + std::to_string(std::size(Lists))};
  for (std::size_t I = 0; I < std::size(Lists); ++I) {
    Lines.push_back("[Incoming_" + std::to_string(I + 1) + "]");
    Lines.push_back(std::string("Nodes=") + Lists[I]);
    // Outgoing groups get the lists in reverse order: the first list goes to the highest number.
    // The first group to match a node can thus differ between the two directions.
    Lines.push_back("[Outgoing_" + std::to_string(std::size(Lists) - I) + "]");
    Lines.push_back(std::string("Nodes=") + Lists[I]);
    Lines.push_back("MasksCount=2");
    Lines.push_back("Masks_2=DISABLED");
  }
  tATSSetupMNGR Manager;
  ASSERT_TRUE(Manager.LoadFromStrings(Lines));
  ExpectSameAnswers(Manager);

  // In the manager an earlier group that holds a node hides the later ones, so each list is also
  // checked alone.
  for (const char* List : Lists) {
    const tNodeList Parsed(List);
    for (int32_t Node : NodesToTry())
      ASSERT_EQ(Parsed.Contains(Node), IsNodeInRanges(List, Node)) << List << ' ' << Node;
    ExpectSameInOneReading(List);
  }
}

TEST(LookupEquivalence, RandomNodeLists) {
  tSetupGenerator Generator(7);
  for (int I = 0; I < 100; ++I) {
    // The space keeps the last item of one list and the first of the other apart; together they
    // make two to eight items.
    const std::string List = Generator.NodeList() + " " + Generator.NodeList();
    const tNodeList Parsed(List);
    for (int32_t Node : NodesToTry())
      ASSERT_EQ(Parsed.Contains(Node), IsNodeInRanges(List, Node)) << List << ' ' << Node;
    ExpectSameInOneReading(List);
  }
}

}  // namespace
