// Fuzz target: any bytes as an exchange setup text, loaded into a manager
// (twice, as a reload), then looked up for a spread of nodes. The parsed
// node lists must answer as the node-list texts read anew, and the found
// groups' masks must survive the mask routines.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "setup/dial_mask.h"
#include "setup/setup_mngr.h"
#include "setup/setup_mngr_holder.h"

namespace {

void Check(bool Condition) {
  if (!Condition) __builtin_trap();
}

// The first group holding Node, read from the node-list texts; -1 for none.
template <typename tEntries>
int32_t LiteralGroupOf(const tEntries& Entries, int32_t Node) {
  for (const auto& Entry : Entries)
    if (tATSSetupMNGR::IsNodeInRanges(Entry.Key, Node)) return Entry.Group.GroupNumber;
  return -1;
}

void Lookups(const tATSSetupMNGR& Manager) {
  static const int32_t kNodes[] = {-1, 0, 1, 2, 3, 5, 7, 10, 16, 100, 255, 1000, 2047, 2048, 65535};
  for (int32_t Node : kNodes) {
    tATSIncomingCallParams In;
    int32_t Status = -1;
    const bool Found = Manager.GetIncomingParams(Node, In, Status);
    Check(Found == (Status == ipsFound));
    if (Manager.Ready())
      Check((Found ? In.GroupNumber : -1) == LiteralGroupOf(Manager.IncomingGroups(), Node));
    if (Found) {
      In.IsNumberComplete(In.Prefix + "81234");
      In.IsNumberComplete("");
    }

    tATSOutgoingCallParams Out;
    Manager.GetOutgoingParams(Node, Out, Found ? In.GroupNumber : 1);
    Check(Out.Masks.size() == 1);
    Check(Out.GroupNumber == LiteralGroupOf(Manager.OutgoingGroups(), Node));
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
  Lookups(Manager);

  // A reload of the same text over the groups it made, and one handed over
  // as a single piece with its line breaks.
  Check(Manager.LoadFromStrings({std::string(Text)}) == Loaded || Manager.Ready());
  Lookups(Manager);
  Check(&Holder.GetSetupMNGR("scnsettingsmanager", "TRANSITDEF") == &Manager);
  return 0;
}
