/*
 * Checks the recorded commands, message steps and views of a call model against the rules of a
 * call and returns the broken ones as named violations. CheckCall first looks for what was left
 * open, then walks the command trace several times, with one concern per walk, and compares it
 * with what the session held before and after a message. Findings go through one local reporter
 * that keeps a single entry per kind. The last passes rename some kinds by the event that set them
 * off, so they must run after the checks that report those kinds. The model is only read, and a
 * clean call gives an empty list.
 */
#include "tests/explorer/invariants.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <set>
#include <vector>

#include "hostsim/describe.h"
#include "platform/codepage.h"
#include "session/command_codes.h"
#include "tests/explorer/catalogue.h"

namespace explorer {

namespace {

// The release causes the transit scenario gives (ITU-T Q.850 values).
constexpr std::array<int32_t, 12> kCauses = {3, 16, 17, 19, 21, 28, 34, 41, 57, 63, 91, 111};

// A node the model has no view of counts as not out, so its release sets no out-leg milestone in
// the closing order.
bool IsOut(const tCallModel& Model, int32_t Node) {
  const auto Found = Model.Nodes().find(Node);
  return Found != Model.Nodes().end() && Found->second.Out;
}

// Gives kinds a word in place of a number, so the same fault on nodes 150 and 151 falls under one
// kind. Numbers from 150 to 299 are "out", 5 is "call" and 300 is "foreign"; another number, such
// as 301, stands as itself.
std::string RoleName(int32_t Node) {
  if (Node == kCallNode) return "call";
  if (Node >= kOutNode && Node < kForeignNode) return "out";
  if (Node == kForeignNode) return "foreign";
  return std::to_string(Node);
}

// State texts are compared in CP1251, as the session publishes them, and converted only when they
// go into a kind or a detail.
std::string Utf8(const std::string& Cp1251) { return platform::Cp1251ToUtf8(Cp1251); }

// Looks at both node fields, since a command can name two nodes. The test for a negative number
// keeps -1 from matching commands whose unused field is also negative.
bool Names(const tSentCommand& Command, int32_t Node) {
  return Node >= 0 && (Command.Node == Node || Command.Node2 == Node);
}

// The states in the order a call goes through them; a call never goes
// back to an earlier one.
int StatePlace(const std::string& Text) {
  // The position in this list is the rank that the state check compares, so a new state has to be
  // inserted at its place in the call, not appended. The last entry must stay equal to
  // ClosingStateText().
  static const std::vector<std::string> Order = {
      "Открытие сеанса"_cp1251,
      "Ожидание параметров сценария"_cp1251,
      "Ожид. инф. о вызове"_cp1251,
      "Открытие сессии"_cp1251,
      "Авторизация"_cp1251,
      "Перекодирование"_cp1251,
      "Проверка по ЧС"_cp1251,
      "Захват исх. канала"_cp1251,
      "Создание сервиса"_cp1251,
      "Ожидание таймаута на начало дозвона"_cp1251,
      "Трансляция номера"_cp1251,
      "Ожид. ответа"_cp1251,
      "Старт сервиса"_cp1251,
      "Ожид. соединения"_cp1251,
      "Разговор"_cp1251,
      "Закрытие сеанса"_cp1251,
  };
  const auto Found = std::find(Order.begin(), Order.end(), Text);
  // -1 stands for a text outside the list, the empty one included; the caller then makes no
  // comparison.
  return Found == Order.end() ? -1 : static_cast<int>(Found - Order.begin());
}

}  // namespace

// Matched byte for byte against the published state, so it has to be in the session's own code
// page. The static string lets callers keep the reference.
const std::string& ClosingStateText() {
  static const std::string Text = "Закрытие сеанса"_cp1251;
  return Text;
}

// Checks for things left open need an ended call; the later ones hold at any moment, so they also
// run on a call that never ended. The order of the checks decides the order of the result.
std::vector<tViolation> CheckCall(const tCallModel& Model) {
  std::vector<tViolation> Found;
  std::set<std::string> Kinds;
  // Only the first finding of a kind is kept, with its detail; later ones are dropped. A kind
  // therefore carries whatever should be told apart, such as a command name or a role, while exact
  // numbers mostly go into the detail.
  const auto Report = [&](const std::string& Kind, const std::string& Detail) {
    if (Kinds.insert(Kind).second) Found.push_back({Kind, Detail});
  };
  const std::vector<tSentCommand>& Trace = Model.Trace();
  // Turns a trace index into the number of the message that gave the command. Index must lie
  // inside the trace.
  const auto At = [&](std::size_t Index) {
    return " (message " + std::to_string(Trace[Index].Step) + ")";
  };

  // The first command that published the closing state, if any.
  long ClosingAt = -1;
  // Kept as a trace index, to be compared at the end with the places where nodes were seized and
  // services created. It stays -1 when the call never began to close.
  for (std::size_t I = 0; I < Trace.size() && ClosingAt < 0; ++I)
    if (Trace[I].Code == cmd::kPublishSessionInfo && Trace[I].State == ClosingStateText())
      ClosingAt = static_cast<long>(I);

  // An unfinished call still holds its nodes and timers by right, so it gets this one violation
  // and the search for leftovers is skipped.
  if (!Model.Ended()) {
    Report("session-does-not-end",
           "no closing notification; state \"" + Utf8(Model.State()) + "\"");
  } else {
    for (const auto& [Node, View] : Model.Nodes()) {
      if (!View.Seized) continue;
      // A release sent as an answer to a report on a node the session did not hold also frees the
      // node, so it counts here. The checks for a preceding disconnect ask for an ordinary
      // release.
      const bool Released = View.Releases + View.ForeignReleases > 0;
      if (View.Out) {
        if (!Released)
          Report(View.ReportedError ? "out-node-left-seized-after-error" : "out-node-left-seized",
                 "the out node was seized and never released");
        else if (View.Releases > 0 && View.Disconnects == 0)
          Report("out-node-released-without-disconnect", "ChanRelease without ChanDisconnect");
      }
      // A call node reported off line needs no release from the session, so it is exempt from both
      // the release and the cause check.
      if (Node == kCallNode && !View.ReportedOffline) {
        // Tells a session that used the call node and forgot it from one that never sent a command
        // about it. Releases of the foreign sort do not count as taking it.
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
    // Only sessions marked as having to be closed are asked for; one without that mark may stay
    // open.
    for (const tTariffSessionView& View : Model.TariffSessions())
      if (View.MustClose && !View.CloseSent)
        Report("tariff-session-left-open",
               "tariff session " + std::to_string(View.Id) + " was never closed");
    const auto& Services = Model.Services();
    for (std::size_t I = 0; I < Services.size(); ++I) {
      const tServiceView& View = Services[I];
      if (View.CloseSent) continue;
      // Services stand in order of creation, so one that is not last was followed by another. With
      // two services, an unclosed first is "replaced-by-another" and an unclosed second is plain
      // "service-left-open".
      const bool Replaced = I + 1 < Services.size();
      Report(Replaced ? "service-left-open:replaced-by-another" : "service-left-open",
             "service " + std::to_string(View.Id) + " was never closed" +
                 (Replaced ? " (another service was created after it)" : ""));
    }
    // The first half of the pair tells a periodic timer from a one-shot one, the second is its
    // length in milliseconds.
    for (const auto& [Id, Timer] : Model.Timers())
      Report(Timer.first ? "periodic-timer-left-running" : "one-shot-timer-left-running",
             std::to_string(Timer.second) + " ms timer still running at the end");
  }

  for (const auto& [Node, View] : Model.Nodes())
    if (View.Releases > 1)
      Report("node-released-twice:" + RoleName(Node),
             std::to_string(View.Releases) + " releases of node " + std::to_string(Node));

  // Commands that name a node after its release.
  std::set<int32_t> Released;
  // Walks in sending order, so a node joins the set only after the commands before its release
  // have passed. Nodes never leave the set again. A second ordinary release is not reported here,
  // as the count of releases above already covers it.
  for (std::size_t I = 0; I < Trace.size(); ++I) {
    const tSentCommand& Command = Trace[I];
    if (Command.ForeignRelease) continue;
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
    // The causes of busy reports are accepted besides the fixed list because the scenario may pass
    // them on. If a busy report carried 18, a later disconnect with 18 is known, though 18 is not
    // in kCauses.
    if (std::find(kCauses.begin(), kCauses.end(), Cause) != kCauses.end()) return true;
    const auto& Busy = Model.BusyCauses();
    return std::find(Busy.begin(), Busy.end(), Cause) != Busy.end();
  };
  for (std::size_t I = 0; I < Trace.size(); ++I) {
    const tSentCommand& Command = Trace[I];
    // A disconnect with cause 0 is taken as one without a cause and is left out. The close of a
    // service is checked whatever its cause, so a 0 there is reported unless a busy report brought
    // it.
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
    // The upper 16 bits of the code pick out the tariff requests; for instance 0x20040003 passes
    // and 0x20050003 does not.
    if ((Command.Code & 0xFFFF0000u) != 0x20040000u) continue;
    if (Command.Code != cmd::kTarCloseSession && ClosedSessions.count(Command.TarSession))
      Report("tariff-request-after-session-closed:" + hostsim::CommandName(Command.Code),
             hostsim::CommandName(Command.Code) + " after TarCloseSession of its tariff session" +
                 At(I));
    // Entered after the check, so the close itself is not taken for a late request. A repeated
    // close is left to the check on the number of closes below.
    if (Command.Code == cmd::kTarCloseSession) ClosedSessions.insert(Command.TarSession);
  }

  // The call only goes forward through its states, and asks for no second
  // out node while it holds one.
  std::string Last;
  for (std::size_t I = 0; I < Trace.size(); ++I) {
    const tSentCommand& Command = Trace[I];
    if (Command.Code == cmd::kPublishSessionInfo && !Command.State.empty()) {
      // Before the first published state Last is empty and has no rank, so nothing is compared.
      // The same holds around a text outside the list. Going from "Разговор" (14) to "Ожид.
      // ответа" (11) is reported; a jump forward over several states is not.
      const int From = StatePlace(Last);
      const int To = StatePlace(Command.State);
      if (From >= 0 && To >= 0 && To < From && Last != ClosingStateText())
        Report("state-went-back:" + Utf8(Last) + " to " + Utf8(Command.State),
               "the call went back from \"" + Utf8(Last) + "\" to \"" + Utf8(Command.State) + "\"" +
                   At(I));
      Last = Command.State;
    }
    // Compares with the out node held before the message that gave the command. Commands whose
    // step number is negative or beyond the recorded steps have no such state and are passed over.
    if (Command.Code == cmd::kChanMakeCall && Command.Step >= 0 &&
        static_cast<std::size_t>(Command.Step) < Model.Steps().size() &&
        Model.Steps()[static_cast<std::size_t>(Command.Step)].OutBefore >= 0)
      Report("seized-while-holding:out",
             "ChanMakeCall while the session holds out node " +
                 std::to_string(Model.Steps()[static_cast<std::size_t>(Command.Step)].OutBefore) +
                 At(I));
  }

  // A node the session still holds after a message is not released by it;
  // every node released is one the host seized for the session or named.
  for (std::size_t I = 0; I < Trace.size(); ++I) {
    const tSentCommand& Command = Trace[I];
    if (Command.Code != cmd::kChanRelease || Command.Node < 0) continue;
    // This question is put to foreign releases too: even an answer to a report may only name a
    // node the host has mentioned.
    if (!Model.ToldNodes().count(Command.Node))
      Report("released-unknown-node", "ChanRelease for node " + std::to_string(Command.Node) +
                                          ", which the host never named" + At(I));
    // Foreign releases are by definition for nodes not held, and without a recorded step there is
    // no later state to compare with.
    if (Command.ForeignRelease || Command.Step < 0 ||
        static_cast<std::size_t>(Command.Step) >= Model.Steps().size())
      continue;
    const tStepView& Step = Model.Steps()[static_cast<std::size_t>(Command.Step)];
    // The state after the message is what counts: a session may release a node as long as it has
    // let go of it by the end of that message. HasAfter guards against steps where that state
    // could not be read.
    if (Step.HasAfter && (Command.Node == Step.CallAfter || Command.Node == Step.OutAfter))
      Report("released-while-held:" + RoleName(Command.Node),
             "node " + std::to_string(Command.Node) + " released while the session still holds it" +
                 At(I));
  }

  // A channel event about nodes the session does not hold (a foreign node,
  // one it has let go, none) changes nothing but the release of that node.
  // A bridge report naming other nodes is a protocol error and ends the
  // call.
  for (std::size_t S = 0; S < Model.Steps().size(); ++S) {
    const tStepView& Step = Model.Steps()[S];
    // Without an event, or without knowing what the session held before it, nobody can say whether
    // the nodes were foreign.
    if (!Step.Event || !Step.HeldKnown) continue;
    const eKind Kind = Step.Event->Kind;
    const bool NodeEvent = Kind == eKind::Offline || Kind == eKind::Error || Kind == eKind::Busy ||
                           Kind == eKind::Free || Kind == eKind::Answer || Kind == eKind::Dialing ||
                           Kind == eKind::Ready || Kind == eKind::Holded ||
                           Kind == eKind::Event04 || Kind == eKind::Connected;
    if (!NodeEvent) continue;
    // The test for a negative number matters when the session holds nothing: CallBefore and
    // OutBefore may then be -1, and a report for -1 must not pass as one about a held node.
    const auto Held = [&](int32_t Node) {
      return Node >= 0 && (Node == Step.CallBefore || Node == Step.OutBefore);
    };
    // A bridge report names two nodes, and one held node is enough to make it the session's own
    // business.
    if (Held(Step.Nodes[0]) || (Kind == eKind::Connected && Held(Step.Nodes[1]))) continue;
    std::string Acted;
    for (const tSentCommand& Command : Trace) {
      if (Command.Step != static_cast<int>(S)) continue;
      // Log lines and parameter reads do not alter the call, so they are no reaction. Releasing a
      // node named in the report is the one permitted answer.
      if (Command.Code == cmd::kWriteLog || Command.Code == cmd::kGetParam) continue;
      if (Command.Code == cmd::kChanRelease &&
          (Command.Node == Step.Nodes[0] || Command.Node == Step.Nodes[1]))
        continue;
      Acted = hostsim::CommandName(Command.Code);
      break;
    }
    // A silent change counts as well: if no command gave the session away, its state before and
    // after the message is compared.
    if (Acted.empty() && Step.HasAfter && Step.StateAfter != Step.StateBefore)
      Acted = "state \"" + Utf8(Step.StateAfter) + "\"";
    if (!Acted.empty())
      Report("foreign-event-acted:" + KindAndRole(*Step.Event),
             "\"" + EventName(*Step.Event) + "\" about a node the session does not hold gave " +
                 Acted + " (message " + std::to_string(S) + ")");
  }

  // Each tariff session and service is closed once, and no timer is
  // started for less than nothing.
  for (const tTariffSessionView& View : Model.TariffSessions())
    if (View.Closes > 1)
      Report("tariff-session-closed-twice", "TarCloseSession sent " + std::to_string(View.Closes) +
                                                " times for tariff session " +
                                                std::to_string(View.Id));
  for (const tServiceView& View : Model.Services())
    if (View.Closes > 1)
      Report("service-closed-twice", "TarCloseService sent " + std::to_string(View.Closes) +
                                         " times for service " + std::to_string(View.Id));
  // Looks at every timer ever started, not just those still running, and allows a length of
  // exactly 0 ms.
  for (const auto& [Id, Timer] : Model.StartedTimers())
    if (Timer.second < 0)
      Report("negative-timer", "StartTimer for " + std::to_string(Timer.second) + " ms");

  // The fixed closing order, by the first occurrence of each step.
  enum eMilestone {
    // The values index both MilestoneNames and First, so a new milestone needs its name at the
    // same position, before kMilestones, which is the count.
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
  // -1 marks a milestone that was not reached; 0 cannot, being a valid trace index.
  First.fill(-1);
  const auto Mark = [&](eMilestone Which, std::size_t Index) {
    if (First[Which] < 0) First[Which] = static_cast<long>(Index);
  };
  const auto& Started = Model.StartedTimers();
  for (std::size_t I = 0; I < Trace.size(); ++I) {
    const tSentCommand& Command = Trace[I];
    if (Command.Code == cmd::kChanRelease && !Command.ForeignRelease) {
      if (IsOut(Model, Command.Node)) Mark(OutReleased, I);
      if (Command.Node == kCallNode) Mark(CallReleased, I);
    }
    if (Command.Code == cmd::kPublishSessionInfo && Command.State == ClosingStateText())
      Mark(Closing, I);
    if (Command.Code == cmd::kTarCloseService) Mark(ServiceClosed, I);
    if (Command.Code == cmd::kTarCloseSession) Mark(SessionClosed, I);
    if (Command.Code == cmd::kKillTimer) {
      // The kill names a timer by its id, and the record of its start tells whether it was
      // periodic. Killing a one-shot timer is no milestone.
      const auto Timer = Started.find(Command.Timer);
      if (Timer != Started.end() && Timer->second.first) Mark(TickKilled, I);
    }
    if (Command.Code == cmd::kNotifyClosed) Mark(Notified, I);
  }
  // Pairs rather than one chain, since a call may lack some steps: a call without a service still
  // has its out leg checked against its call leg, and one that killed no periodic timer still
  // needs its session closed before the notification.
  const std::pair<eMilestone, eMilestone> Order[] = {
      {OutReleased, Closing},        {OutReleased, ServiceClosed},  {OutReleased, CallReleased},
      {Closing, ServiceClosed},      {ServiceClosed, CallReleased}, {ServiceClosed, SessionClosed},
      {CallReleased, SessionClosed}, {SessionClosed, TickKilled},   {TickKilled, Notified},
      {SessionClosed, Notified}};
  // Both steps must have occurred. With the out leg released at index 12 and the closing state
  // entered at 9, the kind is "closing-order:out leg released after closing state entered".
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

  // Starts one past the notification, so that the first one is not reported, while a second one
  // is.
  if (First[Notified] >= 0)
    for (std::size_t I = static_cast<std::size_t>(First[Notified]) + 1; I < Trace.size(); ++I)
      Report("command-after-close-notification:" + hostsim::CommandName(Trace[I].Code),
             hostsim::CommandName(Trace[I].Code) + " after the closing notification" + At(I));

  // The violations of a call are told apart by the event that starts
  // their family, when one came: an out node seized after the close began
  // explains the out leg's violations, a service created after it the
  // service's. The lists of explained violations name families.
  // A copy of an old make-call result for a line the session had given
  // back, arriving while it seizes a line, cannot be told from the host
  // seizing that line again for the session's request: the line's second
  // release and what follows from it belong to that family.
  if (Model.StaleResultAt() >= 0)
    for (tViolation& Violation : Found)
      if (Violation.Kind == "node-released-twice:out" ||
          Violation.Kind.rfind("command-after-release:", 0) == 0)
        Violation.Kind += ":stale-result";
  // Renaming waits until here because Report recognizes repeats by the plain kind. A suffix added
  // earlier would let the same kind in twice.
  if (ClosingAt >= 0) {
    bool SeizedWhileClosing = false;
    // One out node seized after the closing state is enough to mark the out leg's violations of
    // the whole call, also those of another out node.
    for (const auto& [Node, View] : Model.Nodes())
      if (View.Out && View.Seized && static_cast<long>(View.SeizedAt) > ClosingAt)
        SeizedWhileClosing = true;
    bool CreatedWhileClosing = false;
    for (const tServiceView& View : Model.Services())
      if (static_cast<long>(View.CreatedAt) > ClosingAt) CreatedWhileClosing = true;
    for (tViolation& Violation : Found) {
      const auto Starts = [&](const char* Prefix) { return Violation.Kind.rfind(Prefix, 0) == 0; };
      // Tests prefixes, so kinds with a longer ending are caught too: "out-node-left-seized" and
      // "out-node-left-seized-after-error" both gain the suffix. Changing the wording of a kind or
      // of a milestone name above has to be followed here.
      if (SeizedWhileClosing && (Starts("closing-order:out leg released") || Starts("out-node-")))
        Violation.Kind += ":seized-while-closing";
      else if (CreatedWhileClosing && Starts("service-left-open"))
        Violation.Kind += ":created-while-closing";
    }
  }
  return Found;
}

}  // namespace explorer
