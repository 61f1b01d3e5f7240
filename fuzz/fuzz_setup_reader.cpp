// Fuzz target: any bytes as an exchange setup text, loaded into a manager
// (twice, as a reload), then looked up for a spread of nodes. The parsed
// node lists must answer as the node-list texts read anew, and the found
// groups' masks must survive the mask routines.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "setup/dial_mask.h"
#include "setup/node_list.h"
#include "setup/setup_mngr.h"
#include "setup/setup_mngr_holder.h"

namespace {

void Check(bool Condition) {
  if (!Condition) __builtin_trap();
}

constexpr int32_t kNodes[] = {-1, 0, 1, 2, 3, 5, 7, 10, 16, 100, 255, 1000, 2047, 2048, 65535};
constexpr std::size_t kNodeCount = sizeof kNodes / sizeof kNodes[0];

// What the node-list texts of one kind of group say, read anew from each
// text, for the nodes above: NodesInRanges, which answers as IsNodeInRanges
// does for each node, reads a text once for all of them. The answers are
// kept by the group's place with the text itself: the reload that follows
// mostly makes the same texts again, and a text read anew says what it said.
class tLiteralNodes {
 public:
  // The index of the first group holding kNodes[NodeIndex]; -1 for none.
  template <typename tEntries>
  int32_t EntryOf(const tEntries& Entries, std::size_t NodeIndex) {
    if (FTexts.size() < Entries.size()) {
      FTexts.resize(Entries.size());
      FHolds.resize(Entries.size());
    }
    for (std::size_t I = 0; I < Entries.size(); ++I) {
      if (!FHolds[I] || FTexts[I] != Entries[I].Key) {
        FTexts[I] = Entries[I].Key;
        // Bit 0 says the text was read; bit 1 + N whether it holds kNodes[N].
        FHolds[I] = 1 | NodesInRanges(Entries[I].Key, kNodes) << 1;
      }
      if (FHolds[I] >> (NodeIndex + 1) & 1) return static_cast<int32_t>(I);
    }
    return -1;
  }

 private:
  std::vector<std::string> FTexts;
  std::vector<uint64_t> FHolds;
};
static_assert(kNodeCount < 64);

struct tLiteral {
  tLiteralNodes Incoming, Outgoing;
};

template <typename tEntries>
int32_t GroupNumberOf(const tEntries& Entries, int32_t Entry) {
  return Entry < 0 ? -1 : Entries[static_cast<std::size_t>(Entry)].Group.GroupNumber;
}

void Lookups(const tATSSetupMNGR& Manager, tLiteral& Literal) {
  // Most nodes land in a group an earlier node found already; the number
  // routines would then run on the same parameters again, and are not
  // repeated (they were most of the time of a run).
  std::vector<int32_t> IncomingDone;
  std::vector<std::pair<int32_t, int32_t>> OutgoingDone;
  const auto Seen = [](auto& Done, const auto& Key) {
    for (const auto& Item : Done)
      if (Item == Key) return true;
    Done.push_back(Key);
    return false;
  };
  // One parameter object of each kind for all the lookups, as a session
  // keeps its own from call to call; the fields checked are spoilt before
  // each lookup, so that a lookup that leaves them is seen.
  tATSIncomingCallParams In;
  tATSOutgoingCallParams Out;
  for (std::size_t NodeIndex = 0; NodeIndex < kNodeCount; ++NodeIndex) {
    const int32_t Node = kNodes[NodeIndex];
    In.GroupNumber = -2;
    int32_t Status = -1;
    const bool Found = Manager.GetIncomingParams(Node, In, Status);
    Check(Found == (Status == ipsFound));
    const int32_t IncomingEntry = Literal.Incoming.EntryOf(Manager.IncomingGroups(), NodeIndex);
    if (Manager.Ready())
      Check((Found ? In.GroupNumber : -1) ==
            GroupNumberOf(Manager.IncomingGroups(), IncomingEntry));
    if (Found && !(Manager.Ready() && Seen(IncomingDone, IncomingEntry))) {
      In.IsNumberComplete(In.Prefix + "81234");
      In.IsNumberComplete("");
    }

    Out.GroupNumber = -2;
    Out.Masks.assign(2, std::string());
    const int32_t IncomingGroup = Found ? In.GroupNumber : 1;
    Manager.GetOutgoingParams(Node, Out, IncomingGroup);
    Check(Out.Masks.size() == 1);
    const int32_t OutgoingEntry = Literal.Outgoing.EntryOf(Manager.OutgoingGroups(), NodeIndex);
    Check(Out.GroupNumber == GroupNumberOf(Manager.OutgoingGroups(), OutgoingEntry));
    if (Seen(OutgoingDone, std::make_pair(OutgoingEntry, IncomingGroup))) continue;
    std::string Number = "71234", Info;
    int32_t AONIndex = 3;
    CorrectNumberToDial(Out, Number, "495", Info, AONIndex);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string_view Text(reinterpret_cast<const char*>(Data), Size);
  tATSSetupMNGRHolder Holder;
  tATSSetupMNGR& Manager = Holder.GetSetupMNGR("ScnSettingsManager", "TransitDef");
  const std::vector<std::string> Lines = SplitSetupLines(Text);
  const bool Loaded = Manager.LoadFromStrings(Lines);
  Check(Manager.Ready() == Loaded);
  tLiteral Literal;
  Lookups(Manager, Literal);

  // A reload of the same text over the groups it made, and one handed over
  // as a single piece with its line breaks.
  Check(Manager.LoadFromStrings({std::string(Text)}) == Loaded || Manager.Ready());
  Lookups(Manager, Literal);
  Check(&Holder.GetSetupMNGR("scnsettingsmanager", "TRANSITDEF") == &Manager);
  return 0;
}
