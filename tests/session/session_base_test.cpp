// The session base: what construction takes from the open parameters, the
// database index, the closing order the host sees, the information text,
// the tariff and service ids kept from replies, and a redirected call.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "boundary/result_codes.h"
#include "session/command_codes.h"
#include "session/message_codes.h"
#include "session/message_records.h"
#include "session/record_access.h"
#include "session/tariff_records.h"
#include "tests/session/session_fixture.h"

namespace {

// Preset into detail words before a call. Deliver returns it when a handler answers rcOK without
// writing its detail, which makes an expected ecNone fail.
constexpr int32_t kUntouched = 0x5A5A5A5A;

// A scenario that answers the database index itself and adds its own mark
// to the tariff close, as a derived scenario may.
class tOwnAnswersSession : public tRecordingSession {
 public:
  using tRecordingSession::tRecordingSession;
  int32_t GetParam(int32_t Number, void* Buffer, int32_t& BufferSize, int32_t* ErrorCode) override {
    // 7 is the number under which the base asks for the database index. Answering it here keeps
    // that query from reaching the host; other numbers take the base's way.
    if (Number != 7) return tRecordingSession::GetParam(Number, Buffer, BufferSize, ErrorCode);
    const int32_t Value = 42;
    std::memcpy(Buffer, &Value, sizeof Value);
    return rcOK;
  }
  int32_t PrepareTarCloseSession(void* Record, int32_t* ErrorCode) override {
    // The base prepares the record first, so that nothing it writes can replace the mark.
    const int32_t Result = tRecordingSession::PrepareTarCloseSession(Record, ErrorCode);
    // The array has five bytes, and its terminator is copied along with the digits.
    const char Mark[] = "1234";
    std::memcpy(static_cast<char*>(Record) + offsetof(tTarCloseSessionRec, DialedDigits), Mark,
                sizeof Mark);
    return Result;
  }
};

using SessionBaseTest = SessionTest;

TEST_F(SessionBaseTest, OpenParametersNamingASectionBecomeVariables) {
  // The text mixes the line ends "\r\n", "\n" and "\r", and all three separate lines. InCall and
  // User lines become variables; Foo.Bar stays a parameter because its section is not a known one,
  // and incall.X because the section name is matched by case.
  auto Session = NewSession(
      "InCall.AON=123\r\nDBIndex=4\nFoo.Bar=1\rInCall.Name=a=b\r\nincall.X=1\r\nUser.Y=\r\nUser.Y="
      "7");
  EXPECT_EQ((std::vector<std::string>{"DBIndex=4", "Foo.Bar=1", "incall.X=1"}),
            Session->FParams.Lines());
  // Looking up a parameter ignores case, unlike the matching of section names.
  EXPECT_EQ("4", Session->FParams.GetValue("dbindex"));
  EXPECT_EQ("123", Session->FVariables.GetValue("InCall.AON"));
  // The first '=' ends the name, and later ones belong to the value.
  EXPECT_EQ("a=b", Session->FVariables.GetValue("InCall.Name"));
  // The earliest line decides: the empty one removes what the later set.
  EXPECT_FALSE(Session->FVariables.HasValue("User.Y"));
}

TEST_F(SessionBaseTest, DatabaseIndexIsAskedOnceAsTheHostReceivesItsSession) {
  // Set before the session is made, because the query goes out while NewSession runs.
  FHost.SetParam(7, 9);
  auto Session = NewSession("", 17);
  EXPECT_EQ(9, Session->FDBIndex);
  ASSERT_EQ(std::vector<int32_t>{7}, FHost.ParamNumbers());
  const tHostCall& Query = FHost.FCalls.front();
  EXPECT_EQ(Session->Handle(), Query.Session);
  EXPECT_EQ(17, Query.SessionACT);
  EXPECT_EQ(0, Query.ContextA);
  // No message has been handled yet, and the context words then are 0 and -1.
  EXPECT_EQ(-1, Query.ContextB);
  EXPECT_EQ(nullptr, Query.Detail);
  // The query offers a 4-byte buffer, the size of the int32_t index.
  EXPECT_EQ(4, Get<int32_t>(Query.Record, offsetof(tParamQuery, BufferSize)));
  // Fresh session state besides.
  EXPECT_FALSE(Session->TarSessionOpen());
  EXPECT_FALSE(Session->ServiceExists());
  EXPECT_EQ(0, Session->FTarSessionData);
  EXPECT_FALSE(Session->FNoTariffClose);
}

TEST_F(SessionBaseTest, DatabaseIndexIsZeroWhenTheHostHasNone) {
  FHost.RefuseParam(7, rcError, 5);
  // Each temporary session is gone at the end of its statement. A refused query and a missing
  // callback both leave the index at 0.
  EXPECT_EQ(0, NewSession()->FDBIndex);
  EXPECT_EQ(0, NewSession("", 1, nullptr)->FDBIndex);
}

TEST_F(SessionBaseTest, DatabaseIndexComesFromTheMostDerivedGetParam) {
  // A virtual call made in the base constructor would not reach this class's GetParam, so 42 shows
  // that the query is made once the whole object exists.
  auto Session = NewSession<tOwnAnswersSession>();
  EXPECT_EQ(42, Session->FDBIndex);
  EXPECT_TRUE(FHost.FCalls.empty());
}

TEST_F(SessionBaseTest, DestructionClosesAnOpenTariffSessionThenTellsTheHost) {
  auto Session = NewSession<tOwnAnswersSession>();
  // Low half -1 with a high half counts as open.
  Session->FTarSessionID = JoinHalves(-1, 5);
  Session->FContextA = 3;
  Session.reset();
  // The order matters: the tariff session is closed while the host still knows the session, and
  // the closing notice comes last. No clearing was needed before, since this scenario answers the
  // index query without the host.
  ASSERT_EQ((std::vector<uint32_t>{cmd::kTarCloseSession, cmd::kNotifyClosed}), FHost.Codes());
  const auto Close = LoadRecord<tTarCloseSessionRec>(FHost.FCalls[0].Record.data());
  EXPECT_EQ(sizeof(tTarCloseSessionRec), FHost.FCalls[0].Record.size());
  EXPECT_EQ(1, FieldValue(Close.Header.Mode));
  EXPECT_EQ(JoinHalves(-1, 5), FieldValue(Close.Header.TarSessionID));
  // The mark can be there only if the close is sent while the derived part of the object still
  // exists; from the base destructor the virtual call would end in the base version.
  EXPECT_STREQ("1234", Close.DialedDigits);  // the scenario's own preparation
  EXPECT_EQ(nullptr, FHost.FCalls[0].Detail);
  const tHostCall& Notify = FHost.FCalls[1];
  EXPECT_FALSE(Notify.HadRecord);
  EXPECT_EQ(3, Notify.ContextA);
  EXPECT_EQ(0, Notify.ContextB);
  EXPECT_EQ(nullptr, Notify.Detail);
}

TEST_F(SessionBaseTest, DestructionSendsOnlyWhatItMust) {
  {
    auto Session = NewSession();
    // Cleared just before the closing brace destroys the session, so that what remains is what
    // destruction sent.
    FHost.FCalls.clear();
  }
  EXPECT_EQ(std::vector<uint32_t>{cmd::kNotifyClosed}, FHost.Codes());
  {
    auto Session = NewSession();
    Session->FTarSessionID = 8;
    // This flag holds back the tariff close although id 8 is open; the closing notice still goes
    // out.
    Session->FNoTariffClose = true;
    FHost.FCalls.clear();
  }
  EXPECT_EQ(std::vector<uint32_t>{cmd::kNotifyClosed}, FHost.Codes());
  {
    auto Session = NewSession();
    Session->FTarSessionID = 8;
    // With the callback taken away, neither the tariff close nor the notice can be sent, in spite
    // of the open id.
    Session->FCallback = nullptr;
    FHost.FCalls.clear();
  }
  EXPECT_TRUE(FHost.FCalls.empty());
}

TEST_F(SessionBaseTest, AFailingHostStillHearsOfTheClosedSession) {
  auto Session = NewSession();
  Session->FTarSessionID = 8;
  FHost.FCalls.clear();
  // The fake host records a command before it throws, so both codes are listed. The exception from
  // the first command must not keep the second from going out.
  FHost.FThrow = true;
  Session.reset();
  EXPECT_EQ((std::vector<uint32_t>{cmd::kTarCloseSession, cmd::kNotifyClosed}), FHost.Codes());
}

TEST_F(SessionBaseTest, InformationTextAndItsBufferRules) {
  auto Session = NewSession("", 17);
  char Handle[16];
  std::snprintf(Handle, sizeof Handle, "0x%08X", static_cast<unsigned>(Session->Handle()));
  const std::string Text =
      std::string("Scenario=Recording Scenario\r\nHandle=") + Handle + "\r\nSessionACT=17";
  // The size passed in and out counts the terminating zero as well as the text.
  const uint32_t Needed = static_cast<uint32_t>(Text.size()) + 1;

  // The eight extra '#' bytes lie beyond the size given, and one that changed would show a write
  // past the end.
  std::vector<char> Buffer(Needed + 8, '#');
  uint32_t Size = Needed;
  int32_t Detail = kUntouched;
  EXPECT_EQ(rcOK, Session->GetSessionInfo(Buffer.data(), &Size, &Detail));
  EXPECT_EQ(Text, std::string(Buffer.data()));
  EXPECT_EQ('#', Buffer[Needed]);
  EXPECT_EQ(Needed, Size);
  EXPECT_EQ(ecNone, Detail);

  std::vector<char> Small(Needed, '#');
  // One byte too few: the call fails, leaves the buffer untouched with no partial text, and puts
  // the size it needs into Size.
  Size = Needed - 1;
  EXPECT_EQ(rcError, Session->GetSessionInfo(Small.data(), &Size, &Detail));
  EXPECT_EQ(ecBufferTooSmall, Detail);
  EXPECT_EQ(Needed, Size);
  EXPECT_EQ(std::vector<char>(Needed, '#'), Small);

  // A null buffer with size 0 serves to ask for the needed size. The call still answers rcError,
  // so a caller must look at Size and not at the result.
  Size = 0;
  EXPECT_EQ(rcError, Session->GetSessionInfo(nullptr, &Size, nullptr));
  EXPECT_EQ(Needed, Size);
  // A large size does not make up for a null buffer, and a null size pointer is refused even with
  // a good buffer.
  Size = 4096;
  EXPECT_EQ(rcError, Session->GetSessionInfo(nullptr, &Size, nullptr));
  EXPECT_EQ(rcError, Session->GetSessionInfo(Buffer.data(), nullptr, &Detail));
  EXPECT_EQ(ecBufferTooSmall, Detail);
}

// Tariff replies as the host sends them.
template <typename tReply>
std::vector<uint8_t> Reply(int64_t TarSessionID, int32_t Failed) {
  // Offsets within tTarHeader fit the whole reply only because the reply begins with that header,
  // so tReply must be such a record.
  auto Bytes = BytesOf(EmptyRecord<tReply>());
  Put(Bytes, offsetof(tTarHeader, TarSessionID), TarSessionID);
  Put(Bytes, offsetof(tTarHeader, Failed), Failed);
  return Bytes;
}

int32_t Deliver(tRecordingSession& Session, uint32_t Code, std::vector<uint8_t>& Record) {
  int32_t Detail = kUntouched;
  // The context words 0 and -1 are the ones a fresh session holds.
  const int32_t Result = Session.Dispatch(Code, Record.data(), 0, -1, &Detail);
  // Folds two values into one: the detail when the handler answered rcOK, otherwise the failing
  // result. An expected ecNone therefore checks both at once.
  return Result == rcOK ? Detail : Result;
}

TEST_F(SessionBaseTest, OpenSessionReplyKeepsTheIdOnlyWhenItSucceeded) {
  auto Session = NewSession();
  // The failed reply carries a plausible id and data of 5, so keeping either would show in the
  // checks below. Handling such a reply is itself a success, hence ecNone.
  auto Failed = Reply<tTarOpenSessionRec>(0x123456789, 1);
  Put<int32_t>(Failed, offsetof(tTarOpenSessionRec, TarSessionData), 5);
  EXPECT_EQ(ecNone, Deliver(*Session, msg::kTarOpenSession, Failed));
  EXPECT_FALSE(Session->TarSessionOpen());
  EXPECT_EQ(0, Session->FTarSessionData);

  auto Good = Reply<tTarOpenSessionRec>(0x123456789, 0);
  Put<int32_t>(Good, offsetof(tTarOpenSessionRec, TarSessionData), 5);
  auto Short = Good;
  // The bytes are all still there and just the size word is one short; the handler must go by that
  // word.
  Put<uint32_t>(Short, 0, sizeof(tTarOpenSessionRec) - 1);
  EXPECT_EQ(rcError, Deliver(*Session, msg::kTarOpenSession, Short));
  EXPECT_FALSE(Session->TarSessionOpen());
  EXPECT_EQ(ecNone, Deliver(*Session, msg::kTarOpenSession, Good));
  EXPECT_EQ(0x123456789, Session->FTarSessionID);
  EXPECT_EQ(5, Session->FTarSessionData);
}

TEST_F(SessionBaseTest, ServiceIdIsKeptFromCreationAndForgottenWhenItsOwnIsClosed) {
  auto Session = NewSession();
  auto Created = Reply<tTarCreateMTRServiceRec>(0, 1);
  // With -2 the widening to 64 bits becomes visible: taken as unsigned it is 0xFFFFFFFE, with its
  // sign carried over it would stay -2.
  Put<int32_t>(Created, offsetof(tTarCreateMTRServiceRec, ServiceID), -2);
  Deliver(*Session, msg::kTarCreateMTRService, Created);
  EXPECT_FALSE(Session->ServiceExists());  // a failed creation keeps none
  // The same record with the failure flag cleared, so the flag alone makes the difference.
  Put<int32_t>(Created, offsetof(tTarHeader, Failed), 0);
  Deliver(*Session, msg::kTarCreateMTRService, Created);
  // The id is 32 bits: the high half is 0, not the sign.
  EXPECT_EQ(0xFFFFFFFE, Session->FServiceID);
  EXPECT_TRUE(Session->ServiceExists());

  auto Closed = Reply<tTarCloseServiceRec>(0, 1);  // the failure flag is not looked at
  Put<int32_t>(Closed, offsetof(tTarCloseServiceRec, ServiceID), 7);
  Deliver(*Session, msg::kTarCloseService, Closed);
  EXPECT_EQ(0xFFFFFFFE, Session->FServiceID);  // another service
  // The closing id has to be widened in the same way as the created one, or -2 would not match the
  // stored 0xFFFFFFFE.
  Put<int32_t>(Closed, offsetof(tTarCloseServiceRec, ServiceID), -2);
  Deliver(*Session, msg::kTarCloseService, Closed);
  // -1 in the full 64 bits stands for no service.
  EXPECT_EQ(-1, Session->FServiceID);
}

TEST_F(SessionBaseTest, CloseSessionReplyForgetsTheTariffSessionWhenItSucceeded) {
  auto Session = NewSession();
  Session->FTarSessionID = 77;
  auto Closed = Reply<tTarCloseSessionRec>(77, 1);
  // The reply names the open session but reports failure, so 77 is kept until a reply with the
  // flag cleared arrives.
  Deliver(*Session, msg::kTarCloseSession, Closed);
  EXPECT_EQ(77, Session->FTarSessionID);
  Put<int32_t>(Closed, offsetof(tTarHeader, Failed), 0);
  Deliver(*Session, msg::kTarCloseSession, Closed);
  EXPECT_FALSE(Session->TarSessionOpen());
}

// A redirect record carrying Packed as its variables text.
std::vector<uint8_t> Redirect(const std::string& Packed) {
  auto Head = EmptyRecord<tRedirectRec>();
  // The offset counts from the start of the record, and the text follows the fixed part directly.
  // TextLength is the number of characters without a terminator.
  Head.TextOffset = sizeof(tRedirectRec);
  Head.TextLength = static_cast<int32_t>(Packed.size());
  Head.TarSessionID = JoinHalves(-1, 3);
  Head.TarSessionData = 12;
  return RecordWithTail(Head, Packed.data(), Packed.size());
}

TEST_F(SessionBaseTest, RedirectedCallLoadsItsVariablesAndIsNotTakenOverByTheBase) {
  auto Session = NewSession("InCall.Category=3\r\nInCall.AON=5");
  auto Message = Redirect("InCall=414F4E3D39");  // AON=9
  uint32_t Code = msg::kRedirectIn;
  int32_t Detail = kUntouched;
  // The variables are loaded before ProcessRedirect is asked, so the session keeps them even
  // though the base then declines the call.
  EXPECT_EQ(rcError, Session->Dispatch(Code, Message.data(), 0, -1, &Detail));
  EXPECT_EQ(ecNotSupported, Detail);
  // AON from the opening text, 5, is replaced by the redirect's 9, while Category, which the
  // redirect does not name, keeps its 3.
  EXPECT_EQ("9", Session->FVariables.GetValue("InCall.AON"));
  EXPECT_EQ("3", Session->FVariables.GetValue("InCall.Category"));
  // Entry 0 is the handler the message reached, and entry 1 is ProcessRedirect, called from inside
  // it with the same record.
  ASSERT_EQ(2u, Session->FHandled.size());
  EXPECT_EQ("ProcessRedirect", Session->FHandled[1].Name);
  EXPECT_EQ(Message.data(), Session->FHandled[1].Record);
}

TEST_F(SessionBaseTest, RedirectWhoseTextIsNotInsideTheRecordLoadsNothing) {
  struct tCase {
    const char* Name;
    uint32_t Size;
    int32_t TextOffset;
    int32_t TextLength;
  };
  const std::string Packed = "InCall=414F4E3D39";
  const int32_t Length = static_cast<int32_t>(Packed.size());
  const uint32_t Whole = sizeof(tRedirectRec) + Packed.size();
  // Each row breaks one bound. In the last, 50 + 0x7FFFFFFF is 0x80000031, which is negative as a
  // signed 32-bit number and would pass a plain comparison with the record size.
  const tCase Cases[] = {
      {"record too short", sizeof(tRedirectRec) - 1, 50, 0},
      {"text one past the end", Whole - 1, 50, Length},
      {"offset past the end", Whole, static_cast<int32_t>(Whole), 1},
      {"negative offset", Whole, -4, 4},
      {"length wraps", Whole, 50, 0x7FFFFFFF},
  };
  for (const tCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    auto Session = NewSession();
    auto Message = Redirect(Packed);
    // The record starts out sound; its size word at offset 0 and the two text fields are then
    // replaced by the row's values.
    Put(Message, 0, Case.Size);
    Put(Message, offsetof(tRedirectRec, TextOffset), Case.TextOffset);
    Put(Message, offsetof(tRedirectRec, TextLength), Case.TextLength);
    uint32_t Code = msg::kRedirectIn;
    int32_t Detail = kUntouched;
    EXPECT_EQ(rcError, Session->Dispatch(Code, Message.data(), 0, -1, &Detail));
    EXPECT_EQ(ecBufferTooSmall, Detail);
    EXPECT_FALSE(Session->FVariables.HasValue("InCall.AON"));
    EXPECT_EQ(1u, Session->FHandled.size());  // ProcessRedirect never ran
  }
}

TEST_F(SessionBaseTest, RedirectDataGivesTheTariffSession) {
  auto Session = NewSession();
  auto Message = Redirect("");
  EXPECT_EQ(rcOK, Session->FillRedirectData(Message.data(), nullptr));
  EXPECT_EQ(JoinHalves(-1, 3), Session->FTarSessionID);
  EXPECT_EQ(12, Session->FTarSessionData);
  // Put back to -1, so that the last check shows neither refused call below stored an id.
  Session->FTarSessionID = -1;
  auto Short = Record(sizeof(tRedirectRec) - 1);
  int32_t Detail = kUntouched;
  EXPECT_EQ(rcError, Session->FillRedirectData(Short.data(), &Detail));
  EXPECT_EQ(ecBufferTooSmall, Detail);
  EXPECT_EQ(rcError, Session->FillRedirectData(nullptr, nullptr));
  EXPECT_FALSE(Session->TarSessionOpen());
}

}  // namespace
