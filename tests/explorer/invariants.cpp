/*
 * Judges one recorded call and returns the rules it broke, at most one violation per kind.
 * CheckCall only reads the model, which must already have received all events and commands of the
 * call: the views of nodes, tariff sessions, services and timers tell what was left open, and the
 * trace of commands tells what was sent too late or in the wrong order. What was left open is
 * examined only if the call ended; the trace checks run either way. The last step may add a common
 * suffix to all kinds found, so it has to stay behind every check.
 */
#include "tests/explorer/invariants.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <set>

#include "hostsim/describe.h"
#include "platform/codepage.h"
#include "session/command_codes.h"

namespace explorer {

namespace {

// The release causes the transit scenario gives (ITU-T Q.850 values).
constexpr std::array<int32_t, 12> kCauses = {3, 16, 17, 19, 21, 28, 34, 41, 57, 63, 91, 111};

std::string RoleName(int32_t Node) {
  if (Node == kCallNode) return "call";
  if (Node == kOutNode) return "out";
  if (Node == kForeignNode) return "foreign";
  return std::to_string(Node);
}

std::string Utf8(const std::string& Cp1251) { return platform::Cp1251ToUtf8(Cp1251); }

// A command may carry two nodes and matches on either. Negative numbers never match, so a command
// without a node is not taken to name one.
bool Names(const tSentCommand& Command, int32_t Node) {
  return Node >= 0 && (Command.Node == Node || Command.Node2 == Node);
}

}  // namespace

// Kept in code page 1251, the encoding of the states in the trace, so the two can be compared byte
// for byte. Texts meant for a report go through Utf8 first.
const std::string& ClosingStateText() {
  static const std::string Text = "Закрытие сеанса"_cp1251;
  return Text;
}

std::vector<tViolation> CheckCall(const tCallModel& Model) {
  std::vector<tViolation> Found;
  std::set<std::string> Kinds;
  const auto Report = [&](const std::string& Kind, const std::string& Detail) {
    // Only the first occurrence of a kind is kept, so the detail describes the earliest case the
    // check met.
    if (Kinds.insert(Kind).second) Found.push_back({Kind, Detail});
  };
  const std::vector<tSentCommand>& Trace = Model.Trace();
  const auto At = [&](std::size_t Index) {
    return " (message " + std::to_string(Trace[Index].Step) + ")";
  };

  // The first command that published the closing state, if any.
  long ClosingAt = -1;
  for (std::size_t I = 0; I < Trace.size() && ClosingAt < 0; ++I)
    if (Trace[I].Code == cmd::kPublishSessionInfo && Trace[I].State == ClosingStateText())
      ClosingAt = static_cast<long>(I);

  // A call that has not ended may still release its nodes and close its sessions, so only the
  // missing end is reported and the checks for leftovers are skipped.
  if (!Model.Ended()) {
    Report("session-does-not-end",
           "no closing notification; state \"" + Utf8(Model.State()) + "\"");
  } else {
    for (const auto& [Node, View] : Model.Nodes()) {
      if (!View.Seized) continue;
      // A foreign release also frees the node, so it counts here. The demands for a disconnect or
      // a cause further down apply only if the session released the node itself.
      const bool Released = View.Releases + View.ForeignReleases > 0;
      if (Node == kOutNode) {
        if (!Released)
          Report(View.ReportedError ? "out-node-left-seized-after-error" : "out-node-left-seized",
                 "the out node was seized and never released");
        else if (View.Releases > 0 && View.Disconnects == 0)
          Report("out-node-released-without-disconnect", "ChanRelease without ChanDisconnect");
      }
      // A call node that was reported offline is exempt from both the release and the cause.
      if (Node == kCallNode && !View.ReportedOffline) {
        const bool Taken = std::any_of(Trace.begin(), Trace.end(), [&](const tSentCommand& C) {
          return !C.ForeignRelease && Names(C, kCallNode);
        });
        if (!Released)
          Report(Taken ? "call-node-left-seized" : "call-node-left-seized:never-taken",
                 Taken ? "the call node was never released"
                       : "the call node the host handed over was never taken nor released");
        else if (View.Releases > 0 && View.CauseDisconnects == 0)
          Report("call-node-released-without-cause",
                 "the call node was released without a disconnect with a cause");
      }
    }
    for (const tTariffSessionView& View : Model.TariffSessions())
      if (View.MustClose && !View.CloseSent)
        Report("tariff-session-left-open",
               "tariff session " + std::to_string(View.Id) + " was never closed");
    const auto& Services = Model.Services();
    for (std::size_t I = 0; I < Services.size(); ++I) {
      const tServiceView& View = Services[I];
      if (View.CloseSent) continue;
      // With three services left open, the first two get the kind for a replaced service and the
      // last the plain one.
      const bool Replaced = I + 1 < Services.size();
      Report(Replaced ? "service-left-open:replaced-by-another" : "service-left-open",
             "service " + std::to_string(View.Id) + " was never closed" +
                 (Replaced ? " (another service was created after it)" : ""));
    }
    for (const auto& [Id, Timer] : Model.Timers())
      Report(Timer.first ? "periodic-timer-left-running" : "one-shot-timer-left-running",
             std::to_string(Timer.second) + " ms timer still running at the end");
  }

  // Applies to calls that never ended as well, since a second release is wrong at any point.
  for (const auto& [Node, View] : Model.Nodes())
    if (View.Releases > 1)
      Report("node-released-twice:" + RoleName(Node),
             std::to_string(View.Releases) + " releases of node " + std::to_string(Node));

  // Commands that name a node after its release.
  std::set<int32_t> Released;
  for (std::size_t I = 0; I < Trace.size(); ++I) {
    const tSentCommand& Command = Trace[I];
    if (Command.ForeignRelease) continue;
    // A repeated release is left to the check above. For release, release, dial on node 5 only the
    // dial is reported here.
    if (Command.Code != cmd::kChanRelease) {
      for (int32_t Node : Released)
        if (Names(Command, Node))
          Report(
              "command-after-release:" + hostsim::CommandName(Command.Code) + " " + RoleName(Node),
              hostsim::CommandName(Command.Code) + " for a released node" + At(I));
    } else {
      Released.insert(Command.Node);
    }
  }

  // Channel commands for no node.
  for (std::size_t I = 0; I < Trace.size(); ++I)
    if (Trace[I].NoNode)
      Report("channel-command-without-node:" + hostsim::CommandName(Trace[I].Code),
             hostsim::CommandName(Trace[I].Code) + " for node -1" + At(I));

  // Release causes.
  const auto KnownCause = [&](int32_t Cause) {
    // Besides the fixed table, a cause that the host itself delivered with a busy event may be
    // passed on.
    if (std::find(kCauses.begin(), kCauses.end(), Cause) != kCauses.end()) return true;
    const auto& Busy = Model.BusyCauses();
    return std::find(Busy.begin(), Busy.end(), Cause) != Busy.end();
  };
  for (std::size_t I = 0; I < Trace.size(); ++I) {
    const tSentCommand& Command = Trace[I];
    // A disconnect with cause 0 carries no cause and is not checked. Closing a service is checked
    // whatever the value, 0 included.
    const bool CarriesCause = (Command.Code == cmd::kChanDisconnect && Command.Cause != 0) ||
                              Command.Code == cmd::kTarCloseService;
    if (CarriesCause && !KnownCause(Command.Cause))
      Report("unknown-release-cause:" + std::to_string(Command.Cause),
             hostsim::CommandName(Command.Code) + " with cause " + std::to_string(Command.Cause) +
                 At(I));
  }

  // Tariff requests after the close of their tariff session.
  std::set<int64_t> ClosedSessions;
  for (std::size_t I = 0; I < Trace.size(); ++I) {
    const tSentCommand& Command = Trace[I];
    // The upper half of the code selects the tariff requests; other commands have no tariff
    // session to compare.
    if ((Command.Code & 0xFFFF0000u) != 0x20040000u) continue;
    if (Command.Code != cmd::kTarCloseSession && ClosedSessions.count(Command.TarSession))
      Report("tariff-request-after-session-closed:" + hostsim::CommandName(Command.Code),
             hostsim::CommandName(Command.Code) + " after TarCloseSession of its tariff session" +
                 At(I));
    // Recorded after the check, so the close itself is never reported as coming after its own
    // session's end.
    if (Command.Code == cmd::kTarCloseSession) ClosedSessions.insert(Command.TarSession);
  }

  // The fixed closing order, by the first occurrence of each step.
  enum eMilestone {
    OutReleased,
    Closing,
    ServiceClosed,
    CallReleased,
    SessionClosed,
    TickKilled,
    Notified,
    kMilestones
  };
  const char* const MilestoneNames[kMilestones] = {
      "out leg released",      "closing state entered", "service closed",      "call leg released",
      "tariff session closed", "tick timer killed",     "closing notification"};
  std::array<long, kMilestones> First;
  First.fill(-1);
  const auto Mark = [&](eMilestone Which, std::size_t Index) {
    // Later repeats do not move a milestone; -1 means that the step never happened.
    if (First[Which] < 0) First[Which] = static_cast<long>(Index);
  };
  const auto& Started = Model.StartedTimers();
  for (std::size_t I = 0; I < Trace.size(); ++I) {
    const tSentCommand& Command = Trace[I];
    if (Command.Code == cmd::kChanRelease && !Command.ForeignRelease) {
      if (Command.Node == kOutNode) Mark(OutReleased, I);
      if (Command.Node == kCallNode) Mark(CallReleased, I);
    }
    if (Command.Code == cmd::kPublishSessionInfo && Command.State == ClosingStateText())
      Mark(Closing, I);
    if (Command.Code == cmd::kTarCloseService) Mark(ServiceClosed, I);
    if (Command.Code == cmd::kTarCloseSession) Mark(SessionClosed, I);
    if (Command.Code == cmd::kKillTimer) {
      // Looked up among all timers ever started, because a killed timer is no longer running. Only
      // a periodic one marks this step.
      const auto Timer = Started.find(Command.Timer);
      if (Timer != Started.end() && Timer->second.first) Mark(TickKilled, I);
    }
    if (Command.Code == cmd::kNotifyClosed) Mark(Notified, I);
  }
  // A pair counts only if both steps happened. The last pair therefore still orders the session
  // close before the notification in calls where no periodic timer was killed. An out release at
  // position 9 and a call release at position 6 break the third pair.
  const std::pair<eMilestone, eMilestone> Order[] = {
      {OutReleased, Closing},        {OutReleased, ServiceClosed},  {OutReleased, CallReleased},
      {Closing, ServiceClosed},      {ServiceClosed, CallReleased}, {ServiceClosed, SessionClosed},
      {CallReleased, SessionClosed}, {SessionClosed, TickKilled},   {TickKilled, Notified},
      {SessionClosed, Notified}};
  for (const auto& [Before, After] : Order)
    if (First[Before] >= 0 && First[After] >= 0 && First[Before] > First[After])
      Report(std::string("closing-order:") + MilestoneNames[Before] + " after " +
                 MilestoneNames[After],
             std::string(MilestoneNames[Before]) + At(static_cast<std::size_t>(First[Before])) +
                 " came after " + MilestoneNames[After] +
                 At(static_cast<std::size_t>(First[After])));

  // Once closing, always closing.
  if (First[Closing] >= 0)
    for (std::size_t I = static_cast<std::size_t>(First[Closing]); I < Trace.size(); ++I)
      if (Trace[I].Code == cmd::kPublishSessionInfo && Trace[I].State != ClosingStateText())
        Report("state-after-closing:" + Utf8(Trace[I].State),
               "the session left the closing state for \"" + Utf8(Trace[I].State) + "\"" + At(I));

  // Starts one past the notification, which would otherwise report itself.
  if (First[Notified] >= 0)
    for (std::size_t I = static_cast<std::size_t>(First[Notified]) + 1; I < Trace.size(); ++I)
      Report("command-after-close-notification:" + hostsim::CommandName(Trace[I].Code),
             hostsim::CommandName(Trace[I].Code) + " after the closing notification" + At(I));

  // The violations of a call are told apart by the first of the events that
  // start a family of them: each family has one cause, and the lists of
  // explained violations name families.
  std::vector<std::pair<long, const char*>> Causes;
  // Both causes lie after the closing state, so without that state no suffix is given. The out
  // node must be present in the model's map, since at() throws otherwise.
  if (ClosingAt >= 0) {
    const tNodeView& Out = Model.Nodes().at(kOutNode);
    if (Out.Seized && static_cast<long>(Out.SeizedAt) > ClosingAt)
      Causes.push_back({static_cast<long>(Out.SeizedAt), ":seized-while-closing"});
    for (const tServiceView& View : Model.Services())
      if (static_cast<long>(View.CreatedAt) > ClosingAt) {
        Causes.push_back({static_cast<long>(View.CreatedAt), ":created-while-closing"});
        break;
      }
  }
  if (!Causes.empty()) {
    const auto First =
        std::min_element(Causes.begin(), Causes.end(),
                         [](const auto& A, const auto& B) { return A.first < B.first; });
    // The earliest cause names the whole call: with closing at 10, a seizure at 12 and a service
    // created at 15, every kind gets ":seized-while-closing", even one that has nothing to do with
    // the out node. As all get the same suffix, the kinds stay distinct.
    for (tViolation& Violation : Found) Violation.Kind += First->second;
  }
  return Found;
}

}  // namespace explorer
