// Calls handed over to this session by another scenario or subsystem: the
// redirect data with the call's variables and tariff session, the optional
// batch of messages kept for the call, and the take-over, which joins the
// usual flow at the request for the exchange setup.
#include <cstdio>
#include <memory>
#include <string>

#include "boundary/int_text.h"
#include "boundary/record_helpers.h"
#include "boundary/result_codes.h"
#include "session/command_codes.h"
#include "session/command_records.h"
#include "session/message_batch.h"
#include "session/message_records.h"
#include "session/record_access.h"
#include "transit/ats_scenario.h"
#include "transit/log_text.h"

using logtext::Dec;
using logtext::Hex;
using logtext::Quoted;

namespace {

// A redirect id of -1 is not answered; 0 or more also asks for the batch.
constexpr int32_t kUnansweredRedirect = -1;
constexpr uint8_t kRedirectTaken = 1;

// A variable read as an integer; -1 when it is missing or no number.
int32_t IntegerVariable(const tVariableContainer& Variables, std::string_view Name) {
  int32_t Value = -1;
  if (!TryParseInt32(Variables.GetValue(Name), Value)) Value = -1;
  return Value;
}

}  // namespace

bool tAutoAtsScenario::AwaitsHandOver() const {
  return FState == psSeanceOpening && FCallNode < 0 && !TarSessionOpen() && FRedirectReqID < 0;
}

int32_t tAutoAtsScenario::OnRedirectIn(const void* Record, int32_t* ErrorCode) {
  if (AwaitsHandOver()) return tAutoScenarioSession::OnRedirectIn(Record, ErrorCode);
  // The session has a call already (its own, or one handed over before): a
  // second call handed over would take the place of its call node and its
  // tariff session, which would then never be released nor closed. The
  // redirect is left to its sender, tariff session included.
  if (CheckRecordSize(Record, kRedirectMsgSize, ErrorCode) != rcOK) return rcError;
  LogEvent("ERROR: Wrong state " + Quoted(GetStateName(FState)) + " on <ProcessRedirect>");
  SetErrorCode(ErrorCode, ecNotSupported);
  return rcError;
}

int32_t tAutoAtsScenario::ProcessRedirect(const void* Record, int32_t* ErrorCode) {
  // The base takes no redirected call; its answer is of no use here.
  tAutoScenarioSession::ProcessRedirect(Record, nullptr);
  const int32_t Result = FillRedirectData(Record, ErrorCode);
  if (Result != rcOK) return Result;
  const int32_t RequestID = LoadRecord<tRedirectRec>(Record).RedirectID;
  if (RequestID >= 0) {
    RequestBatch(RequestID);
  } else {
    LogEvent("Process on Event (Timer or Plugin) produce...");
    StartRedirectedCall();
  }
  return Result;
}

int32_t tAutoAtsScenario::FillRedirectData(const void* Record, int32_t* ErrorCode) {
  const int32_t Result = tAutoScenarioSession::FillRedirectData(Record, ErrorCode);
  if (Result != rcOK) return Result;
  const auto Data = LoadRecord<tRedirectRec>(Record);
  FRedirectReqID = Data.RedirectID;
  LogEvent("FillRedirectData[SrcServID=" + Dec(Data.SrcServiceID) +
           ", SrcScenarioID=" + Dec(Data.SrcScenarioID) + ", RecServID=" + Dec(Data.RecServiceID) +
           ", RecScenarioID=" + Dec(Data.RecScenarioID) + "]");
  SetErrorCode(ErrorCode, ecNone);
  return rcOK;
}

void tAutoAtsScenario::RequestBatch(int32_t RequestID) {
  auto Request = EmptyRecord<tSessionCmd09Rec>();
  Request.MinusOne = -1;
  Request.RedirectID = RequestID;
  Request.Zero = 0;
  Request.RecordLength = sizeof(tSessionCmd09Rec);
  CallHost(cmd::kSessionCmd09, &Request, nullptr);
  // The current state waits 10 s for the batch.
  SetState(FState, kBatchTimeOut);
}

void tAutoAtsScenario::StoreMessageBatch(const void* Batch) {
  for (const tBatchEntry& Entry : ReadMessageBatch(Batch))
    FStateMsgQueue.push_back(
        std::make_unique<tStateMsgQueueItem>(Entry.Code, static_cast<uint32_t>(Entry.ContextA),
                                             static_cast<uint32_t>(Entry.ContextB), Entry.Record));
  // The batch starts the handed-over call while the session waits for it;
  // one that comes later (after the close request, or again once the call
  // is under way) finds the call taken up or ended and starts nothing.
  if (FState != psSeanceOpening || FCallNode >= 0) return;
  StartRedirectedCall();
}

int32_t tAutoAtsScenario::OnMessageBatch(const void* Record, int32_t* ErrorCode) {
  return tAutoScenarioSession::OnMessageBatch(Record, ErrorCode);
}

void tAutoAtsScenario::StartRedirectedCall() {
  LogEvent("Params container dump [-->]");
  const std::string Dump = FVariables.GetDumpText();
  std::size_t Start = 0;
  while (Start < Dump.size()) {
    std::size_t End = Dump.find("\r\n", Start);
    if (End == std::string::npos) End = Dump.size();
    LogEvent(std::string_view(Dump).substr(Start, End - Start));
    Start = End + 2;
  }

  if (FRedirectReqID != kUnansweredRedirect) {
    const int32_t Result = SendRedirectResult(kRedirectTaken, FRedirectReqID, nullptr);
    if (Result != rcOK && Result != rcPending) {
      TerminateWithText("CRITICAL ERROR: \"SendRedirectResult\" - FAIL [???]");
      return;
    }
  }

  // The call's block before any of the session's fields changes.
  tCallData& Fields = Call();
  FCallNode = IntegerVariable(FVariables, "InCall.Node");
  Fields.FAON = FVariables.GetValue("InCall.AON");
  FAONIndex = IntegerVariable(FVariables, "InCall.AONIndex");
  FCategory = IntegerVariable(FVariables, "InCall.Category");
  Fields.FCallRootName = FVariables.GetValue("InCall.CallRootName");
  Fields.FInNumber = FVariables.GetValue("InCall.NumberIn");
  Fields.FNumberA = FVariables.GetValue("Tar.NumberA");
  LogEvent("Call from SUBSYSTEM [inCallNode=" + Dec(FCallNode) + ", inAON=" + Quoted(Fields.FAON) +
           ", InNumber=" + Quoted(Fields.FInNumber) + "]");

  LogEvent("Ask ScnSettingsPlugin[RDR]",
           "PlgName=" + Quoted(Fields.FPluginName) + ",ParamsID=" + Quoted(Fields.FParamsID));
  int32_t Detail = ecNone;
  const int32_t Result = SendSetupRequest(&Detail);
  if (Result == rcOK || Result == rcPending) {
    SetState(psWaitScenarioParams, kScenarioParamsTimeOut);
  } else {
    LogEvent("Ask ScnSettingsPlugIn[RDR] (Error=0x" + Hex(Detail) + ")", {}, "Error");
    Close();
  }
}
