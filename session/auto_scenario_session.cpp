// Construction, destruction, opening and the information text of a
// session.
#include "session/auto_scenario_session.h"

#include <charconv>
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

void tAutoScenarioSession::AppendInfoLine(std::string& Text, std::string_view Name,
                                          std::string_view Value) {
  if (Value.empty()) return;
  (((Text += Name) += '=') += Value) += "\r\n";
}

void tAutoScenarioSession::AppendBaseInfoLines(std::string& Text) const {
  AppendInfoLine(Text, "Scenario", ScenarioName());
  // "0x" and eight upper-case hexadecimal digits.
  char Handle[10] = {'0', 'x'};
  const uint32_t Value = this->Handle();
  for (int Digit = 0; Digit < 8; ++Digit)
    Handle[9 - Digit] = "0123456789ABCDEF"[(Value >> (4 * Digit)) & 0xF];
  AppendInfoLine(Text, "Handle", std::string_view(Handle, sizeof Handle));
  char Number[12];
  const auto End = std::to_chars(Number, Number + sizeof Number, FSessionACT).ptr;
  AppendInfoLine(Text, "SessionACT", std::string_view(Number, End - Number));
}

void tAutoScenarioSession::FinishInfoText(std::string& Text) {
  while (!Text.empty() && (Text.back() == '\r' || Text.back() == '\n')) Text.pop_back();
}

int32_t tAutoScenarioSession::CopySessionInfo(const std::string& Text, char* Buffer,
                                              uint32_t* BufferSize, int32_t* ErrorCode) {
  if (!BufferSize) {
    SetErrorCode(ErrorCode, ecBufferTooSmall);
    return rcError;
  }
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
  std::string Text;
  AppendBaseInfoLines(Text);
  FinishInfoText(Text);
  return CopySessionInfo(Text, Buffer, BufferSize, ErrorCode);
}
