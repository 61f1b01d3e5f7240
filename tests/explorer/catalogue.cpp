/*
 * Turns a table of message codes into the list of events that can be offered. MessageFamilies
 * supplies the rows, and Catalogue walks them in order, letting the shape of a row choose which
 * events it adds; a LeftToBase row adds none. NodeKind and Grants settle the details for node
 * events and tariff replies. Both lists are built on the first call and then shared read-only by
 * later callers. KindAndRole stands apart from the lists: it shortens the text that EventName
 * gives, so it depends on the word order used there.
 */
#include "tests/explorer/catalogue.h"

#include <optional>

#include "session/message_codes.h"

namespace explorer {

namespace {

// The tariff requests the transit scenario sends; their replies are the
// tariffing family the scenario handles.
constexpr uint32_t kHandledTariff[] = {msg::kTarOpenSession,      msg::kTarAuthorize,
                                       msg::kTarGetEntranceEntry, msg::kTarCreateMTRService,
                                       msg::kTarStartService,     msg::kTarFixService,
                                       msg::kTarCloseService,     msg::kTarCloseSession};

// Picks the requests whose replies also get the ZeroGranted variant; Catalogue leaves that variant
// out for the other tariff codes.
bool Grants(uint32_t Code) {
  return Code == msg::kTarCreateMTRService || Code == msg::kTarStartService ||
         Code == msg::kTarFixService;
}

// Catalogue dereferences the result without a check, so each code given the Node or Pair shape in
// MessageFamilies needs a case here.
std::optional<eKind> NodeKind(uint32_t Code) {
  switch (Code) {
    case msg::kChanHolded:
      return eKind::Holded;
    case msg::kChanEvent04:
      return eKind::Event04;
    case msg::kChanOffline:
      return eKind::Offline;
    case msg::kChanDialing:
      return eKind::Dialing;
    case msg::kChanBusy:
      return eKind::Busy;
    case msg::kChanFree:
      return eKind::Free;
    case msg::kChanAnswer:
      return eKind::Answer;
    case msg::kChanError:
      return eKind::Error;
    case msg::kChanReady:
      return eKind::Ready;
    case msg::kChanConnected:
      return eKind::Connected;
    case msg::kChanBridged:
      return eKind::Bridged;
    default:
      return std::nullopt;
  }
}

}  // namespace

// The row order fixes the order of the events in Catalogue. The table is a function-local static,
// so the returned reference stays valid after the call and the rows are not built again.
const std::vector<tFamily>& MessageFamilies() {
  using enum eShape;
  static const std::vector<tFamily> Families = {
      {msg::kClose, "Close (close request)", Session},
      {msg::kSessionEvent02, "OnSessionEvent02", LeftToBase},
      {msg::kSessionEvent03, "OnSessionEvent03", LeftToBase},
      {msg::kRedirectIn, "OnRedirectIn", Session},
      {msg::kSessionEvent05, "OnSessionEvent05", LeftToBase},
      {msg::kMessageBatch, "OnMessageBatch", Session},
      {msg::kPluginReply, "OnPluginReply", Plugin},
      {msg::kSessionInfoRequest, "OnSessionInfoRequest", Session},
      {msg::kSessionEvent09, "OnSessionEvent09", LeftToBase},
      {msg::kSessionEvent0A, "OnSessionEvent0A", LeftToBase},
      {msg::kSessionEvent0B, "OnSessionEvent0B", LeftToBase},
      {msg::kShutdown, "Close (shutdown)", Session},
      {msg::kTimer, "OnTimer", Timer},
      {msg::kChanIncomingCall, "OnChanIncomingCall", CallNode},
      {msg::kChanDigit, "OnChanDigit", CallNode},
      {msg::kChanHolded, "OnChanHolded", Node},
      {msg::kChanEvent04, "OnChanEvent04", Node},
      {msg::kChanOffline, "OnChanOffline", Node},
      {msg::kChanAON, "OnChanAON", Session},
      {msg::kChanDialing, "OnChanDialing", Node},
      {msg::kChanBusy, "OnChanBusy", Node},
      {msg::kChanFree, "OnChanFree", Node},
      {msg::kChanAnswer, "OnChanAnswer", Node},
      {msg::kChanConnected, "OnChanConnected", Pair},
      {msg::kChanError, "OnChanError", Node},
      {msg::kChanMakeCall, "OnChanMakeCall", MakeCall},
      {msg::kChanEvent0E, "OnChanEvent0E", LeftToBase},
      {msg::kChanEvent0F, "OnChanEvent0F", LeftToBase},
      {msg::kChanReady, "OnChanReady", Node},
      {msg::kChanEvent11, "OnChanEvent11", LeftToBase},
      {msg::kChanEvent12, "OnChanEvent12", LeftToBase},
      {msg::kChanEvent13, "OnChanEvent13", LeftToBase},
      {msg::kChanBridged, "OnChanBridged", Pair},
      {msg::kTarOpenSession, "OnTarOpenSession", Tariff},
      {msg::kTarAuthorize, "OnTarAuthorize", Tariff},
      // The scenario sends no request 15, 1A, 1B or 64: their replies reach
      // the base handlers only.
      {msg::kTarReply15, "OnTarReply15", LeftToBase},
      {msg::kTarGetEntranceEntry, "OnTarGetEntranceEntry", Tariff},
      {msg::kTarReply1A, "OnTarReply1A", LeftToBase},
      {msg::kTarReply1B, "OnTarReply1B", LeftToBase},
      {msg::kTarCreateMTRService, "OnTarCreateMTRService", Tariff},
      {msg::kTarStartService, "OnTarStartService", Tariff},
      {msg::kTarFixService, "OnTarFixService", Tariff},
      {msg::kTarCloseService, "OnTarCloseService", Tariff},
      {msg::kTarCloseSession, "OnTarCloseSession", Tariff},
      {msg::kTarReply64, "OnTarReply64", LeftToBase},
      {msg::kAuxEvent1, "OnAuxEvent1", LeftToBase},
      {msg::kAuxEvent2, "OnAuxEvent2", LeftToBase},
      {msg::kAuxEvent3, "OnAuxEvent3", LeftToBase},
      {msg::kAuxEvent4, "OnAuxEvent4", LeftToBase},
  };
  return Families;
}

// The lambda runs once, when the static is initialised, and the finished list is constant from
// then on. A variant loop runs from 0 to a named last enumerator, so it relies on the values being
// consecutive and on that name staying the last one.
const std::vector<tEvent>& Catalogue() {
  static const std::vector<tEvent> Events = [] {
    std::vector<tEvent> All;
    const auto Add = [&](eKind Kind, int32_t A = 0, int32_t B = 0) {
      All.push_back(tEvent{Kind, A, B});
    };
    for (const tFamily& Family : MessageFamilies()) {
      switch (Family.Shape) {
        case eShape::LeftToBase:
          break;
        case eShape::Session:
          // Session rows are told apart by code alone. A new row with this shape adds no event
          // until a line for its code is put here.
          if (Family.Code == msg::kClose) Add(eKind::CloseRequest);
          if (Family.Code == msg::kShutdown) Add(eKind::Shutdown);
          if (Family.Code == msg::kSessionInfoRequest) Add(eKind::InfoRequest);
          if (Family.Code == msg::kMessageBatch) Add(eKind::MessageBatch);
          if (Family.Code == msg::kChanAON) Add(eKind::CallingNumber);
          if (Family.Code == msg::kRedirectIn) {
            // Answered with a batch request (0), from a subsystem (-1), and
            // another subsystem's id (-2).
            for (int32_t Id : {0, -1, -2}) Add(eKind::Redirect, Id);
            Add(eKind::RedirectResultRefuses);
          }
          break;
        case eShape::CallNode:
          // Whatever CallNode row is not the incoming call becomes a Digit event, so a third code
          // of this shape would need its own choice.
          Add(Family.Code == msg::kChanIncomingCall ? eKind::IncomingCall : eKind::Digit);
          break;
        case eShape::Node: {
          const eKind Kind = *NodeKind(Family.Code);
          for (int32_t Role = 0; Role < kRoles; ++Role) {
            if (Kind != eKind::Busy) {
              Add(Kind, Role);
              continue;
            }
            // Busy with no cause of its own, with a cause, with a negative one.
            for (int32_t Cause : {0, 34, -5}) Add(Kind, Role, Cause);
          }
          break;
        }
        case eShape::Pair:
          // Ordered pairs, including a role paired with itself: "connected call out" and
          // "connected out call" are separate events, which makes kRoles times kRoles for each
          // code.
          for (int32_t A = 0; A < kRoles; ++A)
            for (int32_t B = 0; B < kRoles; ++B) Add(*NodeKind(Family.Code), A, B);
          break;
        case eShape::MakeCall:
          for (int32_t V = 0; V <= static_cast<int32_t>(eMakeCallReply::Short); ++V)
            Add(eKind::MakeCallReply, V);
          Add(eKind::Again, static_cast<int32_t>(eAgain::MakeCall));
          // Pending is skipped for the make-call answer, while the tariff answers further down
          // include it. No event in the list therefore puts the make-call answer to Pending, the
          // value a tCallModel starts with.
          for (int32_t V = 0; V <= static_cast<int32_t>(eMakeCallAnswer::AtOnce); ++V)
            if (V != static_cast<int32_t>(eMakeCallAnswer::Pending)) Add(eKind::MakeCallAnswer, V);
          break;
        case eShape::Tariff:
          // The inner loop acts only on the entry equal to the row's own code. A row with the
          // Tariff shape whose code is absent from kHandledTariff would add no reply and no
          // repeat.
          for (uint32_t Code : kHandledTariff) {
            if (Code != Family.Code) continue;
            // A granting request gets four replies and one repeat, the others three and one. For
            // example, kTarStartService adds ok, zero, fail, short and again, while kTarAuthorize
            // adds the same without zero.
            for (eTariffReply V : {eTariffReply::Ok, eTariffReply::ZeroGranted,
                                   eTariffReply::Failed, eTariffReply::Short})
              if (V != eTariffReply::ZeroGranted || Grants(Code))
                Add(eKind::TariffReply, static_cast<int32_t>(Code), static_cast<int32_t>(V));
            Add(eKind::Again, static_cast<int32_t>(Code));
          }
          // These events set how the host answers tariff requests and name no particular code, so
          // they hang on one row only; otherwise they would be repeated for each tariff row.
          if (Family.Code == msg::kTarOpenSession)
            for (int32_t V = 0; V <= static_cast<int32_t>(eTariffAnswer::AtOnce); ++V)
              Add(eKind::TariffAnswers, V);
          break;
        case eShape::Plugin:
          for (int32_t V = 0; V <= static_cast<int32_t>(ePluginReply::Changed); ++V)
            Add(eKind::PluginReply, V);
          Add(eKind::Again, static_cast<int32_t>(eAgain::Plugin));
          Add(eKind::PluginRefuses);
          break;
        case eShape::Timer:
          // The -1 is a placeholder and the interval stays 0. This entry is not a timer to deliver
          // as it stands; real timer events carry 1 or 0 in A and the interval in B.
          Add(eKind::Timer, -1);  // each running timer
          Add(eKind::StaleTimer);
          Add(eKind::UnknownTimer);
          // The answer time-out the host gives for the state timer of the
          // wait for the answer.
          for (int32_t V = 0; V <= static_cast<int32_t>(eParamAnswer::Fails); ++V)
            Add(eKind::ParamAnswer, V);
          break;
      }
    }
    return All;
  }();
  return Events;
}

// Works on the text from EventName: for kinds whose last word is the variant, that word is cut
// off. A new kind with a variant must be added to the first group, or the search counts each
// variant as a pair of its own.
std::string KindAndRole(const tEvent& Event) {
  tEvent General = Event;
  switch (Event.Kind) {
    case eKind::Busy:
    case eKind::MakeCallReply:
    case eKind::PluginReply:
    case eKind::TariffAnswers:
    case eKind::MakeCallAnswer:
    case eKind::ParamAnswer:
    case eKind::Redirect: {
      const std::string Name = EventName(Event);
      // Cuts at the last space, so "busy out 34" becomes "busy out", "host tariff refuse" becomes
      // "host tariff" and "redirect -1" becomes "redirect".
      return Name.substr(0, Name.rfind(' '));
    }
    case eKind::TariffReply:
      // With B at 0 the name ends in "ok", which is then cut: "reply TarOpenSession ok" gives
      // "reply TarOpenSession". Both calls build the same text, so the position found in one is
      // valid in the other.
      General.B = 0;
      return EventName(General).substr(0, EventName(General).rfind(' '));
    case eKind::Timer:
      return "timer";
    default:
      // The remaining names carry no variant to drop. Pair events keep both roles, and a repeat
      // keeps the name of what is repeated.
      return EventName(Event);
  }
}

}  // namespace explorer
