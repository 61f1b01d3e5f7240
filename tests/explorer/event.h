// One thing a host may do to a transit session: deliver a message (a
// channel event, a reply to a pending command, a timer, a session message)
// or change how it answers the session's next commands. Events are
// symbolic: "reply TarOpenSession ok" means the reply to the oldest pending
// TarOpenSession, "timer oneshot 3000" the running one-shot timer of 3000
// ms. A call model (call_model.h) turns them into messages, so a sequence
// printed by one run replays the same way in another.
//
// Every event has a name of a few words; EventName and ParseEvent convert
// both ways, and a sequence is written with "; " between its events.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace explorer {

// The nodes an event may name: the incoming leg, the outgoing leg the
// session holds, a node that belongs to neither, the out node the session
// released last, and no node at all (-1).
enum class eRole : int32_t { Call = 0, Out = 1, Foreign = 2, Released = 3, None = 4 };
inline constexpr int32_t kRoles = 5;

enum class eKind : int32_t {
  CallingNumber,  // the calling party's number
  IncomingCall,   // call information on the call node
  Digit,          // one more digit on the call node
  // One-node channel events; A is the role, B the cause of a busy report.
  Offline,
  Error,
  Busy,
  Free,
  Answer,
  Dialing,
  Ready,
  Holded,
  Event04,
  // Two-node reports; A and B are the roles in record order.
  Connected,
  Bridged,
  // Replies: to the pending request, or, with none pending, to no request
  // (a setup pushed unasked, a reply to a request the host retried).
  MakeCallReply,  // A: eMakeCallReply
  TariffReply,    // A: the reply's message code, B: eTariffReply
  PluginReply,    // A: ePluginReply
  Again,          // the last reply of a kind once more; A: eAgain, or a tariff reply code
  Timer,          // A: 1 periodic / 0 one-shot, B: interval in ms
  UnknownTimer,   // a timer id the host never gave out
  StaleTimer,     // the id of a timer that was killed or has expired
  CloseRequest,   // the host asks the session to end
  Shutdown,       // the host's shutdown message, addressed to this session
  InfoRequest,    // the host asks for the session information
  Redirect,       // A: the redirect id of the hand-over
  MessageBatch,   // messages kept for the session by the scenario before
  // How the host answers from now on (no message is sent).
  TariffAnswers,          // A: eTariffAnswer, for every later tariff request
  MakeCallAnswer,         // A: eMakeCallAnswer, for the next make-call command
  PluginRefuses,          // the next settings request is refused
  RedirectResultRefuses,  // the answer to the hand-over is refused
  ParamAnswer,            // A: eParamAnswer, for the answer time-out (parameter 13)
};

enum class eMakeCallReply : int32_t { Seized, Busy, NoLines, OtherError, Short };
enum class eTariffReply : int32_t { Ok, ZeroGranted, Failed, Short };
// Setup: the flow's setup text; Changed: another incoming group for the
// same exchange (the outgoing groups stay as they are, so that sessions
// played side by side find the same out groups whichever text came last).
enum class ePluginReply : int32_t {
  Setup,
  DatabaseError,
  NoParams,
  ForeignName,
  NotParams,
  Changed
};
enum class eAgain : int32_t { MakeCall = 0, Plugin = 1 };
enum class eParamAnswer : int32_t { Negative, Zero, Fails };
enum class eTariffAnswer : int32_t { Pending, Refuse, AtOnce };
enum class eMakeCallAnswer : int32_t { Pending, RefuseBusy, RefuseNoLines, AtOnce };

struct tEvent {
  eKind Kind = eKind::CloseRequest;
  int32_t A = 0;
  int32_t B = 0;
  bool operator==(const tEvent&) const = default;
};

std::string EventName(const tEvent& Event);
std::optional<tEvent> ParseEvent(const std::string& Name);

std::string SequenceText(const std::vector<tEvent>& Events);
// Null when an event name is not understood.
std::optional<std::vector<tEvent>> ParseSequence(const std::string& Text);

// The name of a tariff reply code (0x1004xxxx) or request code
// (0x2004xxxx) the transit scenario uses, such as "TarOpenSession"; empty
// for any other code.
std::string TariffName(uint32_t Code);
// The reply code of a name given by TariffName, 0 when unknown.
uint32_t TariffReplyCode(const std::string& Name);

}  // namespace explorer
