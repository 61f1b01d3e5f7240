// The command path: no callback, a failing or throwing host, the values a
// wrapper takes back from the record the host completed, and the code-list
// rules of ChanPlay.
#include <string>
#include <vector>

#include "boundary/result_codes.h"
#include "session/command_codes.h"
#include "session/command_records.h"
#include "session/record_access.h"
#include "session/tariff_records.h"
#include "tests/session/session_fixture.h"

namespace {

// Preset into a detail word before a call, so that a later check of the word proves the call wrote
// it.
constexpr int32_t kUntouched = 0x5A5A5A5A;

// Writes Value at Offset of the command record, then answers Result with
// Detail.
template <typename T>
auto Writes(std::size_t Offset, T Value, int32_t Result, int32_t Detail = 0) {
  // The capture is by value because FAnswer runs the lambda after Writes has returned and its
  // parameters are gone.
  return [=](const tHostCall&, void* Record, int32_t* DetailOut) {
    // The field is written whatever Result is, so a test can pair a written value with a failing
    // result and see whether the wrapper still takes it.
    WriteField<T>(Record, static_cast<uint32_t>(Offset), Value);
    // DetailOut is null when the command went out without a detail word; Detail is then dropped.
    if (DetailOut) *DetailOut = Detail;
    return Result;
  };
}

using HostCommandsTest = SessionTest;

TEST_F(HostCommandsTest, WithoutACallbackNothingIsSent) {
  // The null third argument leaves the session without a callback. FHost exists all the same, and
  // its empty call list at the end shows that no command reached it.
  auto Session = NewSession("", 1, nullptr);
  int32_t Detail = kUntouched;
  EXPECT_EQ(rcError, Session->ChanRelease(3, &Detail));
  EXPECT_EQ(ecNoCallback, Detail);
  EXPECT_EQ(rcError, Session->CallHost(cmd::kSessionCmd05, nullptr, nullptr));
  // The timer start answers an exception where every other command errs.
  uint32_t TimerId = 5;
  // Reset because the release above left ecNoCallback here, the very value the next check expects.
  Detail = kUntouched;
  EXPECT_EQ(rcException, Session->StartTimer(TimerId, 100, false, &Detail));
  EXPECT_EQ(ecNoCallback, Detail);
  // A failed start clears the 5 passed in, so a caller cannot go on with a stale id. The out node
  // below behaves differently and keeps its 4.
  EXPECT_EQ(0u, TimerId);
  int32_t OutNode = 4;
  EXPECT_EQ(rcError, Session->ChanMakeCall(1, OutNode, 0, 0, "1", 1, 1, 1, "r", &Detail));
  EXPECT_EQ(ecNoCallback, Detail);
  EXPECT_EQ(4, OutNode);
  Session->NotifyClosed();
  EXPECT_TRUE(FHost.FCalls.empty());
}

TEST_F(HostCommandsTest, AThrowingHostIsCaughtAndTheSessionGoesOn) {
  auto Session = NewSession();
  // Set after the session is built, because opening a session already queries the host for a
  // parameter.
  FHost.FThrow = true;
  int32_t Detail = kUntouched;
  EXPECT_EQ(rcException, Session->ChanConnect(1, 2, &Detail));
  EXPECT_EQ(ecException, Detail);
  uint32_t TimerId = 5;
  // StartTimer gives the same pair, rcException with ecNoCallback, for a host that throws as for
  // none at all, so its answer does not tell the two apart.
  EXPECT_EQ(rcException, Session->StartTimer(TimerId, 100, true, &Detail));
  EXPECT_EQ(ecNoCallback, Detail);
  EXPECT_EQ(0u, TimerId);
  int32_t OutNode = -1;
  EXPECT_EQ(rcException, Session->ChanMakeCall(1, OutNode, 0, 0, "1", 1, 1, 1, "", &Detail));
  EXPECT_EQ(ecException, Detail);
  Session->NotifyClosed();  // swallowed
  FHost.FThrow = false;
  EXPECT_EQ(rcOK, Session->ChanConnect(1, 2, &Detail));
}

TEST_F(HostCommandsTest, HostResultsAndDetailsPassThroughUnread) {
  auto Session = NewSession();
  FHost.FAnswer = [](const tHostCall&, void*, int32_t* Detail) {
    if (Detail) *Detail = 0x4000012;
    return 12345;
  };
  int32_t Detail = 0;
  EXPECT_EQ(12345, Session->ChanDial(1, 0, 0, "1", &Detail));
  EXPECT_EQ(0x4000012, Detail);
}

TEST_F(HostCommandsTest, MakeCallDetailIsTheRecordsErrorFieldAndTheOutNodeComesBack) {
  auto Session = NewSession();
  FHost.FAnswer = [](const tHostCall& Call, void* Record, int32_t* Detail) {
    // The detail word the host is given lies inside the record.
    EXPECT_EQ(static_cast<char*>(Record) + offsetof(tMakeCallRec, ErrorCode),
              reinterpret_cast<char*>(Detail));
    // Call.Record is the copy taken before this answer runs, so the 6 found here is the caller's
    // OutNode on its way to the host.
    EXPECT_EQ(6, Get<int32_t>(Call.Record, offsetof(tMakeCallRec, OutNode)));
    *Detail = 0x4000033;
    // This goes into the live record, not the copy. The wrapper reads it back after the call, so 6
    // goes out and 9 returns even though the result is rcError.
    WriteField<int32_t>(Record, offsetof(tMakeCallRec, OutNode), 9);
    return rcError;
  };
  int32_t OutNode = 6;
  int32_t Detail = 0;
  EXPECT_EQ(rcError, Session->ChanMakeCall(1, OutNode, 0, 0, "1", 1, 1, 1, "r", &Detail));
  EXPECT_EQ(0x4000033, Detail);
  EXPECT_EQ(9, OutNode);
  // A host that writes nothing leaves the field as the module built it.
  FHost.FAnswer = nullptr;
  // The 9 from the call before goes out and comes back unchanged, while the old detail 0x4000033
  // gives way to the 0 in the new record's error field.
  EXPECT_EQ(rcOK, Session->ChanMakeCallShort(1, OutNode, 0, 0, "1", 1, 1, 1, &Detail));
  EXPECT_EQ(0, Detail);
  EXPECT_EQ(9, OutNode);
}

TEST_F(HostCommandsTest, AnswersAreTakenBackAsEachWrapperSays) {
  auto Session = NewSession();
  // Timer id and the answers of 0x14 and 0x1E: whatever the result.
  uint32_t TimerId = 0;
  FHost.FAnswer = Writes<uint32_t>(offsetof(tTimerRec, TimerId), 42, rcError);
  EXPECT_EQ(rcError, Session->StartTimer(TimerId, 10, false, nullptr));
  EXPECT_EQ(42u, TimerId);
  FHost.FAnswer = nullptr;
  // TimerId enters this call holding 42, so the 0 afterwards shows that the wrapper does not keep
  // the caller's earlier value.
  EXPECT_EQ(rcOK, Session->StartTimer(TimerId, 10, false, nullptr));
  EXPECT_EQ(0u, TimerId);  // the host wrote none

  int32_t Answer = 0;
  FHost.FAnswer = Writes<int32_t>(offsetof(tChanCmd14Rec, Answer), 7, rcError);
  Session->ChanCmd14(Answer, 1, 2, 0, nullptr);
  EXPECT_EQ(7, Answer);
  FHost.FAnswer = Writes<int32_t>(offsetof(tChanCmd1ERec, Answer), 8, rcPending);
  Session->ChanCmd1E(Answer, 1, 2, 3, nullptr);
  EXPECT_EQ(8, Answer);

  // ChanCmd0C gives its value back only with flag 0.
  int32_t Value = 1;
  const int32_t Values[] = {4};
  FHost.FAnswer = Writes<int32_t>(offsetof(tChanCmd0CHead, Value), 55, rcError);
  // The host writes 55 and fails on both calls, so the flag alone decides: with 1 the caller keeps
  // its 1, with 0 it gets 55.
  Session->ChanCmd0C(Value, 1, Values, nullptr);
  EXPECT_EQ(1, Value);
  Session->ChanCmd0C(Value, 0, Values, nullptr);
  EXPECT_EQ(55, Value);

  // Request50003 and TarQuery: only on rcOK.
  Answer = 0;
  // rcPending does not count as success here: the 9 stays in the record and the caller keeps 0.
  FHost.FAnswer = Writes<int32_t>(offsetof(tRequest50003Rec, Answer), 9, rcPending);
  Session->Request50003(1, &Answer, nullptr);
  EXPECT_EQ(0, Answer);
  FHost.FAnswer = Writes<int32_t>(offsetof(tRequest50003Rec, Answer), 9, rcOK);
  Session->Request50003(1, &Answer, nullptr);
  EXPECT_EQ(9, Answer);
  // A null answer pointer is accepted even when the host succeeds and has written a value.
  EXPECT_EQ(rcOK, Session->Request50003(1, nullptr, nullptr));
  FHost.FAnswer = Writes<int32_t>(offsetof(tTarQueryRec, Answer), 10, rcError);
  // Answer still holds 9 from the request above, so an unchanged 9 means the 10 of the failed
  // query was dropped.
  Session->TarQuery(Answer, nullptr);
  EXPECT_EQ(9, Answer);
  FHost.FAnswer = Writes<int32_t>(offsetof(tTarQueryRec, Answer), 10, rcOK);
  Session->TarQuery(Answer, nullptr);
  EXPECT_EQ(10, Answer);
}

TEST_F(HostCommandsTest, CommandsCarryTheContextOfTheMessageBeingHandled) {
  auto Session = NewSession();
  // Drops the parameter query made at opening, so that indexes 0 to 2 below are the three commands
  // of this test.
  FHost.FCalls.clear();
  Session->FContextA = 11;
  Session->FContextB = 22;
  uint32_t TimerId = 0;
  Session->ChanRelease(1, nullptr);
  Session->StartTimer(TimerId, 1, false, nullptr);
  Session->NotifyClosed();
  ASSERT_EQ(3u, FHost.FCalls.size());
  EXPECT_EQ(22, FHost.FCalls[0].ContextB);
  for (const tHostCall& Call : FHost.FCalls) EXPECT_EQ(11, Call.ContextA);
  // The channel command carries both context words; the timer start and the closing notice carry
  // FContextA but send 0 in place of FContextB.
  EXPECT_EQ(0, FHost.FCalls[1].ContextB);
  EXPECT_EQ(0, FHost.FCalls[2].ContextB);
}

TEST_F(HostCommandsTest, PlayListRules) {
  auto Session = NewSession();
  FHost.FCalls.clear();
  int32_t Detail = kUntouched;
  // An empty list and a null one are refused alike, before the host is called, and a null detail
  // pointer is allowed.
  EXPECT_EQ(rcError, Session->ChanPlay(1, "", 0, &Detail));
  EXPECT_EQ(ecBufferTooSmall, Detail);
  EXPECT_EQ(rcError, Session->ChanPlay(1, nullptr, 0, nullptr));
  EXPECT_TRUE(FHost.FCalls.empty());

  // 33 codes: the first 32 go, with the warning preset for the host.
  std::string List;
  // Gives "1,2,...,33"; the trailing comma is then removed so that no empty entry follows the last
  // code.
  for (int I = 1; I <= 33; ++I) List += std::to_string(I) + ",";
  List.pop_back();
  int32_t SeenByHost = kUntouched;
  // The handler reads the detail word and leaves it alone. The warning must therefore have been
  // there before the call, and it reaches the caller because nothing overwrote it.
  FHost.FAnswer = [&](const tHostCall&, void*, int32_t* DetailIn) {
    if (DetailIn) SeenByHost = *DetailIn;
    return rcOK;
  };
  Detail = kUntouched;
  EXPECT_EQ(rcOK, Session->ChanPlay(1, List.c_str(), 0, &Detail));
  EXPECT_EQ(ecListTruncated, SeenByHost);
  EXPECT_EQ(ecListTruncated, Detail);
  ASSERT_EQ(1u, FHost.FCalls.size());
  const auto Sent = LoadRecord<tChanCmdRec>(FHost.FCalls[0].Record.data());
  // Codes travel as 16-bit values in list order: slot 0 holds 1, the last slot holds 32, and 33 is
  // the one left out.
  for (std::size_t I = 0; I < kSoundCodes; ++I)
    EXPECT_EQ(static_cast<int16_t>(I + 1), FieldValue(Sent.Codes[I]));
}

TEST_F(HostCommandsTest, MalformedSessionAndPluginRequestsSendNothing) {
  auto Session = NewSession();
  FHost.FCalls.clear();
  int32_t Detail = kUntouched;
  // A negative size is refused even with data present, and a positive size is refused without
  // data. Size 0 needs no data, and its record is the bare tPluginMsg with nothing after it.
  EXPECT_EQ(rcError, Session->PluginRequestData("P", -1, "x", &Detail));
  EXPECT_EQ(ecBufferTooSmall, Detail);
  EXPECT_EQ(rcError, Session->PluginRequestData("P", 4, nullptr, &Detail));
  EXPECT_TRUE(FHost.FCalls.empty());
  EXPECT_EQ(rcOK, Session->PluginRequestData("P", 0, nullptr, &Detail));
  EXPECT_EQ(sizeof(tPluginMsg), FHost.FCalls.at(0).Record.size());
}

}  // namespace
