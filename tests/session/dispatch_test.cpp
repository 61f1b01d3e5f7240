// Dispatch: every code of the message table reaches its handler with the
// record and, for channel events, the context words; codes outside the
// table are left alone; the length rules of the base handlers hold.
#include <string>
#include <vector>

#include "boundary/result_codes.h"
#include "session/message_codes.h"
#include "session/message_records.h"
#include "session/tariff_records.h"
#include "tests/session/session_fixture.h"

namespace {

// Sends message codes through a session's Dispatch and checks what comes back: the code variable,
// the result, the Detail word and the handler calls that the test session records in FHandled. One
// route table drives both the routing test and the null-record test; a second table holds the
// smallest record each checking handler accepts. Dispatch takes the code by reference and zeroes
// it once consumed, so every call works on a local copy. The table-driven tests make a new session
// per row, because a handler leaves entries in FHandled and a close also sets FFinished.
constexpr int32_t kUntouched = 0x5A5A5A5A;

// Handler is the name the test session records for the call. Channel marks the rows whose record
// pointer and context words are compared as well.
struct tRoute {
  uint32_t Code;
  const char* Handler;
  bool Channel;
};

// Two codes, kClose and kShutdown, share the Close handler. A row added here also enters the
// null-record test below, so a handler with a length rule must be skipped there and listed in
// Rules.
const tRoute kRoutes[] = {
    {msg::kClose, "Close", false},
    {msg::kSessionEvent02, "OnSessionEvent02", false},
    {msg::kSessionEvent03, "OnSessionEvent03", false},
    {msg::kRedirectIn, "OnRedirectIn", false},
    {msg::kSessionEvent05, "OnSessionEvent05", false},
    {msg::kMessageBatch, "OnMessageBatch", false},
    {msg::kPluginReply, "OnPluginReply", false},
    {msg::kSessionInfoRequest, "OnSessionInfoRequest", false},
    {msg::kSessionEvent09, "OnSessionEvent09", false},
    {msg::kSessionEvent0A, "OnSessionEvent0A", false},
    {msg::kSessionEvent0B, "OnSessionEvent0B", false},
    {msg::kShutdown, "Close", false},
    {msg::kTimer, "OnTimer", false},
    {msg::kChanIncomingCall, "OnChanIncomingCall", true},
    {msg::kChanDigit, "OnChanDigit", true},
    {msg::kChanHolded, "OnChanHolded", true},
    {msg::kChanEvent04, "OnChanEvent04", true},
    {msg::kChanOffline, "OnChanOffline", true},
    {msg::kChanAON, "OnChanAON", true},
    {msg::kChanDialing, "OnChanDialing", true},
    {msg::kChanBusy, "OnChanBusy", true},
    {msg::kChanFree, "OnChanFree", true},
    {msg::kChanAnswer, "OnChanAnswer", true},
    {msg::kChanConnected, "OnChanConnected", true},
    {msg::kChanError, "OnChanError", true},
    {msg::kChanMakeCall, "OnChanMakeCall", true},
    {msg::kChanEvent0E, "OnChanEvent0E", true},
    {msg::kChanEvent0F, "OnChanEvent0F", true},
    {msg::kChanReady, "OnChanReady", true},
    {msg::kChanEvent11, "OnChanEvent11", true},
    {msg::kChanEvent12, "OnChanEvent12", true},
    {msg::kChanEvent13, "OnChanEvent13", true},
    {msg::kChanBridged, "OnChanBridged", true},
    {msg::kTarOpenSession, "OnTarOpenSession", false},
    {msg::kTarAuthorize, "OnTarAuthorize", false},
    {msg::kTarReply15, "OnTarReply15", false},
    {msg::kTarGetEntranceEntry, "OnTarGetEntranceEntry", false},
    {msg::kTarReply1A, "OnTarReply1A", false},
    {msg::kTarReply1B, "OnTarReply1B", false},
    {msg::kTarCreateMTRService, "OnTarCreateMTRService", false},
    {msg::kTarStartService, "OnTarStartService", false},
    {msg::kTarFixService, "OnTarFixService", false},
    {msg::kTarCloseService, "OnTarCloseService", false},
    {msg::kTarCloseSession, "OnTarCloseSession", false},
    {msg::kTarReply64, "OnTarReply64", false},
    {msg::kAuxEvent1, "OnAuxEvent1", false},
    {msg::kAuxEvent2, "OnAuxEvent2", false},
    {msg::kAuxEvent3, "OnAuxEvent3", false},
    {msg::kAuxEvent4, "OnAuxEvent4", false},
};

using DispatchTest = SessionTest;

TEST_F(DispatchTest, EveryCodeOfTheTableReachesItsHandlerAndIsConsumed) {
  // Long enough for every length rule; the timer id and the redirect's
  // empty text are what the base reads.
  auto Message = Record(2048);
  // A nonzero id stands out from the zero fill of the rest of the record.
  Put<uint32_t>(Message, offsetof(tTimerMsg, TimerId), 99);
  for (const tRoute& Route : kRoutes) {
    SCOPED_TRACE(Route.Handler);
    auto Session = NewSession();
    uint32_t Code = Route.Code;
    // The two context words differ, so swapping them on the way to a handler would fail the test.
    // The null Detail shows that a caller may leave it out.
    Session->Dispatch(Code, Message.data(), 11, 22, nullptr);
    EXPECT_EQ(0u, Code);
    // front() on an empty vector is undefined, so a missing call has to end the test here.
    ASSERT_GE(Session->FHandled.size(), 1u);
    const tHandled& Handled = Session->FHandled.front();
    EXPECT_EQ(Route.Handler, Handled.Name);
    if (Route.Channel) {
      EXPECT_EQ(Message.data(), Handled.Record);
      EXPECT_EQ(11, Handled.ContextA);
      EXPECT_EQ(22, Handled.ContextB);
    }
    if (Route.Code == msg::kTimer) {
      EXPECT_EQ(99u, Handled.TimerId);
    }
    // Only the redirect goes on to ProcessRedirect.
    const std::size_t Expected = Route.Code == msg::kRedirectIn ? 2 : 1;
    EXPECT_EQ(Expected, Session->FHandled.size());
    // The std::string makes this a comparison of characters; two const char pointers would compare
    // addresses. Both rows routed to Close must finish the session, and no other row may.
    EXPECT_EQ(Route.Handler == std::string("Close"), Session->FFinished);
  }
}

TEST_F(DispatchTest, CodesOutsideTheTableAreLeftAsTheyCame) {
  // Below, between and past each family's codes, and a family's high
  // half with the low half of another's route.
  const uint32_t Codes[] = {0,          0x10010000, 0x1001000D, 0x1001FFFF, 0x10020000,
                            0x10020002, 0x10030000, 0x10030015, 0x10040001, 0x10040003,
                            0x10040062, 0x10040065, 0x1004FFFF, 0x10050002, 0x10060000,
                            0x10060005, 0x10070014, 0x20010001, 0xFFFFFFFF};
  auto Session = NewSession();
  // Drops whatever creating the session sent to the host, so that the final check covers the
  // dispatches alone.
  FHost.FCalls.clear();
  auto Message = Record(2048);
  for (const uint32_t Original : Codes) {
    uint32_t Code = Original;
    // Starting from a marker value proves that Dispatch itself stores ecNone, even for a code it
    // doesn't know.
    int32_t Detail = kUntouched;
    EXPECT_EQ(rcOK, Session->Dispatch(Code, Message.data(), 1, 2, &Detail));
    EXPECT_EQ(Original, Code);
    EXPECT_EQ(ecNone, Detail);
  }
  EXPECT_TRUE(Session->FHandled.empty());
  EXPECT_TRUE(FHost.FCalls.empty());
}

TEST_F(DispatchTest, LengthRulesOfTheBaseHandlers) {
  struct tRule {
    uint32_t Code;
    uint32_t MinSize;
  };
  const tRule Rules[] = {
      {msg::kTimer, sizeof(tTimerMsg)},
      {msg::kRedirectIn, sizeof(tRedirectRec)},
      {msg::kSessionEvent0B, kSessionEvent0BSize},
      {msg::kTarOpenSession, sizeof(tTarOpenSessionRec)},
      {msg::kTarAuthorize, sizeof(tTarAuthorizeRec)},
      {msg::kTarReply15, sizeof(tTarRequest15Rec)},
      {msg::kTarGetEntranceEntry, sizeof(tTarGetEntranceEntryRec)},
      {msg::kTarReply1A, sizeof(tTarGetEntranceEntryRec)},
      {msg::kTarReply1B, kTarRequest1BMinSize},
      {msg::kTarCreateMTRService, sizeof(tTarCreateMTRServiceRec)},
      {msg::kTarStartService, sizeof(tTarStartServiceRec)},
      {msg::kTarFixService, sizeof(tTarFixServiceRec)},
      {msg::kTarCloseService, sizeof(tTarCloseServiceRec)},
      {msg::kTarCloseSession, sizeof(tTarCloseSessionRec)},
  };
  for (const tRule& Rule : Rules) {
    SCOPED_TRACE(testing::Message() << std::hex << Rule.Code);
    auto Session = NewSession();
    for (const bool Null : {true, false}) {
      // One byte under the limit, with the size word saying so too. Together with the exact-size
      // record below, this pins the limit: MinSize - 1 is refused and MinSize accepted.
      auto Short = Record(Rule.MinSize - 1);
      uint32_t Code = Rule.Code;
      int32_t Detail = kUntouched;
      EXPECT_EQ(rcError, Session->Dispatch(Code, Null ? nullptr : Short.data(), 0, -1, &Detail));
      EXPECT_EQ(ecBufferTooSmall, Detail);
    }
    auto Enough = Record(Rule.MinSize);
    uint32_t Code = Rule.Code;
    int32_t Detail = kUntouched;
    const int32_t Result = Session->Dispatch(Code, Enough.data(), 0, -1, &Detail);
    if (Rule.Code == msg::kRedirectIn) {
      // The Detail alone is compared here, since ecNotSupported in place of ecBufferTooSmall
      // already shows that the length check was passed.
      EXPECT_EQ(ecNotSupported, Detail);  // accepted, then not taken over
    } else {
      EXPECT_EQ(rcOK, Result);
      EXPECT_EQ(ecNone, Detail);
    }
  }
}

TEST_F(DispatchTest, TimerRecordIsCheckedBeforeTheHandler) {
  auto Session = NewSession();
  // The test counts on 11 bytes being less than sizeof(tTimerMsg).
  auto Short = Record(11);
  uint32_t Code = msg::kTimer;
  EXPECT_EQ(rcError, Session->Dispatch(Code, Short.data(), 0, -1, nullptr));
  // A refused record still consumes the code: zero means that the code was recognised, not that
  // its handling succeeded.
  EXPECT_EQ(0u, Code);
  EXPECT_TRUE(Session->FHandled.empty());
}

TEST_F(DispatchTest, CloseAndSessionEvent3AnswerZeroWhateverTheHandlerSays) {
  auto Session = NewSession();
  Session->FOverrideResult = true;
  Session->FResult = rcError;
  for (const uint32_t Original : {msg::kSessionEvent03, msg::kClose}) {
    uint32_t Code = Original;
    EXPECT_EQ(rcOK, Session->Dispatch(Code, nullptr, 0, -1, nullptr));
  }
  // The counterpart to the loop: the same scripted rcError comes through here, which proves the
  // override works and that the zeros above are Dispatch's doing. It also relies on handlers still
  // being reached after kClose on this session.
  uint32_t Code = msg::kSessionEvent02;
  EXPECT_EQ(rcError, Session->Dispatch(Code, nullptr, 0, -1, nullptr));
}

TEST_F(DispatchTest, BaseHandlersThatCheckNothingAcceptANullRecord) {
  for (const tRoute& Route : kRoutes) {
    // Skips the handlers that check a length, already covered by Rules. The shift keeps the high
    // half of the code, so 0x10040062 gives 0x1004 and that whole family is left out, kTarReply64
    // included; it gets its own check after the loop.
    if (Route.Code == msg::kTimer || Route.Code == msg::kRedirectIn ||
        Route.Code == msg::kSessionEvent0B || (Route.Code >> 16) == 0x1004)
      continue;
    SCOPED_TRACE(Route.Handler);
    auto Session = NewSession();
    uint32_t Code = Route.Code;
    int32_t Detail = kUntouched;
    EXPECT_EQ(rcOK, Session->Dispatch(Code, nullptr, 0, -1, &Detail));
    EXPECT_EQ(ecNone, Detail);
  }
  // The reply to request 0x64 is refused without a look at its record.
  auto Session = NewSession();
  uint32_t Code = msg::kTarReply64;
  int32_t Detail = kUntouched;
  EXPECT_EQ(rcError, Session->Dispatch(Code, nullptr, 0, -1, &Detail));
  // ecNone sets this refusal apart from a failed length check, which would report ecBufferTooSmall
  // for the null record.
  EXPECT_EQ(ecNone, Detail);
}

}  // namespace
