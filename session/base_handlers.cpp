// The base handlers of the messages a scenario leaves alone: they accept
// the message and change nothing. Channel events are the scenario's own
// business, so the base does not even look at their records.
#include "boundary/record_helpers.h"
#include "boundary/result_codes.h"
#include "session/auto_scenario_session.h"
#include "session/message_records.h"

namespace {

// Gives the session's default answers to timer, channel, auxiliary and session messages. The
// handlers share one helper that sets the detail code to ecNone and returns rcOK, so a caller
// cannot tell an ignored message from a handled one. An override that ends by calling the base
// therefore also loses a detail code it wrote earlier through the same pointer. The one handler
// that looks at its record is OnSessionEvent0B.
int32_t Accept(int32_t* ErrorCode) {
  SetErrorCode(ErrorCode, ecNone);
  return rcOK;
}

}  // namespace

// The timer id is ignored and no KillTimer is sent, so a periodic timer is not stopped from here.
int32_t tAutoScenarioSession::OnTimer(uint32_t, int32_t* ErrorCode) { return Accept(ErrorCode); }

// The two contexts are dropped along with the record: nothing here stores them in FContextA or
// FContextB.
int32_t tAutoScenarioSession::OnChanIncomingCall(const void*, int32_t, int32_t,
                                                 int32_t* ErrorCode) {
  return Accept(ErrorCode);
}

int32_t tAutoScenarioSession::OnChanAON(const void*, int32_t, int32_t, int32_t* ErrorCode) {
  return Accept(ErrorCode);
}

// Digits are not collected, so an override that needs a whole number has to gather them itself.
int32_t tAutoScenarioSession::OnChanDigit(const void*, int32_t, int32_t, int32_t* ErrorCode) {
  return Accept(ErrorCode);
}

int32_t tAutoScenarioSession::OnChanHolded(const void*, int32_t, int32_t, int32_t* ErrorCode) {
  return Accept(ErrorCode);
}

int32_t tAutoScenarioSession::OnChanEvent04(const void*, int32_t, int32_t, int32_t* ErrorCode) {
  return Accept(ErrorCode);
}

// Does not end the session: Close is not called and FFinished keeps its value.
int32_t tAutoScenarioSession::OnChanOffline(const void*, int32_t, int32_t, int32_t* ErrorCode) {
  return Accept(ErrorCode);
}

// An error event is also answered with rcOK, so the base does not turn it into a failure for its
// caller.
int32_t tAutoScenarioSession::OnChanError(const void*, int32_t, int32_t, int32_t* ErrorCode) {
  return Accept(ErrorCode);
}

int32_t tAutoScenarioSession::OnChanMakeCall(const void*, int32_t, int32_t, int32_t* ErrorCode) {
  return Accept(ErrorCode);
}

int32_t tAutoScenarioSession::OnChanDialing(const void*, int32_t, int32_t, int32_t* ErrorCode) {
  return Accept(ErrorCode);
}

int32_t tAutoScenarioSession::OnChanEvent11(const void*, int32_t, int32_t, int32_t* ErrorCode) {
  return Accept(ErrorCode);
}

int32_t tAutoScenarioSession::OnChanBusy(const void*, int32_t, int32_t, int32_t* ErrorCode) {
  return Accept(ErrorCode);
}

int32_t tAutoScenarioSession::OnChanFree(const void*, int32_t, int32_t, int32_t* ErrorCode) {
  return Accept(ErrorCode);
}

int32_t tAutoScenarioSession::OnChanAnswer(const void*, int32_t, int32_t, int32_t* ErrorCode) {
  return Accept(ErrorCode);
}

int32_t tAutoScenarioSession::OnChanConnected(const void*, int32_t, int32_t, int32_t* ErrorCode) {
  return Accept(ErrorCode);
}

int32_t tAutoScenarioSession::OnChanEvent0E(const void*, int32_t, int32_t, int32_t* ErrorCode) {
  return Accept(ErrorCode);
}

int32_t tAutoScenarioSession::OnChanEvent0F(const void*, int32_t, int32_t, int32_t* ErrorCode) {
  return Accept(ErrorCode);
}

int32_t tAutoScenarioSession::OnChanReady(const void*, int32_t, int32_t, int32_t* ErrorCode) {
  return Accept(ErrorCode);
}

int32_t tAutoScenarioSession::OnChanEvent13(const void*, int32_t, int32_t, int32_t* ErrorCode) {
  return Accept(ErrorCode);
}

int32_t tAutoScenarioSession::OnChanBridged(const void*, int32_t, int32_t, int32_t* ErrorCode) {
  return Accept(ErrorCode);
}

int32_t tAutoScenarioSession::OnChanEvent12(const void*, int32_t, int32_t, int32_t* ErrorCode) {
  return Accept(ErrorCode);
}

int32_t tAutoScenarioSession::OnAuxEvent1(const void*, int32_t* ErrorCode) {
  return Accept(ErrorCode);
}

int32_t tAutoScenarioSession::OnAuxEvent2(const void*, int32_t* ErrorCode) {
  return Accept(ErrorCode);
}

int32_t tAutoScenarioSession::OnAuxEvent3(const void*, int32_t* ErrorCode) {
  return Accept(ErrorCode);
}

int32_t tAutoScenarioSession::OnAuxEvent4(const void*, int32_t* ErrorCode) {
  return Accept(ErrorCode);
}

int32_t tAutoScenarioSession::OnSessionEvent02(const void*, int32_t* ErrorCode) {
  return Accept(ErrorCode);
}

int32_t tAutoScenarioSession::OnSessionEvent03(const void*, int32_t* ErrorCode) {
  return Accept(ErrorCode);
}

int32_t tAutoScenarioSession::OnSessionEvent05(const void*, int32_t* ErrorCode) {
  return Accept(ErrorCode);
}

// The record is not opened, so nothing it holds is dispatched from here.
int32_t tAutoScenarioSession::OnMessageBatch(const void*, int32_t* ErrorCode) {
  return Accept(ErrorCode);
}

// Accepting the request produces no text: GetSessionInfo is not called and nothing is sent to the
// host.
int32_t tAutoScenarioSession::OnSessionInfoRequest(const void*, int32_t* ErrorCode) {
  return Accept(ErrorCode);
}

int32_t tAutoScenarioSession::OnSessionEvent09(const void*, int32_t* ErrorCode) {
  return Accept(ErrorCode);
}

int32_t tAutoScenarioSession::OnSessionEvent0A(const void*, int32_t* ErrorCode) {
  return Accept(ErrorCode);
}

// The reply's data is dropped; a scenario that sends PluginRequest and wants the answer must
// override this.
int32_t tAutoScenarioSession::OnPluginReply(const void*, int32_t* ErrorCode) {
  return Accept(ErrorCode);
}

// Unlike its neighbours it can refuse a message: the outcome of the length check against
// kSessionEvent0BSize is the handler's result. The record's contents are not used otherwise, and
// no session field changes.
int32_t tAutoScenarioSession::OnSessionEvent0B(const void* Record, int32_t* ErrorCode) {
  return CheckRecordSize(Record, kSessionEvent0BSize, ErrorCode);
}
