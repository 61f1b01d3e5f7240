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
  FParams.SetText(InitText ? InitText : "", FVariables);
}

tAutoScenarioSession::~tAutoScenarioSession() = default;

void tAutoScenarioSession::AfterConstruction() {
  // The database index never fails a session: without it the index is 0.
  int32_t Value = 0;
  int32_t Size = sizeof Value;
  // A failed query discards whatever reached Value, so a partly written index is not kept.
  FDBIndex = GetParam(kDBIndexParam, &Value, Size, nullptr) == rcOK ? Value : 0;
}

void tAutoScenarioSession::BeforeDestruction() {
  if (TarSessionOpen() && !FNoTariffClose) {
    // A failing host or scenario must not keep the host from learning that
    // the session is gone.
    try {
      // The record is zeroed and 8-byte aligned because the prepare and send steps treat it as raw
      // bytes laid out as tTarCloseSessionRec.
      alignas(8) unsigned char Record[sizeof(tTarCloseSessionRec)] = {};
      PrepareTarCloseSession(Record, nullptr);
      TarCloseSession(Record, kCloseMode, nullptr);
    } catch (...) {
    }
  }
  // Stands outside the try block, so it runs whether the tariff close was sent, skipped or threw.
  NotifyClosed();
}

int32_t tAutoScenarioSession::Open(int32_t* ErrorCode) {
  SetErrorCode(ErrorCode, ecNone);
  return rcOK;
}

// Only marks the session; the object stays valid for the rest of the handler that called this.
void tAutoScenarioSession::Close() { FFinished = true; }

int32_t tAutoScenarioSession::ReservedHook(int32_t, int32_t, const char*, void*) { return 0; }

std::string_view tAutoScenarioSession::HandleText(char (&Text)[10]) const {
  Text[0] = '0';
  Text[1] = 'x';
  const uint32_t Value = Handle();
  // Fills from the right, lowest four bits first: for handle 0x1A2B, digit 0 puts B in Text[9] and
  // digits 4 to 7 put zeros in Text[5] to Text[2], giving 0x00001A2B.
  for (int Digit = 0; Digit < 8; ++Digit)
    Text[9 - Digit] = "0123456789ABCDEF"[(Value >> (4 * Digit)) & 0xF];
  // The view points into the caller's array and has no terminating zero.
  return std::string_view(Text, sizeof Text);
}

std::string_view tAutoScenarioSession::SessionACTText(char (&Text)[12]) const {
  // The conversion cannot run out of room: the longest value, -2147483648, takes 11 of the 12
  // characters.
  const auto End = std::to_chars(Text, Text + sizeof Text, FSessionACT).ptr;
  return std::string_view(Text, static_cast<std::size_t>(End - Text));
}

int32_t tAutoScenarioSession::CopySessionInfo(const std::string& Text, char* Buffer,
                                              uint32_t* BufferSize, int32_t* ErrorCode) {
  if (!BufferSize) {
    SetErrorCode(ErrorCode, ecBufferTooSmall);
    return rcError;
  }
  // Counts the terminating zero: a text of 40 characters needs 41 bytes, so a 40-byte buffer is
  // refused and *BufferSize becomes 41. On success *BufferSize is left as the caller set it.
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
