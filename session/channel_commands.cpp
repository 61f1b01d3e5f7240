// Channel (node) commands.
#include <cstring>

#include "boundary/record_helpers.h"
#include "boundary/result_codes.h"
#include "session/auto_scenario_session.h"
#include "session/command_codes.h"
#include "session/command_records.h"
#include "session/record_access.h"

// Builds packed records for the channel commands, sends them through CallHost and returns the
// host's result code. Commands that need just a node and one argument go through SendChanCmd; the
// others fill a record of their own, with texts cut to fixed fields or data appended as a tail
// behind a head. CallHost turns a missing callback or a thrown exception into an error code, so no
// guard is needed around it here. Answers are read from the record after the call, because the
// host completes it in place.
int32_t tAutoScenarioSession::SendChanCmd(uint32_t Command, int32_t Node, int32_t Argument,
                                          int32_t* ErrorCode) {
  // Codes and Flag stay zero on this path, since ChanPlay alone fills them.
  auto Record = EmptyRecord<tChanCmdRec>();
  Record.Node = Node;
  Record.Argument = Argument;
  return CallHost(Command, &Record, ErrorCode);
}

int32_t tAutoScenarioSession::ChanRelease(int32_t Node, int32_t* ErrorCode) {
  return SendChanCmd(cmd::kChanRelease, Node, 0, ErrorCode);
}

int32_t tAutoScenarioSession::ChanCmd02(int32_t Node, int32_t* ErrorCode) {
  return SendChanCmd(cmd::kChanCmd02, Node, 0, ErrorCode);
}

int32_t tAutoScenarioSession::ChanCmd03(int32_t Node, int32_t* ErrorCode) {
  return SendChanCmd(cmd::kChanCmd03, Node, 0, ErrorCode);
}

int32_t tAutoScenarioSession::ChanDisconnect(int32_t Node, int32_t* ErrorCode) {
  return SendChanCmd(cmd::kChanDisconnect, Node, 0, ErrorCode);
}

// Sends the same code as ChanDisconnect with the cause in Argument, so a Cause of 0 produces the
// very record ChanDisconnect sends.
int32_t tAutoScenarioSession::ChanDisconnectCause(int32_t Node, int32_t Cause, int32_t* ErrorCode) {
  return SendChanCmd(cmd::kChanDisconnect, Node, Cause, ErrorCode);
}

int32_t tAutoScenarioSession::ChanCmd08(int32_t Node, int32_t* ErrorCode) {
  return SendChanCmd(cmd::kChanCmd08, Node, 0, ErrorCode);
}

// Shares its code with ChanCmd08, so only a nonzero Argument distinguishes the two for the host.
int32_t tAutoScenarioSession::ChanCmd08Ex(int32_t Node, int32_t Value, int32_t* ErrorCode) {
  return SendChanCmd(cmd::kChanCmd08, Node, Value, ErrorCode);
}

// OtherNode travels in Argument, which holds a cause or a plain value for other codes, so its
// meaning depends on the command.
int32_t tAutoScenarioSession::ChanConnect(int32_t Node, int32_t OtherNode, int32_t* ErrorCode) {
  return SendChanCmd(cmd::kChanConnect, Node, OtherNode, ErrorCode);
}

int32_t tAutoScenarioSession::ChanCmd0B(int32_t Node, int32_t OtherNode, int32_t* ErrorCode) {
  return SendChanCmd(cmd::kChanCmd0B, Node, OtherNode, ErrorCode);
}

int32_t tAutoScenarioSession::ChanPlay(int32_t Node, const char* Codes, uint8_t Flag,
                                       int32_t* ErrorCode) {
  int16_t List[kSoundCodes];
  int32_t ListDetail = ecNone;
  int32_t ListResult;
  try {
    ListResult = ParseShortList(Codes, List, &ListDetail);
  } catch (...) {
    SetErrorCode(ErrorCode, ecException);
    return rcException;
  }
  return ChanPlayRead(Node, List, ListResult, ListDetail, Flag, ErrorCode);
}

int32_t tAutoScenarioSession::ChanPlayRead(int32_t Node, const int16_t (&Codes)[32],
                                           int32_t ListResult, int32_t ListDetail, uint8_t Flag,
                                           int32_t* ErrorCode) {
  static_assert(sizeof Codes == sizeof(tChanCmdRec::Codes));
  if (ListResult != rcOK) {
    SetErrorCode(ErrorCode, ListDetail);
    return rcError;
  }
  auto Record = EmptyRecord<tChanCmdRec>();
  Record.Node = Node;
  Record.Flag = Flag;
  std::memcpy(Record.Codes, Codes, sizeof Codes);
  // A cut list is still played; the host may overwrite the warning.
  SetErrorCode(ErrorCode, ListDetail);
  return CallHost(cmd::kChanPlay, &Record, ErrorCode);
}

int32_t tAutoScenarioSession::ChanCmd20(int32_t Node, std::string_view Text, bool Flag,
                                        int32_t* ErrorCode) {
  auto Head = EmptyRecord<tChanCmd20Head>();
  Head.Node = Node;
  Head.Flag = Flag ? 1 : 0;
  Head.TextOffset = sizeof(tChanCmd20Head);
  Head.TextLength = static_cast<int32_t>(Text.size());
  return WithTailRecord(Head, Text.data(), Text.size(),
                        [&](void* Record) { return CallHost(cmd::kChanCmd20, Record, ErrorCode); });
}

int32_t tAutoScenarioSession::ChanCmd14(int32_t& Answer, int32_t Node, int32_t Value, uint8_t Flag,
                                        int32_t* ErrorCode) {
  auto Record = EmptyRecord<tChanCmd14Rec>();
  Record.Node = Node;
  Record.Value = Value;
  Record.Flag = Flag;
  const int32_t Result = CallHost(cmd::kChanCmd14, &Record, ErrorCode);
  // Written whatever Result is: with no callback set the caller gets the 0 of the zero-filled
  // record, so an Answer of 0 alone does not prove success.
  Answer = Record.Answer;
  return Result;
}

int32_t tAutoScenarioSession::MakeCall(int32_t CallNode, int32_t& OutNode, int32_t AONIndex,
                                       int32_t Category, std::string_view Number, uint8_t Flag101,
                                       uint8_t Flag102, int32_t CallerValue,
                                       std::string_view CallRootName, int32_t* ErrorCode) {
  // Built where the host is to answer: the host writes its detail into the
  // record's error field, so the detail pointer must be a properly aligned
  // int32 there.
  using tRec = tMakeCallRec;
  alignas(4) unsigned char Record[sizeof(tRec)];
  InitRecord(Record, sizeof Record);
  StoreField(Record, RECORD_FIELD(tRec, CallNode), CallNode);
  StoreField(Record, RECORD_FIELD(tRec, CallerValue), CallerValue);
  StoreField(Record, RECORD_FIELD(tRec, OutNode), OutNode);
  StoreField(Record, RECORD_FIELD(tRec, AONIndex), AONIndex);
  StoreField(Record, RECORD_FIELD(tRec, Category), Category);
  CopyText(Record, RECORD_FIELD(tRec, Number), Number, kMakeCallTextMax);
  StoreField(Record, RECORD_FIELD(tRec, Flag101), Flag101);
  StoreField(Record, RECORD_FIELD(tRec, Flag102), Flag102);
  CopyText(Record, RECORD_FIELD(tRec, CallRootName), CallRootName, kMakeCallTextMax);
  auto* Detail = reinterpret_cast<int32_t*>(Record + offsetof(tRec, ErrorCode));
  const int32_t Result = CallHost(cmd::kChanMakeCall, Record, Detail);
  SetErrorCode(ErrorCode, LoadField(Record, RECORD_FIELD(tRec, ErrorCode)));
  OutNode = LoadField(Record, RECORD_FIELD(tRec, OutNode));
  return Result;
}

// Passes no root name, so CallRootName stays empty in the record; all else matches ChanMakeCall.
int32_t tAutoScenarioSession::ChanMakeCallShort(int32_t CallNode, int32_t& OutNode,
                                                int32_t AONIndex, int32_t Category,
                                                std::string_view Number, uint8_t Flag101,
                                                uint8_t Flag102, int32_t CallerValue,
                                                int32_t* ErrorCode) {
  return MakeCall(CallNode, OutNode, AONIndex, Category, Number, Flag101, Flag102, CallerValue, {},
                  ErrorCode);
}

int32_t tAutoScenarioSession::ChanMakeCall(int32_t CallNode, int32_t& OutNode, int32_t AONIndex,
                                           int32_t Category, std::string_view Number,
                                           uint8_t Flag101, uint8_t Flag102, int32_t CallerValue,
                                           std::string_view CallRootName, int32_t* ErrorCode) {
  return MakeCall(CallNode, OutNode, AONIndex, Category, Number, Flag101, Flag102, CallerValue,
                  CallRootName, ErrorCode);
}

int32_t tAutoScenarioSession::ChanDial(int32_t Node, int32_t AONIndex, int32_t Category,
                                       std::string_view Number, int32_t* ErrorCode) {
  auto Record = EmptyRecord<tChanDialRec>();
  Record.Node = Node;
  Record.AONIndex = AONIndex;
  Record.Category = Category;
  // A number of 70 characters is cut to 64 and the command still goes out; the 69-byte field
  // leaves room for the terminating zero.
  CopyText(Record.Number, sizeof Record.Number, Number, kChanTextMax);
  return CallHost(cmd::kChanDial, &Record, ErrorCode);
}

int32_t tAutoScenarioSession::ChanCmd0E(int32_t Node, std::string_view Text, int32_t* ErrorCode) {
  auto Record = EmptyRecord<tChanCmd0ERec>();
  Record.Node = Node;
  CopyText(Record.Text, sizeof Record.Text, Text, kChanTextMax);
  return CallHost(cmd::kChanCmd0E, &Record, ErrorCode);
}

int32_t tAutoScenarioSession::ChanBridge(int32_t Node, int32_t BridgeTo, std::string_view Number,
                                         int32_t* ErrorCode) {
  auto Record = EmptyRecord<tChanBridgeRec>();
  Record.Node = Node;
  Record.BridgeTo = BridgeTo;
  CopyText(Record.Number, sizeof Record.Number, Number, kChanTextMax);
  return CallHost(cmd::kChanBridge, &Record, ErrorCode);
}

int32_t tAutoScenarioSession::ChanCmd1E(int32_t& Answer, int32_t Value1, int32_t Value2,
                                        int32_t Value3, int32_t* ErrorCode) {
  auto Record = EmptyRecord<tChanCmd1ERec>();
  Record.Value1 = Value1;
  Record.Value2 = Value2;
  Record.Value3 = Value3;
  const int32_t Result = CallHost(cmd::kChanCmd1E, &Record, ErrorCode);
  // As in ChanCmd14, this is assigned on failure too, and is 0 if the host was never reached.
  Answer = Record.Answer;
  return Result;
}

int32_t tAutoScenarioSession::ChanCmd1F(int32_t Value, int32_t* ErrorCode) {
  auto Record = EmptyRecord<tChanCmd1FRec>();
  Record.Value = Value;
  return CallHost(cmd::kChanCmd1F, &Record, ErrorCode);
}

int32_t tAutoScenarioSession::ChanCmd0C(int32_t& Value, uint8_t Flag,
                                        std::span<const int32_t> Values, int32_t* ErrorCode) {
  auto Head = EmptyRecord<tChanCmd0CHead>();
  Head.Value = Value;
  Head.Flag = Flag;
  Head.Count = static_cast<int32_t>(Values.size());
  Head.ValuesOffset = sizeof(tChanCmd0CHead);
  return WithTailRecord(Head, Values.data(), Values.size_bytes(), [&](unsigned char* Record) {
    const int32_t Result = CallHost(cmd::kChanCmd0C, Record, ErrorCode);
    if (Flag == 0) Value = ReadField<int32_t>(Record, offsetof(tChanCmd0CHead, Value));
    return Result;
  });
}

// The parameters do not follow the record's order: ThirdValue comes first here but sits behind
// both texts in the record.
int32_t tAutoScenarioSession::ChanCmd13(int32_t ThirdValue, int32_t FirstValue, int32_t SecondValue,
                                        std::string_view FirstText, uint8_t Flag,
                                        std::string_view SecondText, int32_t* ErrorCode) {
  auto Record = EmptyRecord<tChanCmd13Rec>();
  Record.FirstValue = FirstValue;
  Record.SecondValue = SecondValue;
  CopyText(Record.FirstText, sizeof Record.FirstText, FirstText, kChanCmd13TextMax);
  Record.Flag = Flag;
  CopyText(Record.SecondText, sizeof Record.SecondText, SecondText, kChanCmd13TextMax);
  Record.ThirdValue = ThirdValue;
  // The length is stated again near the record's end, apart from the leading Size.
  Record.RecordLength = sizeof(tChanCmd13Rec);
  return CallHost(cmd::kChanCmd13, &Record, ErrorCode);
}
