// "setup diff OLD NEW": what a live reload from OLD to NEW changes. The
// module is loaded with OLD and then reloaded with NEW through the same
// manager, so that a refused or failing NEW leaves what the module would
// keep; the two states are then compared by their lookups and by routing
// calls through both.
#include <algorithm>
#include <climits>
#include <map>

#include "hostsim/describe.h"
#include "hostsim/setup_tools/setup_masks.h"
#include "hostsim/setup_tools/setup_reports.h"
#include "hostsim/setup_tools/setup_texts.h"
#include "hostsim/text_codec.h"

namespace setup_tools {

namespace {

// Drawn calls compared at most (some two seconds of routing); a batch is
// compared whole.
constexpr std::size_t kDrawnCallsMax = 2000000;
// Calls listed under one heading when they are drawn.
constexpr std::size_t kDrawnListed = 20;
// The caller of the drawn calls, so that masks joining the caller's number
// show their effect.
constexpr const char* kDrawnAON = "4957654321";
constexpr int32_t kDrawnAONIndex = 1;

// Collects the report in FText while the steps of Write run, and counts what changed in the F
// counters. FBefore and FAfter answer lookups and route calls; FOld and FNew supply the texts,
// paths and line numbers. The text is moved out at the end and the counters are not reset, so one
// object serves one Write.
class tDiffWriter {
 public:
  // Old, New and Batch are held by reference or pointer and must outlive the writer. A null Batch
  // makes Calls draw its own calls.
  tDiffWriter(const tSetupInspection& Old, const tSetupInspection& New,
              const std::vector<tRouteQuery>* Batch)
      : FOld(Old), FNew(New), FBatch(Batch) {}

  int Write(std::string& Report) {
    // The module as it runs with OLD, then reloaded with NEW.
    const std::vector<std::string> OldLines = SplitSetupLines(FOld.Text());
    FBefore.LoadFromStrings(OldLines);
    FAfter.LoadFromStrings(OldLines);
    FTaken = FAfter.LoadFromStrings(SplitSetupLines(FNew.Text()));
    // FTaken is the manager's answer to the reload, FRefused the outcome of the separate load in
    // FNew. Both are needed to tell three cases apart: taken, refused with the old groups kept,
    // and a parse that failed after some groups were read.
    FRefused = FNew.Outcome() == tLoadOutcome::Refused;
    Reload();
    NodeMoves("incoming nodes that move", false);
    NodeMoves("out nodes that move", true);
    // After a refusal FAfter still holds the groups of OLD, so there would be no value to compare.
    if (!FRefused) Values();
    Calls();
    // The summary reads the counters that NodeMoves, Values and Calls fill, so it has to come
    // after them.
    FText += "\nsummary: " + Count(FMoves, "node range") + " move, " +
             Count(FRoutingValues, "routing value") + " and " + Count(FOtherValues, "other value") +
             " change, " + Count(FChangedCalls, "call") + " of " + std::to_string(FComparedCalls) +
             " change outcome: routing " +
             (Changed() ? "changes: exit status 1" : "is unchanged: exit status 0") + "\n";
    Report = std::move(FText);
    return Changed() ? seFindings : seOK;
  }

 private:
  // FOtherValues is left out on purpose of the exit status: if NEW only renames a group, the new
  // name is listed as one other value, but the routing is unchanged and the status is 0.
  bool Changed() const { return FMoves > 0 || FRoutingValues > 0 || FChangedCalls > 0; }

  void Reload() {
    // An empty problem text means the setup was accepted.
    const std::string OldProblem = LoadProblem(FOld), NewProblem = LoadProblem(FNew);
    FText += "reload: ";
    if (FTaken)
      FText += "the module takes " + FNew.Path() + ": " +
               Count(FAfter.IncomingGroups().size(), "incoming group") + ", " +
               Count(FAfter.OutgoingGroups().size(), "outgoing group") + "\n";
    else if (FRefused)
      FText += "the module refuses " + FNew.Path() + " (" + NewProblem + ") and keeps the groups " +
               "it has: nothing changes\n";
    else
      FText += "the parse of " + FNew.Path() + " fails (" + NewProblem +
               "): the module answers from the groups of " + FNew.Path() +
               " read before that point (" +
               Count(FAfter.IncomingGroups().size(), "incoming group") + ", " +
               Count(FAfter.OutgoingGroups().size(), "outgoing group") + ")\n";
    if (!OldProblem.empty())
      FText += "note: " + FOld.Path() + " is not accepted (" + OldProblem +
               "): before the reload the module answers no call\n";
  }

  // A group's name and where it is written, in OLD or NEW.
  std::string GroupText(int32_t N, bool Outgoing, bool InNew) const {
    const tATSSetupMNGR& Manager = InNew ? FAfter : FBefore;
    // The manager and the text are chosen separately: after a refusal the groups in FAfter were
    // written by OLD, so their path and line must come from FOld even for the NEW side.
    const tSetupInspection& Setup = InNew && !FRefused ? FNew : FOld;
    // Lookup results that stand for no written group, negative for outgoing and zero for incoming,
    // are answered before the search by number.
    if (Outgoing && N < 0) return "the default group";
    if (!Outgoing && N == 0) return "not served";
    std::string Name;
    if (Outgoing) {
      // The loop runs to the end, so for a repeated number the last entry gives the name, just as
      // the last one wins in the map of GroupValues.
      for (const auto& Entry : Manager.OutgoingGroups())
        if (Entry.Group.GroupNumber == N) Name = Entry.Group.Name;
    } else {
      for (const auto& Entry : Manager.IncomingGroups())
        if (Entry.Group.GroupNumber == N) Name = Entry.Group.Name;
    }
    const std::string Section = (Outgoing ? "Outgoing_" : "Incoming_") + std::to_string(N);
    const int32_t Line = Setup.SectionLine(Section);
    return std::string(Outgoing ? "outgoing" : "incoming") + " group " + std::to_string(N) + " " +
           Quoted(Name) + " (" + Setup.Path() + " " +
           (Line ? "line " + std::to_string(Line) : std::string("not written")) + ")";
  }

  void NodeMoves(const char* Title, bool Outgoing) {
    // The breaks of both states together start ranges over which neither state changes its answer,
    // so one lookup at the start of a range speaks for all its nodes. They must be in ascending
    // order, since a range ends one below the next break.
    const std::vector<int32_t> Breaks =
        Outgoing ? OutgoingBreaks({&FBefore, &FAfter}) : IncomingBreaks({&FBefore, &FAfter});
    const auto Of = [&](const tATSSetupMNGR& Manager, int32_t Node) {
      return Outgoing ? OutgoingGroupOf(Manager, Node) : IncomingGroupOf(Manager, Node);
    };
    // Ranges are gathered under their pair of old and new group; Order keeps the pairs as first
    // met, which the sorted map would lose.
    std::map<std::pair<int32_t, int32_t>, std::vector<std::pair<int32_t, int32_t>>> Moves;
    std::vector<std::pair<int32_t, int32_t>> Order;
    for (std::size_t K = 0; K < Breaks.size(); ++K) {
      const int32_t Low = Breaks[K];
      // The last range has no next break and runs to the largest node number.
      const int32_t High = K + 1 < Breaks.size() ? Breaks[K + 1] - 1 : INT32_MAX;
      const int32_t Was = Of(FBefore, Low), Is = Of(FAfter, Low);
      if (Was == Is) continue;
      auto& Ranges = Moves[{Was, Is}];
      if (Ranges.empty()) Order.emplace_back(Was, Is);
      // Joins neighbouring ranges that make the same move. With breaks 10, 20 and 30, where nodes
      // from 10 and from 20 go from group 1 to 2 and those from 30 stay, 10-19 is stored first,
      // then 19 + 1 equals 20 and it grows to 10-29, one move. The sum is taken in 64 bits because
      // an end can be INT32_MAX.
      if (!Ranges.empty() && static_cast<int64_t>(Ranges.back().second) + 1 == Low)
        Ranges.back().second = High;
      else
        Ranges.emplace_back(Low, High);
    }
    FText += std::string("\n") + Title + ":" + (Order.empty() ? " none\n" : "\n");
    for (const auto& Move : Order) {
      const auto& Ranges = Moves[Move];
      // Counts ranges, not nodes or report lines: 10-19 and 40-49 making the same move share a
      // line but add 2.
      FMoves += Ranges.size();
      FText += std::string("  ") + (Outgoing ? "out nodes " : "nodes ") + NodesShown(Ranges) +
               ": " + GroupText(Move.first, Outgoing, false) + " -> " +
               GroupText(Move.second, Outgoing, true) + "\n";
    }
  }

  // One value of a group in OLD and NEW with the lines that wrote them.
  struct tValue {
    std::string Key;
    std::string Old, New;  // shown, UTF-8
    // Zero means no line wrote the value, and the report then says "default".
    int32_t OldLine = 0, NewLine = 0;
    // Decides which counter the change goes to, and through it the exit status.
    bool Routing = false;
  };

  // Works on the values as shown, so two values that read the same are no change. Key finds the
  // lines in both texts; Label, when given, only replaces it in the report.
  void Compare(std::vector<tValue>& Values, const std::string& Section, const std::string& Key,
               const std::string& Old, const std::string& New, bool Routing,
               const char* Label = nullptr) {
    if (Old == New) return;
    Values.push_back({Label ? Label : Key, Old, New, FOld.KeyLine(Section, Key),
                      FRefused ? 0 : FNew.KeyLine(Section, Key), Routing});
  }

  // Joins the groups of both states by number and has Fields compare those that exist in both. The
  // map holds pointers into Before and After, so neither list may change during the call; a null
  // pointer marks the side without the group.
  template <typename tEntries, typename tFields>
  void GroupValues(const tEntries& Before, const tEntries& After, const char* Prefix, bool Outgoing,
                   tFields&& Fields) {
    std::map<int32_t,
             std::pair<const typename tEntries::value_type*, const typename tEntries::value_type*>>
        Groups;
    for (const auto& Entry : Before) Groups[Entry.Group.GroupNumber].first = &Entry;
    for (const auto& Entry : After) Groups[Entry.Group.GroupNumber].second = &Entry;
    for (const auto& [N, Pair] : Groups) {
      const std::string Section = Prefix + std::to_string(N);
      // A group present on one side only counts as one routing change, however many values it has.
      // GroupText is asked for the side that has it, since the other could give no name.
      if (!Pair.first || !Pair.second) {
        FText += "  " + GroupText(N, Outgoing, Pair.second != nullptr) + ": only in " +
                 (Pair.second ? FNew.Path() : FOld.Path()) + "\n";
        ++FRoutingValues;
        continue;
      }
      std::vector<tValue> Values;
      // Fields adds only values that differ, so an empty list means the group gets no heading.
      Fields(Values, Section, *Pair.first, *Pair.second);
      if (Values.empty()) continue;
      FText += "  " + GroupText(N, Outgoing, true) + ":\n";
      for (const tValue& Value : Values) {
        const auto Where = [](const tSetupInspection& Setup, int32_t Line) {
          return " (" + Setup.Path() + " " +
                 (Line ? "line " + std::to_string(Line) : std::string("default")) + ")";
        };
        FText += "    " + Value.Key + ": " + Value.Old + Where(FOld, Value.OldLine) + " -> " +
                 Value.New + Where(FNew, Value.NewLine) + "\n";
        // The condition picks one of the two counters and the increment applies to it, so a value
        // is counted once.
        ++(Value.Routing ? FRoutingValues : FOtherValues);
      }
    }
  }

  void Values() {
    FText += "\ngroup values that change:\n";
    // Remembered so that the end of this method can tell whether either group list added a change,
    // and write "none" if not.
    const std::size_t Before = FRoutingValues + FOtherValues;
    GroupValues(
        FBefore.IncomingGroups(), FAfter.IncomingGroups(), "Incoming_", false,
        [&](std::vector<tValue>& V, const std::string& S, const auto& Old, const auto& New) {
          const tATSIncomingCallParams &A = Old.Group, &B = New.Group;
          const auto Bool = [](bool Value) { return std::string(Value ? "true" : "false"); };
          // The masks are compared as one text in their order, so adding, removing or reordering
          // masks gives a single changed value.
          const auto Masks = [](const std::vector<std::string>& List) {
            std::string Text;
            for (const std::string& Mask : List) Text += (Text.empty() ? "" : ", ") + Quoted(Mask);
            return Text.empty() ? std::string("none") : Text;
          };
          // Nodes is not a routing value here because NodeMoves counts the effect of the ranges:
          // rewriting them without moving a node must not change the exit status.
          Compare(V, S, "Nodes", Quoted(A.Nodes), Quoted(B.Nodes), false);
          Compare(V, S, "Name", Quoted(A.Name), Quoted(B.Name), false);
          Compare(V, S, "Prefix", Quoted(A.Prefix), Quoted(B.Prefix), true);
          Compare(V, S, "IncomingTimeOut", std::to_string(A.IncomingTimeOut),
                  std::to_string(B.IncomingTimeOut), false);
          Compare(V, S, "IgnoreMask", Bool(A.IgnoreMask), Bool(B.IgnoreMask), true);
          Compare(V, S, "UseBridge", Bool(A.UseBridge), Bool(B.UseBridge), true);
          // The whole list is reported at the line of its MasksCount key, hence the separate
          // label.
          Compare(V, S, "MasksCount", Masks(A.Masks), Masks(B.Masks), true, "masks (MasksCount)");
          Compare(V, S, "Synthez_Buzy", Quoted(A.SynthezBuzy), Quoted(B.SynthezBuzy), false);
          Compare(V, S, "Synthez_Call", Quoted(A.SynthezCall), Quoted(B.SynthezCall), false);
          Compare(V, S, "Synthez_Dial", Quoted(A.SynthezDial), Quoted(B.SynthezDial), false);
          Compare(V, S, "Synthez_NoRoot", Quoted(A.SynthezNoRoot), Quoted(B.SynthezNoRoot), false);
          Compare(V, S, "Synthez_Free", Quoted(A.SynthezFree), Quoted(B.SynthezFree), false);
          Compare(V, S, "Author_type", std::to_string(A.AuthorType), std::to_string(B.AuthorType),
                  true);
          Compare(V, S, "Author_param", Quoted(A.AuthorParam), Quoted(B.AuthorParam), true);
        });
    GroupValues(
        FBefore.OutgoingGroups(), FAfter.OutgoingGroups(), "Outgoing_", true,
        [&](std::vector<tValue>& V, const std::string& S, const auto& Old, const auto& New) {
          // Only the masks of an outgoing group count as routing; its timeouts are listed without
          // affecting the exit status.
          const tATSOutgoingCallParams &A = Old.Group, &B = New.Group;
          Compare(V, S, "Nodes", Quoted(A.Nodes), Quoted(B.Nodes), false);
          Compare(V, S, "Name", Quoted(A.Name), Quoted(B.Name), false);
          Compare(V, S, "AlertTimeOut", std::to_string(A.AlertTimeOut),
                  std::to_string(B.AlertTimeOut), false);
          Compare(V, S, "DialDelayTimeOut", std::to_string(A.DialDelayTimeOut),
                  std::to_string(B.DialDelayTimeOut), false);
          Compare(V, S, "UniDeleayTimeOut", A.UniDeleayTimeOut ? "true" : "false",
                  B.UniDeleayTimeOut ? "true" : "false", false);
          // Mask k of both, the one a call of incoming group k gets.
          std::vector<int32_t> Numbers;
          // Mask numbers start at 1 and run to the longer list, and the far masks add their own.
          // With 3 masks in OLD, 5 in NEW and a far mask 40, the numbers are 1 to 5 and 40.
          for (std::size_t K = 1; K <= std::max(A.Masks.size(), B.Masks.size()); ++K)
            Numbers.push_back(static_cast<int32_t>(K));
          for (const auto* Far : {&Old.FarMasks, &New.FarMasks})
            for (const auto& Mask : *Far) Numbers.push_back(Mask.first);
          // Sorting comes first because unique drops only neighbouring duplicates; a far mask
          // present in both texts would otherwise be compared and counted twice.
          std::sort(Numbers.begin(), Numbers.end());
          Numbers.erase(std::unique(Numbers.begin(), Numbers.end()), Numbers.end());
          for (int32_t K : Numbers) {
            tATSOutgoingCallParams OldMask, NewMask;
            // Both sides are asked for mask K even if only one of them wrote it, so the comparison
            // shows what a call would get, not merely which keys exist.
            SelectMask(Old, K, OldMask);
            SelectMask(New, K, NewMask);
            Compare(V, S, "Masks_" + std::to_string(K), Quoted(OldMask.Masks.front()),
                    Quoted(NewMask.Masks.front()), true);
          }
        });
    if (FRoutingValues + FOtherValues == Before) FText += "  none\n";
  }

  // The mask a call of incoming group K gets from the group of Entry: the
  // group's own copy for a session, or a mask written past those it keeps.
  static void SelectMask(const tATSSetupMNGR::tOutgoingEntry& Entry, int32_t K,
                         tATSOutgoingCallParams& Params) {
    // CopyFrom has to come first, as a far mask then replaces what it selected. The callers and
    // the loop read the front mask, so Params must hold at least one after the copy.
    Params.CopyFrom(Entry.Group, K);
    for (const auto& Far : Entry.FarMasks)
      if (Far.first == K) Params.Masks.front() = Far.second;
  }

  // The calls drawn from both texts: for the first node of every range over
  // which the incoming lookups answer alike, a number for every usable mask
  // of the groups that serve it, through one out node of every direction of
  // both texts.
  std::vector<tRouteQuery> DrawnCalls() const {
    // Directions without an out node are skipped. If none has one, the list stays empty and no
    // call is drawn.
    std::vector<int32_t> OutNodes;
    for (const tATSSetupMNGR* Manager : {&FBefore, &FAfter})
      for (const tDirection& Direction : Directions(*Manager))
        if (Direction.OutNode) OutNodes.push_back(*Direction.OutNode);
    std::sort(OutNodes.begin(), OutNodes.end());
    OutNodes.erase(std::unique(OutNodes.begin(), OutNodes.end()), OutNodes.end());
    std::vector<tRouteQuery> Calls;
    // Using the breaks of both states makes one node enough for a whole range, whichever text set
    // its limits.
    for (int32_t InNode : IncomingBreaks({&FBefore, &FAfter})) {
      std::vector<std::string> Numbers;
      for (const tATSSetupMNGR* Manager : {&FBefore, &FAfter}) {
        tATSIncomingCallParams Group;
        int32_t Status = 0;
        if (!Manager->GetIncomingParams(InNode, Group, Status)) continue;
        // A group without masks, or one that ignores them, gets a fixed number, as there is no
        // mask that has to be met.
        if (Group.Masks.empty() || Group.IgnoreMask) Numbers.push_back("1234567");
        // An empty problem text marks a mask as usable; others give no sample number.
        for (const std::string& Mask : Group.Masks)
          if (NumberPlanMaskProblem(Mask).empty())
            Numbers.push_back(SampleNumber(Mask, Group.Prefix));
      }
      if (Numbers.empty()) Numbers.push_back("1234567");  // served by neither: one call tells
      // The same mask often stands in both texts; without this its call would be drawn and counted
      // twice.
      std::sort(Numbers.begin(), Numbers.end());
      Numbers.erase(std::unique(Numbers.begin(), Numbers.end()), Numbers.end());
      for (const std::string& Number : Numbers)
        for (int32_t OutNode : OutNodes) {
          tRouteQuery Query;
          Query.Call = {InNode, Number, kDrawnAON, kDrawnAONIndex, OutNode};
          Calls.push_back(std::move(Query));
          // The calls multiply as nodes by numbers by out nodes, so drawing stops at the limit.
          // Calls recognises a cut list by this size and says so in its heading.
          if (Calls.size() >= kDrawnCallsMax) return Calls;
        }
    }
    return Calls;
  }

  // A received number whose current number (Prefix in front) the mask
  // accepts: its fixed characters, the prefix where the mask is free, then
  // the digits 1, 2, ... 9, 0, 1, ...
  static std::string SampleNumber(const std::string& Mask, const std::string& Prefix) {
    // The digit depends on the position in the mask, not on how many were filled before. Mask
    // "xxxxx" with Prefix "49" becomes "49345": two places take the prefix and the third takes the
    // third digit.
    std::string Current = Mask;
    for (std::size_t I = 0; I < Current.size(); ++I)
      if (Current[I] == 'x') Current[I] = I < Prefix.size() ? Prefix[I] : "1234567890"[I % 10];
    // The module puts Prefix in front again, so it is cut off here: "49345" gives "345". Where
    // fixed characters differ from the prefix, as in mask "7xx" with Prefix "8", the whole "723"
    // is returned; an empty prefix cuts nothing.
    return Current.compare(0, Prefix.size(), Prefix) == 0 ? Current.substr(Prefix.size()) : Current;
  }

  static std::string Outcome(const tRoutedCall& Routed) {
    std::string Text;
    // The parts build up to, for instance, "in-group 3, out-group default: dials 234, AON index
    // 1", where default stands for a negative group number.
    if (Routed.InStatus == ipsFound) Text += "in-group " + std::to_string(Routed.In.GroupNumber);
    if (Routed.OutLooked)
      Text +=
          ", out-group " + (Routed.Out.GroupNumber < 0 ? std::string("default")
                                                       : std::to_string(Routed.Out.GroupNumber));
    if (!Text.empty()) Text += ": ";
    // An ended call returns here, so the number, AON index and diagnostic are shown only for a
    // call that dials or bridges.
    if (Routed.Outcome == tCallOutcome::Ended)
      return Text + "ends with cause " + std::to_string(Routed.Cause) + " (" +
             hostsim::Q850Name(Routed.Cause) + ")";
    Text += std::string(Routed.Outcome == tCallOutcome::Bridged ? "bridges, " : "dials ") +
            hostsim::Cp1251ToUtf8(Routed.Dialled) + ", AON index " +
            std::to_string(Routed.AONIndex);
    if (!Routed.Info.empty()) Text += ", diagnostic " + Quoted(Routed.Info);
    return Text;
  }

  // The same text is compared in WhatChanges and printed in Calls, so a reported change is visible
  // in the line. Kind and Pin are read only when an incoming group was found.
  static std::string Authorization(const tRoutedCall& Routed) {
    return Routed.InStatus == ipsFound
               ? "TarAuthorize kind " + std::to_string(Routed.AuthorizeKind) + " " +
                     Quoted(Routed.Pin)
               : std::string("none");
  }

  // What changes between two routes of one call, as a heading.
  static std::string WhatChanges(const tRoutedCall& A, const tRoutedCall& B) {
    // An empty result means the routes agree. Otherwise the text is both the heading and the key
    // under which Calls gathers its lines, so equal sets of changes must give equal text, which
    // the fixed order of the tests ensures.
    std::vector<std::string> What;
    const bool InA = A.InStatus == ipsFound, InB = B.InStatus == ipsFound;
    // A group found on one side only is a change too; the numbers are compared only when both
    // sides found one.
    if (InA != InB || (InA && A.In.GroupNumber != B.In.GroupNumber))
      What.push_back("incoming group");
    if (A.OutLooked && B.OutLooked && A.Out.GroupNumber != B.Out.GroupNumber)
      What.push_back("outgoing group");
    // Number, AON index and diagnostic are compared only if both calls end up the same way and are
    // not ended; otherwise the change of outcome already covers them.
    if (A.Outcome != B.Outcome || A.Cause != B.Cause)
      What.push_back("outcome");
    else if (A.Outcome != tCallOutcome::Ended) {
      if (A.Dialled != B.Dialled) What.push_back("number dialled");
      if (A.AONIndex != B.AONIndex) What.push_back("AON index");
      if (A.Info != B.Info) What.push_back("diagnostic");
    }
    if (Authorization(A) != Authorization(B)) What.push_back("authorization");
    std::string Text;
    // Joins as in a sentence: two items give "a and b", three give "a, b and c".
    for (std::size_t I = 0; I < What.size(); ++I)
      Text += (I == 0 ? "" : I + 1 == What.size() ? " and " : ", ") + What[I];
    return Text;
  }

  void Calls() {
    // Drawn stays empty with a batch. It is a named variable because Queries refers to it for the
    // rest of the method.
    const std::vector<tRouteQuery> Drawn = FBatch ? std::vector<tRouteQuery>() : DrawnCalls();
    const std::vector<tRouteQuery>& Queries = FBatch ? *FBatch : Drawn;
    std::vector<std::string> Order;
    std::map<std::string, std::vector<std::string>> Changes;
    for (const tRouteQuery& Query : Queries) {
      std::vector<int32_t> OutNodes;
      if (!Query.AnyOutNode) {
        OutNodes.push_back(Query.Call.OutNode);
      } else {
        // A query without a fixed out node is tried through one node of every direction in either
        // state, so a group that exists only in OLD or only in NEW is covered as well.
        for (const tATSSetupMNGR* Manager : {&FBefore, &FAfter})
          for (const tDirection& Direction : Directions(*Manager))
            if (Direction.OutNode) OutNodes.push_back(*Direction.OutNode);
        std::sort(OutNodes.begin(), OutNodes.end());
        OutNodes.erase(std::unique(OutNodes.begin(), OutNodes.end()), OutNodes.end());
      }
      for (int32_t OutNode : OutNodes) {
        tCall Call = Query.Call;
        // Both states route the same copy of the call, so a difference can only come from the
        // setups.
        Call.OutNode = OutNode;
        const tRoutedCall A = RouteCall(FBefore, Call), B = RouteCall(FAfter, Call);
        // Counts once per out node, not per query: a batch row left open over three out nodes adds
        // 3.
        ++FComparedCalls;
        const std::string What = WhatChanges(A, B);
        if (What.empty()) continue;
        ++FChangedCalls;
        auto& Lines = Changes[What];
        // Remembers the headings in the order they first occur, as the map sorts them by text.
        if (Lines.empty()) Order.push_back(What);
        std::string Line = "    in-node " + std::to_string(Call.InNode) + ", number " +
                           Quoted(Call.Number) + ", aon " + Quoted(Call.AON) + ", aon-index " +
                           std::to_string(Call.AONIndex) + ", out-node " +
                           std::to_string(Call.OutNode);
        if (Query.Line) Line = "    line " + std::to_string(Query.Line) + ": " + Line.substr(4);
        Line += ": " + Outcome(A) + " -> " + Outcome(B);
        // Outcome does not show the authorization, so it is added only when it is among the
        // changes.
        if (What.find("authorization") != std::string::npos)
          Line += "; " + Authorization(A) + " -> " + Authorization(B);
        Lines.push_back(std::move(Line));
      }
    }
    FText += "\ncalls that change (" +
             (FBatch ? "the calls of the batch"
                     : std::string("calls drawn from the masks of both texts, caller ") +
                           kDrawnAON + ", AON index " + std::to_string(kDrawnAONIndex)) +
             "): " + std::to_string(FChangedCalls) + " of " + std::to_string(FComparedCalls) +
             (Drawn.size() >= kDrawnCallsMax ? " (the first drawn; a --batch file chooses others)"
                                             : "") +
             (Order.empty() ? "\n" : ":\n");
    for (const std::string& What : Order) {
      const auto& Lines = Changes[What];
      FText += "  " + What + " (" + Count(Lines.size(), "call") + "):\n";
      const std::size_t Shown = FBatch ? Lines.size() : std::min(Lines.size(), kDrawnListed);
      for (std::size_t I = 0; I < Shown; ++I) FText += Lines[I] + "\n";
      if (Shown < Lines.size())
        FText += "    ... and " + std::to_string(Lines.size() - Shown) +
                 " more (a --batch file lists every call)\n";
    }
  }

  const tSetupInspection& FOld;
  const tSetupInspection& FNew;
  const std::vector<tRouteQuery>* FBatch;
  // FBefore only ever loads OLD; FAfter loads OLD and then NEW.
  tATSSetupMNGR FBefore, FAfter;
  bool FTaken = false, FRefused = false;
  std::string FText;
  std::size_t FMoves = 0, FRoutingValues = 0, FOtherValues = 0, FChangedCalls = 0,
              FComparedCalls = 0;
};

}  // namespace

// Uses a fresh writer per diff. Report is replaced, not appended to.
int WriteSetupDiff(const tSetupInspection& Old, const tSetupInspection& New,
                   const std::vector<tRouteQuery>* Batch, std::string& Report) {
  return tDiffWriter(Old, New, Batch).Write(Report);
}

}  // namespace setup_tools
