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

int32_t tAutoScenarioSession::Dispatch(uint32_t& MsgCode, void* MsgData, int32_t ContextA,
                                       int32_t ContextB, int32_t* ErrorCode) {
  using tChanHandler = int32_t (tAutoScenarioSession::*)(const void*, int32_t, int32_t, int32_t*);
  using tHandler = int32_t (tAutoScenarioSession::*)(const void*, int32_t*);
  SetErrorCode(ErrorCode, ecNone);
  const void* Record = MsgData;
  tChanHandler Chan = nullptr;
  tHandler Other = nullptr;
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

    case msg::kChanIncomingCall:
      Chan = &tAutoScenarioSession::OnChanIncomingCall;
      break;
    case msg::kChanDigit:
      Chan = &tAutoScenarioSession::OnChanDigit;
      break;
    case msg::kChanHolded:
      Chan = &tAutoScenarioSession::OnChanHolded;
      break;
    case msg::kChanEvent04:
      Chan = &tAutoScenarioSession::OnChanEvent04;
      break;
    case msg::kChanOffline:
      Chan = &tAutoScenarioSession::OnChanOffline;
      break;
    case msg::kChanAON:
      Chan = &tAutoScenarioSession::OnChanAON;
      break;
    case msg::kChanDialing:
      Chan = &tAutoScenarioSession::OnChanDialing;
      break;
    case msg::kChanBusy:
      Chan = &tAutoScenarioSession::OnChanBusy;
      break;
    case msg::kChanFree:
      Chan = &tAutoScenarioSession::OnChanFree;
      break;
    case msg::kChanAnswer:
      Chan = &tAutoScenarioSession::OnChanAnswer;
      break;
    case msg::kChanConnected:
      Chan = &tAutoScenarioSession::OnChanConnected;
      break;
    case msg::kChanError:
      Chan = &tAutoScenarioSession::OnChanError;
      break;
    case msg::kChanMakeCall:
      Chan = &tAutoScenarioSession::OnChanMakeCall;
      break;
    case msg::kChanEvent0E:
      Chan = &tAutoScenarioSession::OnChanEvent0E;
      break;
    case msg::kChanEvent0F:
      Chan = &tAutoScenarioSession::OnChanEvent0F;
      break;
    case msg::kChanReady:
      Chan = &tAutoScenarioSession::OnChanReady;
      break;
    case msg::kChanEvent11:
      Chan = &tAutoScenarioSession::OnChanEvent11;
      break;
    case msg::kChanEvent12:
      Chan = &tAutoScenarioSession::OnChanEvent12;
      break;
    case msg::kChanEvent13:
      Chan = &tAutoScenarioSession::OnChanEvent13;
      break;
    case msg::kChanBridged:
      Chan = &tAutoScenarioSession::OnChanBridged;
      break;

    case msg::kSessionEvent02:
      Other = &tAutoScenarioSession::OnSessionEvent02;
      break;
    case msg::kRedirectIn:
      Other = &tAutoScenarioSession::OnRedirectIn;
      break;
    case msg::kSessionEvent05:
      Other = &tAutoScenarioSession::OnSessionEvent05;
      break;
    case msg::kMessageBatch:
      Other = &tAutoScenarioSession::OnMessageBatch;
      break;
    case msg::kPluginReply:
      Other = &tAutoScenarioSession::OnPluginReply;
      break;
    case msg::kSessionInfoRequest:
      Other = &tAutoScenarioSession::OnSessionInfoRequest;
      break;
    case msg::kSessionEvent09:
      Other = &tAutoScenarioSession::OnSessionEvent09;
      break;
    case msg::kSessionEvent0A:
      Other = &tAutoScenarioSession::OnSessionEvent0A;
      break;
    case msg::kSessionEvent0B:
      Other = &tAutoScenarioSession::OnSessionEvent0B;
      break;

    case msg::kTarOpenSession:
      Other = &tAutoScenarioSession::OnTarOpenSession;
      break;
    case msg::kTarAuthorize:
      Other = &tAutoScenarioSession::OnTarAuthorize;
      break;
    case msg::kTarReply15:
      Other = &tAutoScenarioSession::OnTarReply15;
      break;
    case msg::kTarGetEntranceEntry:
      Other = &tAutoScenarioSession::OnTarGetEntranceEntry;
      break;
    case msg::kTarReply1A:
      Other = &tAutoScenarioSession::OnTarReply1A;
      break;
    case msg::kTarReply1B:
      Other = &tAutoScenarioSession::OnTarReply1B;
      break;
    case msg::kTarCreateMTRService:
      Other = &tAutoScenarioSession::OnTarCreateMTRService;
      break;
    case msg::kTarStartService:
      Other = &tAutoScenarioSession::OnTarStartService;
      break;
    case msg::kTarFixService:
      Other = &tAutoScenarioSession::OnTarFixService;
      break;
    case msg::kTarCloseService:
      Other = &tAutoScenarioSession::OnTarCloseService;
      break;
    case msg::kTarCloseSession:
      Other = &tAutoScenarioSession::OnTarCloseSession;
      break;
    case msg::kTarReply64:
      Other = &tAutoScenarioSession::OnTarReply64;
      break;

    case msg::kAuxEvent1:
      Other = &tAutoScenarioSession::OnAuxEvent1;
      break;
    case msg::kAuxEvent2:
      Other = &tAutoScenarioSession::OnAuxEvent2;
      break;
    case msg::kAuxEvent3:
      Other = &tAutoScenarioSession::OnAuxEvent3;
      break;
    case msg::kAuxEvent4:
      Other = &tAutoScenarioSession::OnAuxEvent4;
      break;

    default:
      return rcOK;  // not a message of this table: left for whoever knows it
  }
  MsgCode = 0;
  if (Chan) return (this->*Chan)(Record, ContextA, ContextB, ErrorCode);
  return (this->*Other)(Record, ErrorCode);
}
