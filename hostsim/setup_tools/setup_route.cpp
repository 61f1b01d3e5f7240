/*
 * Writes the route of one call as readable lines, from what RouteCall decided. WriteSetupRoute has
 * WriteIncoming print the incoming half first; its result says whether there is an outgoing half
 * to print. Then either WriteOneOut describes the given out node line by line, or each direction
 * gets a single DirectionLine and a count closes the report. The small helpers word the parts both
 * forms share, and texts of the setup are converted to UTF-8 on their way out. The exit status
 * follows from the call's outcome, not from the text.
 */
#include <cstdio>
#include <cstring>

#include "hostsim/describe.h"
#include "hostsim/setup_tools/setup_reports.h"
#include "hostsim/setup_tools/setup_texts.h"
#include "hostsim/text_codec.h"
#include "setup/setup_integer.h"
#include "transit/authorization_pin.h"

namespace setup_tools {

namespace {

std::string AtLine(int32_t Line) {
  return Line > 0 ? " (line " + std::to_string(Line) + ")" : std::string();
}

// Why the module has no setup to answer from.
std::string NotReadyReason(const tSetupInspection& Setup) {
  return std::string(Setup.Outcome() == tLoadOutcome::Refused ? "refused: " : "not accepted: ") +
         LoadProblem(Setup);
}

const char* PinSourceText(int32_t Source) {
  switch (static_cast<tPinSource>(Source)) {
    case tPinSource::AuthorParam:
      return "Author_param";
    case tPinSource::NumberA:
      return "the tariff session's A-number";
    case tPinSource::CallingNumber:
      // Leaves the switch for the text below, which thus also serves a number outside the
      // enumeration.
      break;
  }
  return "the caller's number (the tariff session's A-number when it reports one)";
}

std::string AuthorizationLine(const tRoutedCall& Routed) {
  // The hint about the missing caller's number fits only when the PIN was to come from it; an
  // empty PIN from another source is shown just as empty quotes.
  const bool NoCaller =
      Routed.Pin.empty() && static_cast<tPinSource>(Routed.PinSource) == tPinSource::CallingNumber;
  const uint8_t Type = Routed.In.AuthorType;
  const char* const Names[] = {"АОН", "Номер", "Счет"};
  const bool Account = Routed.AuthorizeKind == kAuthorizeKindAccount;
  return "authorization: TarAuthorize kind " + std::to_string(Routed.AuthorizeKind) +
         (Account ? " (by account), account " : " (by number), PIN ") + Quoted(Routed.Pin) +
         ": Author_type " + std::to_string(Type) + " \"" + Names[Type <= 2 ? Type : 0] + "\", " +
         PinSourceText(Routed.PinSource) +
         (NoCaller ? "; no caller's number is given (--aon): the field is all zero bytes" : "") +
         "\n";
}

std::string OutGroupText(const tSetupInspection& Setup, const tATSOutgoingCallParams& Out) {
  // A negative number marks the default group, which has no section of its own and therefore no
  // line or nodes to show.
  if (Out.GroupNumber < 0) return "the default group " + Quoted(Out.Name);
  const std::string Section = "Outgoing_" + std::to_string(Out.GroupNumber);
  return std::to_string(Out.GroupNumber) + " " + Quoted(Out.Name) + " [" + Section + "]" +
         AtLine(Setup.SectionLine(Section)) + ", nodes " + Quoted(Out.Nodes);
}

// Where the selected mask of a call came from.
std::string MaskSource(const tSetupInspection& Setup, const tRoutedCall& Routed) {
  const tATSOutgoingCallParams& Out = Routed.Out;
  if (Out.GroupNumber < 0) return "the default group's";
  const std::string Section = "Outgoing_" + std::to_string(Out.GroupNumber);
  const std::string MaskKey = "Masks_" + std::to_string(Routed.In.GroupNumber);
  // Asked of the manager after the load, so the inspection does not log it among the reads.
  const int32_t MasksCount = Setup.Manager().SetupText().ReadInteger(Section, "MasksCount", 0);
  const int32_t Line = Setup.KeyLine(Section, MaskKey);
  // Tested before the line, because a mask past the count is not used even when written. With
  // MasksCount 2 and incoming group 3, the answer is that the group has 2 masks, whether or not
  // Masks_3 stands in the text.
  if (Routed.In.GroupNumber > MasksCount)
    return "default: the group has " + std::to_string(MasksCount) + " masks, none for " +
           "incoming group " + std::to_string(Routed.In.GroupNumber);
  if (Line == 0) return MaskKey + " not written: default";
  return MaskKey + ", line " + std::to_string(Line);
}

std::string EndedText(const tRoutedCall& Routed) {
  return "the module ends the call with cause " + std::to_string(Routed.Cause) + " (" +
         hostsim::Q850Name(Routed.Cause) + "): " + EndReason(Routed);
}

// The incoming half of a call, up to the seizure of the out node. False
// when the call ends there; Text then holds its outcome.
bool WriteIncoming(const tSetupInspection& Setup, const tRoutedCall& Routed, std::string& Text) {
  // Routed.In is used only past this block, once a group was found. A setup that is not ready is
  // told apart from a node that no group holds, as the operator must look in different places.
  if (Routed.InStatus != ipsFound) {
    if (Routed.InStatus == ipsNotReady)
      Text += "setup: " + NotReadyReason(Setup) + "\n";
    else
      Text += "incoming group: none holds node " + std::to_string(Routed.Call.InNode) + "\n";
    Text += "outcome: " + EndedText(Routed) + "\n";
    return false;
  }
  const tATSIncomingCallParams& In = Routed.In;
  const std::string InSection = "Incoming_" + std::to_string(In.GroupNumber);
  Text += "incoming group: " + std::to_string(In.GroupNumber) + " " + Quoted(In.Name) + " [" +
          InSection + "]" + AtLine(Setup.SectionLine(InSection)) + ", nodes " + Quoted(In.Nodes) +
          "\n";
  Text += "received number: " + hostsim::Cp1251ToUtf8(Routed.Call.Number) + "\n";
  Text += "current number: " + hostsim::Cp1251ToUtf8(Routed.Current) +
          (In.Prefix.empty() ? std::string() : " (prefix " + Quoted(In.Prefix) + ")") + "\n";
  // IgnoreMask is named so that a number counted as complete by that setting is not taken for one
  // that matched a mask.
  Text += std::string("number complete: ") +
          (Routed.Complete ? (In.IgnoreMask ? "yes (IgnoreMask)" : "yes") : "no") + "\n";
  Text += AuthorizationLine(Routed);
  return true;
}

std::string IncompleteText(const tRoutedCall& Routed) {
  std::string Text = "the number is not complete: ";
  // With a time-out of 5000 the text says that the module waits up to 5000 ms and ends the call
  // without further digits; with 0 it goes straight to the end of the call. The last part of the
  // sentence serves both.
  if (Routed.In.IncomingTimeOut > 0)
    Text += "the module waits up to " + std::to_string(Routed.In.IncomingTimeOut) +
            " ms for further digits; without them ";
  return Text + "it ends the call with cause 28 (invalid number format) before dialling";
}

// Meant for calls that are not ended: any outcome other than Bridged is worded as dialled.
std::string SentText(const tRoutedCall& Routed) {
  std::string Text =
      Routed.Outcome == tCallOutcome::Bridged
          ? "the number is sent with a bridge of node " + std::to_string(Routed.Call.InNode) +
                " and out node " + std::to_string(Routed.Call.OutNode) + " (UseBridge)"
          : "the number is dialled on out node " + std::to_string(Routed.Call.OutNode);
  // The call waits for further digits first, even with a complete number:
  // it goes on when a digit completes it or the time-out ends.
  if (Routed.In.IncomingTimeOut > 0)
    Text += ", after the wait of up to " + std::to_string(Routed.In.IncomingTimeOut) +
            " ms for further digits";
  return Text;
}

// The route through one out node, line by line.
void WriteOneOut(const tSetupInspection& Setup, const tRoutedCall& Routed, std::string& Text) {
  const tATSOutgoingCallParams& Out = Routed.Out;
  if (Out.GroupNumber < 0)
    Text += "outgoing group: none holds out node " + std::to_string(Routed.Call.OutNode) + ": " +
            OutGroupText(Setup, Out) + "\n";
  else
    Text += "outgoing group: " + OutGroupText(Setup, Out) + "\n";
  // The first entry of Out.Masks is taken as the mask selected for this call, so the list must not
  // be empty.
  Text += "dial mask: " + Quoted(Out.Masks.front()) + " (" + MaskSource(Setup, Routed) + ")\n";
  // Comes before the test for completeness: a forbidden call is reported with cause 3 even when
  // its number is incomplete too. Both early returns leave out the number to dial, since nothing
  // is sent.
  if (!Routed.Allowed) {
    Text += "outcome: the mask forbids calls from incoming group " +
            std::to_string(Routed.In.GroupNumber) + " through out node " +
            std::to_string(Routed.Call.OutNode) +
            ": the module ends the call with cause 3 (no route to destination)\n";
    return;
  }
  if (!Routed.Complete) {
    Text += "outcome: " + IncompleteText(Routed) + "\n";
    return;
  }
  Text += "number to dial: " + hostsim::Cp1251ToUtf8(Routed.Dialled) + "\n";
  Text += "AON index: " + std::to_string(Routed.AONIndex) + "\n";
  Text += "diagnostic: " +
          (Routed.Info.empty() ? std::string("none") : hostsim::Cp1251ToUtf8(Routed.Info)) + "\n";
  Text += "outcome: " + SentText(Routed) + "\n";
}

// One line for a direction of a call routed without an out node.
std::string DirectionLine(const tSetupInspection& Setup, const tRoutedCall& Routed) {
  const tATSOutgoingCallParams& Out = Routed.Out;
  // The default group's text already says "the default group", so the words "outgoing group" are
  // put only before a numbered one.
  std::string Line = "  out node " + std::to_string(Routed.Call.OutNode) + ", " +
                     (Out.GroupNumber < 0 ? std::string() : "outgoing group ") +
                     OutGroupText(Setup, Out) + ", mask " + Quoted(Out.Masks.front()) + " (" +
                     MaskSource(Setup, Routed) + "): ";
  // An ended call has no number to show, only its cause and reason.
  if (Routed.Outcome == tCallOutcome::Ended) return Line + EndedText(Routed) + "\n";
  Line += std::string(Routed.Outcome == tCallOutcome::Bridged ? "bridges and sends " : "dials ") +
          hostsim::Cp1251ToUtf8(Routed.Dialled) + ", AON index " + std::to_string(Routed.AONIndex);
  if (!Routed.Info.empty()) Line += "; diagnostic: " + hostsim::Cp1251ToUtf8(Routed.Info);
  return Line + "\n";
}

}  // namespace

int WriteSetupRoute(const tSetupInspection& Setup, const tRouteQuery& Query, std::string& Report) {
  const tATSSetupMNGR& Manager = Setup.Manager();
  std::string Text;
  if (!Query.AnyOutNode) {
    const tRoutedCall Routed = RouteCall(Manager, Query.Call);
    // When the incoming half ends the call, its outcome line is already written and the outgoing
    // half must not follow.
    if (WriteIncoming(Setup, Routed, Text)) WriteOneOut(Setup, Routed, Text);
    Report = std::move(Text);
    return Routed.Outcome == tCallOutcome::Ended ? seFindings : seOK;
  }

  tCall Call = Query.Call;
  // A fixed node stands in for the out node here, as only the incoming half of this result is
  // used: for the opening lines and, after the loop, for the note on the wait.
  Call.OutNode = 0;
  const tRoutedCall Incoming = RouteCall(Manager, Call);
  if (!WriteIncoming(Setup, Incoming, Text)) {
    Report = std::move(Text);
    return seFindings;
  }
  Text += "through every outgoing group:\n";
  std::size_t Sent = 0, Tried = 0;
  for (const tDirection& Direction : Directions(Manager)) {
    // A direction without a node is a group that no call can reach. It gets a line but is left out
    // of both counts, and its group is looked up by number to name it.
    if (!Direction.OutNode) {
      for (const auto& Entry : Manager.OutgoingGroups())
        if (Entry.Group.GroupNumber == Direction.GroupNumber)
          Text += "  outgoing group " + OutGroupText(Setup, Entry.Group) +
                  ": never reached: every node it holds belongs to an earlier group\n";
      continue;
    }
    // The same Call is reused for each direction; only its out node changes, so the results differ
    // by direction alone.
    Call.OutNode = *Direction.OutNode;
    const tRoutedCall Routed = RouteCall(Manager, Call);
    Text += DirectionLine(Setup, Routed);
    // Counts the routes really tried. With three groups, one never reached and one whose mask
    // forbids the call, the report ends in "1 of 2 directions".
    ++Tried;
    if (Routed.Outcome != tCallOutcome::Ended) ++Sent;
  }
  // The wait belongs to the incoming group, so it is told once for the whole call and not in each
  // direction's line.
  if (!Incoming.Complete && Incoming.In.IncomingTimeOut > 0)
    Text += "note: " + IncompleteText(Incoming) + "\n";
  Text += "outcome: the number is sent through " + std::to_string(Sent) + " of " +
          std::to_string(Tried) + " directions\n";
  Report = std::move(Text);
  // One direction that sends the number is enough for seOK; with none tried, the result is
  // seFindings.
  return Sent > 0 ? seOK : seFindings;
}

}  // namespace setup_tools
