// Construction, destruction, opening and the information text of a
// session.
#include "session/auto_scenario_session.h"

#include <cstdio>
#include <cstring>

#include "boundary/record_helpers.h"
#include "boundary/result_codes.h"
#include "platform/host_memory.h"
#include "session/tariff_records.h"
#include "variables/open_params.h"

namespace {

constexpr int32_t kDBIndexParam = 7;
constexpr int32_t kCloseMode = 1;

}  // namespace

tAutoScenarioSession::tAutoScenarioSession(tAutoSessionsList* Owner, int32_t SessionACT,
                                           const char* InitText, tHostCallback Callback)
    : tScenarioSession(Owner, SessionACT, Callback) {
  FParams.SetText(InitText ? InitText : "");
  TakeVariablesFromParams(FParams.Lines(), FVariables);
}

tAutoScenarioSession::~tAutoScenarioSession() = default;

void tAutoScenarioSession::AfterConstruction() {
  // The database index never fails a session: without it the index is 0.
  int32_t Value = 0;
  int32_t Size = sizeof Value;
  FDBIndex = GetParam(kDBIndexParam, &Value, Size, nullptr) == rcOK ? Value : 0;
}

void tAutoScenarioSession::BeforeDestruction() {
  if (TarSessionOpen() && !FNoTariffClose) {
    // A failing host or scenario must not keep the host from learning that
    // the session is gone.
    try {
      alignas(8) unsigned char Record[sizeof(tTarCloseSessionRec)] = {};
      PrepareTarCloseSession(Record, nullptr);
      TarCloseSession(Record, kCloseMode, nullptr);
    } catch (...) {
    }
  }
  NotifyClosed();
}

int32_t tAutoScenarioSession::Open(int32_t* ErrorCode) {
  SetErrorCode(ErrorCode, ecNone);
  return rcOK;
}

void tAutoScenarioSession::Close() { FFinished = true; }

int32_t tAutoScenarioSession::ReservedHook(int32_t, int32_t, const char*, void*) { return 0; }

tNameValueLines tAutoScenarioSession::SessionInfoLines() const {
  tNameValueLines Lines;
  char Number[16];
  Lines.SetValue("Scenario", ScenarioName());
  std::snprintf(Number, sizeof Number, "0x%08X", static_cast<unsigned>(Handle()));
  Lines.SetValue("Handle", Number);
  std::snprintf(Number, sizeof Number, "%d", static_cast<int>(FSessionACT));
  Lines.SetValue("SessionACT", Number);
  return Lines;
}

int32_t tAutoScenarioSession::CopySessionInfo(const tNameValueLines& Lines, char* Buffer,
                                              uint32_t* BufferSize, int32_t* ErrorCode) {
  if (!BufferSize) {
    SetErrorCode(ErrorCode, ecBufferTooSmall);
    return rcError;
  }
  const std::string Text = Lines.JoinedText();
  const uint32_t Needed = static_cast<uint32_t>(Text.size()) + 1;
  if (!Buffer || *BufferSize < Needed) {
    *BufferSize = Needed;
    SetErrorCode(ErrorCode, ecBufferTooSmall);
    return rcError;
  }
  if (!platform::WriteHostMemory(Buffer, Text.c_str(), Needed)) {
    SetErrorCode(ErrorCode, ecException);
    return rcException;
  }
  SetErrorCode(ErrorCode, ecNone);
  return rcOK;
}

int32_t tAutoScenarioSession::GetSessionInfo(char* Buffer, uint32_t* BufferSize,
                                             int32_t* ErrorCode) {
  return CopySessionInfo(SessionInfoLines(), Buffer, BufferSize, ErrorCode);
}
