// The base handlers of the tariffing replies: the length check, and the
// tariff session and service ids the session keeps. A reply carries its
// request's layout, completed by the tariffing subsystem; of it the fields
// a handler needs are read where they lie.
#include "boundary/record_helpers.h"
#include "boundary/result_codes.h"
#include "session/auto_scenario_session.h"
#include "session/record_access.h"
#include "session/tariff_records.h"

namespace {

constexpr int64_t kNone = -1;

template <typename tReply>
bool Fits(const void* Record, int32_t* ErrorCode) {
  return CheckRecordSize(Record, sizeof(tReply), ErrorCode) == rcOK;
}

}  // namespace

int32_t tAutoScenarioSession::OnTarOpenSession(const void* Record, int32_t* ErrorCode) {
  if (!Fits<tTarOpenSessionRec>(Record, ErrorCode)) return rcError;
  using tRec = tTarOpenSessionRec;
  if (LoadField(Record, RECORD_FIELD(tRec, Header.Failed)) == 0) {
    FTarSessionID = LoadField(Record, RECORD_FIELD(tRec, Header.TarSessionID));
    FTarSessionData = LoadField(Record, RECORD_FIELD(tRec, TarSessionData));
  }
  return rcOK;
}

int32_t tAutoScenarioSession::OnTarGetEntranceEntry(const void* Record, int32_t* ErrorCode) {
  return Fits<tTarGetEntranceEntryRec>(Record, ErrorCode) ? rcOK : rcError;
}

int32_t tAutoScenarioSession::OnTarReply1A(const void* Record, int32_t* ErrorCode) {
  return Fits<tTarGetEntranceEntryRec>(Record, ErrorCode) ? rcOK : rcError;
}

int32_t tAutoScenarioSession::OnTarReply15(const void* Record, int32_t* ErrorCode) {
  return Fits<tTarRequest15Rec>(Record, ErrorCode) ? rcOK : rcError;
}

int32_t tAutoScenarioSession::OnTarAuthorize(const void* Record, int32_t* ErrorCode) {
  return Fits<tTarAuthorizeRec>(Record, ErrorCode) ? rcOK : rcError;
}

int32_t tAutoScenarioSession::OnTarCreateMTRService(const void* Record, int32_t* ErrorCode) {
  if (!Fits<tTarCreateMTRServiceRec>(Record, ErrorCode)) return rcError;
  using tRec = tTarCreateMTRServiceRec;
  // The service id is 32 bits wide; the high half stays 0.
  if (LoadField(Record, RECORD_FIELD(tRec, Header.Failed)) == 0)
    FServiceID = static_cast<uint32_t>(LoadField(Record, RECORD_FIELD(tRec, ServiceID)));
  return rcOK;
}

int32_t tAutoScenarioSession::OnTarStartService(const void* Record, int32_t* ErrorCode) {
  return Fits<tTarStartServiceRec>(Record, ErrorCode) ? rcOK : rcError;
}

int32_t tAutoScenarioSession::OnTarFixService(const void* Record, int32_t* ErrorCode) {
  return Fits<tTarFixServiceRec>(Record, ErrorCode) ? rcOK : rcError;
}

int32_t tAutoScenarioSession::OnTarCloseService(const void* Record, int32_t* ErrorCode) {
  if (!Fits<tTarCloseServiceRec>(Record, ErrorCode)) return rcError;
  // Whatever the outcome, the service named in the reply is finished with;
  // it matters only when it is the one this session holds.
  if (static_cast<int32_t>(FServiceID) ==
      LoadField(Record, RECORD_FIELD(tTarCloseServiceRec, ServiceID)))
    FServiceID = kNone;
  return rcOK;
}

int32_t tAutoScenarioSession::OnTarCloseSession(const void* Record, int32_t* ErrorCode) {
  if (!Fits<tTarCloseSessionRec>(Record, ErrorCode)) return rcError;
  if (LoadField(Record, RECORD_FIELD(tTarCloseSessionRec, Header.Failed)) == 0)
    FTarSessionID = kNone;
  return rcOK;
}

int32_t tAutoScenarioSession::OnTarReply64(const void*, int32_t* ErrorCode) {
  SetErrorCode(ErrorCode, ecNone);
  return rcError;
}

int32_t tAutoScenarioSession::OnTarReply1B(const void* Record, int32_t* ErrorCode) {
  return CheckRecordSize(Record, kTarRequest1BMinSize, ErrorCode) == rcOK ? rcOK : rcError;
}
