// Dispatch: one host message to its handler, chosen by the message code.
//
// A code in the table is consumed (the caller's code becomes 0); any other
// code is left as it was and answered 0. Close requests and session event 3
// are answered 0 whatever their handlers do; the timer record is checked
// here because the handler only gets the timer id.
#include <iterator>

#include "boundary/record_helpers.h"
#include "boundary/result_codes.h"
#include "session/auto_scenario_session.h"
#include "session/message_codes.h"
#include "session/message_records.h"
#include "session/record_access.h"

namespace {

using tSession = tAutoScenarioSession;
using tChanHandler = int32_t (tSession::*)(const void*, int32_t, int32_t, int32_t*);
using tHandler = int32_t (tSession::*)(const void*, int32_t*);

// Channel events also get the message's context words. Their codes run
// without a gap from kChanIncomingCall, in the table's order, so that an
// event finds its handler by its code's place.
struct tChanRoute {
  uint32_t Code;
  tChanHandler Handler;
};
constexpr tChanRoute kChanRoutes[] = {
    {msg::kChanIncomingCall, &tSession::OnChanIncomingCall},
    {msg::kChanDigit, &tSession::OnChanDigit},
    {msg::kChanHolded, &tSession::OnChanHolded},
    {msg::kChanEvent04, &tSession::OnChanEvent04},
    {msg::kChanOffline, &tSession::OnChanOffline},
    {msg::kChanAON, &tSession::OnChanAON},
    {msg::kChanDialing, &tSession::OnChanDialing},
    {msg::kChanBusy, &tSession::OnChanBusy},
    {msg::kChanFree, &tSession::OnChanFree},
    {msg::kChanAnswer, &tSession::OnChanAnswer},
    {msg::kChanConnected, &tSession::OnChanConnected},
    {msg::kChanError, &tSession::OnChanError},
    {msg::kChanMakeCall, &tSession::OnChanMakeCall},
    {msg::kChanEvent0E, &tSession::OnChanEvent0E},
    {msg::kChanEvent0F, &tSession::OnChanEvent0F},
    {msg::kChanReady, &tSession::OnChanReady},
    {msg::kChanEvent11, &tSession::OnChanEvent11},
    {msg::kChanEvent12, &tSession::OnChanEvent12},
    {msg::kChanEvent13, &tSession::OnChanEvent13},
    {msg::kChanBridged, &tSession::OnChanBridged},
};

template <std::size_t N>
constexpr bool InCodeOrder(const tChanRoute (&Table)[N]) {
  for (std::size_t I = 0; I < N; ++I)
    if (Table[I].Code != msg::kChanIncomingCall + I) return false;
  return true;
}
static_assert(InCodeOrder(kChanRoutes));

const tChanRoute* FindChanRoute(uint32_t Code) {
  const uint32_t Place = Code - msg::kChanIncomingCall;
  return Place < std::size(kChanRoutes) ? &kChanRoutes[Place] : nullptr;
}

// The other messages by family (the code's high half): session messages,
// tariffing replies, auxiliary messages.
struct tRoute {
  uint32_t Code;
  tHandler Handler;
};
constexpr tRoute kSessionRoutes[] = {
    {msg::kSessionEvent02, &tSession::OnSessionEvent02},
    {msg::kRedirectIn, &tSession::OnRedirectIn},
    {msg::kSessionEvent05, &tSession::OnSessionEvent05},
    {msg::kMessageBatch, &tSession::OnMessageBatch},
    {msg::kPluginReply, &tSession::OnPluginReply},
    {msg::kSessionInfoRequest, &tSession::OnSessionInfoRequest},
    {msg::kSessionEvent09, &tSession::OnSessionEvent09},
    {msg::kSessionEvent0A, &tSession::OnSessionEvent0A},
    {msg::kSessionEvent0B, &tSession::OnSessionEvent0B},
};
constexpr tRoute kTarRoutes[] = {
    {msg::kTarOpenSession, &tSession::OnTarOpenSession},
    {msg::kTarAuthorize, &tSession::OnTarAuthorize},
    {msg::kTarReply15, &tSession::OnTarReply15},
    {msg::kTarGetEntranceEntry, &tSession::OnTarGetEntranceEntry},
    {msg::kTarReply1A, &tSession::OnTarReply1A},
    {msg::kTarReply1B, &tSession::OnTarReply1B},
    {msg::kTarCreateMTRService, &tSession::OnTarCreateMTRService},
    {msg::kTarStartService, &tSession::OnTarStartService},
    {msg::kTarFixService, &tSession::OnTarFixService},
    {msg::kTarCloseService, &tSession::OnTarCloseService},
    {msg::kTarCloseSession, &tSession::OnTarCloseSession},
    {msg::kTarReply64, &tSession::OnTarReply64},
};
constexpr tRoute kAuxRoutes[] = {
    {msg::kAuxEvent1, &tSession::OnAuxEvent1},
    {msg::kAuxEvent2, &tSession::OnAuxEvent2},
    {msg::kAuxEvent3, &tSession::OnAuxEvent3},
    {msg::kAuxEvent4, &tSession::OnAuxEvent4},
};

// Each family's routes by the code's low half: a message finds its handler
// by one look into a table of places (a route's place in its family's
// table, plus one; 0 where no code of the family has a route), not by a
// search through the family's routes.
template <std::size_t N>
constexpr std::size_t LowHalfSpan(const tRoute (&Table)[N]) {
  std::size_t Span = 0;
  for (const tRoute& Entry : Table)
    if ((Entry.Code & 0xFFFF) >= Span) Span = (Entry.Code & 0xFFFF) + 1;
  return Span;
}

template <std::size_t Span>
struct tRoutePlaces {
  uint8_t Place[Span] = {};
};

template <std::size_t Span, std::size_t N>
constexpr tRoutePlaces<Span> PlacesOf(const tRoute (&Table)[N]) {
  static_assert(N < 255, "a place fits a byte");
  tRoutePlaces<Span> Places;
  for (std::size_t I = 0; I < N; ++I)
    Places.Place[Table[I].Code & 0xFFFF] = static_cast<uint8_t>(I + 1);
  return Places;
}

// Every route of a table is of one family and has a code of its own, so
// that its place is found by the low half alone.
template <std::size_t N>
constexpr bool OneFamilyDistinct(const tRoute (&Table)[N]) {
  for (std::size_t I = 0; I < N; ++I) {
    if (Table[I].Code >> 16 != Table[0].Code >> 16) return false;
    for (std::size_t J = 0; J < I; ++J)
      if (Table[J].Code == Table[I].Code) return false;
  }
  return true;
}
static_assert(OneFamilyDistinct(kSessionRoutes) && OneFamilyDistinct(kTarRoutes) &&
              OneFamilyDistinct(kAuxRoutes));

constexpr auto kSessionPlaces = PlacesOf<LowHalfSpan(kSessionRoutes)>(kSessionRoutes);
constexpr auto kTarPlaces = PlacesOf<LowHalfSpan(kTarRoutes)>(kTarRoutes);
constexpr auto kAuxPlaces = PlacesOf<LowHalfSpan(kAuxRoutes)>(kAuxRoutes);

// The route of Code in its family's Table, or null.
template <std::size_t N, std::size_t Span>
const tRoute* Find(const tRoute (&Table)[N], const tRoutePlaces<Span>& Places, uint32_t Code) {
  const uint32_t Low = Code & 0xFFFF;
  if (Low >= Span || Places.Place[Low] == 0) return nullptr;
  return &Table[Places.Place[Low] - 1];
}

const tRoute* FindRoute(uint32_t Code) {
  switch (Code >> 16) {
    case msg::kClose >> 16:
      return Find(kSessionRoutes, kSessionPlaces, Code);
    case msg::kTarOpenSession >> 16:
      return Find(kTarRoutes, kTarPlaces, Code);
    case msg::kAuxEvent1 >> 16:
      return Find(kAuxRoutes, kAuxPlaces, Code);
    default:
      return nullptr;
  }
}

}  // namespace

int32_t tAutoScenarioSession::Dispatch(uint32_t& MsgCode, void* MsgData, int32_t ContextA,
                                       int32_t ContextB, int32_t* ErrorCode) {
  SetErrorCode(ErrorCode, ecNone);
  const void* Record = MsgData;
  switch (MsgCode) {
    case msg::kClose:
    case msg::kShutdown:
      MsgCode = 0;
      Close();
      return rcOK;
    case msg::kSessionEvent03:
      MsgCode = 0;
      OnSessionEvent03(Record, ErrorCode);
      return rcOK;
    case msg::kTimer:
      MsgCode = 0;
      if (CheckRecordSize(Record, sizeof(tTimerMsg), ErrorCode) != rcOK) return rcError;
      return OnTimer(LoadField(Record, RECORD_FIELD(tTimerMsg, TimerId)), ErrorCode);
    default:
      break;
  }
  if (const tChanRoute* Route = FindChanRoute(MsgCode)) {
    MsgCode = 0;
    return (this->*Route->Handler)(Record, ContextA, ContextB, ErrorCode);
  }
  if (const tRoute* Route = FindRoute(MsgCode)) {
    MsgCode = 0;
    return (this->*Route->Handler)(Record, ErrorCode);
  }
  return rcOK;  // not a message of this table: left for whoever knows it
}
