// The command path to the host: CallHost and the calls that reach the
// callback on their own terms (StartTimer, NotifyClosed), the parameter
// query and the log line.
#include <cstdint>

#include "boundary/record_helpers.h"
#include "boundary/result_codes.h"
#include "session/auto_scenario_session.h"
#include "session/command_codes.h"
#include "session/command_records.h"
#include "session/log_line.h"
#include "session/record_access.h"

int32_t tAutoScenarioSession::CallHost(uint32_t Command, void* Record, int32_t* ErrorCode) {
  const tHostCallback Callback = FCallback;
  if (!Callback) {
    SetErrorCode(ErrorCode, ecNoCallback);
    return rcError;
  }
  try {
    return Callback(Handle(), FSessionACT, Command, Record, FContextA, FContextB, ErrorCode);
  } catch (...) {
    SetErrorCode(ErrorCode, ecException);
    return rcException;
  }
}

void tAutoScenarioSession::NotifyClosed() {
  const tHostCallback Callback = FCallback;
  if (!Callback) return;
  try {
    Callback(Handle(), FSessionACT, cmd::kNotifyClosed, nullptr, FContextA, 0, nullptr);
  } catch (...) {
  }
}

int32_t tAutoScenarioSession::StartTimer(uint32_t& TimerId, int32_t IntervalMs, bool Periodic,
                                         int32_t* ErrorCode) {
  auto Record = EmptyRecord<tTimerRec>();
  Record.Periodic = Periodic ? 1 : 0;
  Record.Interval = IntervalMs;
  int32_t Result = rcException;
  const tHostCallback Callback = FCallback;
  if (!Callback) {
    SetErrorCode(ErrorCode, ecNoCallback);
  } else {
    try {
      Result = Callback(Handle(), FSessionACT, cmd::kStartTimer, &Record, FContextA, 0, ErrorCode);
    } catch (...) {
      SetErrorCode(ErrorCode, ecNoCallback);
      Result = rcException;
    }
  }
  TimerId = Record.TimerId;
  return Result;
}

int32_t tAutoScenarioSession::KillTimer(uint32_t TimerId, int32_t* ErrorCode) {
  auto Record = EmptyRecord<tTimerRec>();
  Record.TimerId = TimerId;
  return CallHost(cmd::kKillTimer, &Record, ErrorCode);
}

int32_t tAutoScenarioSession::GetParam(int32_t Number, void* Buffer, int32_t& BufferSize,
                                       int32_t* ErrorCode) {
#if UINTPTR_MAX == UINT32_MAX
  auto Query = EmptyRecord<tParamQuery>();
  Query.Number = Number;
  Query.Buffer = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(Buffer));
  Query.BufferSize = BufferSize;
  return CallHost(cmd::kGetParam, &Query, ErrorCode);
#else
  // The query names the buffer by a 32-bit address; a wider one cannot be
  // handed to the host, so the host is not asked.
  (void)Number;
  (void)Buffer;
  (void)BufferSize;
  SetErrorCode(ErrorCode, ecNotSupported);
  return rcError;
#endif
}

int32_t tAutoScenarioSession::WriteLog(std::string_view Text, int32_t* ErrorCode) {
  tLogRecordLine Line;
  Line.Text() += Text;
  return CallHost(cmd::kWriteLog, &Line.Finish(Moment()), ErrorCode);
}
