// The call's tariff service: created when the out node is ready (the
// number to dial is corrected here), started at the answer, fixed every
// fix period of the conversation. Closing the service and the tariff
// session belongs to the end of the call (closing.cpp).
//
// Each reply handler runs the base handler first (length, service id);
// when that fails the transit steps are skipped, except the moments and
// seconds a create or start reply always resets.
#include <algorithm>
#include <cstring>
#include <string>

#include "boundary/record_helpers.h"
#include "boundary/result_codes.h"
#include "platform/random.h"
#include "session/record_access.h"
#include "session/tariff_records.h"
#include "setup/dial_mask.h"
#include "transit/ats_scenario.h"
#include "transit/log_composed.h"
#include "transit/log_text.h"
#include "transit/tariff_texts.h"

using logtext::Compose;
using logtext::Dec;
using logtext::InQuotes;
using logtext::Quoted;

namespace {

// Session parameter holding the caller's number, and the bytes asked for.
constexpr int32_t kCallingNumberParam = 8;
constexpr int32_t kCallingNumberMax = 32;
// The tariffing subsystem's kind of a transit service.
constexpr int32_t kTransitServiceKind = 11;
// Fix requests never come closer than this many seconds.
constexpr int32_t kLeastFixPeriod = 30;
constexpr int32_t kTarMode = 1;

}  // namespace

int32_t tAutoAtsScenario::PrepareTarCreateMTRService(void* Record, int32_t* ErrorCode) {
  tCallData& Fields = Call();
  Fields.FNumberToDial = Fields.FCurNumber;
  if (!Fields.InParams().IsNumberComplete(Fields.FNumberToDial)) {
    LogEvent("Kill Session - Incorrect number to dial = " + Quoted(Fields.FNumberToDial));
    Terminate(cause::kInvalidNumberFormat);
    SetErrorCode(ErrorCode, ecNone);
    return rcError;
  }
  char CallerDigits[kCallingNumberMax];
  std::string_view CallerNumber;
  GetParamText(kCallingNumberParam, CallerDigits, kCallingNumberMax, CallerNumber);
  LogComposed("Befor CorrectNumberToDial [Number=", InQuotes(Fields.FNumberToDial),
              ",AON=", InQuotes(CallerNumber), ",AONIndex=", FAONIndex, "]");
  std::string Info;
  if (Fields.FOut.Dial)
    Fields.FOut.Dial->Apply(Fields.FNumberToDial, CallerNumber, Info, FAONIndex);
  else
    CorrectNumberToDial(Fields.FOut.Mask, Fields.FNumberToDial, CallerNumber, Info, FAONIndex);
  LogComposed("After CorrectNumberToDial [Number=", InQuotes(Fields.FNumberToDial),
              ",AONIndex=", FAONIndex, ",Info=", InQuotes(Info), "]");

  const int32_t Result = tAutoScenarioSession::PrepareTarCreateMTRService(Record, ErrorCode);
  if (Result != rcOK) return Result;
  using tRec = tTarCreateMTRServiceRec;
  StoreField(Record, RECORD_FIELD(tRec, Value48), 0);
  StoreField(Record, RECORD_FIELD(tRec, Value52), kTransitServiceKind);
  StoreField(Record, RECORD_FIELD(tRec, Time), Now());
  CopyText(Record, RECORD_FIELD(tRec, TarifNumber), Fields.FTarifNumber, kTarTextMax);
  StoreField(Record, RECORD_FIELD(tRec, OutNode), FOutNode);
  CopyText(Record, RECORD_FIELD(tRec, NumberToDial), Fields.FNumberToDial, kTarTextMax);
  return rcOK;
}

int32_t tAutoAtsScenario::OnTarCreateMTRService(const void* Record, int32_t* ErrorCode) {
  const int32_t Base = tAutoScenarioSession::OnTarCreateMTRService(Record, ErrorCode);
  FTermTime = Now();
  FMaxDur = 0;
  if (Base != rcOK) return Base;
  using tRec = tTarCreateMTRServiceRec;
  const tTarHeader Head = LoadField(Record, RECORD_FIELD(tRec, Header));
  const int32_t Amount = LoadField(Record, RECORD_FIELD(tRec, Amount));
  const int32_t FixPeriod = LoadField(Record, RECORD_FIELD(tRec, FixPeriod));
  const std::string_view TarifNumber = FieldView(Record, RECORD_FIELD(tRec, TarifNumber));
  if (Head.Failed != 0) {
    tLogLineText Number;
    LogTarFail(Head.ProcTime, "TarCreateMTRService", Head.ErrorCode,
               Compose(Number, "Number=", InQuotes(TarifNumber)));
    SetErrorCode(ErrorCode, Head.ErrorCode);
    Terminate(cause::kServiceNotAvailable);
    return rcOK;
  }
  const int32_t ProcTime = Head.ProcTime;
  LogComposed("TarCreateMTRService(Number=", InQuotes(TarifNumber), kTarOK, "Amount=", Amount,
              ",FixPeriod=", FixPeriod, kTarOKNote, ProcTime);
  // From here on the service exists and is closed with the call, whatever
  // state the reply found.
  FServiceCreated = true;
  if (FState != psServiceCreation) {
    LogEvent("ERROR: Wrong state " + Quoted(GetStateName(FState)) + " on <OnTarCreateMTRService>");
    Terminate(cause::kTemporaryFailure);
    return rcOK;
  }
  if (Amount <= 0) {
    Call().FNumberToDial.clear();
    Terminate(cause::kServiceNotAvailable);
    return rcOK;
  }
  FTermTime = LoadField(Record, RECORD_FIELD(tRec, TermTime));
  FMaxDur = Amount;
  FFixPeriod = std::max(FixPeriod, kLeastFixPeriod);
  int32_t Delay = CallSoFar().OutParams().DialDelayTimeOut;
  if (CallSoFar().OutParams().UniDeleayTimeOut)
    Delay = Delay > 0 ? platform::RandomBelow(Delay) : 0;
  if (Delay > 0)
    SetState(psWaitDialDelay, Delay);
  else
    SendNumber();
  return rcOK;
}

int32_t tAutoAtsScenario::PrepareTarStartService(void* Record, int32_t* ErrorCode) {
  const int32_t Result = tAutoScenarioSession::PrepareTarStartService(Record, ErrorCode);
  if (Result != rcOK) return Result;
  using tRec = tTarStartServiceRec;
  const double Moment = Now();
  StoreField(Record, RECORD_FIELD(tRec, ServiceID), static_cast<int32_t>(FServiceID));
  StoreField(Record, RECORD_FIELD(tRec, Time), Moment);
  StoreField(Record, RECORD_FIELD(tRec, OutNode), FOutNode);
  StoreField(Record, RECORD_FIELD(tRec, Value64), 0);
  StoreField(Record, RECORD_FIELD(tRec, Time68), Moment);
  StoreField(Record, RECORD_FIELD(tRec, Value76), 0);
  CopyText(Record, RECORD_FIELD(tRec, TarifNumber), CallSoFar().FTarifNumber, kTarTextMax);
  return rcOK;
}

int32_t tAutoAtsScenario::OnTarStartService(const void* Record, int32_t* ErrorCode) {
  const int32_t Base = tAutoScenarioSession::OnTarStartService(Record, ErrorCode);
  FTermTime = Now();
  if (Base != rcOK) return Base;
  using tRec = tTarStartServiceRec;
  const tTarHeader Head = LoadField(Record, RECORD_FIELD(tRec, Header));
  const std::string_view TarifNumber = FieldView(Record, RECORD_FIELD(tRec, TarifNumber));
  if (Head.Failed != 0) {
    LogTarFail(Head.ProcTime, "TarStartService", Head.ErrorCode,
               "Number=" + std::string(TarifNumber));
    FMaxDur = 0;
    FTermTime = Now();
    Terminate(cause::kServiceNotAvailable);
    SetErrorCode(ErrorCode, Head.ErrorCode);
    return rcOK;
  }
  char TermTime[19];
  const int32_t ProcTime = Head.ProcTime;
  LogComposed("TarStartService(Number=", InQuotes(TarifNumber), kTarOK, "Amount=", FDuration,
              ", MaxDur=", FMaxDur, ", TermTime=", InQuotes(LogDateTimeText(TermTime, FTermTime)),
              kTarOKNote, ProcTime);
  // The grant is the call's only once it has been answered.
  if (FState != psWaitAnswer && FState != psConversation) return rcOK;
  FMaxDur = LoadField(Record, RECORD_FIELD(tRec, Amount));
  FTermTime = LoadField(Record, RECORD_FIELD(tRec, TermTime));
  if (FMaxDur <= 0) {
    // Nothing granted for the conversation: the caller is told before the
    // call ends.
    ChanCmd03(FCallNode, nullptr);
    FMaxDur = 0;
    FTermTime = Now();
    FDuration = 0;
    Terminate(cause::kServiceNotAvailable);
  }
  return rcOK;
}

// Called from the conversation tick once more than FFixPeriod seconds have passed since
// FLastFixTime. The moment is stamped before sending, so later ticks don't repeat the request
// while the reply is pending; if the preparation fails, the stamp is unchanged and the next tick
// tries again.
void tAutoAtsScenario::SendFixService() {
  if (FState != psConversation) return;
  tTarFixServiceRec Request;
  if (PrepareTarFixService(&Request, nullptr) != rcOK) return;
  FLastFixTime = Now();
  Request.Duration = FDuration;
  // Any result but rcPending means no later reply is awaited, so the same record is handled as the
  // reply at once.
  if (TarFixService(&Request, kTarMode, nullptr) != rcPending) OnTarFixService(&Request, nullptr);
}

int32_t tAutoAtsScenario::PrepareTarFixService(void* Record, int32_t* ErrorCode) {
  const int32_t Result = tAutoScenarioSession::PrepareTarFixService(Record, ErrorCode);
  if (Result != rcOK) return Result;
  // The base cleared the whole record (the 1,024 zero bytes too).
  StoreField(Record, RECORD_FIELD(tTarFixServiceRec, Duration), FDuration);
  return rcOK;
}

int32_t tAutoAtsScenario::OnTarFixService(const void* Record, int32_t* ErrorCode) {
  const int32_t Base = tAutoScenarioSession::OnTarFixService(Record, ErrorCode);
  if (Base != rcOK) return Base;
  if (FState != psConversation) return rcOK;
  using tRec = tTarFixServiceRec;
  const tTarHeader Head = LoadField(Record, RECORD_FIELD(tRec, Header));
  const int32_t Duration = LoadField(Record, RECORD_FIELD(tRec, Duration));
  if (Head.Failed != 0) {
    // The call goes on with the seconds it had.
    LogTarFail(Head.ProcTime, "TarFixService", Head.ErrorCode, "Amount=" + Dec(Duration));
    SetErrorCode(ErrorCode, Head.ErrorCode);
    return rcOK;
  }
  FMaxDur = LoadField(Record, RECORD_FIELD(tRec, Amount));
  FTermTime = LoadField(Record, RECORD_FIELD(tRec, TermTime));
  char TermTime[19];
  const int32_t ProcTime = Head.ProcTime;
  LogComposed("TarFixService(ActualDur=", FDuration, kTarOK, "Amount=", Duration,
              ",MaxDur=", FMaxDur, ",TermTime=", InQuotes(LogDateTimeText(TermTime, FTermTime)),
              ')', kTarOKNote, ProcTime);
  return rcOK;
}
