// Tariff requests: the records the prepare operations build, the rules of
// the sends, and the parameter queries behind TarOpenSession.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "boundary/result_codes.h"
#include "session/command_codes.h"
#include "session/record_access.h"
#include "session/tariff_records.h"
#include "tests/session/session_fixture.h"

namespace {

// Detail variables start with this value, so a later comparison with ecNone or ecBufferTooSmall
// also proves that the operation wrote the detail.
constexpr int32_t kUntouched = 0x5A5A5A5A;
// Non-zero filler for buffers: a byte the operation clears reads 0, one it leaves alone still
// reads 0xAB.
constexpr uint8_t kDirt = 0xAB;

using tResult = std::pair<int32_t, int32_t>;  // result and detail

using tPrepare = int32_t (tAutoScenarioSession::*)(void*, int32_t*);
using tSend = int32_t (tAutoScenarioSession::*)(void*, int32_t, int32_t*);

// Builds an expected image: Fill sets just the fields that should differ from EmptyRecord, and the
// whole record is returned as bytes. A prepare operation that sets one field too many therefore
// fails the comparison as well.
template <typename T, typename tFill>
std::vector<uint8_t> Built(tFill Fill) {
  auto Record = EmptyRecord<T>();
  Fill(Record);
  return BytesOf(Record);
}

using TariffRequestsTest = SessionTest;

// Each row pairs a prepare operation with the full image it must leave in a dirty buffer. One
// session serves the rows in turn, so a value set on it before the loop may show up only in the
// images that name it, such as 77 in TarGetEntranceEntry.
TEST_F(TariffRequestsTest, PreparedRecordsByteForByte) {
  struct tRow {
    const char* Name;
    tPrepare Prepare;
    std::vector<uint8_t> Expected;
  };
  const tRow Rows[] = {
      {"TarRequest15", &tAutoScenarioSession::PrepareTarRequest15,
       BytesOf(EmptyRecord<tTarRequest15Rec>())},
      {"TarRequest03", &tAutoScenarioSession::PrepareTarRequest03,
       BytesOf(EmptyRecord<tTarRequest03Rec>())},
      {"TarGetEntranceEntry", &tAutoScenarioSession::PrepareTarGetEntranceEntry,
       Built<tTarGetEntranceEntryRec>([](auto& R) { R.TarSessionData = 77; })},
      {"TarAuthorize", &tAutoScenarioSession::PrepareTarAuthorize,
       Built<tTarAuthorizeRec>([](auto& R) {
         // SetUp installed FixedClock, so the time in the record equals kFixedNow exactly and can
         // be compared byte for byte.
         R.Time = kFixedNow;
         R.Value60 = -1;
         R.Kind = 1;
       })},
      {"TarCreateMTRService", &tAutoScenarioSession::PrepareTarCreateMTRService,
       Built<tTarCreateMTRServiceRec>([](auto& R) {
         R.Value52 = 12;
         R.Time = kFixedNow;
         R.OutNode = -1;
       })},
      {"TarStartService", &tAutoScenarioSession::PrepareTarStartService,
       Built<tTarStartServiceRec>([](auto& R) {
         // Taken from FServiceID, set below to JoinHalves(0x1234, 9): the record carries 0x1234
         // and the 9 is left out.
         R.ServiceID = 0x1234;
         R.Time = kFixedNow;
         R.OutNode = -1;
         R.Time68 = kFixedNow;
       })},
      {"TarFixService", &tAutoScenarioSession::PrepareTarFixService,
       Built<tTarFixServiceRec>([](auto& R) {
         R.ServiceID = 0x1234;
         R.Time = kFixedNow;
         R.Time65 = kFixedNow;
       })},
      {"TarCloseService", &tAutoScenarioSession::PrepareTarCloseService,
       Built<tTarCloseServiceRec>([](auto& R) {
         R.ServiceID = 0x1234;
         R.Time = kFixedNow;
       })},
      {"TarCloseSession", &tAutoScenarioSession::PrepareTarCloseSession,
       Built<tTarCloseSessionRec>([](auto& R) { R.Time = kFixedNow; })},
  };
  auto Session = NewSession();
  Session->FTarSessionData = 77;
  Session->FServiceID = JoinHalves(0x1234, 9);  // the low half is the service
  for (const tRow& Row : Rows) {
    SCOPED_TRACE(Row.Name);
    // Four bytes more than the record: they must still hold kDirt after the call, which catches a
    // write past the record's end.
    std::vector<uint8_t> Buffer(Row.Expected.size() + 4, kDirt);
    int32_t Detail = kUntouched;
    EXPECT_EQ(rcOK, ((*Session).*Row.Prepare)(Buffer.data(), &Detail));
    EXPECT_EQ(ecNone, Detail);
    EXPECT_EQ(Row.Expected, std::vector<uint8_t>(Buffer.begin(), Buffer.end() - 4));
    EXPECT_EQ(std::vector<uint8_t>(4, kDirt), std::vector<uint8_t>(Buffer.end() - 4, Buffer.end()));
    // Detail is ecNone from the call before, so ecBufferTooSmall must have been written for the
    // null buffer.
    EXPECT_EQ(rcError, ((*Session).*Row.Prepare)(nullptr, &Detail));
    EXPECT_EQ(ecBufferTooSmall, Detail);
  }
}

// These records are a fixed head plus two bytes per item. The operation reads the item count from
// the caller's buffer and derives the size from it, so a count of 3 gives Head + 6. A negative
// count or a null buffer is refused.
TEST_F(TariffRequestsTest, CountedRequestsAreSizedByTheCallersCount) {
  struct tRow {
    tPrepare Prepare;
    std::size_t CountAt;
    std::size_t Head;
  };
  const tRow Rows[] = {
      {&tAutoScenarioSession::PrepareTarRequest04, offsetof(tTarRequest04Head, Count),
       sizeof(tTarRequest04Head)},
      {&tAutoScenarioSession::PrepareTarRequest64, offsetof(tTarRequest64Head, Count),
       sizeof(tTarRequest64Head)},
  };
  auto Session = NewSession();
  for (const tRow& Row : Rows) {
    SCOPED_TRACE(Row.Head);
    // Room for the head, three items of two bytes and one guard byte, which sits at index Head +
    // 6.
    std::vector<uint8_t> Buffer(Row.Head + 2 * 3 + 1, kDirt);
    // The count has to be in place before the call, as it is the one input the operation takes
    // from the otherwise dirty buffer.
    Put<int32_t>(Buffer, Row.CountAt, 3);
    EXPECT_EQ(rcOK, ((*Session).*Row.Prepare)(Buffer.data(), nullptr));
    const uint32_t Size = static_cast<uint32_t>(Row.Head + 6);
    // The first four bytes hold the computed size, which is why the check for zeros starts at
    // index 4.
    EXPECT_EQ(Size, Get<uint32_t>(Buffer, 0));
    // Every byte of the record is cleared, the count's own included.
    for (std::size_t I = 4; I < Size; ++I) EXPECT_EQ(0, Buffer[I]) << I;
    EXPECT_EQ(kDirt, Buffer[Size]);

    std::vector<uint8_t> Negative(Row.Head, kDirt);
    Put<int32_t>(Negative, Row.CountAt, -1);
    // Kept to show that a refused count leaves the buffer exactly as it was: the refusal must come
    // before the size is written or anything is cleared.
    const auto Before = Negative;
    int32_t Detail = kUntouched;
    EXPECT_EQ(rcError, ((*Session).*Row.Prepare)(Negative.data(), &Detail));
    EXPECT_EQ(ecBufferTooSmall, Detail);
    EXPECT_EQ(Before, Negative);
    EXPECT_EQ(rcError, ((*Session).*Row.Prepare)(nullptr, nullptr));
  }
}

// Each send is tried with a record one byte too short, with null, without a tariff session and
// with one. MinSize is the smallest accepted length, so 47 fails where 48 passes, and 124 where
// 125 passes.
TEST_F(TariffRequestsTest, SendsCheckTheLengthHonourTheOpenSessionRuleAndStamp) {
  struct tRow {
    const char* Name;
    tSend Send;
    uint32_t Code;
    uint32_t MinSize;
    // True for requests that make sense only inside a tariff session: without one they report
    // success and the host is not called. The others go out with -1 as the session id.
    bool OpenSessionOnly;
  };
  const tRow Rows[] = {
      {"TarRequest03", &tAutoScenarioSession::TarRequest03, cmd::kTarRequest03, 48, true},
      {"TarRequest04", &tAutoScenarioSession::TarRequest04, cmd::kTarRequest04, 48, true},
      {"TarAuthorize", &tAutoScenarioSession::TarAuthorize, cmd::kTarAuthorize, 48, false},
      {"TarRequest15", &tAutoScenarioSession::TarRequest15, cmd::kTarRequest15, 48, false},
      {"TarGetEntranceEntry", &tAutoScenarioSession::TarGetEntranceEntry, cmd::kTarGetEntranceEntry,
       48, false},
      {"TarRequest1A", &tAutoScenarioSession::TarRequest1A, cmd::kTarRequest1A, 48, false},
      {"TarRequest1B", &tAutoScenarioSession::TarRequest1B, cmd::kTarRequest1B, 125, true},
      {"TarCreateMTRService", &tAutoScenarioSession::TarCreateMTRService, cmd::kTarCreateMTRService,
       48, false},
      {"TarStartService", &tAutoScenarioSession::TarStartService, cmd::kTarStartService, 48, false},
      {"TarFixService", &tAutoScenarioSession::TarFixService, cmd::kTarFixService, 48, false},
      {"TarCloseService", &tAutoScenarioSession::TarCloseService, cmd::kTarCloseService, 48, false},
      {"TarCloseSession", &tAutoScenarioSession::TarCloseSession, cmd::kTarCloseSession, 48, true},
      {"TarRequest64", &tAutoScenarioSession::TarRequest64, cmd::kTarRequest64, 69, true},
  };
  // Pending differs from the rcOK of a skipped send, so the result alone tells whether the host
  // was reached.
  FHost.FAnswer = [](const tHostCall&, void*, int32_t*) { return rcPending; };
  for (const tRow& Row : Rows) {
    SCOPED_TRACE(Row.Name);
    // A new session for each row, because the row later sets FTarSessionID and the next one must
    // start without it.
    auto Session = NewSession();
    // Cleared before the two refused sends and not after them, so the call counts below also prove
    // that neither the short nor the null record reached the host.
    FHost.FCalls.clear();
    int32_t Detail = kUntouched;
    auto Short = Record(Row.MinSize - 1);
    EXPECT_EQ(rcError, ((*Session).*Row.Send)(Short.data(), 1, &Detail));
    EXPECT_EQ(ecBufferTooSmall, Detail);
    EXPECT_EQ(rcError, ((*Session).*Row.Send)(nullptr, 1, &Detail));

    // No tariff session yet.
    auto Request = Record(Row.MinSize);
    // Reset because the refusals left ecBufferTooSmall here; a skipped send has to write ecNone
    // itself.
    Detail = kUntouched;
    const int32_t Result = ((*Session).*Row.Send)(Request.data(), 3, &Detail);
    if (Row.OpenSessionOnly) {
      EXPECT_EQ(rcOK, Result);
      EXPECT_EQ(ecNone, Detail);
      EXPECT_TRUE(FHost.FCalls.empty());
    } else {
      EXPECT_EQ(rcPending, Result);
      ASSERT_EQ(1u, FHost.FCalls.size());
      EXPECT_EQ(-1, Get<int64_t>(FHost.FCalls[0].Record, offsetof(tTarHeader, TarSessionID)));
    }

    // With one: stamped with the id and the mode.
    Session->FTarSessionID = JoinHalves(-1, 2);
    // Rows without the open-session rule already have one call recorded from the send above.
    FHost.FCalls.clear();
    EXPECT_EQ(rcPending, ((*Session).*Row.Send)(Request.data(), 3, nullptr));
    ASSERT_EQ(1u, FHost.FCalls.size());
    EXPECT_EQ(Row.Code, FHost.FCalls[0].Code);
    // The host gets the caller's own buffer, not a copy, so the stamp is made in place and an
    // answer written by the host lands with the caller.
    EXPECT_EQ(Request.data(), FHost.FCalls[0].RecordAddress);
    const auto Sent = LoadRecord<tTarHeader>(FHost.FCalls[0].Record.data());
    EXPECT_EQ(JoinHalves(-1, 2), FieldValue(Sent.TarSessionID));
    EXPECT_EQ(3, FieldValue(Sent.Mode));
  }
}

// The session takes its id from the record once the host has returned, whatever the result. The id
// prepared in the record goes out unchanged, unlike in the other sends, which overwrite it with
// FTarSessionID.
TEST_F(TariffRequestsTest, OpenSessionTakesTheIdTheRecordHoldsAfterTheCall) {
  auto Session = NewSession();
  auto Request = BytesOf(EmptyRecord<tTarOpenSessionRec>());
  Put<int64_t>(Request, offsetof(tTarHeader, TarSessionID), JoinHalves(-1, 5));
  Session->FTarSessionID = 99;  // not stamped into the request
  // Call.Record holds the bytes as they were sent, while Record points to the live buffer. The
  // first is checked for the prepared id, the second is given the host's id.
  FHost.FAnswer = [](const tHostCall& Call, void* Record, int32_t*) {
    EXPECT_EQ(JoinHalves(-1, 5), Get<int64_t>(Call.Record, offsetof(tTarHeader, TarSessionID)));
    WriteField<int64_t>(Record, offsetof(tTarHeader, TarSessionID), 0x0000000700000008);
    return rcOK;
  };
  EXPECT_EQ(rcOK, Session->TarOpenSession(Request.data(), 1, nullptr));
  EXPECT_EQ(0x0000000700000008, Session->FTarSessionID);

  // A refusal that leaves the prepared id in place: that id counts as open.
  Put<int64_t>(Request, offsetof(tTarHeader, TarSessionID), JoinHalves(-1, 5));
  FHost.FAnswer = [](const tHostCall&, void*, int32_t*) { return rcError; };
  EXPECT_EQ(rcError, Session->TarOpenSession(Request.data(), 1, nullptr));
  EXPECT_EQ(JoinHalves(-1, 5), Session->FTarSessionID);
  EXPECT_TRUE(Session->TarSessionOpen());

  // Too short: neither sent nor read.
  auto Short = Record(47);
  // Set back to -1 so that an id wrongly read from the short record would show.
  Session->FTarSessionID = -1;
  EXPECT_EQ(rcError, Session->TarOpenSession(Short.data(), 1, nullptr));
  EXPECT_EQ(rcError, Session->TarOpenSession(nullptr, 1, nullptr));
  EXPECT_EQ(-1, Session->FTarSessionID);
}

// Gives the fake host an answer for each parameter the preparation asks for. Parameters 10, 6, 5
// and 29 answer with their own number, so a value stored in the wrong field is noticed; 7 and 9
// answer with extra bits that must be masked off.
class OpenSessionPreparationTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    FHost.SetParam(7, 0x35);
    FHost.SetParam(8, std::vector<uint8_t>{'5', '5', '5', 0});
    FHost.SetParam(10, 10);
    FHost.SetParam(6, 6);
    FHost.SetParam(5, 5);
    FHost.SetParam(29, 29);
    FHost.SetParam(9, 7);
  }
  // Prepares with dirt in the buffer; returns the result and the detail.
  std::pair<int32_t, int32_t> Prepare(tAutoScenarioSession& Session) {
    // Filled again on each call, so a zero found in the record was written by this preparation and
    // is no remainder of an earlier one.
    FBuffer.assign(sizeof(tTarOpenSessionRec), kDirt);
    // Makes ParamNumbers list the queries of this preparation alone.
    FHost.FCalls.clear();
    int32_t Detail = kUntouched;
    const int32_t Result = Session.PrepareTarOpenSession(FBuffer.data(), &Detail);
    // Loaded whatever the result, so that tests can look at what a failed preparation left behind.
    FRecord = LoadRecord<tTarOpenSessionRec>(FBuffer.data());
    return {Result, Detail};
  }
  std::vector<uint8_t> FBuffer;
  tTarOpenSessionRec FRecord{};
};

// A complete preparation: the order of the queries, which of them pass a detail pointer, and where
// each answer ends up.
TEST_F(OpenSessionPreparationTest, QueriesInOrderAndFillsTheRecord) {
  auto Session = NewSession();
  EXPECT_EQ(tResult(rcOK, ecNone), Prepare(*Session));
  EXPECT_EQ((std::vector<int32_t>{7, 8, 10, 6, 5, 29, 9}), FHost.ParamNumbers());
  // The queries whose failure matters carry the caller's detail.
  const bool WithDetail[] = {false, false, true, false, true, true, true};
  for (std::size_t I = 0; I < std::size(WithDetail); ++I)
    EXPECT_EQ(WithDetail[I], FHost.FCalls[I].Detail != nullptr) << I;
  EXPECT_EQ(sizeof(tTarOpenSessionRec), FieldValue(FRecord.Header.Size));
  // 0x35 is 0011 0101 in binary; its low four bits give 5, which becomes the high half of the
  // prepared id. The low half stays -1.
  EXPECT_EQ(JoinHalves(-1, 5), FieldValue(FRecord.Header.TarSessionID));  // 0x35 AND 15
  EXPECT_EQ(kFixedNow, FieldValue(FRecord.Time));
  EXPECT_EQ(-1, FieldValue(FRecord.CallNode));
  EXPECT_STREQ("555", FRecord.CallingNumber);
  EXPECT_EQ(10, FieldValue(FRecord.Param10));
  EXPECT_EQ(6, FieldValue(FRecord.Param6));
  EXPECT_EQ(5, FieldValue(FRecord.Param5));
  EXPECT_EQ(29, FieldValue(FRecord.Param29));
  EXPECT_EQ(3, FieldValue(FRecord.Param9));  // lowest two bits of 7
  // Nothing was queried or set for this field or for InNumber, so both show that the dirt was
  // cleared.
  EXPECT_EQ(0, FieldValue(FRecord.TarSessionData));
  EXPECT_STREQ("", FRecord.InNumber);
}

// The first refused query stops the sequence, and its result and detail reach the caller
// unchanged. Anything but rcOK counts, rcPending included.
TEST_F(OpenSessionPreparationTest, AMissingParameterEndsThePreparationWithItsFailure) {
  auto Session = NewSession();
  FHost.RefuseParam(10, rcError, 0x777);
  EXPECT_EQ(tResult(rcError, 0x777), Prepare(*Session));
  EXPECT_EQ((std::vector<int32_t>{7, 8, 10}), FHost.ParamNumbers());
  // Zero rather than dirt: the record is cleared before the queries start, so fields not reached
  // are defined even after a failure.
  EXPECT_EQ(0, FieldValue(FRecord.Param6));
  EXPECT_EQ(0, FieldValue(FRecord.Param9));
  EXPECT_EQ(0, FieldValue(FRecord.Param29));
  EXPECT_EQ(0, FieldValue(FRecord.Param5));

  // Without this the second run would stop at 10 again and never get to 5.
  FHost.AllowParam(10);
  FHost.RefuseParam(5, rcPending, 0x555);
  EXPECT_EQ(tResult(rcPending, 0x555), Prepare(*Session));
  EXPECT_EQ((std::vector<int32_t>{7, 8, 10, 6, 5}), FHost.ParamNumbers());
  // Answers stored before the failure stay in the record.
  EXPECT_EQ(6, FieldValue(FRecord.Param6));
}

// Failures of queries 7 and 8 are tolerated: the preparation goes on, with 0 as the high half of
// the id and an empty calling number.
TEST_F(OpenSessionPreparationTest, CallingNumberAndDatabaseMayBeMissing) {
  auto Session = NewSession();
  FHost.RefuseParam(7, rcError, 1);
  FHost.RefuseParam(8, rcError, 1, {'9', '9', '9'});  // wrote, then failed
  EXPECT_EQ(rcOK, Prepare(*Session).first);
  EXPECT_EQ(JoinHalves(-1, 0), FieldValue(FRecord.Header.TarSessionID));
  // Built with an explicit length, so all 33 bytes are compared and not just those up to the first
  // zero. The 999 written before the failure must be gone.
  EXPECT_EQ(std::string(33, '\0'), std::string(FRecord.CallingNumber, 33));
}

// A scenario that answers one of the queries itself.
class tOwnParamSession : public tRecordingSession {
 public:
  using tRecordingSession::tRecordingSession;
  // Answers 29 without asking the host and passes the other numbers on. The value 1029 differs
  // from the fixture's 29, so the record shows who answered.
  int32_t GetParam(int32_t Number, void* Buffer, int32_t& BufferSize, int32_t* ErrorCode) override {
    if (Number != 29) return tRecordingSession::GetParam(Number, Buffer, BufferSize, ErrorCode);
    const int32_t Value = 1029;
    std::memcpy(Buffer, &Value, sizeof Value);
    return rcOK;
  }
};

// The preparation has to call the virtual GetParam, not the host directly. The host then sees the
// same order of queries with 29 left out.
TEST_F(OpenSessionPreparationTest, QueriesGoThroughTheScenariosOwnGetParam) {
  auto Session = NewSession<tOwnParamSession>();
  EXPECT_EQ(rcOK, Prepare(*Session).first);
  EXPECT_EQ((std::vector<int32_t>{7, 8, 10, 6, 5, 9}), FHost.ParamNumbers());
  EXPECT_EQ(1029, FieldValue(FRecord.Param29));
}

}  // namespace
