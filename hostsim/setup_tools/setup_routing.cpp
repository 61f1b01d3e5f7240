/*
 * Answers what a loaded setup does with a call, and cuts the range of nodes into stretches that
 * share one answer. RouteCall runs the lookups in a fixed order and returns at the first one that
 * stops the call, leaving what it has learnt so far in the result; EndReason reads those fields
 * back in the same order to put the ending into words. Directions and the break functions work
 * from the groups' node lists, where the earlier group in the list wins a node that two groups
 * hold.
 */
#include "hostsim/setup_tools/setup_routing.h"

#include <algorithm>
#include <climits>

#include "hostsim/describe.h"
#include "setup/dial_mask.h"
#include "transit/authorization_pin.h"
#include "transit/release_causes.h"

namespace setup_tools {

namespace {

// The PIN and account fields of TarAuthorize hold this many characters.
constexpr std::size_t kPinFieldMax = 64;

// A lookup can change its answer at the first node of a range and at the first node after it, so
// 5-9 gives the breaks 5 and 10.
void AddBreaks(const tNodeList& Nodes, std::vector<int32_t>& Breaks) {
  for (const tNodeList::tRange& Range : Nodes.Ranges()) {
    if (Range.Low >= 0) Breaks.push_back(Range.Low);
    // High + 1 would overflow at INT32_MAX, and no node follows that one. A negative High could
    // give 0 at most, which Sorted adds anyway.
    if (Range.High >= 0 && Range.High < INT32_MAX) Breaks.push_back(Range.High + 1);
  }
}

std::vector<int32_t> Sorted(std::vector<int32_t> Breaks) {
  // With 0 in it the list is not empty even for a setup without groups, and after sorting it
  // starts at 0.
  Breaks.push_back(0);
  std::sort(Breaks.begin(), Breaks.end());
  Breaks.erase(std::unique(Breaks.begin(), Breaks.end()), Breaks.end());
  return Breaks;
}

}  // namespace

tRoutedCall RouteCall(const tATSSetupMNGR& Manager, const tCall& Call) {
  tRoutedCall Routed;
  Routed.Call = Call;
  if (!Manager.GetIncomingParams(Call.InNode, Routed.In, Routed.InStatus)) {
    Routed.Cause = cause::kCallRejected;
    return Routed;
  }
  const tATSIncomingCallParams& In = Routed.In;
  Routed.Current = In.Prefix + Call.Number;
  // Noted here but acted on only after the outgoing lookup.
  Routed.Complete = In.IsNumberComplete(Routed.Current);

  tPinSource Source = tPinSource::AuthorParam;
  Routed.AuthorizeKind = AuthorizeKind(In.AuthorType);
  Routed.Pin = AuthorizationPin(
      In.AuthorType, In.AuthorParam, {}, [&] { return Call.AON; }, &Source);
  if (Routed.Pin.size() > kPinFieldMax) Routed.Pin.resize(kPinFieldMax);
  Routed.PinSource = static_cast<int32_t>(Source);

  // The out node is seized before the number's completeness is tested
  // again, so a forbidding mask ends the call first.
  Routed.OutLooked = true;
  Routed.Allowed = Manager.GetOutgoingParams(Call.OutNode, Routed.Out, In.GroupNumber);
  if (!Routed.Allowed) {
    Routed.Cause = cause::kNoRoute;
    return Routed;
  }
  if (!Routed.Complete) {
    Routed.Cause = cause::kInvalidNumberFormat;
    return Routed;
  }
  Routed.Dialled = Routed.Current;
  Routed.AONIndex = Call.AONIndex;
  // Corrects the number and the index in place, which is why both are filled just before. Current
  // keeps the number as it was tested.
  CorrectNumberToDial(Routed.Out, Routed.Dialled, Call.AON, Routed.Info, Routed.AONIndex);
  Routed.Outcome = In.UseBridge ? tCallOutcome::Bridged : tCallOutcome::Dialled;
  return Routed;
}

std::string CauseText(int32_t Cause) {
  return std::to_string(Cause) + " " + hostsim::Q850Name(Cause);
}

// The order of the tests matters: Allowed is true by default, so a call stopped at the incoming
// lookup would otherwise be reported as an incomplete number.
std::string EndReason(const tRoutedCall& Routed) {
  if (Routed.Outcome != tCallOutcome::Ended) return {};
  if (Routed.InStatus == ipsNotReady) return "the module has no setup to answer from";
  if (Routed.InStatus != ipsFound)
    return "incoming node " + std::to_string(Routed.Call.InNode) +
           " is not served: no incoming group holds it";
  if (!Routed.Allowed)
    return "the dial mask is DISABLED: calls of incoming group " +
           std::to_string(Routed.In.GroupNumber) + " may not leave through out node " +
           std::to_string(Routed.Call.OutNode);
  return "the number is not complete";
}

// With group 1 holding 1-10 and group 2 holding 5-12, group 2 starts at 5, jumps past group 1 to
// 11 and is reached through node 11.
std::vector<tDirection> Directions(const tATSSetupMNGR& Manager) {
  std::vector<tDirection> Result;
  const auto& Groups = Manager.OutgoingGroups();
  for (std::size_t I = 0; I < Groups.size(); ++I) {
    tDirection Direction{Groups[I].Group.GroupNumber, std::nullopt};
    for (const tNodeList::tRange& Range : Groups[I].Nodes.Ranges()) {
      // The first node of the range that no earlier group holds.
      int64_t Node = std::max<int64_t>(Range.Low, 0);
      // A jump can land in a range already passed over, so the scan repeats until a whole pass
      // leaves Node where it is.
      bool Moved = true;
      while (Node <= Range.High && Moved) {
        Moved = false;
        for (std::size_t J = 0; J < I; ++J)
          for (const tNodeList::tRange& Earlier : Groups[J].Nodes.Ranges())
            if (Earlier.Low <= Node && Node <= Earlier.High) {
              Node = static_cast<int64_t>(Earlier.High) + 1;
              Moved = true;
            }
      }
      if (Node <= Range.High) {
        Direction.OutNode = static_cast<int32_t>(Node);
        break;
      }
    }
    Result.push_back(Direction);
  }
  // The default group: the first node no group holds.
  tDirection Default{-1, std::nullopt};
  // Testing the breaks is enough, since the group stays the same between them. If a group holds
  // every break, the default direction has no node.
  for (int32_t Node : OutgoingBreaks({&Manager}))
    if (OutgoingGroupOf(Manager, Node) == -1) {
      Default.OutNode = Node;
      break;
    }
  Result.push_back(Default);
  return Result;
}

std::vector<int32_t> IncomingBreaks(const std::vector<const tATSSetupMNGR*>& Managers) {
  std::vector<int32_t> Breaks;
  for (const tATSSetupMNGR* Manager : Managers)
    for (const auto& Entry : Manager->IncomingGroups()) AddBreaks(Entry.Nodes, Breaks);
  return Sorted(std::move(Breaks));
}

std::vector<int32_t> OutgoingBreaks(const std::vector<const tATSSetupMNGR*>& Managers) {
  std::vector<int32_t> Breaks;
  for (const tATSSetupMNGR* Manager : Managers)
    for (const auto& Entry : Manager->OutgoingGroups()) AddBreaks(Entry.Nodes, Breaks);
  return Sorted(std::move(Breaks));
}

std::string NodesShown(const std::vector<std::pair<int32_t, int32_t>>& Ranges) {
  std::string Text;
  for (const auto& [Low, High] : Ranges) {
    if (!Text.empty()) Text += ", ";
    Text += std::to_string(Low);
    if (High != Low) Text += "-" + std::to_string(High);
  }
  return Text;
}

int32_t IncomingGroupOf(const tATSSetupMNGR& Manager, int32_t Node) {
  tATSIncomingCallParams Group;
  int32_t Status = 0;
  return Manager.GetIncomingParams(Node, Group, Status) ? Group.GroupNumber : 0;
}

int32_t OutgoingGroupOf(const tATSSetupMNGR& Manager, int32_t Node) {
  tATSOutgoingCallParams Group;
  // The result tells only whether the mask lets group 0 leave, so it is ignored; the group number
  // is what is asked for.
  Manager.GetOutgoingParams(Node, Group, 0);
  return Group.GroupNumber;
}

}  // namespace setup_tools
