// The transit scenario through the exports: a test module carrying it (and
// the probe scenarios the test host needs), driven by the recording test
// host as an exchange drives the shipped module.
//
// The fixture initialises the module and scripts a host that accepts what
// a transit call asks of it: timers get ids 1, 2, 3, ... in the order they
// are started; parameter queries are answered from Param/ParamText (any
// other is refused with result 1); the tariffing requests, the make call
// and the plug-in request are pending (result 2); TarOpenSession is given
// the tariff session id kTarSessionID. Tests change any of it with
// FHost.SetAnswer before the command is sent.
//
//   Open();                          // tick timer 1, state timer 2
//   Deliver(msg::kChanIncomingCall, IncomingCall(kCallNode, "123"));
//   Deliver(msg::kPluginReply, SetupReply(kSetup));
//   ...
//   Codes()                          // the session's commands, noise filtered
//   Logs()                           // its log lines
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "boundary/record_helpers.h"
#include "platform/codepage.h"
#include "session/command_codes.h"
#include "session/command_records.h"
#include "session/message_codes.h"
#include "session/message_records.h"
#include "session/record_access.h"
#include "session/tariff_records.h"
#include "testhost/test_host.h"

namespace transittest {

inline constexpr const char* kScenario = "Transit ATS Scenario";
inline constexpr const char* kModule = "transit_test_module";
inline constexpr int32_t kSessionACT = 41;
inline constexpr int32_t kCallNode = 5;
inline constexpr int32_t kOutNode = 150;
inline constexpr int64_t kTarSessionID = 0x0000000700001234LL;
inline constexpr const char* kPlugin = "ScnSettingsManager";
inline constexpr const char* kParamsID = "TransitDef";
inline constexpr const char* kDefaultOpenText =
    "DBIndex=3\r\nPluginName=ScnSettingsManager\r\nParamsID=TransitDef";

// A setup with one incoming group for nodes 0-10 (prefix "7", tones "1,2",
// authorization by calling number, no digit collection) and one outgoing
// group for nodes 100-199.
inline const std::string kSetup =
    "[Common]\r\n"
    "UpdateProcess=Off\r\n"
    "Incoming=1\r\n"
    "Outgoing=1\r\n"
    "[Incoming_1]\r\n"
    "Nodes=0-10\r\n"
    "Name=City\r\n"
    "MasksCount=1\r\n"
    "Masks_1=7xxx\r\n"
    "Prefix=7\r\n"
    "Synthez_Call=1,2\r\n"
    "Synthez_Free=3\r\n"
    "Author_type=0\r\n"
    "[Outgoing_1]\r\n"
    "Nodes=100-199\r\n"
    "Name=Trunk\r\n"
    "AlertTimeOut=5000\r\n"
    "MasksCount=1\r\n"
    "Masks_1=[1](1-)\r\n";

// ---- Records of the host's messages ----

inline std::vector<uint8_t> Bytes(const void* Data, std::size_t Size) {
  const auto* First = static_cast<const uint8_t*>(Data);
  return std::vector<uint8_t>(First, First + Size);
}
template <typename T>
std::vector<uint8_t> BytesOf(const T& Value) {
  return Bytes(&Value, sizeof Value);
}
// A copy of a packed field, for gtest's comparisons (which take references).
template <typename T>
T FieldValue(T Value) {
  return Value;
}
template <typename T>
void Put(std::vector<uint8_t>& Record, std::size_t Offset, T Value) {
  testhost::Put(Record, static_cast<uint32_t>(Offset), Value);
}
// A record cut (or padded with zeros) to Size bytes, its size word saying
// Size.
inline std::vector<uint8_t> Resized(std::vector<uint8_t> Record, uint32_t Size) {
  Record.resize(Size, 0);
  if (Size >= 4) std::memcpy(Record.data(), &Size, 4);
  return Record;
}

inline std::vector<uint8_t> IncomingCall(int32_t Node, const std::string& Number,
                                         const std::string& RootName = "Root") {
  auto Msg = EmptyRecord<tChanCallInfoMsg>();
  Msg.Node = Node;
  CopyText(Msg.Number, sizeof Msg.Number, Number, 64);
  CopyText(Msg.CallRootName, sizeof Msg.CallRootName, RootName, 32);
  return BytesOf(Msg);
}
inline std::vector<uint8_t> CallingNumber(const std::string& Number) {
  auto Msg = EmptyRecord<tChanAONMsg>();
  CopyText(Msg.Number, sizeof Msg.Number, Number, 36);
  return BytesOf(Msg);
}
inline std::vector<uint8_t> Digit(int32_t Node, int32_t Value, int32_t Kind = kDigitIsCode) {
  auto Msg = EmptyRecord<tChanDigitMsg>();
  Msg.Node = Node;
  Msg.Digit = Value;
  Msg.Kind = Kind;
  return BytesOf(Msg);
}
// The plug-in's reply with these data bytes.
inline std::vector<uint8_t> PluginReply(const std::string& Data,
                                        const std::string& Name = kPlugin) {
  tPluginMsg Head{};
  CopyText(Head.Name, sizeof Head.Name, Name, kPluginNameMax);
  Head.DataLength = static_cast<int32_t>(Data.size());
  Head.DataOffset = sizeof(tPluginMsg);
  const auto Record = RecordWithTail(Head, Data.data(), Data.size());
  return std::vector<uint8_t>(Record.begin(), Record.end());
}
// A reply carrying a setup text; Changed is the "changed since last sent"
// byte.
inline std::vector<uint8_t> SetupReply(const std::string& Setup, bool Changed = true,
                                       const std::string& Name = kPlugin) {
  return PluginReply(std::string{'\x01', Changed ? '\x01' : '\x00'} + Setup, Name);
}
inline std::vector<uint8_t> NodeEvent(int32_t Node, int32_t Value = 0, uint8_t Flag = 0) {
  auto Msg = EmptyRecord<tChanNodeMsg>();
  Msg.Node = Node;
  Msg.Value = Value;
  Msg.HoldFlag = Flag;
  return BytesOf(Msg);
}
// Two nodes connected (13 bytes) or bridged (12 bytes).
inline std::vector<uint8_t> NodePair(int32_t Node, int32_t OtherNode,
                                     uint32_t Size = kChanConnectedMsgSize) {
  auto Msg = EmptyRecord<tChanPairMsg>();
  Msg.Node = Node;
  Msg.OtherNode = OtherNode;
  return Resized(BytesOf(Msg), Size);
}
inline std::vector<uint8_t> ChanErrorEvent(int32_t Node, int32_t Code) {
  auto Msg = EmptyRecord<tChanErrorMsg>();
  Msg.Node = Node;
  Msg.Error = Code;
  return BytesOf(Msg);
}
inline std::vector<uint8_t> TimerEvent(uint32_t TimerId) {
  auto Msg = EmptyRecord<tTimerMsg>();
  Msg.TimerId = TimerId;
  return BytesOf(Msg);
}
inline std::vector<uint8_t> MakeCallResult(int32_t OutNode, int32_t Status = 0,
                                           int32_t Detail = 0) {
  auto Msg = EmptyRecord<tMakeCallRec>();
  Msg.CallNode = kCallNode;
  Msg.Status = Status;
  Msg.ErrorCode = Detail;
  Msg.OutNode = OutNode;
  return BytesOf(Msg);
}
// A tariffing reply of layout T with its header's outcome.
template <typename T>
T TarReply(int32_t Failed = 0, int32_t ErrorCode = 0, int32_t ProcTime = 7) {
  auto Reply = EmptyRecord<T>();
  Reply.Header.TarSessionID = kTarSessionID;
  Reply.Header.Failed = Failed;
  Reply.Header.ErrorCode = ErrorCode;
  Reply.Header.ProcTime = ProcTime;
  return Reply;
}
inline std::vector<uint8_t> OpenSessionReply(const std::string& NumberA = "4950001122",
                                             int32_t Failed = 0, int32_t ErrorCode = 0) {
  auto Reply = TarReply<tTarOpenSessionRec>(Failed, ErrorCode);
  Reply.TarSessionData = 0x55;
  CopyText(Reply.NumberA, sizeof Reply.NumberA, NumberA, 64);
  return BytesOf(Reply);
}
inline std::vector<uint8_t> AuthorizeReply(int32_t Failed = 0, int32_t ErrorCode = 0) {
  // The reply of the kind-1 request the session sent: the head is all that
  // is read.
  return Resized(BytesOf(TarReply<tTarAuthorizeRec>(Failed, ErrorCode)), 927);
}
inline std::vector<uint8_t> EntranceReply(const std::string& Entrance = "",
                                          const std::string& Out = "",
                                          const std::string& Tarif = "", int32_t Failed = 0) {
  auto Reply = TarReply<tTarGetEntranceEntryRec>(Failed);
  CopyText(Reply.EntrancePrefix, sizeof Reply.EntrancePrefix, Entrance, 64);
  CopyText(Reply.OutPrefix, sizeof Reply.OutPrefix, Out, 64);
  CopyText(Reply.TarifPrefix, sizeof Reply.TarifPrefix, Tarif, 64);
  return BytesOf(Reply);
}
inline std::vector<uint8_t> CloseSessionReply(int32_t Failed = 0) {
  return BytesOf(TarReply<tTarCloseSessionRec>(Failed));
}
inline std::vector<uint8_t> CloseServiceReply(int64_t Payment = 0, int32_t Currency = 643,
                                              int32_t Failed = 0) {
  auto Reply = TarReply<tTarCloseServiceRec>(Failed);
  Reply.Payment = Payment;
  Reply.Currency = Currency;
  return BytesOf(Reply);
}

// ---- The fixture ----

// Its members are public so that tables of test cases can drive it.
class TransitTest : public ::testing::Test {
 public:
  void SetUp() override {
    Api().Initialize();
    for (uint32_t Code :
         {cmd::kTarOpenSession, cmd::kTarAuthorize, cmd::kTarGetEntranceEntry,
          cmd::kTarCreateMTRService, cmd::kTarStartService, cmd::kTarFixService,
          cmd::kTarCloseService, cmd::kTarCloseSession, cmd::kChanMakeCall, cmd::kPluginRequest})
      FHost.SetAnswer(Code, {2, {}, false, 0});
    FHost.SetHook([this](const testhost::tCommand& Command, void* Record, int32_t& Result) {
      Answer(Command, Record, Result);
    });
  }
  void TearDown() override { Api().Finalize(); }

  const testhost::tModuleExports& Api() { return FHost.Api(); }

  // Parameters the host answers: a 4-byte integer or a text.
  void Param(int32_t Number, int32_t Value) { FParams[Number] = Bytes(&Value, sizeof Value); }
  void ParamText(int32_t Number, const std::string& Text) {
    FParams[Number] = Bytes(Text.data(), Text.size());
  }
  void NoParam(int32_t Number) { FParams.erase(Number); }

  // Opens the transit session kSessionACT; the handle, 0 when refused.
  uint32_t Open(const std::string& InitText = kDefaultOpenText, int32_t* Result = nullptr) {
    FSession = FHost.Open(kSessionACT, kScenario, InitText, Result);
    return FSession;
  }
  // Delivers one message and waits until the worker has handled it.
  void Deliver(uint32_t Code, const std::vector<uint8_t>& Record = {}, int32_t ContextA = 0,
               int32_t ContextB = -1, int32_t SessionACT = kSessionACT) {
    ASSERT_EQ(2, FHost.Send(SessionACT, Code, Record, ContextA, ContextB));
    ASSERT_TRUE(FHost.WaitIdle());
  }

  // The commands of the transit session, in order.
  std::vector<testhost::tCommand> Sent() const { return SentBy(FSession); }
  std::vector<testhost::tCommand> SentBy(uint32_t Session) const {
    std::vector<testhost::tCommand> Result;
    for (const auto& Command : FHost.Commands())
      if (Command.Session == Session && Session != 0) Result.push_back(Command);
    return Result;
  }
  std::vector<testhost::tCommand> SentWithCode(uint32_t Code) const {
    std::vector<testhost::tCommand> Result;
    for (const auto& Command : Sent())
      if (Command.Code == Code) Result.push_back(Command);
    return Result;
  }
  // The codes of the session's commands without the bookkeeping of every
  // state change (log lines, published information, parameter queries)
  // unless asked for.
  std::vector<uint32_t> Codes(bool WithBookkeeping = false) const {
    std::vector<uint32_t> Result;
    for (const auto& Command : Sent()) {
      const bool Bookkeeping = Command.Code == cmd::kWriteLog ||
                               Command.Code == cmd::kPublishSessionInfo ||
                               Command.Code == cmd::kGetParam;
      if (WithBookkeeping || !Bookkeeping) Result.push_back(Command.Code);
    }
    return Result;
  }
  // The session's commands as readable steps, without the bookkeeping of
  // state changes: "StartTimer(120000)", "KillTimer(2)", "ChanDisconnect(5,21)",
  // "ChanRelease(5)", "Request50003(13)", tariffing requests by name.
  std::vector<std::string> Trace() const {
    std::vector<std::string> Steps;
    for (const auto& Command : Sent()) {
      const auto& R = Command.Record;
      const auto Int = [&R](std::size_t Offset) {
        return std::to_string(testhost::Get<int32_t>(R, Offset));
      };
      switch (Command.Code) {
        case cmd::kStartTimer:
          Steps.push_back("StartTimer(" + std::to_string(testhost::Get<int32_t>(R, 5)) + ")");
          break;
        case cmd::kKillTimer:
          Steps.push_back("KillTimer(" + std::to_string(testhost::Get<uint32_t>(R, 9)) + ")");
          break;
        case cmd::kChanDisconnect:
          Steps.push_back("ChanDisconnect(" + Int(4) + "," + Int(8) + ")");
          break;
        case cmd::kChanRelease:
          Steps.push_back("ChanRelease(" + Int(4) + ")");
          break;
        case cmd::kChanPlay:
          Steps.push_back("ChanPlay(" + Int(4) + ")");
          break;
        case cmd::kChanCmd08:
          Steps.push_back("ChanCmd08(" + Int(4) + ")");
          break;
        case cmd::kChanMakeCall:
          Steps.push_back("ChanMakeCall");
          break;
        case cmd::kPluginRequest:
          Steps.push_back("PluginRequest");
          break;
        case cmd::kRequest50003:
          Steps.push_back("Request50003(" + Int(4) + ")");
          break;
        case cmd::kNotifyClosed:
          Steps.push_back("NotifyClosed");
          break;
        case cmd::kTarOpenSession:
          Steps.push_back("TarOpenSession");
          break;
        case cmd::kTarAuthorize:
          Steps.push_back("TarAuthorize");
          break;
        case cmd::kTarGetEntranceEntry:
          Steps.push_back("TarGetEntranceEntry");
          break;
        case cmd::kTarCreateMTRService:
          Steps.push_back("TarCreateMTRService");
          break;
        case cmd::kTarStartService:
          Steps.push_back("TarStartService");
          break;
        case cmd::kTarFixService:
          Steps.push_back("TarFixService");
          break;
        case cmd::kTarCloseService:
          Steps.push_back("TarCloseService");
          break;
        case cmd::kTarCloseSession:
          Steps.push_back("TarCloseSession");
          break;
        case cmd::kWriteLog:
        case cmd::kPublishSessionInfo:
        case cmd::kGetParam:
          break;
        default: {
          char Code[16];
          std::snprintf(Code, sizeof Code, "0x%08X", static_cast<unsigned>(Command.Code));
          Steps.push_back(Code);
        }
      }
    }
    return Steps;
  }
  // The session's log lines, in order.
  std::vector<std::string> Logs() const { return LogsOf(FSession); }
  std::vector<std::string> LogsOf(uint32_t Session) const {
    std::vector<std::string> Lines;
    for (const auto& Command : SentBy(Session))
      if (Command.Code == cmd::kWriteLog)
        Lines.push_back(FieldText(CopyRecord<tLogRec>(Command.Record.data()).Line, 265));
    return Lines;
  }
  // Whether a log line contains Text.
  bool Logged(const std::string& Text, uint32_t Session = 0) const {
    for (const auto& Line : LogsOf(Session ? Session : FSession))
      if (Line.find(Text) != std::string::npos) return true;
    return false;
  }
  // The information texts published, in order.
  std::vector<std::string> Published() const {
    std::vector<std::string> Texts;
    for (const auto& Command : SentWithCode(cmd::kPublishSessionInfo))
      Texts.push_back(reinterpret_cast<const char*>(Command.Record.data()) + 4);
    return Texts;
  }
  // The id the host gave the most recent StartTimer of this interval.
  uint32_t TimerOf(int32_t IntervalMs) const {
    uint32_t Id = 0;
    for (const auto& [Interval, Given] : FTimers)
      if (Interval == IntervalMs) Id = Given;
    return Id;
  }
  // The ids of the timers this session asked to kill, in order.
  std::vector<uint32_t> KilledTimers() const {
    std::vector<uint32_t> Ids;
    for (const auto& Command : SentWithCode(cmd::kKillTimer))
      Ids.push_back(CopyRecord<tTimerRec>(Command.Record.data()).TimerId);
    return Ids;
  }
  // Whether the session has been destroyed (the host was told).
  bool Destroyed() const { return !SentWithCode(cmd::kNotifyClosed).empty(); }
  void ClearCommands() { FHost.ClearCommands(); }

  // A normal call from its opening up to the seizure of the out node
  // (psSeizeOutChannel): incoming call for kCallNode with Number, setup
  // reply kSetup, tariff session, authorization, entrance reply.
  void CallUpToSeizure(const std::string& Number = "123") {
    ASSERT_NE(0u, Open());
    Deliver(msg::kChanIncomingCall, IncomingCall(kCallNode, Number));
    Deliver(msg::kPluginReply, SetupReply(kSetup));
    Deliver(msg::kTarOpenSession, OpenSessionReply());
    Deliver(msg::kTarAuthorize, AuthorizeReply());
    Deliver(msg::kTarGetEntranceEntry, EntranceReply());
  }

  testhost::tTestHost FHost{kModule};
  uint32_t FSession = 0;
  std::map<int32_t, std::vector<uint8_t>> FParams;
  uint32_t FNextTimerId = 0;
  std::vector<std::pair<int32_t, uint32_t>> FTimers;  // interval and id of every timer started

  // The scripted host's answer; a test that installs its own hook calls it
  // first.
  void Answer(const testhost::tCommand& Command, void* Record, int32_t& Result) {
    if (!Record) return;
    switch (Command.Code) {
      case cmd::kGetParam: {
        const auto Query = CopyRecord<tParamQuery>(Record);
        const auto Found = FParams.find(Query.Number);
        if (Found == FParams.end()) {
          Result = 1;
          return;
        }
        const std::size_t Count = std::min<std::size_t>(
            Found->second.size(), Query.BufferSize < 0 ? 0 : Query.BufferSize);
        // Module and host share one 32-bit address space.
        if (Count > 0)
          std::memcpy(reinterpret_cast<void*>(static_cast<uintptr_t>(Query.Buffer)),
                      Found->second.data(), Count);
        return;
      }
      case cmd::kStartTimer: {
        const uint32_t Id = ++FNextTimerId;
        const int32_t Interval = CopyRecord<tTimerRec>(Record).Interval;
        FTimers.emplace_back(Interval, Id);
        std::memcpy(static_cast<uint8_t*>(Record) + offsetof(tTimerRec, TimerId), &Id, 4);
        return;
      }
      case cmd::kTarOpenSession: {
        if (Result != 2) return;  // a refused request is given no session
        const int64_t Id = kTarSessionID;
        std::memcpy(static_cast<uint8_t*>(Record) + offsetof(tTarHeader, TarSessionID), &Id, 8);
        return;
      }
      default:
        return;
    }
  }
};

}  // namespace transittest
