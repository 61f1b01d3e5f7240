// part two: outgoing leg
#include <cstdio>

#include "boundary/record_helpers.h"
#include "boundary/result_codes.h"
#include "platform/codepage.h"
#include "transit/ats_scenario.h"

int32_t tAutoAtsScenario::OnChanHolded(const void* Record, int32_t ContextA, int32_t ContextB,
                                       int32_t* ErrorCode) {
  return tAutoScenarioSession::OnChanHolded(Record, ContextA, ContextB, ErrorCode);
}

int32_t tAutoAtsScenario::OnChanEvent04(const void* Record, int32_t ContextA, int32_t ContextB,
                                        int32_t* ErrorCode) {
  return tAutoScenarioSession::OnChanEvent04(Record, ContextA, ContextB, ErrorCode);
}

int32_t tAutoAtsScenario::OnChanOffline(const void* Record, int32_t ContextA, int32_t ContextB,
                                        int32_t* ErrorCode) {
  return tAutoScenarioSession::OnChanOffline(Record, ContextA, ContextB, ErrorCode);
}

int32_t tAutoAtsScenario::OnChanError(const void* Record, int32_t ContextA, int32_t ContextB,
                                      int32_t* ErrorCode) {
  return tAutoScenarioSession::OnChanError(Record, ContextA, ContextB, ErrorCode);
}

int32_t tAutoAtsScenario::OnChanMakeCall(const void* Record, int32_t ContextA, int32_t ContextB,
                                         int32_t* ErrorCode) {
  return tAutoScenarioSession::OnChanMakeCall(Record, ContextA, ContextB, ErrorCode);
}

int32_t tAutoAtsScenario::OnChanDialing(const void* Record, int32_t ContextA, int32_t ContextB,
                                        int32_t* ErrorCode) {
  return tAutoScenarioSession::OnChanDialing(Record, ContextA, ContextB, ErrorCode);
}

int32_t tAutoAtsScenario::OnChanBusy(const void* Record, int32_t ContextA, int32_t ContextB,
                                     int32_t* ErrorCode) {
  return tAutoScenarioSession::OnChanBusy(Record, ContextA, ContextB, ErrorCode);
}

int32_t tAutoAtsScenario::OnChanFree(const void* Record, int32_t ContextA, int32_t ContextB,
                                     int32_t* ErrorCode) {
  return tAutoScenarioSession::OnChanFree(Record, ContextA, ContextB, ErrorCode);
}

int32_t tAutoAtsScenario::OnChanAnswer(const void* Record, int32_t ContextA, int32_t ContextB,
                                       int32_t* ErrorCode) {
  return tAutoScenarioSession::OnChanAnswer(Record, ContextA, ContextB, ErrorCode);
}

int32_t tAutoAtsScenario::OnChanConnected(const void* Record, int32_t ContextA, int32_t ContextB,
                                          int32_t* ErrorCode) {
  return tAutoScenarioSession::OnChanConnected(Record, ContextA, ContextB, ErrorCode);
}

int32_t tAutoAtsScenario::OnChanReady(const void* Record, int32_t ContextA, int32_t ContextB,
                                      int32_t* ErrorCode) {
  return tAutoScenarioSession::OnChanReady(Record, ContextA, ContextB, ErrorCode);
}

int32_t tAutoAtsScenario::OnChanBridged(const void* Record, int32_t ContextA, int32_t ContextB,
                                        int32_t* ErrorCode) {
  return tAutoScenarioSession::OnChanBridged(Record, ContextA, ContextB, ErrorCode);
}

int32_t tAutoAtsScenario::MakeCallForDial(int32_t* ErrorCode) {
  char Text[256];
  std::snprintf(Text, sizeof Text,
                "Make call for dial -> [FCallNode=%d, OutNumber=\"%s\", CallAONIndex=%d, "
                "CallCategory=%d, CallRootName=\"%s\"]",
                static_cast<int>(FCallNode), FOutNumber.c_str(), static_cast<int>(FAONIndex),
                static_cast<int>(FCategory), FCallRootName.c_str());
  LogEvent(Text);
  int32_t Detail = ecNone;
  const int32_t Result = ChanMakeCall(FCallNode, FOutNode, FAONIndex, FCategory, FOutNumber, 1, 1,
                                      1, FCallRootName, &Detail);
  if (Result == rcPending) {
    SetState(psSeizeOutChannel, kSeizeTimeOut);
  } else {
    FPendingDigits.clear();
    if (Detail == kMakeCallChannelBusy) {
      LogEvent("Канал занят"_cp1251);
      Terminate(cause::kUserBusy);
    } else {
      LogEvent("Нет свободных линий"_cp1251);
      Terminate(cause::kNoCircuit);
    }
  }
  SetErrorCode(ErrorCode, Detail);
  return Result;
}

void tAutoAtsScenario::SendNumber() {}

bool tAutoAtsScenario::PlaySynthez(std::string_view Tones) {
  const std::string List(Tones);
  const int32_t Result = ChanPlay(FCallNode, List.c_str(), 0, nullptr);
  return Result == rcOK || Result == rcPending;
}
