// Session, plug-in, redirect and auxiliary commands.
#include "boundary/record_helpers.h"
#include "boundary/result_codes.h"
#include "session/auto_scenario_session.h"
#include "session/command_codes.h"
#include "session/command_records.h"
#include "session/record_access.h"

// This command has no record, so the host gets a null pointer in its place.
int32_t tAutoScenarioSession::SessionCmd05(int32_t* ErrorCode) {
  return CallHost(cmd::kSessionCmd05, nullptr, ErrorCode);
}

// Hands the call over together with this session's variables: they travel as packed text behind
// the fixed record, and OnRedirectIn merges them on the receiving side.
int32_t tAutoScenarioSession::RedirectCall(int32_t Value12, int32_t RecServiceID,
                                           int32_t RecScenarioID, int32_t TarSessionIDHigh,
                                           int32_t TarSessionIDLow, int32_t TarSessionData,
                                           uint8_t Flag28, uint8_t Flag29, int32_t* ErrorCode) {
  const std::string Packed = FVariables.GetPackedText();
  auto Head = EmptyRecord<tRedirectRec>();
  // RecordWithTail puts the text directly behind the head, so the offset is the head's size. The
  // receiver rejects a record whose offset plus length passes its end, so both fields must match
  // the tail exactly.
  Head.TextOffset = sizeof(tRedirectRec);
  Head.TextLength = static_cast<int32_t>(Packed.size());
  Head.Value12 = Value12;
  // The halves arrive high first but JoinHalves takes low first. High 1 and low -1 give
  // 0x1FFFFFFFF: the low half is not sign-extended into the high one.
  Head.TarSessionID = JoinHalves(TarSessionIDLow, TarSessionIDHigh);
  Head.TarSessionData = TarSessionData;
  Head.Flag28 = Flag28;
  Head.Flag29 = Flag29;
  // The source ids are the host's to fill in.
  Head.SrcServiceID = -1;
  Head.SrcScenarioID = -1;
  Head.RecServiceID = RecServiceID;
  Head.RecScenarioID = RecScenarioID;
  // Replaces the size word set by EmptyRecord, which covers the head alone, with the length of
  // head and text together.
  auto Record = RecordWithTail(Head, Packed.data(), Packed.size());
  return CallHost(cmd::kRedirectCall, Record.data(), ErrorCode);
}

int32_t tAutoScenarioSession::SendRedirectResult(uint8_t Result, int32_t RedirectID,
                                                 int32_t* ErrorCode) {
  auto Record = EmptyRecord<tRedirectResultRec>();
  Record.Result = Result;
  Record.RedirectID = RedirectID;
  return CallHost(cmd::kSendRedirectResult, &Record, ErrorCode);
}

// The caller builds this record. Its size word must be set beforehand, since a record that fails
// the length check is refused without calling the host.
int32_t tAutoScenarioSession::SessionCmd08(void* Record, int32_t* ErrorCode) {
  if (CheckRecordSize(Record, kSessionCmd08MinSize, ErrorCode) != rcOK) return rcError;
  return CallHost(cmd::kSessionCmd08, Record, ErrorCode);
}

// Data goes by its length, not up to a terminator, so it may contain zero bytes.
int32_t tAutoScenarioSession::PluginRequest(std::string_view PluginName, std::string_view Data,
                                            int32_t* ErrorCode) {
  return PluginRequestData(PluginName, static_cast<int32_t>(Data.size()), Data.data(), ErrorCode);
}

int32_t tAutoScenarioSession::PluginRequestData(std::string_view PluginName, int32_t Length,
                                                const void* Data, int32_t* ErrorCode) {
  if (Length < 0 || (Length > 0 && !Data)) {
    SetErrorCode(ErrorCode, ecBufferTooSmall);
    return rcError;
  }
  auto Head = EmptyRecord<tPluginMsg>();
  CopyText(Head.Name, sizeof Head.Name, PluginName, kPluginNameMax);
  Head.DataLength = Length;
  Head.DataOffset = sizeof(tPluginMsg);
  return WithTailRecord(Head, Data, static_cast<std::size_t>(Length), [&](void* Record) {
    return CallHost(cmd::kPluginRequest, Record, ErrorCode);
  });
}

int32_t tAutoScenarioSession::Request50003(int32_t Value, int32_t* Answer, int32_t* ErrorCode) {
  auto Record = EmptyRecord<tRequest50003Rec>();
  Record.Value = Value;
  // The host writes its answer into the same record that carried the request, so the record is
  // read again after the call.
  const int32_t Result = CallHost(cmd::kRequest50003, &Record, ErrorCode);
  // On failure the caller's variable keeps its old value; a caller that does not need the answer
  // may pass null.
  if (Result == rcOK && Answer) *Answer = Record.Answer;
  return Result;
}

// Common body of AuxRequest1 and AuxRequest3, which differ only in the command code. Text past
// kAuxTextMax characters is dropped and the call still goes out.
int32_t tAutoScenarioSession::SendAuxText(uint32_t Command, int32_t Value, std::string_view Text,
                                          int32_t SecondValue, int32_t* ErrorCode) {
  auto Record = EmptyRecord<tAuxTextRec>();
  Record.Value = Value;
  CopyText(Record.Text, sizeof Record.Text, Text, kAuxTextMax);
  Record.SecondValue = SecondValue;
  return CallHost(Command, &Record, ErrorCode);
}

// Common body of AuxRequest2 and AuxRequest4, for commands that carry two numbers and no text.
int32_t tAutoScenarioSession::SendAuxValues(uint32_t Command, int32_t Value1, int32_t Value2,
                                            int32_t* ErrorCode) {
  auto Record = EmptyRecord<tAuxValuesRec>();
  Record.Value1 = Value1;
  Record.Value2 = Value2;
  return CallHost(Command, &Record, ErrorCode);
}

int32_t tAutoScenarioSession::AuxRequest1(int32_t Value, std::string_view Text, int32_t SecondValue,
                                          int32_t* ErrorCode) {
  return SendAuxText(cmd::kAuxRequest1, Value, Text, SecondValue, ErrorCode);
}

int32_t tAutoScenarioSession::AuxRequest2(int32_t Value1, int32_t Value2, int32_t* ErrorCode) {
  return SendAuxValues(cmd::kAuxRequest2, Value1, Value2, ErrorCode);
}

int32_t tAutoScenarioSession::AuxRequest3(int32_t Value, std::string_view Text, int32_t SecondValue,
                                          int32_t* ErrorCode) {
  return SendAuxText(cmd::kAuxRequest3, Value, Text, SecondValue, ErrorCode);
}

int32_t tAutoScenarioSession::AuxRequest4(int32_t Value1, int32_t Value2, int32_t* ErrorCode) {
  return SendAuxValues(cmd::kAuxRequest4, Value1, Value2, ErrorCode);
}
