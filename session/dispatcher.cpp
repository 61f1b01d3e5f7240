// Dispatch: one host message to its handler, chosen by the message code.
//
// A code in the table is consumed (the caller's code becomes 0); any other
// code is left as it was and answered 0. Close requests and session event 3
// are answered 0 whatever their handlers do; the timer record is checked
// here because the handler only gets the timer id.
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

// Channel events also get the message's context words.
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

struct tRoute {
  uint32_t Code;
  tHandler Handler;
};
constexpr tRoute kRoutes[] = {
    {msg::kSessionEvent02, &tSession::OnSessionEvent02},
    {msg::kRedirectIn, &tSession::OnRedirectIn},
    {msg::kSessionEvent05, &tSession::OnSessionEvent05},
    {msg::kMessageBatch, &tSession::OnMessageBatch},
    {msg::kPluginReply, &tSession::OnPluginReply},
    {msg::kSessionInfoRequest, &tSession::OnSessionInfoRequest},
    {msg::kSessionEvent09, &tSession::OnSessionEvent09},
    {msg::kSessionEvent0A, &tSession::OnSessionEvent0A},
    {msg::kSessionEvent0B, &tSession::OnSessionEvent0B},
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
    {msg::kAuxEvent1, &tSession::OnAuxEvent1},
    {msg::kAuxEvent2, &tSession::OnAuxEvent2},
    {msg::kAuxEvent3, &tSession::OnAuxEvent3},
    {msg::kAuxEvent4, &tSession::OnAuxEvent4},
};

template <typename tEntry, std::size_t N>
const tEntry* Find(const tEntry (&Table)[N], uint32_t Code) {
  for (const tEntry& Entry : Table)
    if (Entry.Code == Code) return &Entry;
  return nullptr;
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
      return OnTimer(LoadRecord<tTimerMsg>(Record).TimerId, ErrorCode);
    default:
      break;
  }
  if (const tChanRoute* Route = Find(kChanRoutes, MsgCode)) {
    MsgCode = 0;
    return (this->*Route->Handler)(Record, ContextA, ContextB, ErrorCode);
  }
  if (const tRoute* Route = Find(kRoutes, MsgCode)) {
    MsgCode = 0;
    return (this->*Route->Handler)(Record, ErrorCode);
  }
  return rcOK;  // not a message of this table: left for whoever knows it
}
