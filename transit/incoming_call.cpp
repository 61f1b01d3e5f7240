// The incoming call up to the choice of its incoming group: the calling
// number, the call information, the request for the exchange setup to the
// settings plug-in, its reply, and the digits collected until the number
// is complete.
#include <cstdio>
#include <string>

#include "boundary/record_helpers.h"
#include "boundary/result_codes.h"
#include "platform/codepage.h"
#include "session/digit_text.h"
#include "session/message_records.h"
#include "session/record_access.h"
#include "transit/ats_scenario.h"
#include "transit/log_composed.h"
#include "transit/log_text.h"
#include "transit/trim.h"

namespace {

using logtext::Compose;
using logtext::InQuotes;

// The setup request: one byte 0x01, then the parameters id.
constexpr char kSetupRequestTag = 0x01;
// Reply data lengths that carry a plug-in failure instead of parameters.
constexpr int32_t kPluginSqlError = 1;
constexpr int32_t kPluginNoParams = 2;
constexpr uint32_t kPluginReplyMinSize = 4;

// The digit code of one received character: "0" is 10, the others their
// hexadecimal value; -1 for a character that is no hexadecimal digit.
int DigitCode(char C) {
  if (C == '0') return 10;
  if (C >= '1' && C <= '9') return C - '0';
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  return -1;
}

// The reply's data, or none when its length or offset reach past the
// record.
std::string_view PluginData(const void* Record, const tPluginMsg& Reply) {
  const uint32_t Size = RecordSize(Record);
  if (Reply.DataLength <= 0 || Reply.DataOffset < 0) return {};
  const uint64_t End = static_cast<uint64_t>(static_cast<uint32_t>(Reply.DataOffset)) +
                       static_cast<uint32_t>(Reply.DataLength);
  if (End > Size) return {};
  return std::string_view(static_cast<const char*>(Record) + Reply.DataOffset,
                          static_cast<std::size_t>(Reply.DataLength));
}

}  // namespace

int32_t tAutoAtsScenario::OnChanAON(const void* Record, int32_t, int32_t, int32_t* ErrorCode) {
  if (CheckRecordSize(Record, sizeof(tChanAONMsg), ErrorCode) != rcOK) return rcError;
  Call().FAON = FieldView(Record, RECORD_FIELD(tChanAONMsg, Number));
  return rcOK;
}

int32_t tAutoAtsScenario::OnChanIncomingCall(const void* Record, int32_t, int32_t,
                                             int32_t* ErrorCode) {
  if (CheckRecordSize(Record, sizeof(tChanCallInfoMsg), ErrorCode) != rcOK) return rcError;
  if (FState != psSeanceOpening) return rcOK;  // a call is already under way
  // The call's block comes first: without memory for it the call is not
  // taken, and the session stays as it was. The record holds the whole
  // layout: its fields are read where they lie.
  using tMsg = tChanCallInfoMsg;
  tCallData& Fields = Call();
  FCallNode = LoadField(Record, RECORD_FIELD(tMsg, Node));
  const std::string_view Number = TrimmedView(FieldView(Record, RECORD_FIELD(tMsg, Number)));
  Fields.FInNumber = std::string(Number);
  Fields.FCallRootName = TrimBlanks(FieldView(Record, RECORD_FIELD(tMsg, CallRootName)));
  // The codes are noted on the stack and stored together.
  char Codes[sizeof(tMsg::Number)];
  std::size_t Count = 0;
  for (char C : Number) {
    const int Code = DigitCode(C);
    if (Code < 0) break;
    Codes[Count++] = static_cast<char>(Code);
  }
  Fields.FDialedDigits = std::string(Codes, Count);
  if (Count < Number.size()) return rcOK;  // not a number this exchange can take
  return AskScenarioParams(ErrorCode);
}

int32_t tAutoAtsScenario::AskScenarioParams(int32_t* ErrorCode) {
  LogComposed("Ask ScnSettingsPlugin[TMR](PlgName=", InQuotes(Call().FPluginName),
              ",ParamsID=", InQuotes(Call().FParamsID), ')');
  int32_t Detail = ecNone;
  const int32_t Result = SendSetupRequest(&Detail);
  if (Result == rcOK || Result == rcPending) {
    LogEvent("Wait for ATS parameters");
    SetState(psWaitScenarioParams, kScenarioParamsTimeOut);
    SetErrorCode(ErrorCode, ecNone);
    return rcOK;
  }
  char Text[64];
  std::snprintf(Text, sizeof Text, "Ask ScnSettingsPlugIn[TMR] (Error=0x%x)",
                static_cast<unsigned>(Detail));
  LogEvent(Text, {}, "Error");
  Close();
  SetErrorCode(ErrorCode, Detail);
  return Result;
}

int32_t tAutoAtsScenario::SendSetupRequest(int32_t* Detail) {
  const tCallData& Fields = CallSoFar();
  // The tag and the id together, on the stack for an id of a usual length.
  const std::size_t Size = 1 + Fields.FParamsID.size();
  char Small[64];
  std::string Large;
  char* Data = Small;
  if (Size > sizeof Small) {
    Large.resize(Size);
    Data = Large.data();
  }
  Data[0] = kSetupRequestTag;
  Fields.FParamsID.copy(Data + 1, Fields.FParamsID.size());
  return PluginRequest(Fields.FPluginName, std::string_view(Data, Size), Detail);
}

int32_t tAutoAtsScenario::OnPluginReply(const void* Record, int32_t* ErrorCode) {
  LogEvent("[DBG] Plugin Some Event");
  if (CheckRecordSize(Record, kPluginReplyMinSize, ErrorCode) != rcOK) return rcError;
  const auto Reply = LoadRecord<tPluginMsg>(Record);
  const std::string_view Data = PluginData(Record, Reply);
  if (Data.empty()) return rcOK;
  if (FieldView(Reply.Name, sizeof Reply.Name) != Call().FPluginName) return rcOK;
  switch (Data.size()) {
    case kPluginSqlError:
      LogEvent("[DBG] Plugin return some error while SQL (see plugin log for detail)");
      break;
    case kPluginNoParams:
      LogEvent("[DBG] Plugin do not found Params");
      break;
    default:
      return ApplyScenarioParams(Data, ErrorCode);
  }
  if (FSetupMNGR) FSetupMNGR->FLoaded = false;
  // Until its setup has come the call holds no more than its call node; a
  // failure reported later (a plug-in re-sending its answer) ends the call
  // as every other end does, out leg and tariff service first.
  if (FState == psSeanceOpening || FState == psWaitScenarioParams)
    Close();
  else
    StopCall();
  return rcOK;
}

int32_t tAutoAtsScenario::ApplyScenarioParams(std::string_view Data, int32_t* ErrorCode) {
  SetErrorCode(ErrorCode, ecNone);
  if (Data.size() < 2 || Data[0] != 1) return rcOK;
  const bool Loaded = FSetupMNGR && FSetupMNGR->FLoaded;
  const bool NeedReload = !Loaded || Data[1] == 1;
  LogEvent(!Loaded      ? "Parameters manager status=0, Need reload=1"
           : NeedReload ? "Parameters manager status=1, Need reload=1"
                        : "Parameters manager status=1, Need reload=0");
  if (NeedReload) {
    std::string_view SetupText = Data.substr(2);
    SetupText = SetupText.substr(0, SetupText.find('\0'));
    tNameValueLines Lines;
    Lines.SetText(SetupText);
    if (FSetupMNGR) FSetupMNGR->LoadFromStrings(Lines.Lines());
    LogComposed("Params Loaded [ID=", InQuotes(Call().FParamsID), "]()->OK");
  } else {
    LogComposed("Params Use OLD [ID=", InQuotes(Call().FParamsID), "]()->OK");
  }
  // The call takes its setup once, while it waits for it: a reply that comes
  // again later (a plug-in re-sending it, or pushing a changed setup) serves
  // the next calls, never one already under way.
  if (FState != psWaitScenarioParams) return rcOK;

  tCallData& Fields = Call();
  int32_t Served = ipsNotReady;
  if (FSetupMNGR) Fields.FInGroup = FSetupMNGR->FindIncomingGroup(FCallNode, Served);
  if (!Fields.FInGroup) {
    switch (Served) {
      case ipsNotReady:
        LogEvent("Загрузка параметров сценария не произведена по причине их отсутствия"_cp1251);
        break;
      case ipsNodeNotServed:
        LogEvent("Входящий канал №"_cp1251 + std::to_string(FCallNode) +
                 " не обслуживается сценариями"_cp1251);
        break;
      default:
        LogEvent("Неизвестная ошибка загрузки параметров №"_cp1251 + std::to_string(Served));
        break;
    }
    Terminate(cause::kCallRejected);
    return rcOK;
  }

  int32_t Result = rcOK;
  Fields.FCurNumber.assign(Fields.InParams().Prefix).append(Fields.FInNumber);
  PlaySynthez(Fields.InParams().SynthezCall, &Fields.FInGroup->CallTones);
  if (Fields.InParams().IncomingTimeOut >= 1)
    SetState(psWaitCallInfo, Fields.InParams().IncomingTimeOut);
  else
    Result = OpenOrAuthorize(ErrorCode);
  LogComposed("Incoming Call has Params[AuthType=", Fields.InParams().AuthorType,
              ", Nodes=", InQuotes(Fields.InParams().Nodes),
              ", Group=", InQuotes(Fields.InParams().Name),
              ", InNumber=", InQuotes(Fields.FCurNumber), "]");
  return Result;
}

const tATSIncomingCallParams tAutoAtsScenario::tCallData::kNoInGroup;
const tATSOutgoingCallParams tAutoAtsScenario::tCallData::kNoOutGroup;

int32_t tAutoAtsScenario::OnChanDigit(const void* Record, int32_t, int32_t, int32_t* ErrorCode) {
  if (CheckRecordSize(Record, sizeof(tChanDigitMsg), ErrorCode) != rcOK) return rcError;
  const auto Event = LoadRecord<tChanDigitMsg>(Record);
  char Text[64];
  std::snprintf(Text, sizeof Text, "Node=%d,Digit=%d,Code=%d", static_cast<int>(Event.Node),
                static_cast<int>(Event.Digit), static_cast<int>(Event.Kind));
  LogEvent("chanDigit", Text);
  if (FState != psWaitCallInfo) return rcOK;  // logged only
  if (Event.Kind == kDigitIsCode)
    Call().FCurNumber += Event.Digit >= 0 && Event.Digit <= 15 ? kDigitTable[Event.Digit] : '?';
  else
    Call().FCurNumber += std::to_string(Event.Digit);
  if (!CallSoFar().InParams().IsNumberComplete(CallSoFar().FCurNumber)) return rcOK;
  return OpenOrAuthorize(ErrorCode);
}
