// Tariff requests: the prepare operations that build a request with its
// defaults, and the sends that stamp the session's tariff session id and
// hand the request to the host.
#include <cstring>

#include "boundary/record_helpers.h"
#include "boundary/result_codes.h"
#include "platform/clock.h"
#include "session/auto_scenario_session.h"
#include "session/command_codes.h"
#include "session/record_access.h"
#include "session/tariff_records.h"

namespace {

// Session parameters behind a tariff session.
constexpr int32_t kDBIndexParam = 7;
constexpr int32_t kCallingNumberParam = 8;

// The values SendTarRequest takes as NeedsOpenSession, named so that a call shows its rule: with
// kOpenSessionOnly nothing is sent while no tariff session is open.
constexpr bool kOpenSessionOnly = true;
constexpr bool kAnyTime = false;

// Writes Record (the whole structure) into the caller's buffer.
template <typename tRecord>
int32_t Prepared(void* Buffer, const tRecord& Record, int32_t* ErrorCode) {
  // Record is built aside and stored in one step, so the caller's buffer must hold at least
  // sizeof(tRecord) bytes.
  StoreRecord(Buffer, Record);
  SetErrorCode(ErrorCode, ecNone);
  return rcOK;
}

// Clears the caller's buffer to an empty tRecord (zero-filled, its size
// word set) where it lies, for the preparation to set its fields in.
template <typename tRecord>
void ClearAs(void* Record) {
  InitRecord(Record, sizeof(tRecord));
}

// The answer to a null buffer, and to a count that PrepareCounted cannot turn into a record size.
int32_t Refuse(int32_t* ErrorCode) {
  SetErrorCode(ErrorCode, ecBufferTooSmall);
  return rcError;
}

// Zero-fills a record of Head followed by Count int16 items, Count taken
// from the caller's record before it is cleared.
template <typename tHead>
int32_t PrepareCounted(void* Record, int32_t* ErrorCode) {
  if (!Record) return Refuse(ErrorCode);
  const int32_t Count = ReadField<int32_t>(Record, offsetof(tHead, Count));
  // Widened to 64 bits before doubling, so that a large count cannot wrap to a small size: 5 items
  // add 10 bytes to the head, while 2147483647 items add 4294967294, which together with the head
  // passes UINT32_MAX and is refused below.
  const uint64_t Size = sizeof(tHead) + 2 * static_cast<uint64_t>(Count < 0 ? 0 : Count);
  // A negative count would size the record below its own head, and a huge
  // one past any record's length: neither is cleared.
  if (Count < 0 || Size > UINT32_MAX) return Refuse(ErrorCode);
  // The cast loses nothing, as Size is at most UINT32_MAX here.
  InitRecord(Record, static_cast<uint32_t>(Size));
  SetErrorCode(ErrorCode, ecNone);
  return rcOK;
}

}  // namespace

// The common path of the sends: it checks the record's size, stamps the header and returns what
// CallHost gives. The stamp goes into the caller's own record, so a record sent a second time
// carries the session id held at that later moment.
int32_t tAutoScenarioSession::SendTarRequest(uint32_t Command, void* Record, int32_t Mode,
                                             uint32_t MinSize, bool NeedsOpenSession,
                                             int32_t* ErrorCode) {
  // The size is checked before the header is written, so a record refused here gets no stamp.
  if (CheckRecordSize(Record, MinSize, ErrorCode) != rcOK) return rcError;
  // A request that needs a tariff session is dropped while none is open, and the drop counts as a
  // success: rcOK with ecNone does not prove that the host was called.
  if (NeedsOpenSession && !TarSessionOpen()) {
    SetErrorCode(ErrorCode, ecNone);
    return rcOK;
  }
  // An open request keeps the id its preparation wrote, because the high half of that id names the
  // database; stamping FTarSessionID over it would lose the choice.
  if (Command != cmd::kTarOpenSession)
    WriteField<int64_t>(Record, offsetof(tTarHeader, TarSessionID), FTarSessionID);
  WriteField<int32_t>(Record, offsetof(tTarHeader, Mode), Mode);
  return CallHost(Command, Record, ErrorCode);
}

// The request is built here and the answer is read from the same record after the call. It goes to
// CallHost directly, so no session id or mode is stamped and no open session is needed. Answer
// keeps its old value unless the result is rcOK.
int32_t tAutoScenarioSession::TarQuery(int32_t& Answer, int32_t* ErrorCode) {
  auto Record = EmptyRecord<tTarQueryRec>();
  Record.DBIndex = FDBIndex;
  const int32_t Result = CallHost(cmd::kTarQuery, &Record, ErrorCode);
  if (Result == rcOK) Answer = Record.Answer;
  return Result;
}

int32_t tAutoScenarioSession::PrepareTarOpenSession(void* Record, int32_t* ErrorCode) {
  if (!Record) return Refuse(ErrorCode);
  auto* Bytes = static_cast<unsigned char*>(Record);
  const auto Field = [Bytes](std::size_t Offset) { return Bytes + Offset; };
  const auto Query = [this](int32_t Number, void* Buffer, int32_t Size, int32_t* Detail) {
    return GetParam(Number, Buffer, Size, Detail);
  };
  InitRecord(Record, sizeof(tTarOpenSessionRec));

  int32_t DBIndex = 0;
  if (Query(kDBIndexParam, &DBIndex, sizeof DBIndex, nullptr) != rcOK) DBIndex = 0;
  // No session id yet: the low half says none, the high half carries the
  // database the session is to be opened in.
  WriteField<int64_t>(Record, offsetof(tTarHeader, TarSessionID),
                      MakeInt64Hi4(0xFFFFFFFFu, static_cast<uint32_t>(DBIndex)));
  WriteField<double>(Record, offsetof(tTarOpenSessionRec, Time), Moment());
  WriteField<int32_t>(Record, offsetof(tTarOpenSessionRec, CallNode), -1);

  constexpr auto kNumberAt = offsetof(tTarOpenSessionRec, CallingNumber);
  constexpr int32_t kNumberSize = sizeof(tTarOpenSessionRec::CallingNumber);
  if (Query(kCallingNumberParam, Field(kNumberAt), kNumberSize, nullptr) != rcOK)
    std::memset(Field(kNumberAt), 0, kNumberSize);

  // The tariffing subsystem's own session parameters, each a 32-bit value;
  // the first that cannot be had ends the preparation with its result.
  constexpr int32_t kWord = sizeof(int32_t);
  int32_t Result = Query(10, Field(offsetof(tTarOpenSessionRec, Param10)), kWord, ErrorCode);
  if (Result == rcOK) {
    Query(6, Field(offsetof(tTarOpenSessionRec, Param6)), kWord, nullptr);
    Result = Query(5, Field(offsetof(tTarOpenSessionRec, Param5)), kWord, ErrorCode);
  }
  if (Result == rcOK)
    Result = Query(29, Field(offsetof(tTarOpenSessionRec, Param29)), kWord, ErrorCode);
  if (Result == rcOK) {
    constexpr auto kParam9At = offsetof(tTarOpenSessionRec, Param9);
    Result = Query(9, Field(kParam9At), kWord, ErrorCode);
    WriteField<int32_t>(Record, kParam9At, ReadField<int32_t>(Record, kParam9At) & 3);
  }
  return Result;
}

int32_t tAutoScenarioSession::TarOpenSession(void* Record, int32_t Mode, int32_t* ErrorCode) {
  // SendTarRequest makes the same check, but its rcError does not tell a refused record from a
  // failed call. The id is read from the record after either, so a record that is too small has to
  // be turned away here.
  if (CheckRecordSize(Record, kTarRecMinSize, ErrorCode) != rcOK) return rcError;
  const int32_t Result =
      SendTarRequest(cmd::kTarOpenSession, Record, Mode, kTarRecMinSize, kAnyTime, ErrorCode);
  // The id is read back whatever Result is, so a failed call replaces the old FTarSessionID too.
  FTarSessionID = ReadField<int64_t>(Record, offsetof(tTarHeader, TarSessionID));
  return Result;
}

int32_t tAutoScenarioSession::PrepareTarRequest15(void* Record, int32_t* ErrorCode) {
  if (!Record) return Refuse(ErrorCode);
  return Prepared(Record, EmptyRecord<tTarRequest15Rec>(), ErrorCode);
}

// Like the sends below, a choice of command, least size and session rule for SendTarRequest. With
// kAnyTime the request goes out even when no tariff session is open, stamped with whatever
// FTarSessionID then holds.
int32_t tAutoScenarioSession::TarRequest15(void* Record, int32_t Mode, int32_t* ErrorCode) {
  return SendTarRequest(cmd::kTarRequest15, Record, Mode, kTarRecMinSize, kAnyTime, ErrorCode);
}

int32_t tAutoScenarioSession::PrepareTarGetEntranceEntry(void* Record, int32_t* ErrorCode) {
  if (!Record) return Refuse(ErrorCode);
  using tRec = tTarGetEntranceEntryRec;
  ClearAs<tRec>(Record);
  // OnTarOpenSession keeps this value from a reply not marked as failed; a request prepared before
  // that reply carries the value held earlier.
  StoreField(Record, RECORD_FIELD(tRec, TarSessionData), FTarSessionData);
  SetErrorCode(ErrorCode, ecNone);
  return rcOK;
}

int32_t tAutoScenarioSession::TarGetEntranceEntry(void* Record, int32_t Mode, int32_t* ErrorCode) {
  return SendTarRequest(cmd::kTarGetEntranceEntry, Record, Mode, kTarRecMinSize, kAnyTime,
                        ErrorCode);
}

// OnTarReply1A checks the reply against tTarGetEntranceEntryRec, the record
// PrepareTarGetEntranceEntry builds.
int32_t tAutoScenarioSession::TarRequest1A(void* Record, int32_t Mode, int32_t* ErrorCode) {
  return SendTarRequest(cmd::kTarRequest1A, Record, Mode, kTarRecMinSize, kAnyTime, ErrorCode);
}

int32_t tAutoScenarioSession::PrepareTarAuthorize(void* Record, int32_t* ErrorCode) {
  if (!Record) return Refuse(ErrorCode);
  auto Request = EmptyRecord<tTarAuthorizeRec>();
  Request.Time = Moment();
  Request.Value60 = -1;
  Request.Kind = kAuthorizeByNumber;
  return Prepared(Record, Request, ErrorCode);
}

int32_t tAutoScenarioSession::TarAuthorize(void* Record, int32_t Mode, int32_t* ErrorCode) {
  return SendTarRequest(cmd::kTarAuthorize, Record, Mode, kTarRecMinSize, kAnyTime, ErrorCode);
}

int32_t tAutoScenarioSession::PrepareTarCreateMTRService(void* Record, int32_t* ErrorCode) {
  if (!Record) return Refuse(ErrorCode);
  using tRec = tTarCreateMTRServiceRec;
  ClearAs<tRec>(Record);
  StoreField(Record, RECORD_FIELD(tRec, Value52), 12);
  StoreField(Record, RECORD_FIELD(tRec, Time), Moment());
  StoreField(Record, RECORD_FIELD(tRec, OutNode), -1);
  SetErrorCode(ErrorCode, ecNone);
  return rcOK;
}

// The new service id is not taken here: OnTarCreateMTRService sets FServiceID from the reply. The
// start, fix and close preparations read it, so they have to follow that reply.
int32_t tAutoScenarioSession::TarCreateMTRService(void* Record, int32_t Mode, int32_t* ErrorCode) {
  return SendTarRequest(cmd::kTarCreateMTRService, Record, Mode, kTarRecMinSize, kAnyTime,
                        ErrorCode);
}

int32_t tAutoScenarioSession::PrepareTarStartService(void* Record, int32_t* ErrorCode) {
  if (!Record) return Refuse(ErrorCode);
  using tRec = tTarStartServiceRec;
  ClearAs<tRec>(Record);
  const double Now = Moment();
  StoreField(Record, RECORD_FIELD(tRec, ServiceID), static_cast<int32_t>(FServiceID));
  StoreField(Record, RECORD_FIELD(tRec, Time), Now);
  StoreField(Record, RECORD_FIELD(tRec, OutNode), -1);
  StoreField(Record, RECORD_FIELD(tRec, Time68), Now);
  SetErrorCode(ErrorCode, ecNone);
  return rcOK;
}

int32_t tAutoScenarioSession::TarStartService(void* Record, int32_t Mode, int32_t* ErrorCode) {
  return SendTarRequest(cmd::kTarStartService, Record, Mode, kTarRecMinSize, kAnyTime, ErrorCode);
}

int32_t tAutoScenarioSession::PrepareTarFixService(void* Record, int32_t* ErrorCode) {
  if (!Record) return Refuse(ErrorCode);
  using tRec = tTarFixServiceRec;
  ClearAs<tRec>(Record);
  const double Now = Moment();
  StoreField(Record, RECORD_FIELD(tRec, ServiceID), static_cast<int32_t>(FServiceID));
  StoreField(Record, RECORD_FIELD(tRec, Time), Now);
  StoreField(Record, RECORD_FIELD(tRec, Time65), Now);
  SetErrorCode(ErrorCode, ecNone);
  return rcOK;
}

int32_t tAutoScenarioSession::TarFixService(void* Record, int32_t Mode, int32_t* ErrorCode) {
  return SendTarRequest(cmd::kTarFixService, Record, Mode, kTarRecMinSize, kAnyTime, ErrorCode);
}

int32_t tAutoScenarioSession::PrepareTarCloseService(void* Record, int32_t* ErrorCode) {
  if (!Record) return Refuse(ErrorCode);
  using tRec = tTarCloseServiceRec;
  ClearAs<tRec>(Record);
  StoreField(Record, RECORD_FIELD(tRec, ServiceID), static_cast<int32_t>(FServiceID));
  StoreField(Record, RECORD_FIELD(tRec, Time), Moment());
  SetErrorCode(ErrorCode, ecNone);
  return rcOK;
}

int32_t tAutoScenarioSession::TarCloseService(void* Record, int32_t Mode, int32_t* ErrorCode) {
  return SendTarRequest(cmd::kTarCloseService, Record, Mode, kTarRecMinSize, kAnyTime, ErrorCode);
}

int32_t tAutoScenarioSession::PrepareTarCloseSession(void* Record, int32_t* ErrorCode) {
  if (!Record) return Refuse(ErrorCode);
  using tRec = tTarCloseSessionRec;
  ClearAs<tRec>(Record);
  StoreField(Record, RECORD_FIELD(tRec, Time), Moment());
  SetErrorCode(ErrorCode, ecNone);
  return rcOK;
}

// FTarSessionID is kept after the send; OnTarCloseSession drops it once a reply not marked as
// failed arrives.
int32_t tAutoScenarioSession::TarCloseSession(void* Record, int32_t Mode, int32_t* ErrorCode) {
  return SendTarRequest(cmd::kTarCloseSession, Record, Mode, kTarRecMinSize, kOpenSessionOnly,
                        ErrorCode);
}

// Unlike the fixed-size preparations, this one reads the buffer first: the caller sets Count
// beforehand and provides room for the head and that many int16 items.
int32_t tAutoScenarioSession::PrepareTarRequest04(void* Record, int32_t* ErrorCode) {
  return PrepareCounted<tTarRequest04Head>(Record, ErrorCode);
}

int32_t tAutoScenarioSession::TarRequest04(void* Record, int32_t Mode, int32_t* ErrorCode) {
  return SendTarRequest(cmd::kTarRequest04, Record, Mode, kTarRecMinSize, kOpenSessionOnly,
                        ErrorCode);
}

int32_t tAutoScenarioSession::PrepareTarRequest64(void* Record, int32_t* ErrorCode) {
  return PrepareCounted<tTarRequest64Head>(Record, ErrorCode);
}

int32_t tAutoScenarioSession::TarRequest64(void* Record, int32_t Mode, int32_t* ErrorCode) {
  return SendTarRequest(cmd::kTarRequest64, Record, Mode, kTarRequest64MinSize, kOpenSessionOnly,
                        ErrorCode);
}

int32_t tAutoScenarioSession::PrepareTarRequest03(void* Record, int32_t* ErrorCode) {
  if (!Record) return Refuse(ErrorCode);
  return Prepared(Record, EmptyRecord<tTarRequest03Rec>(), ErrorCode);
}

int32_t tAutoScenarioSession::TarRequest03(void* Record, int32_t Mode, int32_t* ErrorCode) {
  return SendTarRequest(cmd::kTarRequest03, Record, Mode, kTarRecMinSize, kOpenSessionOnly,
                        ErrorCode);
}

// OnTarReply1B holds the reply to the same least size.
int32_t tAutoScenarioSession::TarRequest1B(void* Record, int32_t Mode, int32_t* ErrorCode) {
  return SendTarRequest(cmd::kTarRequest1B, Record, Mode, kTarRequest1BMinSize, kOpenSessionOnly,
                        ErrorCode);
}
