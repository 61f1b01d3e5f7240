/*
 * Turns the setup text into two ordered group lists and answers node lookups from them by first
 * match, so a group's position decides its priority. LoadFromStrings stores the text, ReadSetup
 * checks that it may be applied, and ReadGroups refills the lists section by section. Lookups read
 * the lists and not the text, and copy the group found into the caller's object. FReady stays set
 * after a first success, so after a later failure incoming lookups are answered from whatever
 * groups remain.
 */
#include "setup/setup_mngr.h"

#include <algorithm>
#include <new>

#include "platform/codepage.h"

namespace {

constexpr const char* kCommon = "Common";

using tFarMasks = std::vector<std::pair<int32_t, std::string>>;

// Reads the masks of Section: 1 up to MasksCount (at most kLiteralMasks)
// into Masks, the ones written past that into FarMasks. False when
// MasksCount is negative.
bool ReadMasks(const tSetupText::tSectionReader& Section, const char* Default,
               std::vector<std::string>& Masks, tFarMasks& FarMasks) {
  const int32_t Count = Section.ReadInteger("MasksCount", 0);
  if (Count < 0) return false;
  const int32_t Literal = std::min(Count, tATSSetupMNGR::kLiteralMasks);
  Masks.reserve(static_cast<std::size_t>(Literal));
  for (int32_t K = 1; K <= Literal; ++K)
    Masks.push_back(Section.ReadText("Masks_" + std::to_string(K), Default));
  // With MasksCount 100, masks 1 to 64 are read above and a written Masks_70 lands here.
  // NumberedKeys gives ascending numbers without repeats, which the binary search in
  // GetOutgoingParams needs, and names only written keys, so Find has a value to dereference.
  if (Count > Literal)
    for (int32_t K : Section.NumberedKeys("Masks_", Count))
      if (K > Literal) FarMasks.emplace_back(K, *Section.Find("Masks_" + std::to_string(K)));
  return true;
}

bool ReadIncomingGroup(const tSetupText& Text, int32_t N, tATSIncomingCallParams& Group) {
  const std::string Name = "Incoming_" + std::to_string(N);
  // The section is looked up once for all its keys; when it is absent, each read gives its
  // default.
  const tSetupText::tSectionReader Section = Text.Section(Name);
  Group.GroupNumber = N;
  Group.Nodes = Section.ReadText("Nodes", kAllNodes);
  Group.Name = Section.ReadText("Name", "NoName_" + std::to_string(N));
  tFarMasks FarMasks;
  if (!ReadMasks(Section, "", Group.Masks, FarMasks)) return false;
  // Completeness looks at the set of masks only, not at their numbers.
  for (auto& [K, Mask] : FarMasks) Group.Masks.push_back(std::move(Mask));
  Group.IncomingTimeOut = Section.ReadInteger("IncomingTimeOut", 0);
  Group.IgnoreMask = Section.ReadBoolean("IgnoreMask");
  Group.UseBridge = Section.ReadBoolean("UseBridge");
  Group.Prefix = Section.ReadText("Prefix", "");
  Group.SynthezBuzy = Section.ReadText("Synthez_Buzy", "$0001");
  Group.SynthezCall = Section.ReadText("Synthez_Call", "$0003");
  Group.SynthezDial = Section.ReadText("Synthez_Dial", "$0002");
  Group.SynthezNoRoot = Section.ReadText("Synthez_NoRoot", "$0003");
  Group.SynthezFree = Section.ReadText("Synthez_Free", "$0002");
  const int32_t AuthorType = Section.ReadInteger("Author_type", 0);
  // The range is checked before narrowing to a byte: 257 would otherwise turn into 1.
  Group.AuthorType = static_cast<uint8_t>(AuthorType >= 0 && AuthorType <= 2 ? AuthorType : 0);
  Group.AuthorParam = Section.ReadText("Author_param", "");
  return true;
}

bool ReadOutgoingGroup(const tSetupText& Text, int32_t N, tATSSetupMNGR::tOutgoingEntry& Entry) {
  tATSOutgoingCallParams& Group = Entry.Group;
  const std::string Name = "Outgoing_" + std::to_string(N);
  const tSetupText::tSectionReader Section = Text.Section(Name);
  Group.GroupNumber = N;
  Group.Nodes = Section.ReadText("Nodes", kAllNodes);
  Group.Name = Section.ReadText("Name", "NoName_" + std::to_string(N));
  Group.AlertTimeOut = Section.ReadInteger("AlertTimeOut", -1);
  Group.DialDelayTimeOut = Section.ReadInteger("DialDelayTimeOut", 0);
  Group.UniDeleayTimeOut = Section.ReadBoolean("UniDeleayTimeOut");
  if (!ReadMasks(Section, kPlainDialMask, Group.Masks, Entry.FarMasks)) return false;
  Entry.Key = Group.Nodes;
  Entry.Nodes = tNodeList(Group.Nodes);
  return true;
}

}  // namespace

bool tATSSetupMNGR::LoadFromStrings(const std::vector<std::string>& Lines,
                                    tSetupTextObserver* Observer) {
  try {
    FSetupText = tSetupText(Lines, Observer);
  } catch (const std::bad_alloc&) {
    // The groups and both flags are untouched here, so a manager that was ready goes on answering
    // from its earlier groups.
    FSetupText = tSetupText();
    return false;
  }
  if (!ReadSetup()) return false;
  FReady = true;
  return true;
}

bool tATSSetupMNGR::ReadSetup() {
  // A text without UpdateProcess is accepted, as the default is "Off"; the comparison is
  // case-sensitive, so "off" is refused.
  try {
    // The value is copied: a long one needs memory, so it is read inside.
    if (FSetupText.ReadText(kCommon, "UpdateProcess", "Off") != "Off") return false;
    if (!ReadGroups()) return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  FLoaded = true;
  return true;
}

bool tATSSetupMNGR::ReadGroups() {
  const int32_t Incoming = FSetupText.ReadInteger(kCommon, "Incoming", 0);
  const int32_t Outgoing = FSetupText.ReadInteger(kCommon, "Outgoing", 0);
  // From here on the earlier groups are gone, even if a section below ends the parse.
  ClearGroups();

  // A missing Incoming_n section has the node list "0-2047" and ends the
  // loop, so it runs at most once past the sections written.
  for (int32_t N = 1; N <= Incoming; ++N) {
    tATSIncomingCallParams Group;
    if (!ReadIncomingGroup(FSetupText, N, Group)) return false;
    tNodeList Nodes(Group.Nodes);
    // Key and Nodes are made while Group still owns its text, because the next step moves Group
    // away.
    std::string Key = Group.Nodes;
    FIncomingGroups.push_back({std::move(Key), std::move(Nodes), std::move(Group)});
    // A written group with exactly this text ends the loop too; a wider list such as "0-3000" does
    // not, as texts are compared, not ranges.
    if (FIncomingGroups.back().Key == kAllNodes) break;
  }

  const auto AppendOutgoing = [&](int32_t N) {
    tOutgoingEntry Entry;
    if (!ReadOutgoingGroup(FSetupText, N, Entry)) return false;
    FOutgoingGroups.push_back(std::move(Entry));
    return true;
  };
  // Every section Outgoing_n the text writes for n up to the count, and the
  // first n it does not write, in their order. A group without a section
  // holds "0-2047", so the first of them catches every node a later one
  // could: those are never reached and are not made.
  const std::vector<int32_t> Written = FSetupText.NumberedSections("Outgoing_", Outgoing);
  // Finds the lowest number without a section: sections 1, 2 and 4 with a count of 5 give 3, so
  // the groups become 1, 2, the default 3, then 4.
  int32_t Unwritten = 1;
  for (int32_t N : Written) {
    if (N != Unwritten) break;
    ++Unwritten;
  }
  // Sections 1 to 3 with a count of 3 give 4, past the count, so no default group is made.
  bool UnwrittenMade = Unwritten > Outgoing;
  for (int32_t N : Written) {
    if (!UnwrittenMade && Unwritten < N) {
      if (!AppendOutgoing(Unwritten)) return false;
      UnwrittenMade = true;
    }
    if (!AppendOutgoing(N)) return false;
  }
  // Reached when the gap lies after the last written section, as with sections 1 and 2 and a count
  // of 5.
  if (!UnwrittenMade && !AppendOutgoing(Unwritten)) return false;
  return true;
}

void tATSSetupMNGR::ClearGroups() {
  FIncomingGroups.clear();
  FOutgoingGroups.clear();
}

bool tATSSetupMNGR::GetIncomingParams(int32_t Node, tATSIncomingCallParams& Params,
                                      int32_t& Status) const {
  Params.IncomingTimeOut = 0;
  Status = ipsFound;
  if (!FReady) {
    Status = ipsNotReady;
    return false;
  }
  for (const tIncomingEntry& Entry : FIncomingGroups) {
    if (!Entry.Nodes.Contains(Node)) continue;
    Params.CopyFrom(Entry.Group);
    return true;
  }
  Status = ipsNodeNotServed;
  return false;
}

// FReady is not consulted: with no groups loaded, the node simply falls through to the default
// group.
bool tATSSetupMNGR::GetOutgoingParams(int32_t Node, tATSOutgoingCallParams& Params,
                                      int32_t MaskIndex) const {
  for (const tOutgoingEntry& Entry : FOutgoingGroups) {
    if (!Entry.Nodes.Contains(Node)) continue;
    Params.CopyFrom(Entry.Group, MaskIndex);
    // CopyFrom sees only Group.Masks, so for index 70 it has put in the plain mask; a far mask
    // written under that number replaces it.
    const auto Far = std::lower_bound(
        Entry.FarMasks.begin(), Entry.FarMasks.end(), MaskIndex,
        [](const std::pair<int32_t, std::string>& Mask, int32_t K) { return Mask.first < K; });
    if (Far != Entry.FarMasks.end() && Far->first == MaskIndex) Params.Masks.front() = Far->second;
    // Tested after the replacement, so a far mask can disable the call as well.
    return Params.Masks.front() != kDisabledDialMask;
  }
  Params.Masks.assign(1, kPlainDialMask);
  Params.GroupNumber = -1;
  Params.Nodes = kAllNodes;
  Params.Name = "Общая неопределенная группа каналов"_cp1251;
  return true;
}
