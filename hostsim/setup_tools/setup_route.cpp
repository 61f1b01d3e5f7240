/*
 * Answers what happens to one call by putting the manager's decisions in sequence: the incoming
 * group of the node, the prefixed number and its completeness, the outgoing group with its mask,
 * and finally the number to dial. The text grows in a local string and moves to Report only where
 * an answer is reached, so an error leaves Report empty. A forbidding mask or an incomplete number
 * ends the report early with seNotAccepted.
 */
#include "hostsim/setup_tools/setup_reports.h"
#include "hostsim/text_codec.h"
#include "setup/dial_mask.h"

namespace setup_tools {

namespace {

std::string Quoted(std::string_view Cp1251) { return "\"" + hostsim::Cp1251ToUtf8(Cp1251) + "\""; }

std::string AtLine(int32_t Line) {
  return Line > 0 ? " (line " + std::to_string(Line) + ")" : std::string();
}

// Why the module has no setup to answer from.
std::string NotReadyReason(const tSetupInspection& Setup) {
  const tKeyRead* Culprit = Setup.Culprit();
  if (Setup.Outcome() == tLoadOutcome::Refused && Culprit)
    return "line " + std::to_string(Culprit->Line) + ": the setup is refused: UpdateProcess is " +
           Quoted(Culprit->InForce) + ", not \"Off\"";
  // A culprit that is left here belongs to a failed load, and Culprit() then returns only a
  // negative MasksCount.
  if (Culprit)
    return "line " + std::to_string(Culprit->Line) +
           ": the setup is not accepted: " + Culprit->Section + " MasksCount is " +
           Culprit->InForce + ", below 0";
  return "the setup is not accepted";
}

}  // namespace

int WriteSetupRoute(const tSetupInspection& Setup, const tRouteQuery& Query, std::string& Report,
                    std::string& Error) {
  Report.clear();
  const tATSSetupMNGR& Manager = Setup.Manager();
  const std::string File = Setup.Path() + ": ";

  tATSIncomingCallParams In;
  int32_t Status = 0;
  // Status matters only on failure: ipsNotReady means there is no accepted setup to answer from,
  // and otherwise no incoming group holds the node.
  if (!Manager.GetIncomingParams(Query.InNode, In, Status)) {
    Error = File + (Status == ipsNotReady
                        ? NotReadyReason(Setup) + "; the module answers no call from it"
                        : "incoming node " + std::to_string(Query.InNode) +
                              " is not served: no incoming group holds it (the module "
                              "rejects the call, cause 21)");
    return seError;
  }
  const std::string InSection = "Incoming_" + std::to_string(In.GroupNumber);
  std::string Text;
  Text += "incoming group: " + std::to_string(In.GroupNumber) + " " + Quoted(In.Name) + " [" +
          InSection + "]" + AtLine(Setup.SectionLine(InSection)) + ", nodes " + Quoted(In.Nodes) +
          "\n";
  Text += "received number: " + hostsim::Cp1251ToUtf8(Query.Number) + "\n";
  // Completeness is judged on the number with its prefix, and dialling starts from the same text:
  // prefix "8" and received "123" give "8123".
  const std::string Current = In.Prefix + Query.Number;
  Text += "current number: " + hostsim::Cp1251ToUtf8(Current) +
          (In.Prefix.empty() ? std::string() : " (prefix " + Quoted(In.Prefix) + ")") + "\n";
  const bool Complete = In.IsNumberComplete(Current);
  Text += std::string("number complete: ") +
          (Complete ? (In.IgnoreMask ? "yes (IgnoreMask)" : "yes") : "no") + "\n";

  // The out node's group, with the mask numbered after the incoming group.
  tATSOutgoingCallParams Out;
  // The result is kept until the outgoing group and mask have been described, so a forbidden call
  // still shows which mask forbade it.
  const bool Allowed = Manager.GetOutgoingParams(Query.OutNode, Out, In.GroupNumber);
  const std::string MaskKey = "Masks_" + std::to_string(In.GroupNumber);
  // A negative group number means that no group holds the out node; Out then carries the default
  // group, which has no section or line to show.
  if (Out.GroupNumber < 0) {
    Text += "outgoing group: none holds out node " + std::to_string(Query.OutNode) +
            ": the default group " + Quoted(Out.Name) + "\n";
    Text += "dial mask: " + Quoted(Out.Masks.front()) + " (the default group's)\n";
  } else {
    const std::string OutSection = "Outgoing_" + std::to_string(Out.GroupNumber);
    Text += "outgoing group: " + std::to_string(Out.GroupNumber) + " " + Quoted(Out.Name) + " [" +
            OutSection + "]" + AtLine(Setup.SectionLine(OutSection)) + ", nodes " +
            Quoted(Out.Nodes) + "\n";
    const int32_t MaskLine = Setup.KeyLine(OutSection, MaskKey);
    const tSetupText& SetupText = Manager.SetupText();
    // This read comes after the load, so the inspection does not add it to its record of reads.
    const int32_t MasksCount = SetupText.ReadInteger(OutSection, "MasksCount", 0);
    std::string Source;
    // The count is tested before the key's line, because a written mask beyond the count is not
    // used: with MasksCount 3, incoming group 5 gets the default even if Masks_5 is written.
    if (In.GroupNumber > MasksCount)
      Source = "default: the group has " + std::to_string(MasksCount) + " masks, none for " +
               "incoming group " + std::to_string(In.GroupNumber);
    else if (MaskLine == 0)
      Source = MaskKey + " not written: default";
    else
      Source = MaskKey + ", line " + std::to_string(MaskLine);
    Text += "dial mask: " + Quoted(Out.Masks.front()) + " (" + Source + ")\n";
  }

  // Tested before completeness, so a call that is both forbidden and incomplete is reported with
  // cause 3, not 28.
  if (!Allowed) {
    Text += "outcome: the mask forbids calls from incoming group " +
            std::to_string(In.GroupNumber) + " through out node " + std::to_string(Query.OutNode) +
            ": the module ends the call with cause 3 (no route " + "to destination)\n";
    Report = std::move(Text);
    return seNotAccepted;
  }
  if (!Complete) {
    Text += "outcome: the number is not complete: ";
    // With a time-out of 0 or less the wait is left out, and the sentence says directly that the
    // call ends.
    if (In.IncomingTimeOut > 0)
      Text += "the module waits up to " + std::to_string(In.IncomingTimeOut) +
              " ms for further digits; without them ";
    Text += "it ends the call with cause 28 (invalid number format) before dialling\n";
    Report = std::move(Text);
    return seNotAccepted;
  }

  // Working copies: the correction below may change the number, the diagnostic and the index in
  // place, and the report prints them afterwards.
  std::string Number = Current, Info;
  int32_t AONIndex = Query.AONIndex;
  CorrectNumberToDial(Out, Number, Query.AON, Info, AONIndex);
  Text += "number to dial: " + hostsim::Cp1251ToUtf8(Number) + "\n";
  Text += "AON index: " + std::to_string(AONIndex) + "\n";
  Text +=
      "diagnostic: " + (Info.empty() ? std::string("none") : hostsim::Cp1251ToUtf8(Info)) + "\n";
  // UseBridge changes only how the outcome is worded; the number, index and status are the same
  // either way.
  Text += In.UseBridge
              ? "outcome: the number is sent with a bridge of node " +
                    std::to_string(Query.InNode) + " and out node " +
                    std::to_string(Query.OutNode) + " (UseBridge)"
              : "outcome: the number is dialled on out node " + std::to_string(Query.OutNode);
  // The call waits for further digits first, even with a complete number:
  // it goes on when a digit completes it or the time-out ends.
  if (In.IncomingTimeOut > 0)
    Text += ", after the wait of up to " + std::to_string(In.IncomingTimeOut) +
            " ms for further digits";
  Text += "\n";
  Report = std::move(Text);
  return seOK;
}

}  // namespace setup_tools
