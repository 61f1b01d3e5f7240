// The host's side of one explored session: it answers the session's
// commands (timers, parameters, channels, tariffing, the settings plug-in),
// keeps what a host would know about the call (seized nodes, open tariff
// sessions and services, pending requests, running timers), records every
// command in order, and turns symbolic events into the messages a host
// would deliver.
//
// The explorer runs many sessions at once; each has its own model, reached
// from the host callback through the session number.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/explorer/event.h"
#include "tests/explorer/flow.h"

namespace explorer {

// One command as the host received it, reduced to what the checks read.
struct tSentCommand {
  uint32_t Code = 0;
  int Step = -1;  // index of the message being handled; -1 while opening
  int32_t Result = 0;
  int32_t Node = -1;  // channel commands: first node, -1 when none
  int32_t Node2 = -1;
  int32_t Cause = 0;            // ChanDisconnectCause; TarCloseService
  int64_t TarSession = 0;       // tariff requests
  int32_t Service = -1;         // service requests
  uint32_t Timer = 0;           // StartTimer, KillTimer: the timer id
  bool NoNode = false;          // a channel command for node -1 (none)
  bool ForeignRelease = false;  // a release of a node the session does not hold
  std::string State;            // PublishSessionInfo: the state text
};

struct tNodeView {
  bool Seized = false;           // the host handed the node to the session
  bool Out = false;              // an out node (a make-call result named it)
  std::size_t SeizedAt = 0;      // commands recorded before the node was handed over
  bool ReportedOffline = false;  // the host told the session the node is gone
  bool ReportedError = false;
  int Disconnects = 0;
  int CauseDisconnects = 0;
  int Releases = 0;         // releases of a held node (foreign ones not counted)
  int ForeignReleases = 0;  // releases answered to a report of a node not held
};

struct tTariffSessionView {
  int64_t Id = 0;
  bool MustClose = true;   // false once the host reported it could not open it, or closed it
  bool CloseSent = false;  // a TarCloseSession named it
  int Closes = 0;          // TarCloseSession requests that named it
};

struct tServiceView {
  int32_t Id = 0;
  std::size_t CreatedAt = 0;  // commands recorded before the host created it
  bool CloseSent = false;     // a TarCloseService named it
  int Closes = 0;             // TarCloseService requests that named it
};

// One message as the session handled it: the nodes the session held
// before it (from the session information) and after it.
struct tStepView {
  std::optional<tEvent> Event;
  int32_t Nodes[2] = {-1, -1};  // the nodes a channel event names
  int32_t CallBefore = -1;
  int32_t OutBefore = -1;
  bool HeldKnown = false;  // the session information names the nodes it holds
  std::string StateBefore;
  bool HasAfter = false;  // false when the session ended on the message
  int32_t CallAfter = -1;
  int32_t OutAfter = -1;
  std::string StateAfter;
};

// A message ready for autoProcessMessage.
struct tMessage {
  uint32_t Code = 0;
  std::vector<uint8_t> Record;  // empty: no record
};

class tCallModel {
 public:
  explicit tCallModel(const tFlow& Flow);

  // The host callback's answer to one command of this session. Record may
  // be null; replies and ids are written into it as a host would.
  int32_t OnCommand(uint32_t Code, void* Record);

  // The events a host may deliver now (empty once the session has ended).
  std::vector<tEvent> Enabled() const;
  // The message for Event, with the host's view updated as if it was sent;
  // an event that changes only the host's answers yields a message with
  // code 0. Null when the event does not fit the call as it stands.
  std::optional<tMessage> Deliver(const tEvent& Event);
  // The reply a patient host gives to the oldest pending request, or null
  // when nothing is pending.
  std::optional<tEvent> DefaultReply() const;
  // The reply to the oldest closing request (TarCloseService,
  // TarCloseSession) sent since command Since, or null.
  std::optional<tEvent> ClosingReply(std::size_t Since) const;

  // The session information as read after the last message.
  void SetInfo(const std::string& Text);
  // Marks the start of message Step; Event is what it carries.
  void BeginStep(int Step, const std::optional<tEvent>& Event);

  // A hash of everything the host can observe about the session.
  uint64_t StateHash() const;
  std::string StateText() const;

  bool Ended() const { return FEnded; }
  // Commands recorded before the host's shutdown message and before the
  // message batch; -1 when none was delivered.
  long ShutdownAt() const { return FShutdownAt; }
  long BatchAt() const { return FBatchAt; }
  // Commands recorded before the host repeated a make-call result for a
  // line the session had released; -1 when it never did.
  long StaleResultAt() const { return FStaleResultAt; }
  const std::vector<tSentCommand>& Trace() const { return FTrace; }
  const std::map<int32_t, tNodeView>& Nodes() const { return FNodes; }
  const std::vector<tTariffSessionView>& TariffSessions() const { return FTarSessions; }
  const std::vector<tServiceView>& Services() const { return FServices; }
  // Running timers: id -> (periodic, interval).
  const std::map<uint32_t, std::pair<bool, int32_t>>& Timers() const { return FTimers; }
  // Every timer ever started: id -> (periodic, interval).
  const std::map<uint32_t, std::pair<bool, int32_t>>& StartedTimers() const { return FStarted; }
  const std::vector<int32_t>& BusyCauses() const { return FBusyCauses; }
  const std::vector<tStepView>& Steps() const { return FSteps; }
  // Nodes the host seized for the session or named in a message.
  const std::set<int32_t>& ToldNodes() const { return FTold; }
  // The node an event's role names now; -1 for none (or a role with no
  // node: no out node held, none released yet).
  int32_t NodeOf(eRole Role) const;
  const std::string& State() const { return FState; }

 private:
  struct tPending {
    uint32_t Code;
    std::vector<uint8_t> Record;
    std::size_t SentAt = 0;  // commands recorded before the request
  };

  int32_t AnswerTariff(uint32_t Code, uint8_t* Record, uint32_t Size);
  void FillTariffReply(uint32_t RequestCode, std::vector<uint8_t>& Record, eTariffReply Variant);
  void Seize(int32_t Node, bool Out = false);
  int32_t NewOutNode();
  int64_t CurrentTariffSession() const;
  std::optional<tMessage> UnaskedTariffReply(uint32_t RequestCode, eTariffReply Variant);
  const tPending* FindPending(uint32_t Code) const;
  void TakePending(uint32_t Code);
  std::optional<tMessage> NodeMessage(uint32_t Code, const tEvent& Event);
  std::string LastRepliesText() const;

  const tFlow& FFlow;
  std::vector<tSentCommand> FTrace;
  std::map<int32_t, tNodeView> FNodes;
  std::vector<tTariffSessionView> FTarSessions;
  std::vector<tServiceView> FServices;
  std::vector<tPending> FPending;
  std::map<uint32_t, std::pair<bool, int32_t>> FTimers;
  std::map<uint32_t, std::pair<bool, int32_t>> FStarted;
  std::vector<int32_t> FBusyCauses;
  std::vector<tStepView> FSteps;
  std::set<int32_t> FTold;
  int32_t FNextOutNode = kOutNode;
  int32_t FLastReleasedOut = -1;
  // The last reply of each kind, for the host that sends it again.
  std::optional<tMessage> FLastMakeCall;
  std::optional<tMessage> FLastPlugin;
  std::map<uint32_t, tMessage> FLastTariff;
  std::optional<eParamAnswer> FParamAnswer;
  std::string FLastText;  // what the kept replies are, for the state hash
  int FParamQueries = 0;  // queries of parameter 13
  uint32_t FNextTimer = 1;
  int32_t FNextTariffSession = 0x1000;
  int32_t FNextService = 0x2000;
  eTariffAnswer FTariffAnswer = eTariffAnswer::Pending;
  eMakeCallAnswer FMakeCallAnswer = eMakeCallAnswer::Pending;
  bool FPluginRefuses = false;
  bool FRedirectResultRefuses = false;
  bool FRedirectResultSent = false;
  bool FMakeCallSent = false;
  bool FPluginAsked = false;
  bool FCallArrived = false;
  bool FRedirectWantsBatch = false;
  bool FBatchDelivered = false;
  bool FEnded = false;
  long FShutdownAt = -1;
  long FBatchAt = -1;
  long FStaleResultAt = -1;
  int FTicks = 0;  // tick-timer messages delivered (counted to 3)
  int FStep = -1;
  // The message being handled: the nodes it names.
  uint32_t FCurrentCode = 0;
  int32_t FCurrentNodes[2] = {-1, -1};
  // From the session information.
  std::string FState;
  std::string FInfoKey;   // the information lines that describe the call
  std::string FStateKey;  // FInfoKey, or the state alone when the lines are missing
  int32_t FInfoCall = -1;
  int32_t FInfoOut = -1;
};

}  // namespace explorer
