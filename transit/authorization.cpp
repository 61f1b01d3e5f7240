// The tariff session of a call: opening it, authorising the call, and the
// entrance recoding of the number, after which the out node is seized.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "boundary/record_helpers.h"
#include "boundary/result_codes.h"
#include "platform/codepage.h"
#include "session/record_access.h"
#include "session/tariff_records.h"
#include "transit/ats_scenario.h"
#include "transit/authorization_pin.h"
#include "transit/log_composed.h"
#include "transit/log_text.h"
#include "transit/trim.h"

namespace {

// The mode argument that every tariff request sent from here passes: open session, authorise,
// entrance entry.
constexpr int32_t kTarSendMode = 1;
// GetParam answers this number from the InCall "AON" variable when it has a value and asks the
// base class otherwise.
constexpr int32_t kParamCallingNumber = 8;
// The calling number as the PIN of an authorization, and as GetPIN shows it.
constexpr int32_t kPinNumberMax = 64;
constexpr int32_t kShownNumberMax = 32;

// The variable part of TarAuthorize follows its head.
constexpr uint32_t kAuthorizeBlockOffset = sizeof(tTarAuthorizeRec);

#pragma pack(push, 1)
struct tAuthorizeBlock {
  char Pin[65];      // the PIN (kind 1) or the account (kind 6)
  int32_t Value198;  // kind 1: 0
};
#pragma pack(pop)

// Format must take exactly one unsigned argument. The cast makes a negative code print as its
// 32-bit pattern, so -1 gives ffffffff; text beyond 79 characters is cut.
std::string Hex(const char* Format, int32_t Value) {
  char Text[80];
  std::snprintf(Text, sizeof Text, Format, static_cast<unsigned>(Value));
  return Text;
}

}  // namespace

void tAutoAtsScenario::EnterWaitSessionOpen() {
  // Without this test a session already closing would be put back into a waiting state and its
  // closing timer replaced.
  if (FFinished || FState == psSeanceClosing) return;
  SetState(psWaitSessionOpen, kTarReplyTimeOut);
}

int32_t tAutoAtsScenario::OpenOrAuthorize(int32_t* ErrorCode) {
  if (TarSessionOpen()) return Authorize();
  const int32_t Result = OpenTariffSession(ErrorCode);
  EnterWaitSessionOpen();
  return Result;
}

int32_t tAutoAtsScenario::PrepareTarOpenSession(void* Record, int32_t* ErrorCode) {
  const int32_t Result = tAutoScenarioSession::PrepareTarOpenSession(Record, ErrorCode);
  if (!Record) return Result;
  StoreField(Record, RECORD_FIELD(tTarOpenSessionRec, CallNode), FCallNode);
  CopyText(Record, RECORD_FIELD(tTarOpenSessionRec, InNumber), CallSoFar().FInNumber, kTarTextMax);
  return Result;
}

int32_t tAutoAtsScenario::OpenTariffSession(int32_t* ErrorCode) {
  // The preparation clears the record first; one that could not read every
  // parameter still opens the session with what it has.
  alignas(8) unsigned char Record[sizeof(tTarOpenSessionRec)];
  PrepareTarOpenSession(Record, nullptr);
  const int32_t Result = TarOpenSession(Record, kTarSendMode, ErrorCode);
  // Only a pending request has its reply arrive later as a message. With any other result the
  // record is handled here at once, as if it were the reply.
  if (Result == rcPending) {
    SetState(psWaitSessionOpen, kTarReplyTimeOut);
    return Result;
  }
  return OnTarOpenSession(Record, ErrorCode);
}

int32_t tAutoAtsScenario::OnTarOpenSession(const void* Record, int32_t* ErrorCode) {
  // A reply that comes while the call has its tariff session (a copy of
  // the first reply, or one for a request the host retried) does not take
  // that session's place: the call's would never be closed.
  const bool Held = TarSessionOpen();
  const int64_t HeldID = FTarSessionID;
  const int32_t HeldData = FTarSessionData;
  const int32_t Result = tAutoScenarioSession::OnTarOpenSession(Record, ErrorCode);
  if (Result != rcOK) return Result;
  if (Held && FTarSessionID != HeldID) {
    const int64_t Other = FTarSessionID;
    FTarSessionID = HeldID;
    FTarSessionData = HeldData;
    if (Other != -1) CloseStrayTariffSession(Other);
  }
  using tRec = tTarOpenSessionRec;
  const tTarHeader Head = LoadField(Record, RECORD_FIELD(tRec, Header));
  if (Head.Failed != 0) {
    LogTarFail(Head.ProcTime, "TarOpenSession", Head.ErrorCode);
    SetErrorCode(ErrorCode, Head.ErrorCode);
    Terminate(cause::kTemporaryFailure);
    return Result;
  }
  if (FState != psWaitSessionOpen) {
    LogEvent("AuthorizeSession", {}, "FAIL", "Session not in <psWaitSessionOpen> status");
    Terminate(cause::kTemporaryFailure);
    return Result;
  }
  LogTarOK(Head.ProcTime, "TarOpenSesstion");
  Call().FNumberA = TrimBlanks(FieldView(Record, RECORD_FIELD(tRec, NumberA)));
  return Authorize();
}

int32_t tAutoAtsScenario::PrepareTarAuthorize(void* Record, int32_t* ErrorCode) {
  if (!Record) {
    SetErrorCode(ErrorCode, ecBufferTooSmall);
    return rcError;
  }
  // The fields are set in the record cleared where it lies (Value56 and
  // the block's Value198 stay 0).
  using tRec = tTarAuthorizeRec;
  const uint32_t Size = AuthorizeRecordSize(CallSoFar().InParams().AuthorType);
  InitRecord(Record, Size);
  StoreField(Record, RECORD_FIELD(tRec, Time), Now());
  StoreField(Record, RECORD_FIELD(tRec, Value60), -1);
  StoreField(Record, RECORD_FIELD(tRec, Kind), AuthorizeKind(CallSoFar().InParams().AuthorType));
  StoreField(Record, RECORD_FIELD(tRec, BlockLength),
             static_cast<int32_t>(Size - kAuthorizeBlockOffset));
  StoreField(Record, RECORD_FIELD(tRec, BlockOffset), static_cast<int32_t>(kAuthorizeBlockOffset));

  const std::string Pin =
      AuthorizationPin(CallSoFar().InParams().AuthorType, CallSoFar().InParams().AuthorParam,
                       CallSoFar().FNumberA, [this] {
                         std::string Number;
                         GetParamText(kParamCallingNumber, kPinNumberMax, Number);
                         return Number;
                       });
  CopyText(static_cast<char*>(Record) + kAuthorizeBlockOffset + offsetof(tAuthorizeBlock, Pin),
           sizeof(tAuthorizeBlock::Pin), Pin, kTarTextMax);
  SetErrorCode(ErrorCode, ecNone);
  return rcOK;
}

int32_t tAutoAtsScenario::Authorize() {
  if (FVariables.GetValue("Tar.Authorized") == "1") return RequestEntranceEntry();
  // The preparation clears the record first.
  alignas(8) unsigned char Record[kAuthorizeNumberSize];
  int32_t Detail = ecNone;
  if (PrepareTarAuthorize(Record, &Detail) != rcOK) {
    LogEvent("AuthorizeSession", {}, "FAIL", Hex("TarInitAuthorizeSession Error=0x%x", Detail));
    Terminate(cause::kTemporaryFailure);
    return rcError;
  }
  const int32_t Result = TarAuthorize(Record, kTarSendMode, &Detail);
  if (Result == rcPending) {
    SetState(psAuthorization, kTarReplyTimeOut);
    return rcOK;
  }
  LogEvent("AuthorizeSession", {}, "FAIL", Hex("TarAuthorizeSession Error=0x%x", Detail));
  Terminate(cause::kTemporaryFailure);
  return Result;
}

int32_t tAutoAtsScenario::OnTarAuthorize(const void* Record, int32_t* ErrorCode) {
  const int32_t Result = tAutoScenarioSession::OnTarAuthorize(Record, ErrorCode);
  if (Result != rcOK) return Result;
  // The base checked the record holds the whole layout: its head is read
  // where it lies.
  const tTarHeader Head = LoadField(Record, RECORD_FIELD(tTarAuthorizeRec, Header));
  if (Head.Failed != 0) {
    LogTarFail(Head.ProcTime, "TarAuthorize", Head.ErrorCode);
    Terminate(cause::kBearerNotAuthorized);
    return Result;
  }
  LogTarOK(Head.ProcTime, "TarAuthorize");
  if (FState == psAuthorization) return RequestEntranceEntry();
  LogEvent("Error wrong state!!!", "TarAuthorize");
  Terminate(cause::kTemporaryFailure);
  return Result;
}

int32_t tAutoAtsScenario::RequestEntranceEntry() {
  // The preparation clears the record first.
  alignas(8) unsigned char Record[sizeof(tTarGetEntranceEntryRec)];
  int32_t Detail = ecNone;
  int32_t Result = PrepareTarGetEntranceEntry(Record, &Detail);
  if (Result == rcOK) {
    CopyText(Record, RECORD_FIELD(tTarGetEntranceEntryRec, Number), CallSoFar().FCurNumber,
             kTarTextMax);
    Result = TarGetEntranceEntry(Record, kTarSendMode, &Detail);
    if (Result == rcPending) {
      SetState(psRecoding, kTarReplyTimeOut);
      return rcOK;
    }
  }
  LogEvent("Fail!", "TarGetEntranceEntry");
  Terminate(cause::kTemporaryFailure);
  return Result;
}

int32_t tAutoAtsScenario::OnTarGetEntranceEntry(const void* Record, int32_t* ErrorCode) {
  const int32_t Result = tAutoScenarioSession::OnTarGetEntranceEntry(Record, ErrorCode);
  if (Result != rcOK || FState != psRecoding) {
    LogEvent("Error!!!", "OnTarGetEntranceEntry");
    Terminate(cause::kTemporaryFailure);
    return Result;
  }
  using tRec = tTarGetEntranceEntryRec;
  tCallData& Fields = Call();
  Fields.FOutNumber = Fields.FCurNumber;
  Fields.FTarifNumber = Fields.FCurNumber;
  const std::string_view Entrance = FieldView(Record, RECORD_FIELD(tRec, EntrancePrefix));
  const bool Recoded = LoadField(Record, RECORD_FIELD(tRec, Header.Failed)) == 0 &&
                       !Entrance.empty() && Fields.FCurNumber.starts_with(Entrance);
  if (Recoded) {
    const std::string_view Rest = std::string_view(Fields.FCurNumber).substr(Entrance.size());
    Fields.FOutNumber.assign(FieldView(Record, RECORD_FIELD(tRec, OutPrefix))).append(Rest);
    Fields.FTarifNumber.assign(FieldView(Record, RECORD_FIELD(tRec, TarifPrefix))).append(Rest);
  }
  // "Entrance: " with the three numbers as the detail, the result and its
  // detail.
  LogComposed("Entrance: (InNumber=", Fields.FCurNumber, ")->OutNumber=", Fields.FOutNumber,
              "(TarifNumber=", Fields.FTarifNumber, ')');
  // The current number goes on as the out number, which is a copy of it
  // unless the entrance recoded it.
  if (Recoded) Fields.FCurNumber = Fields.FOutNumber;
  SetErrorCode(ErrorCode, ecNone);
  return MakeCallForDial(ErrorCode);
}

int32_t tAutoAtsScenario::OnTarReply15(const void* Record, int32_t* ErrorCode) {
  return tAutoScenarioSession::OnTarReply15(Record, ErrorCode);
}

std::string tAutoAtsScenario::GetPIN() {
  tPinParts Parts;
  GetPinParts(Parts, CallSoFar().InParams().AuthorType, CallSoFar().InParams().AuthorParam);
  std::string Text;
  (((Text += Parts.Name) += "=\"") += Parts.Value) += '"';
  return Text;
}

// The PIN's names, measured when the module is built: the information text
// shows one of them with every state change.
constexpr std::string_view kPinByCaller = "АОН"_cp1251;
constexpr std::string_view kPinByNumber = "Номер"_cp1251;
constexpr std::string_view kPinByAccount = "Счет"_cp1251;

// A calling number's room before the host answers: the host may report
// more than it wrote, and the number ends at the first zero.
constexpr char kNoNumber[sizeof(tAutoAtsScenario::tPinParts::Number)] = {};

void tAutoAtsScenario::GetPinParts(tPinParts& Parts, uint8_t AuthorType,
                                   std::string_view AuthorParam) {
  static_assert(sizeof Parts.Number == kShownNumberMax);
  switch (AuthorType) {
    case 0: {
      Parts.Name = kPinByCaller;
      // Asked for with every published text, as GetParamText asks, into a
      // room cleared in word stores.
      std::memcpy(Parts.Number, kNoNumber, sizeof Parts.Number);
      Parts.Value = {};
      int32_t Size = kShownNumberMax;
      if (GetParam(kParamCallingNumber, Parts.Number, Size, nullptr) == rcOK) {
        // The length the host reports, never past the room nor past a zero.
        const int32_t Length = Size < 0 ? 0 : std::min(Size, kShownNumberMax);
        Parts.Value = std::string_view(Parts.Number, strnlen(Parts.Number, Length));
      }
      break;
    }
    case kAuthorByNumber:
      Parts.Name = kPinByNumber;
      Parts.Value = AuthorParam;
      break;
    case kAuthorByAccount:
      Parts.Name = kPinByAccount;
      Parts.Value = AuthorParam;
      break;
    default:
      Parts.Name = {};
      Parts.Value = {};
      break;
  }
}
