// The outgoing leg: seizing the out node, dialling or bridging, following
// the out node through dialling, alerting and answer, connecting the legs,
// and the busy, off-line and error reports of either leg.
//
// Every event handler checks its record's length first and answers the
// size error without any other effect (the make-call result excepted: a
// result the host cannot fill ends the call). Reports for nodes that are
// neither the call node nor the out node are answered by releasing that
// node where the node may be left seized (off-line, error, free,
// connected) and ignored otherwise. Until the host has named an out node
// (FOutNode -1) a report naming -1 is such a foreign report.
#include <algorithm>
#include <cstdio>
#include <string>

#include "boundary/record_helpers.h"
#include "boundary/result_codes.h"
#include "platform/codepage.h"
#include "session/command_records.h"
#include "session/message_records.h"
#include "session/record_access.h"
#include "session/tariff_records.h"
#include "transit/ats_scenario.h"
#include "transit/log_composed.h"
#include "transit/log_text.h"

using logtext::Compose;
using logtext::Dec;
using logtext::Hex;
using logtext::InQuotes;

namespace {

// Session parameter holding the answer time-out in seconds.
constexpr int32_t kAnswerTimeOutParam = 13;
constexpr int32_t kDefaultAnswerTimeOut = 120000;
constexpr int32_t kTarMode = 1;

// The event of every call's seizure, measured when the module is built.
constexpr std::string_view kOutNodeSeized = "Выделен исходящий канал"_cp1251;

}  // namespace

int32_t tAutoAtsScenario::MakeCallForDial(int32_t* ErrorCode) {
  LogComposed("Make call for dial -> [FCallNode=", FCallNode,
              ", OutNumber=", InQuotes(CallSoFar().FOutNumber), ", CallAONIndex=", FAONIndex,
              ", CallCategory=", FCategory, ", CallRootName=", InQuotes(CallSoFar().FCallRootName),
              "]");
  int32_t Detail = ecNone;
  const int32_t Result =
      ChanMakeCall(FCallNode, FOutNode, FAONIndex, FCategory, CallSoFar().FOutNumber, 1, 1, 1,
                   CallSoFar().FCallRootName, &Detail);
  if (Result == rcPending) {
    SetState(psSeizeOutChannel, kSeizeTimeOut);
  } else {
    Call().FPendingDigits.clear();
    if (Detail == kMakeCallChannelBusy) {
      LogEvent("Канал занят"_cp1251);
      Terminate(cause::kUserBusy);
    } else {
      LogEvent("Нет свободных линий"_cp1251);
      Terminate(cause::kNoCircuit);
    }
  }
  SetErrorCode(ErrorCode, Detail);
  return Result;
}

int32_t tAutoAtsScenario::OnChanMakeCall(const void* Record, int32_t, int32_t, int32_t* ErrorCode) {
  if (CheckRecordSize(Record, sizeof(tMakeCallRec), ErrorCode) != rcOK) {
    LogEvent("Fail", "tAutoAtsScenario.OnChanMakeCall");
    Terminate(cause::kProtocolError);
    return rcError;
  }
  // The record holds the whole layout: the three fields read here are
  // read where they lie.
  const int32_t OutNode = LoadField(Record, RECORD_FIELD(tMakeCallRec, OutNode));
  if (LoadField(Record, RECORD_FIELD(tMakeCallRec, Status)) != 0) {
    Call().FPendingDigits.clear();
    const int32_t Error = LoadField(Record, RECORD_FIELD(tMakeCallRec, ErrorCode));
    switch (Error) {
      case kMakeCallChannelBusy:
        LogEvent("Канал занят"_cp1251);
        Terminate(cause::kUserBusy);
        break;
      case kMakeCallNoFreeLine:
        LogEvent("Нет свободных линий"_cp1251);
        Terminate(cause::kNoCircuit);
        break;
      default:
        LogEvent("Ошибка при выборе исходящей линии(0x"_cp1251 + Hex(Error) + ").");
        Terminate(cause::kInvalidTransitNetwork);
        break;
    }
    return rcOK;
  }
  // The host may have named the out node already in its answer to the
  // make-call command; while seizing, the result for that node is the
  // call's.
  const bool Awaited = FState == psSeizeOutChannel && (FOutNode < 0 || OutNode == FOutNode);
  if (!Awaited) {
    // Nothing waits for this node (the call is closing, or has its out
    // node already): the call keeps what it has. A result repeating a line
    // the call holds changes nothing; any other line goes back to the host
    // at once.
    if (OutNode == FOutNode || OutNode == FCallNode || OutNode == FReleasedOutNode) return rcOK;
    ChanDisconnect(OutNode, nullptr);
    ChanRelease(OutNode, nullptr);
    FReleasedOutNode = OutNode;
    return rcOK;
  }
  FOutNode = OutNode;
  LogComposed(kOutNodeSeized, "(Node=", FOutNode, ",Number=", InQuotes(CallSoFar().FOutNumber),
              ')');
  // The mask selected for the call's incoming group decides whether the
  // call may leave through this out node at all.
  if (FSetupMNGR &&
      !FSetupMNGR->FindOutgoingGroup(FOutNode, CallSoFar().InParams().GroupNumber, Call().FOut)) {
    LogEvent("Набор с канала №"_cp1251 + Dec(FCallNode) + " по каналу №"_cp1251 + Dec(FOutNode) +
             " запрещен"_cp1251);
    Terminate(cause::kNoRoute);
  }
  return rcOK;
}

int32_t tAutoAtsScenario::OnChanReady(const void* Record, int32_t, int32_t, int32_t* ErrorCode) {
  if (CheckRecordSize(Record, sizeof(tChanNodeMsg), ErrorCode) != rcOK) return rcError;
  if (!IsOutNode(LoadRecord<tChanNodeMsg>(Record).Node)) return rcOK;
  // The out node is ready once, while it is being seized; a report that
  // comes again (or after the call began closing) would ask for a second
  // service.
  if (FState != psSeizeOutChannel) return rcOK;
  tTarCreateMTRServiceRec Request;
  int32_t Result = PrepareTarCreateMTRService(&Request, ErrorCode);
  if (Result == rcOK) Result = TarCreateMTRService(&Request, kTarMode, ErrorCode);
  if (Result == rcPending) {
    SetState(psServiceCreation, kTarReplyTimeOut);
    return rcOK;
  }
  LogEvent("Fail!", "TarCreateMTRService");
  Terminate(cause::kTemporaryFailure);
  return rcOK;
}

void tAutoAtsScenario::SendNumber() {
  // An event alone of three texts: they go straight into the line.
  LogJoined("Sending number to dial = \"", CallSoFar().FNumberToDial, "\"");
  if (CallSoFar().InParams().UseBridge) {
    LogComposed("Make Bridge [CallNode=", FCallNode, ",OutNode=", FOutNode, "]");
    ChanBridge(FCallNode, FOutNode, CallSoFar().FNumberToDial, nullptr);
  } else {
    LogComposed("Make Dial [CallNode=", FCallNode, ",OutNode=", FOutNode, "]");
    ChanDial(FOutNode, FAONIndex, FCategory, CallSoFar().FNumberToDial, nullptr);
    ChanCmd02(FOutNode, nullptr);
  }
  SetState(psNumberSending, kTarReplyTimeOut);
}

int32_t tAutoAtsScenario::OnChanDialing(const void* Record, int32_t, int32_t, int32_t* ErrorCode) {
  if (CheckRecordSize(Record, sizeof(tChanNodeMsg), ErrorCode) != rcOK) return rcError;
  if (!IsOutNode(LoadRecord<tChanNodeMsg>(Record).Node)) return rcOK;
  LogEvent("Out node", {}, "Dialing");
  if (FState != psNumberSending) return rcOK;
  if (!CallSoFar().InParams().UseBridge) ChanCmd0B(FCallNode, FOutNode, nullptr);
  // A negative answer time-out is taken as none given; 0 lets the call
  // ring until a leg ends it.
  int32_t Seconds = 0;
  const int32_t TimeOut =
      GetParamInt(kAnswerTimeOutParam, Seconds) && Seconds >= 0
          ? static_cast<int32_t>(std::min<int64_t>(int64_t{Seconds} * 1000, INT32_MAX))
          : kDefaultAnswerTimeOut;
  SetState(psWaitAnswer, TimeOut);
  StartAlertTimer();
  return rcOK;
}

int32_t tAutoAtsScenario::OnChanHolded(const void* Record, int32_t ContextA, int32_t ContextB,
                                       int32_t* ErrorCode) {
  if (CheckRecordSize(Record, sizeof(tChanNodeMsg), ErrorCode) != rcOK) return rcError;
  const auto Event = LoadRecord<tChanNodeMsg>(Record);
  if (Event.HoldFlag != 0) return rcOK;
  if (IsCallNode(Event.Node)) {
    LogEvent("Call node", {}, "Holded");
    return rcOK;
  }
  if (!IsOutNode(Event.Node)) return rcOK;
  LogEvent("Out  node", {}, "Holded");
  if (FState != psNumberSending) return rcOK;
  // The out line went straight to the conversation: taken as the answer.
  ChangeState(psWaitAnswer);
  return OnChanAnswer(Record, ContextA, ContextB, ErrorCode);
}

int32_t tAutoAtsScenario::OnChanFree(const void* Record, int32_t ContextA, int32_t ContextB,
                                     int32_t* ErrorCode) {
  if (CheckRecordSize(Record, sizeof(tChanNodeMsg), ErrorCode) != rcOK) return rcError;
  const int32_t Node = LoadRecord<tChanNodeMsg>(Record).Node;
  if (IsCallNode(Node)) return rcOK;
  if (!IsOutNode(Node)) {
    ReleaseForeignNode(Node);
    return rcOK;
  }
  if (FState == psConversation) return OnChanOffline(Record, ContextA, ContextB, ErrorCode);
  // With a bridge the host drives both lines itself.
  if (CallSoFar().InParams().UseBridge) return rcOK;
  ChanCmd08(FCallNode, nullptr);
  const auto& Group = CallSoFar().FInGroup;
  if (FState == psWaitAnswer && Group && !Group->Group.SynthezFree.empty())
    PlaySynthez(Group->Group.SynthezFree, &Group->FreeTones);
  if (FAlertTimer != 0) {
    KillTimer(FAlertTimer, nullptr);
    FAlertTimer = 0;
  }
  return rcOK;
}

int32_t tAutoAtsScenario::OnChanAnswer(const void* Record, int32_t, int32_t, int32_t* ErrorCode) {
  if (CheckRecordSize(Record, sizeof(tChanNodeMsg), ErrorCode) != rcOK) return rcError;
  if (!IsOutNode(LoadRecord<tChanNodeMsg>(Record).Node)) return rcOK;
  if (FState != psWaitAnswer) return rcOK;
  LogEvent("Out node", {}, "Answer");
  if (!CallSoFar().InParams().UseBridge) {
    ChanCmd02(FCallNode, nullptr);
    ChanConnect(FCallNode, FOutNode, nullptr);
  }
  SetState(psConversation, kAnswerConversationTimeOut);
  FAnswerTime = Now();
  tTarStartServiceRec Request;
  if (PrepareTarStartService(&Request, nullptr) == rcOK &&
      TarStartService(&Request, kTarMode, nullptr) != rcPending)
    OnTarStartService(&Request, ErrorCode);
  return rcOK;
}

int32_t tAutoAtsScenario::OnChanConnected(const void* Record, int32_t, int32_t,
                                          int32_t* ErrorCode) {
  if (CheckRecordSize(Record, kChanConnectedMsgSize, ErrorCode) != rcOK) return rcError;
  const auto Pair = LoadRecord<tChanPairMsg>(Record);
  const int32_t A = Pair.Node;
  const int32_t B = Pair.OtherNode;
  const bool OurPair = (A == FCallNode && IsOutNode(B)) || (IsOutNode(A) && B == FCallNode);
  if (!OurPair) {
    // Only a line that is neither of the call's is given back.
    if (!IsCallNode(A) && !IsOutNode(A)) ReleaseForeignNode(A);
    if (!IsCallNode(B) && !IsOutNode(B)) ReleaseForeignNode(B);
    return rcOK;
  }
  LogComposed("Connection(CallNode=", FCallNode, ",OutNode=", FOutNode, ')');
  switch (static_cast<tAtsState>(FState)) {
    case psWaitAnswer: {
      const double Moment = Now();
      FLastFixTime = Moment;
      FConnectTime = Moment;
      FDuration = 0;
      SetState(psConversation, 0);
      break;
    }
    case psConversation:
      // Stops the time-out set at the answer.
      SetState(psConversation, 0);
      break;
    case psSeanceOpening:
    case psWaitCallInfo:
    case psWaitSessionOpen:
    case psAuthorization:
    case psRecoding:
    case psBlackListCheck:
    case psSeizeOutChannel:
    case psServiceCreation:
    case psNumberSending:
    case psServiceStart:
    case psWaitConnection:
    case psSeanceClosing:
    case psWaitScenarioParams:
    case psWaitDialDelay:
      if (FOutNode >= 0) {
        tLogLineText Detail;
        LogEvent("Connection terminated in unwaitable state",
                 Compose(Detail, "CallNode=", FCallNode, ",OutNode=", FOutNode,
                         ",State=", InQuotes(GetStateName(FState))));
        Terminate(cause::kCallRejected);
      }
      break;
  }
  return rcOK;
}

int32_t tAutoAtsScenario::OnChanBridged(const void* Record, int32_t ContextA, int32_t ContextB,
                                        int32_t* ErrorCode) {
  if (CheckRecordSize(Record, sizeof(tChanPairMsg), ErrorCode) != rcOK) return rcError;
  const auto Pair = LoadRecord<tChanPairMsg>(Record);
  // A bridge is reported call node first; the other order is not ours.
  if (Pair.Node != FCallNode || !IsOutNode(Pair.OtherNode)) {
    LogEvent("OnChanBridged Fail", "Reason=Nodes is not in our plan", "Terminate");
    Terminate(cause::kProtocolError);
    return rcOK;
  }
  LogComposed("Channels are bridged(CallNode=", Pair.Node, ", BridgeNode=", Pair.OtherNode,
              ")->OK");
  auto Connected = EmptyRecord<tChanNodeMsg>();
  Connected.Node = Pair.Node;
  Connected.Value = Pair.OtherNode;
  return OnChanConnected(&Connected, ContextA, ContextB, ErrorCode);
}

int32_t tAutoAtsScenario::OnChanBusy(const void* Record, int32_t, int32_t, int32_t* ErrorCode) {
  if (CheckRecordSize(Record, sizeof(tChanNodeMsg), ErrorCode) != rcOK) return rcError;
  const auto Event = LoadRecord<tChanNodeMsg>(Record);
  if (IsOutNode(Event.Node)) {
    tLogLineText Reason;
    LogEvent("Out node", Compose(Reason, "Reason=", Event.Value), "Busy");
    // While the number goes out or the line rings, the busy line's own
    // cause is the call's.
    if (FState == psNumberSending || FState == psWaitAnswer) {
      FReason = Event.Value > 0 ? Event.Value : cause::kUserBusy;
      tLogLineText Reason;
      LogEvent("Out node", Compose(Reason, "ReasonNew=", FReason), "Busy");
    }
    StopCall();
  } else if (IsCallNode(Event.Node)) {
    LogEvent("Call node", {}, "Off line");
    FCallNode = -1;
    StopCall();
  }
  return rcOK;
}

int32_t tAutoAtsScenario::OnChanOffline(const void* Record, int32_t, int32_t, int32_t* ErrorCode) {
  if (CheckRecordSize(Record, sizeof(tChanNodeMsg), ErrorCode) != rcOK) return rcError;
  const int32_t Node = LoadRecord<tChanNodeMsg>(Record).Node;
  if (IsCallNode(Node)) {
    LogEvent("Call node", {}, "Off line");
    // Gone already: Close must not disconnect it again.
    FCallNode = -1;
    StopCall();
  } else if (IsOutNode(Node)) {
    LogEvent("Out  node", {}, "Off line");
    StopCall();
  } else {
    ReleaseForeignNode(Node);
  }
  return rcOK;
}

int32_t tAutoAtsScenario::OnChanError(const void* Record, int32_t, int32_t, int32_t* ErrorCode) {
  if (CheckRecordSize(Record, sizeof(tChanErrorMsg), ErrorCode) != rcOK) return rcError;
  const auto Event = LoadRecord<tChanErrorMsg>(Record);
  if (IsCallNode(Event.Node)) {
    LogEvent("Call node", {}, "Error", "Code=0x" + Hex(Event.Error));
    StopCall();
  } else if (IsOutNode(Event.Node)) {
    LogEvent("Out node", {}, "Error", "Code=0x" + Hex(Event.Error));
    // The host has dropped the failed line itself: it is neither
    // disconnected nor released from here, nor by a late copy of its
    // make-call result.
    FReleasedOutNode = FOutNode;
    FOutNode = -1;
    Terminate(cause::kProtocolError);
  } else {
    ReleaseForeignNode(Event.Node);
  }
  return rcOK;
}

void tAutoAtsScenario::ReleaseForeignNode(int32_t Node) {
  if (Node >= 0) ChanRelease(Node, nullptr);
}

int32_t tAutoAtsScenario::OnChanEvent04(const void* Record, int32_t, int32_t, int32_t* ErrorCode) {
  return CheckRecordSize(Record, sizeof(tChanNodeMsg), ErrorCode) == rcOK ? rcOK : rcError;
}

bool tAutoAtsScenario::PlaySynthez(std::string_view Tones, const tToneCodes* Read) {
  int32_t Result;
  if (Read && Read->Read) {
    Result = ChanPlayRead(FCallNode, Read->Items, Read->Result, Read->Detail, 0, nullptr);
  } else {
    const std::string List(Tones);
    Result = ChanPlay(FCallNode, List.c_str(), 0, nullptr);
  }
  return Result == rcOK || Result == rcPending;
}
