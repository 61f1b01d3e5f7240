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
  // Each mask is read once here, not at each call that dials by it.
  Entry.DialMasks.reserve(Group.Masks.size());
  for (const std::string& Mask : Group.Masks) Entry.DialMasks.emplace_back(Mask);
  Entry.FarDialMasks.reserve(Entry.FarMasks.size());
  for (const auto& [K, Mask] : Entry.FarMasks) Entry.FarDialMasks.emplace_back(Mask);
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
  // A new set: the groups sessions hold stay as they are. The groups read
  // before a failure stay the manager's.
  ClearGroups();
  FGroups = std::make_shared<tGroups>();
  std::vector<tIncomingEntry>& InGroups = FGroups->Incoming;
  std::vector<tOutgoingEntry>& OutGroups = FGroups->Outgoing;

  // A missing Incoming_n section has the node list "0-2047" and ends the
  // loop, so it runs at most once past the sections written.
  for (int32_t N = 1; N <= Incoming; ++N) {
    tATSIncomingCallParams Group;
    if (!ReadIncomingGroup(FSetupText, N, Group)) return false;
    tNodeList Nodes(Group.Nodes);
    std::string Key = Group.Nodes;
    tToneCodes CallTones = ReadToneCodes(Group.SynthezCall);
    tToneCodes FreeTones = ReadToneCodes(Group.SynthezFree);
    InGroups.push_back({std::move(Key), std::move(Nodes), std::move(Group), CallTones, FreeTones});
    if (InGroups.back().Key == kAllNodes) break;
  }

  const auto AppendOutgoing = [&](int32_t N) {
    tOutgoingEntry Entry;
    if (!ReadOutgoingGroup(FSetupText, N, Entry)) return false;
    OutGroups.push_back(std::move(Entry));
    return true;
  };
  // Every section Outgoing_n the text writes for n up to the count, and the
  // first n it does not write, in their order. A group without a section
  // holds "0-2047", so the first of them catches every node a later one
  // could: those are never reached and are not made.
  const std::vector<int32_t> Written = FSetupText.NumberedSections("Outgoing_", Outgoing);
  int32_t Unwritten = 1;
  for (int32_t N : Written) {
    if (N != Unwritten) break;
    ++Unwritten;
  }
  bool UnwrittenMade = Unwritten > Outgoing;
  for (int32_t N : Written) {
    if (!UnwrittenMade && Unwritten < N) {
      if (!AppendOutgoing(Unwritten)) return false;
      UnwrittenMade = true;
    }
    if (!AppendOutgoing(N)) return false;
  }
  if (!UnwrittenMade && !AppendOutgoing(Unwritten)) return false;
  return true;
}

void tATSSetupMNGR::ClearGroups() { FGroups.reset(); }

const tATSSetupMNGR::tGroups& tATSSetupMNGR::Groups() const {
  static const tGroups None;
  return FGroups ? *FGroups : None;
}

bool tATSSetupMNGR::GetIncomingParams(int32_t Node, tATSIncomingCallParams& Params,
                                      int32_t& Status) const {
  Params.IncomingTimeOut = 0;
  if (const auto Entry = FindIncomingGroup(Node, Status)) {
    Params.CopyFrom(Entry->Group);
    return true;
  }
  return false;
}

std::shared_ptr<const tATSSetupMNGR::tIncomingEntry> tATSSetupMNGR::FindIncomingGroup(
    int32_t Node, int32_t& Status) const {
  Status = ipsFound;
  if (!FReady) {
    Status = ipsNotReady;
    return nullptr;
  }
  for (const tIncomingEntry& Entry : IncomingGroups())
    if (Entry.Nodes.Contains(Node)) return std::shared_ptr<const tIncomingEntry>(FGroups, &Entry);
  Status = ipsNodeNotServed;
  return nullptr;
}

const tATSSetupMNGR::tOutgoingEntry* tATSSetupMNGR::FindOutgoing(int32_t Node, int32_t MaskIndex,
                                                                 std::string_view& Mask,
                                                                 const tDialMask*& Dial) const {
  static const tDialMask Plain(kPlainDialMask);
  for (const tOutgoingEntry& Entry : OutgoingGroups()) {
    if (!Entry.Nodes.Contains(Node)) continue;
    const std::vector<std::string>& Masks = Entry.Group.Masks;
    if (MaskIndex >= 1 && static_cast<std::size_t>(MaskIndex) <= Masks.size()) {
      Mask = Masks[static_cast<std::size_t>(MaskIndex) - 1];
      Dial = &Entry.DialMasks[static_cast<std::size_t>(MaskIndex) - 1];
    } else {
      Mask = kPlainDialMask;
      Dial = &Plain;
    }
    const auto Far = std::lower_bound(
        Entry.FarMasks.begin(), Entry.FarMasks.end(), MaskIndex,
        [](const std::pair<int32_t, std::string>& Mask, int32_t K) { return Mask.first < K; });
    if (Far != Entry.FarMasks.end() && Far->first == MaskIndex) {
      Mask = Far->second;
      Dial = &Entry.FarDialMasks[static_cast<std::size_t>(Far - Entry.FarMasks.begin())];
    }
    return &Entry;
  }
  Mask = kPlainDialMask;
  Dial = &Plain;
  return nullptr;
}

namespace {

constexpr std::string_view kDefaultOutgoingName = "Общая неопределенная группа каналов"_cp1251;

}  // namespace

bool tATSSetupMNGR::GetOutgoingParams(int32_t Node, tATSOutgoingCallParams& Params,
                                      int32_t MaskIndex) const {
  std::string_view Mask;
  const tDialMask* Dial;
  if (const tOutgoingEntry* Entry = FindOutgoing(Node, MaskIndex, Mask, Dial)) {
    // The mask is copied first: Params may be the group itself.
    std::string Chosen(Mask);
    Params.CopyFrom(Entry->Group, MaskIndex);
    Params.Masks.front() = std::move(Chosen);
    return Params.Masks.front() != kDisabledDialMask;
  }
  Params.Masks.assign(1, kPlainDialMask);
  Params.GroupNumber = -1;
  Params.Nodes = kAllNodes;
  Params.Name = kDefaultOutgoingName;
  return true;
}

bool tATSSetupMNGR::FindOutgoingGroup(int32_t Node, int32_t MaskIndex,
                                      tOutgoingChoice& Choice) const {
  std::string_view Mask;
  const tDialMask* Dial;
  if (const tOutgoingEntry* Entry = FindOutgoing(Node, MaskIndex, Mask, Dial)) {
    Choice.Group = std::shared_ptr<const tATSOutgoingCallParams>(FGroups, &Entry->Group);
    Choice.Mask = Mask;
    Choice.Dial = Dial;
    return Mask != kDisabledDialMask;
  }
  // The default group, made once; one with other timings (those of a group
  // the call held before) is made for the call.
  static const auto Default = [] {
    auto Group = std::make_shared<tATSOutgoingCallParams>();
    Group->Masks.assign(1, kPlainDialMask);
    Group->GroupNumber = -1;
    Group->Nodes = kAllNodes;
    Group->Name = kDefaultOutgoingName;
    return std::shared_ptr<const tATSOutgoingCallParams>(std::move(Group));
  }();
  const tATSOutgoingCallParams& Timings = Choice.Group ? *Choice.Group : *Default;
  if (Timings.AlertTimeOut == Default->AlertTimeOut &&
      Timings.DialDelayTimeOut == Default->DialDelayTimeOut &&
      Timings.UniDeleayTimeOut == Default->UniDeleayTimeOut) {
    Choice.Group = Default;
  } else {
    auto Group = std::make_shared<tATSOutgoingCallParams>(*Default);
    Group->AlertTimeOut = Timings.AlertTimeOut;
    Group->DialDelayTimeOut = Timings.DialDelayTimeOut;
    Group->UniDeleayTimeOut = Timings.UniDeleayTimeOut;
    Choice.Group = std::move(Group);
  }
  Choice.Mask = Mask;
  Choice.Dial = Dial;
  return true;
}
