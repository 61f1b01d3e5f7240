// How a transit call ends. Whatever ends it, the order is the same: the out
// leg is disconnected and released, the session enters psSeanceClosing,
// the tariff service is closed, the call leg is disconnected with FReason
// and released, the tariff session is closed, the timers are killed,
// Request50003 tells the host the database is done with, and the session
// is finished. A close request the host does not keep pending is answered
// at once with its own record, so closing always completes.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "boundary/record_helpers.h"
#include "boundary/result_codes.h"
#include "session/digit_text.h"
#include "session/record_access.h"
#include "session/tariff_records.h"
#include "transit/ats_scenario.h"
#include "transit/log_composed.h"
#include "transit/log_text.h"
#include "transit/tariff_texts.h"

namespace {

constexpr int32_t kTarSendMode = 1;
// The host's Request50003 value is the database index moved past its own.
constexpr int32_t kRequest50003Offset = 10;
// The part of a tariff reply that holds the processing time and the error.
constexpr uint32_t kTarReplyHeadSize = 44;

}  // namespace

void tAutoAtsScenario::Terminate(int32_t Cause) {
  FReason = Cause;
  StopCall();
}

void tAutoAtsScenario::StopCall() {
  // A session that never had a call has no number to keep, nor memory to
  // take for one while it closes.
  if (FCall) FCall->FNumberToDial = FCall->FCurNumber;
  if (FOutNode >= 0) {
    ChanDisconnect(FOutNode, nullptr);
    ChanRelease(FOutNode, nullptr);
    FReleasedOutNode = FOutNode;
    FOutNode = -1;
  }
  if (FState == psSeanceClosing) return;
  SetState(psSeanceClosing, kTarReplyTimeOut);
  if (FServiceCreated) {
    CloseService();
    FServiceCreated = false;
  } else {
    Close();
  }
  FDuration = 0;
}

void tAutoAtsScenario::CloseService() {
  // The preparation clears the record first.
  alignas(8) unsigned char Record[sizeof(tTarCloseServiceRec)];
  PrepareTarCloseService(Record, nullptr);
  int32_t Detail = ecNone;
  if (TarCloseService(Record, kTarSendMode, &Detail) != rcPending)
    OnTarCloseService(Record, &Detail);
}

void tAutoAtsScenario::Close() {
  if (FCallNode >= 0) {
    ChanDisconnectCause(FCallNode, FReason, nullptr);
    ChanRelease(FCallNode, nullptr);
    FCallNode = -1;
  }
  if (TarSessionOpen()) {
    // The tariff session is asked to close once: a second close (a
    // repeated close-service reply, the shutdown message while closing)
    // waits for the reply to the first.
    if (!FTarSessionClosing) CloseTariffSession();
    return;
  }
  // The line keeps kLogLineMax characters at most: digits past them would
  // be cut from it.
  char DialedText[kLogLineMax];
  tLogLineText Digits;
  LogEvent("Digits dialed",
           logtext::Compose(Digits, "DTMF=",
                            logtext::InQuotes(DigitsToText(DialedText, sizeof DialedText,
                                                           CallSoFar().FDialedDigits))));
  if (FTickTimer != 0) KillTimer(FTickTimer, nullptr);
  if (FStateTimer != 0) {
    KillTimer(FStateTimer, nullptr);
    FStateTimer = 0;
  }
  Request50003(FDBIndex + kRequest50003Offset, nullptr, nullptr);
  tAutoScenarioSession::Close();
}

void tAutoAtsScenario::CloseTariffSession() {
  // The preparation clears the record first.
  alignas(8) unsigned char Record[sizeof(tTarCloseSessionRec)];
  PrepareTarCloseSession(Record, nullptr);
  int32_t Detail = ecNone;
  FTarSessionClosing = true;
  if (TarCloseSession(Record, kTarSendMode, &Detail) == rcPending) {
    SetState(psSeanceClosing, kTarReplyTimeOut);
  } else {
    ChangeState(psSeanceClosing);
    // Answered at once: the record is the reply this close awaits.
    OnTarCloseSession(Record, &Detail);
  }
}

void tAutoAtsScenario::CloseStrayTariffSession(int64_t ID) {
  LogEvent("TarOpenSession", "tarID=" + logtext::Dec(ID), "FAIL", "Session already open");
  // The request carries the tariff session the session names while it is
  // sent: the other one, for this request only.
  const int64_t Own = FTarSessionID;
  FTarSessionID = ID;
  alignas(8) unsigned char Record[sizeof(tTarCloseSessionRec)];
  PrepareTarCloseSession(Record, nullptr);
  int32_t Detail = ecNone;
  const bool Pending = TarCloseSession(Record, kTarSendMode, &Detail) == rcPending;
  FTarSessionID = Own;
  // Not kept pending: it is answered already, and the answer is not the
  // call's.
  if (Pending) FStrayTarSessions.push_back(ID);
}

bool tAutoAtsScenario::StrayCloseReply(const void* Record) {
  if (FStrayTarSessions.empty() || !Record ||
      RecordSize(Record) < offsetof(tTarHeader, TarSessionID) + sizeof(int64_t))
    return false;
  int64_t ID;
  std::memcpy(&ID, static_cast<const unsigned char*>(Record) + offsetof(tTarHeader, TarSessionID),
              sizeof ID);
  const auto Stray = std::find(FStrayTarSessions.begin(), FStrayTarSessions.end(), ID);
  if (ID == FTarSessionID || Stray == FStrayTarSessions.end()) return false;
  FStrayTarSessions.erase(Stray);
  LogEvent("TarCloseSession", "tarID=" + logtext::Dec(ID), "OK");
  return true;
}

bool tAutoAtsScenario::CloseReplyUnasked(std::string_view Reply) {
  if (FState == psSeanceClosing) return false;
  // A close reply while the call is not closing answers no request of this
  // call (a late copy, a retried one): the call ends in its fixed order,
  // and its own close requests are sent then.
  LogEvent("ERROR: Wrong state " + logtext::Quoted(GetStateName(FState)) + " on <" +
           std::string(Reply) + ">");
  Terminate(cause::kTemporaryFailure);
  return true;
}

void tAutoAtsScenario::TerminateWithText(std::string_view Text) {
  tLogLineText Event;
  LogEvent(logtext::Compose(Event, "Terminating... [Reason=", logtext::InQuotes(Text), "]"));
  Close();
}

int32_t tAutoAtsScenario::PrepareTarCloseService(void* Record, int32_t* ErrorCode) {
  const int32_t Result = tAutoScenarioSession::PrepareTarCloseService(Record, ErrorCode);
  if (Result != rcOK) return Result;
  using tRec = tTarCloseServiceRec;
  const double Time = Now();
  StoreField(Record, RECORD_FIELD(tRec, Duration), FDuration);
  StoreField(Record, RECORD_FIELD(tRec, Time), Time);
  StoreField(Record, RECORD_FIELD(tRec, AnswerTime), FAnswerTime);
  StoreField(Record, RECORD_FIELD(tRec, CloseTime), Time);
  StoreField(Record, RECORD_FIELD(tRec, Reason), FReason);
  SetErrorCode(ErrorCode, ecNone);
  return rcOK;
}

int32_t tAutoAtsScenario::OnTarCloseService(const void* Record, int32_t* ErrorCode) {
  if (CloseReplyUnasked("OnTarCloseService")) return rcOK;
  const int32_t Result = tAutoScenarioSession::OnTarCloseService(Record, ErrorCode);
  if (Result == rcOK) {
    using tRec = tTarCloseServiceRec;
    const tTarHeader Head = LoadField(Record, RECORD_FIELD(tRec, Header));
    const auto Amount = LoadField(Record, RECORD_FIELD(tRec, Duration));
    if (Head.Failed == 0) {
      const int64_t Payment = LoadField(Record, RECORD_FIELD(tRec, Payment));
      const int32_t Currency = LoadField(Record, RECORD_FIELD(tRec, Currency));
      char PaymentDigits[32];
      const int32_t ProcTime = Head.ProcTime;
      LogComposed("TarCloseService(Amount=", Amount, kTarOK,
                  "Pay=", PaymentText(PaymentDigits, Payment), ", Curr=", Currency, ')', kTarOKNote,
                  ProcTime);
    } else {
      tLogLineText AmountText;
      LogTarFail(Head.ProcTime, "TarCloseService", Head.ErrorCode,
                 logtext::Compose(AmountText, "Amount=", Amount));
    }
  }
  Close();
  return Result;
}

int32_t tAutoAtsScenario::PrepareTarCloseSession(void* Record, int32_t* ErrorCode) {
  const int32_t Result = tAutoScenarioSession::PrepareTarCloseSession(Record, ErrorCode);
  if (Result != rcOK) return Result;
  using tRec = tTarCloseSessionRec;
  StoreField(Record, RECORD_FIELD(tRec, Header.TarSessionID), FTarSessionID);
  // The digits are written as text straight into their field, and ended.
  static_assert(kDialedDigitsMax < sizeof(tRec::DialedDigits));
  char* const Digits = static_cast<char*>(Record) + offsetof(tRec, DialedDigits);
  Digits[DigitsToText(Digits, kDialedDigitsMax, CallSoFar().FDialedDigits).size()] = 0;
  SetErrorCode(ErrorCode, ecNone);
  return rcOK;
}

int32_t tAutoAtsScenario::OnTarCloseSession(const void* Record, int32_t* ErrorCode) {
  if (StrayCloseReply(Record)) return rcOK;
  if (CloseReplyUnasked("OnTarCloseSession")) return rcOK;
  // Closing, but the tariff session's close is not sent yet (the service's
  // close is awaited first): the close still to come is the one that
  // counts.
  if (!FTarSessionClosing) return rcOK;
  const int32_t Result = tAutoScenarioSession::OnTarCloseSession(Record, ErrorCode);
  if (Result != rcOK) {
    // Only what the record holds of its head is read.
    tTarHeader Head{};
    if (Record && RecordSize(Record) >= kTarReplyHeadSize)
      std::memcpy(&Head, Record, kTarReplyHeadSize);
    LogTarFail(Head.ProcTime, "TarCloseSession", Head.ErrorCode);
  } else if (FState == psSeanceClosing) {
    LogTarOK(LoadField(Record, RECORD_FIELD(tTarCloseSessionRec, Header.ProcTime)),
             "TarCloseSession");
  }
  FTarSessionID = -1;
  FTarSessionClosing = false;
  Close();
  return Result;
}
