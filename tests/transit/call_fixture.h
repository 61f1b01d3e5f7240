// The second half of a transit call through the exports: the out node,
// the tariff service, redirected calls. On top of the transit fixture:
//
// - a virtual clock exported by the test program (virtual_clock.cpp), so
//   that every date-time the module writes is known and time passes only
//   when a test says so;
// - a trace of the session's commands rendered as short texts with the
//   fields that matter, the timers named by the id the host gave them;
// - replies built from the request the session sent, as the tariffing
//   subsystem completes it;
// - steps that carry a call from the seizure of the out node onwards.
//
// Field offsets are written out as numbers: they are the boundary's, and
// a test reading them through the module's own structures could not see
// a structure that has them wrong.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/transit/transit_fixture.h"
#include "tests/transit/virtual_clock.h"

namespace transittest {

// 09/12/2025 12:00:00 local time.
inline constexpr double kClockBase = 46000.5;
inline constexpr int32_t kServiceID = 77;
inline constexpr int32_t kProcTime = 7;
// Prefix of the log lines once the call has its tariff session, service
// and out node (tarID is kTarSessionID in decimal).
inline const std::string kFullPrefix = "[Node=5,Ses=41,tarID=30064775732,svcID=77,outNode=150] ";

inline std::string Hex(uint32_t Value) {
  char Text[16];
  std::snprintf(Text, sizeof Text, "%X", Value);
  return Text;
}

// The fixture's setup with extra lines at the end of its incoming and
// outgoing group (a key written again replaces the first).
inline std::string SetupWith(const std::string& IncomingExtra,
                             const std::string& OutgoingExtra = "") {
  std::string Setup = kSetup;
  const std::size_t Outgoing = Setup.find("[Outgoing_1]");
  Setup.insert(Outgoing, IncomingExtra);
  return Setup + OutgoingExtra;
}

// The redirect data of a call handed over with its tariff session, whose
// batch is asked for with request id 0; the call's variables do not matter
// before the batch.
inline std::vector<uint8_t> RedirectAskingForTheBatch() {
  std::vector<uint8_t> Record = testhost::MakeRecord(50);
  testhost::Put<int32_t>(Record, 4, 50);
  testhost::Put<int64_t>(Record, 16, kTarSessionID);
  testhost::Put<int32_t>(Record, 46, 0);
  return Record;
}

class CallTest : public TransitTest {
 protected:
  void SetUp() override {
    SetVirtualClock(kClockBase);
    TransitTest::SetUp();
  }

  // ---- Time ----
  static double Now() { return VirtualNow(); }
  static void Advance(int32_t Ms) { AdvanceVirtualClock(Ms); }

  // ---- The trace ----
  // Position in the host's command list; traces and log lists start there.
  std::size_t Mark() const { return FHost.Commands().size(); }

  // The session's commands from Mark on, without log lines, published
  // information and parameter queries.
  std::vector<std::string> Trace(std::size_t From = 0) const {
    std::vector<std::string> Lines;
    const auto All = FHost.Commands();
    uint32_t TimerId = 0;
    for (std::size_t I = 0; I < All.size(); ++I) {
      const auto& Command = All[I];
      // The fixture's host numbers the timers in the order they start.
      if (Command.Code == cmd::kStartTimer) ++TimerId;
      if (I < From || Command.Session != FSession) continue;
      const std::string Line = Render(Command, TimerId);
      if (!Line.empty()) Lines.push_back(Line);
    }
    return Lines;
  }

  // The session's log lines from Mark on.
  std::vector<std::string> LogsFrom(std::size_t From) const {
    std::vector<std::string> Lines;
    const auto All = FHost.Commands();
    for (std::size_t I = From; I < All.size(); ++I)
      if (All[I].Session == FSession && All[I].Code == cmd::kWriteLog)
        Lines.push_back(FieldText(reinterpret_cast<const char*>(All[I].Record.data()) + 12, 265));
    return Lines;
  }

  // The last record the session sent with this code.
  std::vector<uint8_t> LastSent(uint32_t Code) const {
    const auto Sent = SentWithCode(Code);
    return Sent.empty() ? std::vector<uint8_t>{} : Sent.back().Record;
  }

  // ---- Replies ----
  // The last request of RequestCode as the tariffing subsystem returns it.
  std::vector<uint8_t> ReplyTo(uint32_t RequestCode,
                               const std::function<void(std::vector<uint8_t>&)>& Fill = {},
                               int32_t Failed = 0, int32_t ErrorCode = 0) const {
    std::vector<uint8_t> Reply = LastSent(RequestCode);
    EXPECT_FALSE(Reply.empty()) << "no request " << Hex(RequestCode);
    if (Reply.size() < 48) return Reply;
    testhost::Put<int32_t>(Reply, 24, ErrorCode);
    testhost::Put<int32_t>(Reply, 28, Failed);
    testhost::Put<int32_t>(Reply, 40, kProcTime);
    if (Fill) Fill(Reply);
    return Reply;
  }
  std::vector<uint8_t> CreateReply(int32_t Amount, int32_t FixPeriod, double TermTime,
                                   int32_t Failed = 0, int32_t ErrorCode = 0) const {
    return ReplyTo(
        cmd::kTarCreateMTRService,
        [&](std::vector<uint8_t>& R) {
          testhost::Put<int32_t>(R, 1166, kServiceID);
          testhost::Put<int32_t>(R, 1170, FixPeriod);
          testhost::Put<double>(R, 1174, TermTime);
          testhost::Put<int32_t>(R, 1182, Amount);
        },
        Failed, ErrorCode);
  }
  std::vector<uint8_t> StartReply(int32_t Amount, double TermTime, int32_t Failed = 0,
                                  int32_t ErrorCode = 0) const {
    return ReplyTo(
        cmd::kTarStartService,
        [&](std::vector<uint8_t>& R) {
          testhost::Put<double>(R, 1178, TermTime);
          testhost::Put<int32_t>(R, 1186, Amount);
        },
        Failed, ErrorCode);
  }
  std::vector<uint8_t> FixReply(int32_t Amount, double TermTime, int32_t Failed = 0,
                                int32_t ErrorCode = 0) const {
    return ReplyTo(
        cmd::kTarFixService,
        [&](std::vector<uint8_t>& R) {
          testhost::Put<double>(R, 1110, TermTime);
          testhost::Put<int32_t>(R, 1118, Amount);
        },
        Failed, ErrorCode);
  }
  std::vector<uint8_t> ServiceClosedReply(int64_t Payment = 0, int32_t Currency = 643) const {
    return ReplyTo(cmd::kTarCloseService, [&](std::vector<uint8_t>& R) {
      testhost::Put<int64_t>(R, 1105, Payment);
      testhost::Put<int32_t>(R, 1113, Currency);
    });
  }
  std::vector<uint8_t> SessionClosedReply() const { return ReplyTo(cmd::kTarCloseSession); }

  // ---- Steps of a call ----
  // Opens the session and carries the call up to the make-call command
  // (psSeizeOutChannel) with the given setup and received number.
  void UpToSeizure(const std::string& Setup = kSetup, const std::string& Number = "123",
                   const std::string& OpenText = kDefaultOpenText) {
    ASSERT_NE(0u, Open(OpenText));
    Deliver(msg::kChanIncomingCall, IncomingCall(kCallNode, Number));
    Deliver(msg::kPluginReply, SetupReply(Setup));
    Deliver(msg::kTarOpenSession, OpenSessionReply());
    Deliver(msg::kTarAuthorize, AuthorizeReply());
    Deliver(msg::kTarGetEntranceEntry, EntranceReply());
  }
  // ... then the out node is seized and reports ready: TarCreateMTRService
  // is sent (psServiceCreation).
  void UpToServiceCreation(const std::string& Setup = kSetup, const std::string& Number = "123",
                           const std::string& OpenText = kDefaultOpenText) {
    UpToSeizure(Setup, Number, OpenText);
    Deliver(msg::kChanMakeCall, MakeCallResult(kOutNode));
    Deliver(msg::kChanReady, NodeEvent(kOutNode));
  }
  // ... the service is created with these seconds and the number is sent
  // (psNumberSending, no dial delay in the setup).
  void UpToNumberSending(const std::string& Setup = kSetup, int32_t Amount = 300,
                         int32_t FixPeriod = 60) {
    UpToServiceCreation(Setup);
    Deliver(msg::kTarCreateMTRService, CreateReply(Amount, FixPeriod, kClockBase + 0.25));
  }
  // ... the out node dials (psWaitAnswer).
  void UpToWaitAnswer(const std::string& Setup = kSetup, int32_t Amount = 300,
                      int32_t FixPeriod = 60) {
    UpToNumberSending(Setup, Amount, FixPeriod);
    Deliver(msg::kChanDialing, NodeEvent(kOutNode));
  }
  // ... answer, start reply granting Amount seconds, connection report
  // (psConversation without a timer).
  void UpToConversation(const std::string& Setup = kSetup, int32_t Amount = 300,
                        int32_t FixPeriod = 60) {
    UpToWaitAnswer(Setup, Amount, FixPeriod);
    Deliver(msg::kChanAnswer, NodeEvent(kOutNode));
    Deliver(msg::kTarStartService, StartReply(Amount, kClockBase + 0.25));
    Deliver(msg::kChanConnected, NodePair(kCallNode, kOutNode));
  }
  // One second of conversation: the clock moves on (host timers come a
  // little early or late), the tick timer (id 1, started first by Open)
  // fires.
  void Tick(int32_t Ms = 1000) {
    Advance(Ms);
    Deliver(msg::kTimer, TimerEvent(1));
  }
  // The tariffing subsystem answers the close requests: the session ends.
  void CloseReplies() {
    if (!SentWithCode(cmd::kTarCloseService).empty())
      Deliver(msg::kTarCloseService, ServiceClosedReply());
    Deliver(msg::kTarCloseSession, SessionClosedReply());
  }
  // The cause the call node was disconnected with; -1 when it was not.
  int32_t CallNodeCause() const {
    for (const auto& Command : SentWithCode(cmd::kChanDisconnect))
      if (testhost::Get<int32_t>(Command.Record, 4) == kCallNode)
        return testhost::Get<int32_t>(Command.Record, 8);
    return -1;
  }
  // The cause TarCloseService reported; -1 when none was sent.
  int32_t ServiceCloseCause() const {
    const auto Record = LastSent(cmd::kTarCloseService);
    return Record.empty() ? -1 : testhost::Get<int32_t>(Record, 64);
  }

 private:
  static std::string Text(const std::vector<uint8_t>& R, uint32_t Offset, uint32_t Size) {
    if (R.size() < Offset + Size) return "?";
    return FieldText(reinterpret_cast<const char*>(R.data()) + Offset, Size);
  }
  static std::string Int(const std::vector<uint8_t>& R, uint32_t Offset) {
    return std::to_string(testhost::Get<int32_t>(R, Offset));
  }

  static std::string Render(const testhost::tCommand& C, uint32_t TimerId) {
    const auto& R = C.Record;
    switch (C.Code) {
      case cmd::kWriteLog:
      case cmd::kPublishSessionInfo:
      case cmd::kGetParam:
        return {};
      case cmd::kStartTimer:
        return "StartTimer " + std::to_string(testhost::Get<int32_t>(R, 5)) +
               (testhost::Get<uint8_t>(R, 4) ? " periodic" : "") + " #" + std::to_string(TimerId);
      case cmd::kKillTimer:
        return "KillTimer #" + std::to_string(testhost::Get<uint32_t>(R, 9));
      case cmd::kChanRelease:
        return "ChanRelease " + Int(R, 4);
      case cmd::kChanCmd02:
        return "ChanCmd02 " + Int(R, 4);
      case cmd::kChanCmd03:
        return "ChanCmd03 " + Int(R, 4);
      case cmd::kChanCmd08:
        return "ChanCmd08 " + Int(R, 4);
      case cmd::kChanDisconnect:
        return "ChanDisconnect " + Int(R, 4) + " cause " + Int(R, 8);
      case cmd::kChanConnect:
        return "ChanConnect " + Int(R, 4) + " " + Int(R, 8);
      case cmd::kChanCmd0B:
        return "ChanCmd0B " + Int(R, 4) + " " + Int(R, 8);
      case cmd::kChanPlay: {
        std::string Line = "ChanPlay " + Int(R, 4);
        for (uint32_t I = 0; I < 32; ++I) {
          const int16_t Code = testhost::Get<int16_t>(R, 12 + 2 * I);
          if (Code != -1) Line += " " + std::to_string(Code);
        }
        return Line;
      }
      case cmd::kChanMakeCall:
        return "ChanMakeCall " + Int(R, 4) + " " + Text(R, 32, 69);
      case cmd::kChanDial:
        return "ChanDial " + Int(R, 4) + " " + Text(R, 16, 69);
      case cmd::kChanBridge:
        return "ChanBridge " + Int(R, 4) + " " + Int(R, 8) + " " + Text(R, 12, 69);
      case cmd::kPluginRequest:
        return "PluginRequest " + Text(R, 4, 65);
      case cmd::kTarOpenSession:
        return "TarOpenSession";
      case cmd::kTarAuthorize:
        return "TarAuthorize";
      case cmd::kTarGetEntranceEntry:
        return "TarGetEntranceEntry " + Text(R, 56, 65);
      case cmd::kTarCreateMTRService:
        return "TarCreateMTRService out " + Int(R, 1162) + " " + Text(R, 1190, 65);
      case cmd::kTarStartService:
        return "TarStartService svc " + Int(R, 48);
      case cmd::kTarFixService:
        return "TarFixService svc " + Int(R, 48) + " dur " + Int(R, 52);
      case cmd::kTarCloseService:
        return "TarCloseService svc " + Int(R, 48) + " dur " + Int(R, 52) + " cause " + Int(R, 64);
      case cmd::kTarCloseSession:
        return "TarCloseSession";
      case cmd::kRequest50003:
        return "Request50003 " + Int(R, 4);
      case cmd::kNotifyClosed:
        return "NotifyClosed";
      case cmd::kSendRedirectResult:
        return "SendRedirectResult " + std::to_string(testhost::Get<uint8_t>(R, 4)) + " " +
               Int(R, 5);
      case cmd::kSessionCmd09:
        return "SessionCmd09 " + Int(R, 8);
      default:
        return "command " + Hex(C.Code);
    }
  }
};

}  // namespace transittest
