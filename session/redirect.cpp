// A call handed to this session by another scenario or subsystem, and the
// tariff session it brings along.
#include "boundary/record_helpers.h"
#include "boundary/result_codes.h"
#include "session/auto_scenario_session.h"
#include "session/message_records.h"
#include "session/record_access.h"

int32_t tAutoScenarioSession::OnRedirectIn(const void* Record, int32_t* ErrorCode) {
  if (CheckRecordSize(Record, kRedirectMsgSize, ErrorCode) != rcOK) return rcError;
  const auto Head = LoadRecord<tRedirectRec>(Record);
  std::string_view Packed;
  if (Head.TextLength > 0) {
    // The text must lie inside the record: the host's offsets are not
    // trusted, and a text cut short would load half the variables.
    const uint64_t End = static_cast<uint64_t>(static_cast<uint32_t>(Head.TextOffset)) +
                         static_cast<uint32_t>(Head.TextLength);
    if (Head.TextOffset < 0 || End > RecordSize(Record)) {
      SetErrorCode(ErrorCode, ecBufferTooSmall);
      return rcError;
    }
    Packed = {static_cast<const char*>(Record) + Head.TextOffset,
              static_cast<std::size_t>(Head.TextLength)};
  }
  {
    platform::tLockGuard Guard(FVariablesLock);
    FVariables.MergePackedText(Packed);
  }
  return ProcessRedirect(Record, ErrorCode);
}

int32_t tAutoScenarioSession::ProcessRedirect(const void*, int32_t* ErrorCode) {
  SetErrorCode(ErrorCode, ecNotSupported);
  return rcError;
}

int32_t tAutoScenarioSession::FillRedirectData(const void* Record, int32_t* ErrorCode) {
  if (CheckRecordSize(Record, kRedirectMsgSize, ErrorCode) != rcOK) return rcError;
  const auto Head = LoadRecord<tRedirectRec>(Record);
  FTarSessionID = Head.TarSessionID;
  FTarSessionData = Head.TarSessionData;
  return rcOK;
}
