/*
 * Turns the inspection of a setup text into a readable UTF-8 report and a status code. The writer
 * first appends a headline on the outcome, then a block for each run of reads from one section,
 * showing the values in force and where they came from. Later passes over node lists, masks,
 * unread sections and keys, and the inspection's own notes do not print but collect findings.
 * These are sorted by line number and appended last, so a pass may add them in whatever order
 * suits it. Texts quoted from the setup are converted from CP1251 on the way into the report.
 */
#include <algorithm>
#include <climits>
#include <cstdio>

#include "hostsim/setup_tools/setup_reports.h"
#include "hostsim/text_codec.h"
#include "platform/codepage.h"
#include "setup/dial_mask.h"
#include "setup/setup_integer.h"
#include "setup/tone_list.h"

namespace setup_tools {

namespace {

// Used both ways: to recognise group sections while listing reads, and to rebuild section names
// from group numbers when looking up line numbers. Both uses rely on the same spelling as in the
// setup text.
constexpr const char* kIncomingPrefix = "Incoming_";
constexpr const char* kOutgoingPrefix = "Outgoing_";

// Whether Name is Prefix followed by a number n in plain decimal (no sign,
// no leading zero), letter case ignored, as the manager names its sections
// and mask keys; n is cut to the int32 range.
bool PlainNumbered(const std::string& Name, const char* Prefix, int32_t& N) {
  // Name and prefix are both folded, so "INCOMING_3" and "Incoming_3" compare equal.
  const std::string Folded = platform::Cp1251Lowered(Name);
  const std::string P = platform::Cp1251Lowered(Prefix);
  // A name equal to the bare prefix is turned away here, which guarantees that Digits has a first
  // character to test below.
  if (Folded.size() <= P.size() || Folded.compare(0, P.size(), P) != 0) return false;
  const std::string Digits = Folded.substr(P.size());
  // The leading-zero test also rejects a plain "0", so an accepted number is at least 1. The limit
  // of ten digits keeps std::stoll within its range and free of exceptions.
  if (Digits[0] == '0' || Digits.size() > 10 ||
      Digits.find_first_not_of("0123456789") != std::string::npos)
    return false;
  // Ten digits can still exceed int32: "Incoming_3000000000" yields 2147483647. On a false return
  // N keeps the value the caller gave it.
  N = static_cast<int32_t>(std::min<int64_t>(std::stoll(Digits), INT32_MAX));
  return true;
}

// The group number of a section the manager names Prefix + n; 0 otherwise.
int32_t GroupNumberOf(const std::string& Section, const char* Prefix) {
  // Zero can stand for "no group" because PlainNumbered accepts no number below 1.
  int32_t N = 0;
  return PlainNumbered(Section, Prefix, N) ? N : 0;
}

// Expects CP1251 bytes; text that is already UTF-8 must not pass through here, or it would be
// converted twice.
std::string Quoted(std::string_view Cp1251) { return "\"" + hostsim::Cp1251ToUtf8(Cp1251) + "\""; }

// The plural is formed by adding "s", so What must be a singular that allows it: 1 gives "1
// incoming group", 0 gives "0 incoming groups".
std::string Count(std::size_t N, const char* What) {
  return std::to_string(N) + " " + What + (N == 1 ? "" : "s");
}

std::string LineText(int32_t Line) { return "line " + std::to_string(Line); }

// Characters shown, for lining up columns of UTF-8 text.
std::size_t Width(const std::string& Utf8) {
  // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so a Cyrillic letter of two
  // bytes counts as one.
  return static_cast<std::size_t>(std::count_if(Utf8.begin(), Utf8.end(), [](char C) {
    return (static_cast<unsigned char>(C) & 0xC0) != 0x80;
  }));
}

// Text that already fills the column still gets one space, so neighbouring columns never run
// together: a key of 20 characters in a column of 18 comes out 21 wide.
std::string Column(std::string Text, std::size_t To) {
  const std::size_t Shown = Width(Text);
  Text.append(Shown < To ? To - Shown : 1, ' ');
  return Text;
}

// Shows the value the setup works with, which may be a default, not what was written; SourceShown
// tells the two apart.
std::string ValueShown(const tKeyRead& Read) {
  switch (Read.Kind) {
    case tSetupValueKind::Text:
      return Quoted(Read.InForce);
    case tSetupValueKind::Boolean:
      return Read.InForce == "0" ? "false" : "true";
    case tSetupValueKind::Integer:
      break;
  }
  return Read.InForce;
}

std::string SourceShown(const tKeyRead& Read) {
  if (!Read.Written) return "default";
  if (Read.Taken) return LineText(Read.Line);
  const std::string What =
      Read.Written->empty() ? std::string("empty") : Quoted(*Read.Written) + " is no integer";
  return LineText(Read.Line) + ": " + What + ", default used";
}

// The codes are held as signed 16-bit values; the cast prints one with its high bit set as a
// positive number, so -1 appears as 65535.
std::string ToneCodesShown(const std::string& ToneList) {
  const std::vector<int16_t> Codes = ToneCodes(ToneList);
  if (Codes.empty()) return "plays nothing";
  std::string Text = "tones";
  for (std::size_t I = 0; I < Codes.size(); ++I)
    Text += (I ? ", " : " ") + std::to_string(static_cast<uint16_t>(Codes[I]));
  return Text;
}

struct tFinding {
  int32_t Line;
  std::string Text;  // UTF-8
};

// The nodes of Ranges not held by any of Earlier: whether some remain.
bool HoldsNodeBeyond(const tNodeList& Nodes, const std::vector<const tNodeList*>& Earlier) {
  for (const tNodeList::tRange& Range : Nodes.Ranges()) {
    // Kept in 64 bits so that stepping one past a range's upper end cannot overflow.
    int64_t Next = Range.Low;  // first node of Range not yet known to be claimed
    bool Advanced = true;
    // Earlier ranges come in no assumed order, so the passes repeat until one moves nothing. For
    // the range 0-10 with 5-10 and 0-4 claimed in that order, the first pass moves Next to 5 and
    // the second to 11, past the end: the range is fully claimed.
    while (Next <= Range.High && Advanced) {
      Advanced = false;
      for (const tNodeList* List : Earlier)
        for (const tNodeList::tRange& Claimed : List->Ranges())
          if (Claimed.Low <= Next && Next <= Claimed.High) {
            Next = static_cast<int64_t>(Claimed.High) + 1;
            Advanced = true;
          }
    }
    // Next stopped on a node inside the range that no earlier list holds, so one such node settles
    // the answer.
    if (Next <= Range.High) return true;
  }
  return false;
}

class tCheckWriter {
 public:
  explicit tCheckWriter(const tSetupInspection& Setup) : FSetup(Setup) {}

  // Meant to be called once per writer, because the finished text is moved out of FText. Report is
  // replaced whatever the outcome; Refused and Failed both return seNotAccepted.
  int Write(std::string& Report) {
    Headline();
    Groups();
    Reachability();
    MaskFindings();
    UnreadFindings();
    for (const tLineNote& Note : FSetup.Notes())
      FFindings.push_back({Note.Line, hostsim::Cp1251ToUtf8(Note.Text)});
    // The stable sort keeps findings on the same line in the order the passes added them.
    std::stable_sort(FFindings.begin(), FFindings.end(),
                     [](const tFinding& A, const tFinding& B) { return A.Line < B.Line; });
    if (!FFindings.empty()) {
      FText += "\nfindings:\n";
      for (const tFinding& Finding : FFindings)
        FText +=
            "  " + (Finding.Line > 0 ? LineText(Finding.Line) + ": " : "") + Finding.Text + "\n";
    }
    Report = std::move(FText);
    return FSetup.Outcome() == tLoadOutcome::Accepted ? seOK : seNotAccepted;
  }

 private:
  void Headline() {
    const tATSSetupMNGR& Manager = FSetup.Manager();
    // A refused setup is taken to have a culprit, the UpdateProcess read; for a failed one it may
    // be null and is tested first.
    const tKeyRead* Culprit = FSetup.Culprit();
    FText += FSetup.Path() + ": ";
    switch (FSetup.Outcome()) {
      case tLoadOutcome::Accepted:
        FText += "accepted: " + Count(Manager.IncomingGroups().size(), "incoming group") + ", " +
                 Count(Manager.OutgoingGroups().size(), "outgoing group") + "\n";
        return;
      case tLoadOutcome::Refused:
        FText += "refused: " + LineText(Culprit->Line) + ": UpdateProcess is " +
                 Quoted(Culprit->InForce) +
                 ", not exactly \"Off\": the text is being edited, so the module refuses all of "
                 "it and keeps the setup it had\n";
        return;
      case tLoadOutcome::Failed:
        FText += "not accepted: ";
        if (Culprit)
          FText += LineText(Culprit->Line) + ": " + Culprit->Section + " MasksCount is " +
                   Culprit->InForce + ", below 0: the parse stops at this group. ";
        FText +=
            "A manager without a setup answers no call; one that had a setup now answers from "
            "the groups read before this point, listed below\n";
        return;
    }
  }

  // Null means the manager kept no group of this number; Section takes that as the sign that the
  // parse stopped there.
  const tATSIncomingCallParams* IncomingGroup(int32_t N) const {
    for (const auto& Entry : FSetup.Manager().IncomingGroups())
      if (Entry.Group.GroupNumber == N) return &Entry.Group;
    return nullptr;
  }
  const tATSSetupMNGR::tOutgoingEntry* OutgoingEntry(int32_t N) const {
    for (const auto& Entry : FSetup.Manager().OutgoingGroups())
      if (Entry.Group.GroupNumber == N) return &Entry;
    return nullptr;
  }

  // The reads grouped by section, in the order the manager read them.
  void Groups() {
    const std::vector<tKeyRead>& Reads = FSetup.Reads();
    // Only adjacent reads are joined, so a section read in two separate stretches would give two
    // blocks. Each round takes at least one read, so Section never gets an empty range.
    for (std::size_t Begin = 0; Begin < Reads.size();) {
      std::size_t End = Begin;
      while (End < Reads.size() && Reads[End].Section == Reads[Begin].Section) ++End;
      Section(Reads.begin() + static_cast<std::ptrdiff_t>(Begin),
              Reads.begin() + static_cast<std::ptrdiff_t>(End));
      Begin = End;
    }
  }

  // The range must not be empty, as the section name is taken from its first read.
  void Section(std::vector<tKeyRead>::const_iterator Begin,
               std::vector<tKeyRead>::const_iterator End) {
    const std::string& Name = Begin->Section;
    const int32_t Line = FSetup.SectionLine(Name);
    // The two prefixes differ, so at most one of In and Out is nonzero; for a section such as
    // Common both are 0.
    const int32_t In = GroupNumberOf(Name, kIncomingPrefix);
    const int32_t Out = GroupNumberOf(Name, kOutgoingPrefix);
    const tATSIncomingCallParams* InGroup = In ? IncomingGroup(In) : nullptr;
    const tATSSetupMNGR::tOutgoingEntry* OutEntry = Out ? OutgoingEntry(Out) : nullptr;

    FText += "\n";
    if (InGroup)
      FText += "incoming group " + std::to_string(In) + " " + Quoted(InGroup->Name) + " ";
    if (OutEntry)
      FText += "outgoing group " + std::to_string(Out) + " " + Quoted(OutEntry->Group.Name) + " ";
    FText += "[" + Name + "] ";
    FText += Line ? LineText(Line) : std::string("not written: every key has its default");
    // The section was read as a group, yet the manager holds no group of that number.
    if ((In && !InGroup) || (Out && !OutEntry)) FText += " (the parse stops in this group)";
    FText += "\n";

    int32_t MasksCount = 0;
    for (auto Read = Begin; Read != End; ++Read) {
      std::string Value = ValueShown(*Read);
      std::string Source = SourceShown(*Read);
      // Remembered from the value in force, to decide after the loop whether masks past the
      // literal ones need listing.
      if (Read->Key == "MasksCount") TryReadSetupInteger(Read->InForce, MasksCount);
      // The group may hold another value than the key gave. With 7 in force and 0 held, the line
      // shows "= 0" and the source adds that 7 lies outside 0 to 2.
      if (InGroup && Read->Key == "Author_type" &&
          std::to_string(InGroup->AuthorType) != Read->InForce) {
        Value = std::to_string(InGroup->AuthorType);
        Source += ": " + Read->InForce + " lies outside 0 to 2, taken as 0";
      }
      // The 8 is the length of "Synthez_"; a shorter key simply compares unequal.
      if (Read->Key.compare(0, 8, "Synthez_") == 0) Source += "; " + ToneCodesShown(Read->InForce);
      // The inner call pads the key to 18 and the outer one pads key and value together to 44, so
      // the sources line up even when values contain Cyrillic.
      FText += "  " + Column(Column(Read->Key, 18) + "= " + Value, 44) + Source + "\n";
    }
    if ((InGroup || OutEntry) && MasksCount > tATSSetupMNGR::kLiteralMasks)
      FarMasks(Name, MasksCount, Out != 0);
  }

  // Masks numbered past those the manager keeps literally: only the written
  // ones are listed.
  void FarMasks(const std::string& Name, int32_t MasksCount, bool Outgoing) {
    const tSetupText& Text = FSetup.Manager().SetupText();
    for (int32_t K : Text.NumberedKeys(Name, "Masks_", MasksCount)) {
      // The literal masks were already shown among the section's reads.
      if (K <= tATSSetupMNGR::kLiteralMasks) continue;
      const std::string Key = "Masks_" + std::to_string(K);
      FText += "  " + Column(Column(Key, 18) + "= " + Quoted(*Text.Find(Name, Key)), 44) +
               LineText(FSetup.KeyLine(Name, Key)) + "\n";
    }
    // Covers the masks left out of the list: an unwritten one counts as the plain dial mask in an
    // outgoing group and as empty in an incoming one.
    FText += "  (every other mask up to Masks_" + std::to_string(MasksCount) + " is " +
             (Outgoing ? std::string("\"") + kPlainDialMask + "\"" : std::string("empty")) + ")\n";
  }

  // Groups that hold no node, and groups whose every node an earlier group
  // of their list claims: lookups never reach them.
  template <typename tEntries>
  void Unreached(const tEntries& Entries, const char* Kind, const char* Prefix) {
    // Points into the entries' own node lists, so Entries must stay unchanged during the loop.
    std::vector<const tNodeList*> Earlier;
    for (const auto& Entry : Entries) {
      const std::string Name = Prefix + std::to_string(Entry.Group.GroupNumber);
      // When Nodes is not written there is no key line, and the finding points at the section
      // header instead.
      const int32_t Line =
          FSetup.KeyLine(Name, "Nodes") ? FSetup.KeyLine(Name, "Nodes") : FSetup.SectionLine(Name);
      const std::string Group = std::string(Kind) + " group " +
                                std::to_string(Entry.Group.GroupNumber) + " " +
                                Quoted(Entry.Group.Name);
      // Must be tested first: HoldsNodeBeyond also returns false for an empty list, which would
      // then be reported as claimed by earlier groups.
      if (Entry.Nodes.Empty())
        FFindings.push_back({Line, Group + " holds no node: its node list " + Quoted(Entry.Key) +
                                       " names no node"});
      else if (!HoldsNodeBeyond(Entry.Nodes, Earlier))
        FFindings.push_back({Line, Group +
                                       " is never reached: every node it holds belongs to "
                                       "an earlier " +
                                       Kind + " group"});
      // Added only after the test, so that a group is not measured against itself.
      Earlier.push_back(&Entry.Nodes);
    }
  }

  // Incoming and outgoing groups are checked apart, since a group can only be hidden by an earlier
  // one of its own list.
  void Reachability() {
    const tATSSetupMNGR& Manager = FSetup.Manager();
    if (FSetup.Outcome() == tLoadOutcome::Refused) return;
    Unreached(Manager.IncomingGroups(), "incoming", kIncomingPrefix);
    Unreached(Manager.OutgoingGroups(), "outgoing", kOutgoingPrefix);
    // Limited to accepted setups: after a failed parse an empty list may only mean that it stopped
    // early.
    if (FSetup.Outcome() == tLoadOutcome::Accepted && Manager.IncomingGroups().empty())
      FFindings.push_back({0,
                           "no incoming group: every call is refused as not served (cause 21, "
                           "call rejected)"});
  }

  void MaskFindings() {
    for (const auto& Entry : FSetup.Manager().IncomingGroups()) {
      const tATSIncomingCallParams& Group = Entry.Group;
      const std::string Name = kIncomingPrefix + std::to_string(Group.GroupNumber);
      // Becomes true with the first mask that is neither empty nor contains "-". A mask with an
      // upper-case "X" still counts as usable, though it gets a finding of its own.
      bool Usable = false;
      for (std::size_t K = 1; K <= Group.Masks.size(); ++K) {
        const std::string& Mask = Group.Masks[K - 1];
        const std::string Key = "Masks_" + std::to_string(K);
        const int32_t Line = K <= static_cast<std::size_t>(tATSSetupMNGR::kLiteralMasks)
                                 ? FSetup.KeyLine(Name, Key)
                                 : 0;
        if (Mask.find('-') != std::string::npos)
          FFindings.push_back(
              {Line, Name + " " + Key + " " + Quoted(Mask) + " holds \"-\": it is never matched"});
        else if (!Mask.empty())
          Usable = true;
        if (Mask.find('X') != std::string::npos)
          FFindings.push_back({Line, Name + " " + Key + " " + Quoted(Mask) +
                                         " holds \"X\": only a lower-case \"x\" is a free "
                                         "position, \"X\" must be received as it stands"});
      }
      if (!Usable && !Group.IgnoreMask)
        FFindings.push_back({FSetup.SectionLine(Name),
                             "incoming group " + std::to_string(Group.GroupNumber) + " " +
                                 Quoted(Group.Name) +
                                 " finds no number complete: it has no usable number-plan mask "
                                 "and IgnoreMask is off, so its calls end with cause 28 "
                                 "(invalid number format)"});
    }
    for (const auto& Entry : FSetup.Manager().OutgoingGroups()) {
      const std::string Name = kOutgoingPrefix + std::to_string(Entry.Group.GroupNumber);
      // Joins the two stores under their key numbers: Group.Masks is numbered from 1 by position,
      // while FarMasks brings its own numbers.
      std::vector<std::pair<int32_t, std::string>> Masks;
      for (std::size_t K = 1; K <= Entry.Group.Masks.size(); ++K)
        Masks.emplace_back(static_cast<int32_t>(K), Entry.Group.Masks[K - 1]);
      Masks.insert(Masks.end(), Entry.FarMasks.begin(), Entry.FarMasks.end());
      for (const auto& [K, Mask] : Masks) DialMaskFinding(Entry.Group, Name, K, Mask);
    }
  }

  void DialMaskFinding(const tATSOutgoingCallParams& Group, const std::string& Name, int32_t K,
                       const std::string& Mask) {
    const std::string Key = "Masks_" + std::to_string(K);
    const int32_t Line = FSetup.KeyLine(Name, Key);
    const std::string Group_ =
        "outgoing group " + std::to_string(Group.GroupNumber) + " " + Quoted(Group.Name);
    // Handled before the sample call, because this value bars a route and is not a pattern to
    // apply. K is the number of the incoming group it bars.
    if (Mask == kDisabledDialMask) {
      FFindings.push_back({Line, Name + " " + Key +
                                     " is DISABLED: calls that arrived through "
                                     "incoming group " +
                                     std::to_string(K) + " may not leave through " + Group_ +
                                     " (cause 3, no route to destination)"});
      return;
    }
    // Try the mask on a sample call: its diagnostics depend on the mask's
    // form, not on the digits.
    tATSOutgoingCallParams Trial;
    // Trial carries this mask alone, so whatever the call reports concerns it, and the real group
    // stays untouched. An empty Info means there is nothing to report.
    Trial.Masks.assign(1, Mask);
    std::string Number = "71234", Info;
    int32_t AONIndex = 0;
    CorrectNumberToDial(Trial, Number, "495", Info, AONIndex);
    if (!Info.empty())
      FFindings.push_back({Line, Name + " " + Key + " " + Quoted(Mask) +
                                     " is not applied in full; for the number 71234 and the "
                                     "caller 495 the module reports: " +
                                     hostsim::Cp1251ToUtf8(Info)});
  }

  // The first reason that fits wins, so the order matters: with Common Incoming at 3, Incoming_5
  // is explained by the count even if the parse also failed. The later tests thus see only numbers
  // within the count.
  static std::string UnreadSectionReason(const std::string& Name, int32_t IncomingCount,
                                         int32_t OutgoingCount, bool StoppedByAll, int32_t AllGroup,
                                         tLoadOutcome Outcome) {
    const auto Numbered = [&](const char* Prefix, int32_t& N) {
      return PlainNumbered(Name, Prefix, N);
    };
    int32_t N = 0;
    if (Numbered(kIncomingPrefix, N) && N > IncomingCount)
      return "Common Incoming is " + std::to_string(IncomingCount);
    if (Numbered(kOutgoingPrefix, N) && N > OutgoingCount)
      return "Common Outgoing is " + std::to_string(OutgoingCount);
    if (Outcome == tLoadOutcome::Failed &&
        (Numbered(kIncomingPrefix, N) || Numbered(kOutgoingPrefix, N)))
      return "the parse stopped before it";
    if (Numbered(kIncomingPrefix, N) && StoppedByAll)
      return "incoming group " + std::to_string(AllGroup) + " holds \"0-2047\": the groups " +
             "after it are not read";
    // Names with a leading zero, such as Incoming_03, end here too, because PlainNumbered does not
    // accept them.
    return "the setup reads no section of this name (group sections are Incoming_1, "
           "Outgoing_1, ... with the number in plain decimal)";
  }

  void UnreadFindings() {
    if (FSetup.Outcome() == tLoadOutcome::Refused) return;
    const tSetupText& Text = FSetup.Manager().SetupText();
    const int32_t IncomingCount = Text.ReadInteger("Common", "Incoming", 0);
    const int32_t OutgoingCount = Text.ReadInteger("Common", "Outgoing", 0);
    const auto& Incoming = FSetup.Manager().IncomingGroups();
    // A group holding all nodes ends the reading of incoming groups, so it can only be the last
    // one kept.
    const bool StoppedByAll = !Incoming.empty() && Incoming.back().Key == kAllNodes;
    const int32_t AllGroup = StoppedByAll ? Incoming.back().Group.GroupNumber : 0;
    for (const auto& [Line, Name] : FSetup.UnreadSections())
      FFindings.push_back(
          {Line, "section [" + hostsim::Cp1251ToUtf8(Name) + "] is never read: " +
                     UnreadSectionReason(Name, IncomingCount, OutgoingCount, StoppedByAll, AllGroup,
                                         FSetup.Outcome())});

    // Keys of the sections read in full.
    const tKeyRead* Culprit = FSetup.Culprit();
    // Gathers each run of reads once. The culprit's section is left out: its reading was broken
    // off, so keys there may be unread merely because the parse stopped.
    std::vector<std::string> Sections;
    for (const tKeyRead& Read : FSetup.Reads())
      if ((Sections.empty() || Sections.back() != Read.Section) &&
          !(Culprit && Culprit->Section == Read.Section))
        Sections.push_back(Read.Section);
    for (const std::string& Name : Sections) {
      // Sections without this key, such as Common, give 0, so no mask key in them passes as kept.
      const int32_t MasksCount = Text.ReadInteger(Name, "MasksCount", 0);
      for (const auto& [Line, Key] : FSetup.UnreadKeys(Name)) {
        int32_t K = 0;
        const bool IsMask = PlainNumbered(Key, "Masks_", K);
        if (IsMask && K >= 1 && K <= MasksCount) continue;  // kept past the literal masks
        // With MasksCount at 5, Masks_7 is explained by the count; a key that is not a plainly
        // numbered mask is reported as unknown to the section.
        const std::string Reason = IsMask
                                       ? "MasksCount of the group is " + std::to_string(MasksCount)
                                       : std::string("the section has no such key");
        FFindings.push_back({Line, "key " + hostsim::Cp1251ToUtf8(Key) + " of [" + Name +
                                       "] is never read: " + Reason});
      }
    }
  }

  // Not owned: the inspection must outlive the writer.
  const tSetupInspection& FSetup;
  std::string FText;
  std::vector<tFinding> FFindings;
};

}  // namespace

// Uses a fresh writer for each call, so no text or findings carry over from an earlier report.
int WriteSetupCheck(const tSetupInspection& Setup, std::string& Report) {
  return tCheckWriter(Setup).Write(Report);
}

}  // namespace setup_tools
