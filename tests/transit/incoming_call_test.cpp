// A transit call from its opening to the seizure of the out node, through
// the exports of a module carrying the scenario: the incoming call, the
// setup from the settings plug-in, digit collection, the tariff session,
// the authorization and the entrance recoding.
#include <gtest/gtest.h>

#include "tests/transit/transit_fixture.h"

namespace transittest {
namespace {

// Converts nothing itself: the _cp1251 suffix on its argument has done that. It wraps the
// resulting pointer in a std::string, so that a literal can be joined to it with +, which two
// character pointers do not allow.
std::string Cp(const char* Utf8Literal1251) { return Utf8Literal1251; }

// The setup with digit collection: the group waits 5000 ms for a number of
// six characters ("7" + five digits).
std::string CollectingSetup(bool IgnoreMask) {
  // The caller dials "123", which the setup turns into "7123". That fills the usual mask 7xxx at
  // once but is two characters short of 7xxxxx, so the session has to wait for digits.
  std::string Setup = kSetup;
  const std::string From = "Masks_1=7xxx\r\n";
  // The mask line must stand in kSetup exactly as in From. If it is missing, find gives npos and
  // replace throws std::out_of_range, so the test fails instead of running with a setup that
  // collects nothing.
  Setup.replace(Setup.find(From), From.size(),
                std::string("Masks_1=7xxxxx\r\nIncomingTimeOut=5000\r\nIgnoreMask=") +
                    (IgnoreMask ? "1" : "0") + "\r\n");
  return Setup;
}

// Checks one whole call twice over: first the order of its commands and timers, then the contents
// of the records behind them. The other tests vary one step of this path at a time.
TEST_F(TransitTest, NormalCallReachesTheSeizureOfAnOutNodeInOrder) {
  CallUpToSeizure("123");
  // Timer ids count up from 1 in the order of the starts. The 1000 ms timer is 1 and stays alive
  // throughout, while the state timer is 2 at first. Each later state sends its command, kills the
  // timer of the state before and starts its own, which is why KillTimer(2) stands before the
  // third start, the one that gets id 3.
  const std::vector<std::string> Expected = {
      "StartTimer(1000)",    "StartTimer(30000)",                       // Open
      "PluginRequest",       "KillTimer(2)",       "StartTimer(3000)",  // call info
      "ChanPlay(5)",         "TarOpenSession",     "KillTimer(3)",
      "StartTimer(120000)",                                               // setup
      "KillTimer(4)",        "StartTimer(120000)",                        //
      "TarAuthorize",        "KillTimer(5)",       "StartTimer(120000)",  // session
      "TarGetEntranceEntry", "KillTimer(6)",       "StartTimer(120000)",  // authorized
      "ChanMakeCall",        "KillTimer(7)",       "StartTimer(10000)",   // recoded
  };
  EXPECT_EQ(Expected, Trace());

  // The setup request: 0x01 and the parameters id, to the plug-in named.
  const auto Request = SentWithCode(cmd::kPluginRequest).at(0).Record;
  EXPECT_EQ(PluginReply(std::string("\x01") + kParamsID), Request);

  // The codes 1 and 2 are followed by -1 in the next place, so the third value is checked as well
  // as the two played.
  const auto Play = CopyRecord<tChanCmdRec>(SentWithCode(cmd::kChanPlay).at(0).Record.data());
  EXPECT_EQ(kCallNode, FieldValue(Play.Node));
  EXPECT_EQ(1, FieldValue(Play.Codes[0]));
  EXPECT_EQ(2, FieldValue(Play.Codes[1]));
  EXPECT_EQ(-1, FieldValue(Play.Codes[2]));

  // The local name hides the fixture's Open() for the rest of this test, so another session could
  // not be opened below this line without renaming it.
  const auto Open =
      CopyRecord<tTarOpenSessionRec>(SentWithCode(cmd::kTarOpenSession).at(0).Record.data());
  EXPECT_EQ(kCallNode, FieldValue(Open.CallNode));
  EXPECT_EQ("123", FieldText(Open.InNumber, sizeof Open.InNumber));
  EXPECT_EQ(1, FieldValue(Open.Header.Mode));
  // No session yet: low half none, high half the database index (3).
  EXPECT_EQ(JoinHalves(-1, 3), FieldValue(Open.Header.TarSessionID));

  const auto Authorize = SentWithCode(cmd::kTarAuthorize).at(0).Record;
  // The record is a head of 133 bytes and a block of 794, together 927. The size is asserted
  // before the head is copied out and byte 133 is read, since both would run past a shorter
  // record.
  ASSERT_EQ(927u, Authorize.size());
  const auto Head = CopyRecord<tTarAuthorizeRec>(Authorize.data());
  EXPECT_EQ(927u, FieldValue(Head.Header.Size));
  EXPECT_EQ(kTarSessionID, FieldValue(Head.Header.TarSessionID));
  EXPECT_EQ(0, FieldValue(Head.Value56));
  EXPECT_EQ(-1, FieldValue(Head.Value60));
  EXPECT_EQ(1, FieldValue(Head.Kind));
  EXPECT_EQ(794, FieldValue(Head.BlockLength));
  EXPECT_EQ(133, FieldValue(Head.BlockOffset));
  // Authorised by the A-number the tariff session gave.
  EXPECT_EQ("4950001122", FieldText(reinterpret_cast<const char*>(&Authorize[133]), 65));

  const auto Entrance = CopyRecord<tTarGetEntranceEntryRec>(
      SentWithCode(cmd::kTarGetEntranceEntry).at(0).Record.data());
  // The number to recode is the full "7123" with the leading 7, not the "123" that came with the
  // call.
  EXPECT_EQ("7123", FieldText(Entrance.Number, sizeof Entrance.Number));
  EXPECT_EQ(0x55, FieldValue(Entrance.TarSessionData));

  // The make call, byte for byte.
  auto MakeCall = EmptyRecord<tMakeCallRec>();
  // The expected record is built whole and compared as bytes, so a field not set here must hold
  // what EmptyRecord gives it. A new field in the command therefore has to be added here too.
  MakeCall.CallNode = kCallNode;
  MakeCall.CallerValue = 1;
  // The out node is still unknown when the call is made, hence -1; the index and category are -1
  // because this call's variables give neither.
  MakeCall.OutNode = -1;
  MakeCall.AONIndex = -1;
  MakeCall.Category = -1;
  // The limit of 63 characters is passed apart from the field size, so the text may be shorter
  // than the field could hold.
  CopyText(MakeCall.Number, sizeof MakeCall.Number, "7123", 63);
  MakeCall.Flag101 = 1;
  MakeCall.Flag102 = 1;
  CopyText(MakeCall.CallRootName, sizeof MakeCall.CallRootName, "Root", 63);
  EXPECT_EQ(BytesOf(MakeCall), SentWithCode(cmd::kChanMakeCall).at(0).Record);

  // The default entrance reply leaves the number as it is, so the dialled number and the tariff
  // number both equal the incoming one. Replies that change it have a test of their own below.
  EXPECT_TRUE(
      Logged("[Node=5,Ses=41,tarID=30064775732] Entrance: (InNumber=7123)->"
             "OutNumber=7123(TarifNumber=7123)"));
  EXPECT_TRUE(
      Logged("Incoming Call has Params[AuthType=0, Nodes=\"0-10\", Group=\"City\", "
             "InNumber=\"7123\"]"));
  EXPECT_TRUE(Logged("[Node=5,Ses=41,tarID=30064775732] TarOpenSesstion()->OK //ProcTime=7"));
  EXPECT_TRUE(Logged("StateChange(State=\"" + Cp("Захват исх. канала"_cp1251) + "\")"));
}

// Opening starts the two timers but neither logs nor publishes a state. The first publication
// comes with the incoming call, when the session moves on to waiting for the setup.
TEST_F(TransitTest, TheFirstStateIsEnteredSilentlyAndEveryRealChangeIsPublished) {
  ASSERT_NE(0u, Open());
  EXPECT_TRUE(Published().empty());
  EXPECT_FALSE(Logged("StateChange"));
  EXPECT_EQ((std::vector<std::string>{"StartTimer(1000)", "StartTimer(30000)"}), Trace());

  Deliver(msg::kChanIncomingCall, IncomingCall(kCallNode, "123"));
  ASSERT_EQ(1u, Published().size());
  const std::string Text = Published()[0];
  // The line breaks on both sides pin the whole line: without the last one, a longer state name
  // with the same beginning would match too.
  EXPECT_NE(std::string::npos,
            Text.find("\r\nState=" + Cp("Ожидание параметров сценария"_cp1251) + "\r\n"));
  EXPECT_NE(std::string::npos, Text.find("\r\nCALL_NODE=5\r\nOUT_NODE=-1\r\n"));
  // The size word counts the text, its zero and itself.
  const auto Record = SentWithCode(cmd::kPublishSessionInfo)[0].Record;
  EXPECT_EQ(Text.size() + 1 + 4, testhost::Get<uint32_t>(Record, 0));
  EXPECT_EQ(Text.size() + 1 + 4, Record.size());
}

// Each case runs in a session of its own on the same host. A character that is no hex digit stops
// the call before the setup request but keeps the digits read so far.
TEST_F(TransitTest, ReceivedNumbersBecomeDigitCodesUntilACharacterIsNoHexDigit) {
  struct tCase {
    const char* Number;
    bool Asked;         // the setup was asked for
    const char* Shown;  // the dialled digits at the end
  };
  // B is hex digit 11 and shows as "*", so "1B2" becomes "1*2". The blanks around 42 leave no
  // digits. In "12#" the 1 and 2 are kept, but no setup is asked for. An empty number is no error
  // and the setup is still requested.
  const tCase Cases[] = {{"105", true, "105"},
                         {"1B2", true, "1*2"},
                         {" 42 ", true, "42"},
                         {"12#", false, "12"},
                         {"", true, ""}};
  int32_t Act = kSessionACT;
  for (const tCase& Case : Cases) {
    SCOPED_TRACE(Case.Number);
    // Two keys are in use from here: Act addresses the events sent to the session, while the
    // returned Session picks out its commands and logs. The commands of earlier cases are not
    // cleared, so the search has to go by session.
    const uint32_t Session = FHost.Open(++Act, kScenario, kDefaultOpenText);
    ASSERT_NE(0u, Session);
    Deliver(msg::kChanIncomingCall, IncomingCall(kCallNode, Case.Number), 0, -1, Act);
    bool Asked = false;
    for (const auto& Command : SentBy(Session)) Asked |= Command.Code == cmd::kPluginRequest;
    EXPECT_EQ(Case.Asked, Asked);
    // The close comes before the digits are looked for, so the same check serves the call stopped
    // at "#" and those still waiting for their setup.
    Deliver(msg::kClose, {}, 0, -1, Act);
    EXPECT_TRUE(Logged(std::string("Digits dialed(DTMF=\"") + Case.Shown + "\")", Session));
  }
}

// The second call differs in node and number. The setup that follows still gives "7123", not
// "7999", which shows that the first call's digits were neither replaced nor added to.
TEST_F(TransitTest, ASecondIncomingCallIsIgnored) {
  ASSERT_NE(0u, Open());
  Deliver(msg::kChanIncomingCall, IncomingCall(kCallNode, "123"));
  ClearCommands();
  Deliver(msg::kChanIncomingCall, IncomingCall(7, "999"));
  EXPECT_TRUE(Sent().empty());
  Deliver(msg::kPluginReply, SetupReply(kSetup));
  EXPECT_TRUE(Logged("InNumber=\"7123\""));
}

TEST_F(TransitTest, PluginRepliesNotMeantForTheSessionChangeNothing) {
  ASSERT_NE(0u, Open());
  Deliver(msg::kChanIncomingCall, IncomingCall(kCallNode, "123"));
  // This and the next two replies are valid but for one field, so that each tests a single bound.
  // Here the length equals the whole record, and as the data begins behind the head, its end lies
  // past the record.
  auto PastRecord = SetupReply(kSetup);
  Put<int32_t>(PastRecord, offsetof(tPluginMsg, DataLength),
               static_cast<int32_t>(PastRecord.size()));
  auto OffsetPast = SetupReply(kSetup);
  // Adding the length of the setup text to this offset exceeds a signed 32-bit value: 16 bytes are
  // enough to reach 0x80000000. A bounds check that wrapped round would let it through.
  Put<int32_t>(OffsetPast, offsetof(tPluginMsg, DataOffset), 0x7FFFFFF0);
  auto NegativeLength = SetupReply(kSetup);
  Put<int32_t>(NegativeLength, offsetof(tPluginMsg, DataLength), -5);
  const std::vector<std::vector<uint8_t>> Replies = {
      SetupReply(kSetup, true, "OtherPlugin"),
      SetupReply(kSetup, true, "scnsettingsmanager"),  // letter case counts
      PluginReply(std::string("\x02\x01") + kSetup),   // carries no parameters
      PluginReply(""),
      PastRecord,
      OffsetPast,
      NegativeLength,
      Resized(SetupReply(kSetup), 40),  // too short for its own head
  };
  for (const auto& Reply : Replies) {
    ClearCommands();
    Deliver(msg::kPluginReply, Reply);
    EXPECT_EQ(std::vector<std::string>{}, Trace());
    // The debug line is written before the reply is examined, so it appears for a refused reply as
    // well. Comparing the whole list shows that nothing else is logged.
    EXPECT_EQ(std::vector<std::string>{"[Node=5,Ses=41] [DBG] Plugin Some Event"}, Logs());
  }
  // No record at all is refused, after the first line.
  ClearCommands();
  Deliver(msg::kPluginReply);
  EXPECT_EQ(std::vector<std::string>{"[Node=5,Ses=41] [DBG] Plugin Some Event"}, Logs());
  // The call still takes its setup.
  Deliver(msg::kPluginReply, SetupReply(kSetup));
  // The refused replies left the session waiting for its setup, so a valid one still opens the
  // tariff session, and does so once.
  EXPECT_EQ(1u, SentWithCode(cmd::kTarOpenSession).size());
}

TEST_F(TransitTest, SessionsShareTheirSetupUntilThePluginFails) {
  // Session A loads the setup.
  ASSERT_NE(0u, Open());
  Deliver(msg::kChanIncomingCall, IncomingCall(kCallNode, "123"));
  Deliver(msg::kPluginReply, SetupReply(kSetup));
  EXPECT_TRUE(Logged("Parameters manager status=0, Need reload=1"));
  EXPECT_TRUE(Logged("Params Loaded [ID=\"TransitDef\"]()->OK"));

  // Session B is told nothing changed: it keeps the loaded setup, whatever
  // text comes with the reply.
  const uint32_t B = FHost.Open(51, kScenario, kDefaultOpenText);
  Deliver(msg::kChanIncomingCall, IncomingCall(kCallNode, "55"), 0, -1, 51);
  Deliver(msg::kPluginReply, SetupReply("[Common]\r\nUpdateProcess=On\r\n", false), 0, -1, 51);
  EXPECT_TRUE(Logged("Parameters manager status=1, Need reload=0", B));
  EXPECT_TRUE(Logged("Params Use OLD [ID=\"TransitDef\"]()->OK", B));
  EXPECT_TRUE(Logged("InNumber=\"755\"", B));

  // Session C's plug-in fails: the shared setup is marked not loaded.
  const uint32_t C = FHost.Open(52, kScenario, kDefaultOpenText);
  Deliver(msg::kChanIncomingCall, IncomingCall(kCallNode, "66"), 0, -1, 52);
  Deliver(msg::kPluginReply, PluginReply("\x01"), 0, -1, 52);
  EXPECT_TRUE(Logged("[DBG] Plugin return some error while SQL (see plugin log for detail)", C));

  // Session D reloads although its reply says nothing changed, and finds
  // its node no longer served.
  const std::string Other =
      "[Common]\r\nUpdateProcess=Off\r\nIncoming=1\r\n[Incoming_1]\r\n"
      "Nodes=20-30\r\n";
  const uint32_t D = FHost.Open(53, kScenario, kDefaultOpenText);
  Deliver(msg::kChanIncomingCall, IncomingCall(kCallNode, "77"), 0, -1, 53);
  Deliver(msg::kPluginReply, SetupReply(Other, false), 0, -1, 53);
  EXPECT_TRUE(Logged("Parameters manager status=0, Need reload=1", D));
  EXPECT_TRUE(Logged("Входящий канал №5 не обслуживается сценариями"_cp1251, D));

  // Another parameters id has a setup manager of its own.
  const uint32_t E =
      FHost.Open(54, kScenario, "DBIndex=3\r\nPluginName=ScnSettingsManager\r\nParamsID=Other");
  Deliver(msg::kChanIncomingCall, IncomingCall(kCallNode, "88"), 0, -1, 54);
  Deliver(msg::kPluginReply, SetupReply(kSetup, false), 0, -1, 54);
  EXPECT_TRUE(Logged("Parameters manager status=0, Need reload=1", E));

  // An id far longer than the usual ones is asked for whole.
  const std::string LongID(200, 'L');
  const uint32_t F =
      FHost.Open(55, kScenario, "PluginName=ScnSettingsManager\r\nParamsID=" + LongID);
  Deliver(msg::kChanIncomingCall, IncomingCall(kCallNode, "99"), 0, -1, 55);
  std::vector<uint8_t> Asked;
  for (const auto& Command : SentBy(F))
    if (Command.Code == cmd::kPluginRequest) Asked = Command.Record;
  EXPECT_EQ(PluginReply("\x01" + LongID), Asked);
  // The line of its request is cut where the host cuts a line.
  const std::string Asking =
      "[Node=5,Ses=55] Ask ScnSettingsPlugin[TMR](PlgName=\"ScnSettingsManager\",ParamsID=\"" +
      LongID + "\")";
  EXPECT_TRUE(Logged(Asking.substr(0, 260), F));
}

// "7123" grows to "71230" with the first digit and to "712304" with the second, which fills the
// six-character mask and opens the tariff session without waiting for the timer.
TEST_F(TransitTest, DigitsAreCollectedUntilTheNumberIsComplete) {
  ASSERT_NE(0u, Open());
  Deliver(msg::kChanIncomingCall, IncomingCall(kCallNode, "123"));
  Deliver(msg::kPluginReply, SetupReply(CollectingSetup(false)));
  EXPECT_TRUE(Logged("StateChange(State=\"" + Cp("Ожид. инф. о вызове"_cp1251) + "\")"));
  EXPECT_NE(0u, TimerOf(5000));
  EXPECT_TRUE(SentWithCode(cmd::kTarOpenSession).empty());

  // A code digit shows by the table, any other kind in decimal; the node
  // is not looked at.
  Deliver(msg::kChanDigit, Digit(kCallNode, 10));
  // Code 10 is the digit 0, as the final number "712304" shows; the log gives the raw value.
  EXPECT_TRUE(Logged("chanDigit(Node=5,Digit=10,Code=1)"));
  EXPECT_TRUE(SentWithCode(cmd::kTarOpenSession).empty());
  Deliver(msg::kChanDigit, Digit(99, 4, 0));
  ASSERT_EQ(1u, SentWithCode(cmd::kTarOpenSession).size());
  EXPECT_TRUE(Logged("StateChange(State=\"" + Cp("Открытие сессии"_cp1251) + "\")"));

  // Digits after the number is complete are only logged.
  ClearCommands();
  // The 3 arrives while the tariff session is being opened. It causes no command, and it is
  // missing from the number recoded at the end.
  Deliver(msg::kChanDigit, Digit(kCallNode, 3));
  EXPECT_EQ(std::vector<std::string>{}, Trace());
  Deliver(msg::kTarOpenSession, OpenSessionReply());
  Deliver(msg::kTarAuthorize, AuthorizeReply());
  const auto Entrance = CopyRecord<tTarGetEntranceEntryRec>(
      SentWithCode(cmd::kTarGetEntranceEntry).at(0).Record.data());
  EXPECT_EQ("712304", FieldText(Entrance.Number, sizeof Entrance.Number));
}

TEST_F(TransitTest, InformationTooLongToPublishIsNotSent) {
  ASSERT_NE(0u, Open());
  Deliver(msg::kChanIncomingCall, IncomingCall(kCallNode, "123"));
  std::string Setup = CollectingSetup(false);
  // The number begins with 7 and the mask with 9, so no added digit can match it and the session
  // stays in the collecting state for as long as the test needs.
  Setup.replace(Setup.find("7xxxxx"), 6, "9x");  // never complete
  Deliver(msg::kPluginReply, SetupReply(Setup));
  // Publications made by the state changes so far are dropped, so that the counts below cover just
  // the answer to the request.
  ClearCommands();
  Deliver(msg::kSessionInfoRequest);
  ASSERT_EQ(1u, Published().size());
  // Digits that never complete the number make the current number longer,
  // one character each, up to the 2048 bytes the published text may take
  // with its zero, and then past them.
  const std::size_t Shortest = Published()[0].size();
  // Guards the loop: were the text this long already, no digit would be sent and the exact limit
  // would not be tested.
  ASSERT_LT(Shortest, 2047u);
  for (std::size_t I = Shortest; I < 2047; ++I)
    ASSERT_EQ(2, FHost.Send(kSessionACT, msg::kChanDigit, Digit(kCallNode, 1)));
  // The loop sends its digits without waiting after each one. They must all be handled before the
  // text is asked for, or it would come out shorter than 2047.
  ASSERT_TRUE(FHost.WaitIdle());
  ClearCommands();
  Deliver(msg::kSessionInfoRequest);
  ASSERT_EQ(1u, Published().size());
  EXPECT_EQ(2047u, Published()[0].size());
  // 2047 characters and the closing zero make 2048, the longest text allowed; the size word adds
  // its own 4 bytes, giving 2052.
  EXPECT_EQ(2048u + 4,
            testhost::Get<uint32_t>(SentWithCode(cmd::kPublishSessionInfo)[0].Record, 0));
  // One more character makes 2048 without the zero and 2049 with it, so the text is dropped whole
  // instead of being cut.
  Deliver(msg::kChanDigit, Digit(kCallNode, 1));
  ClearCommands();
  Deliver(msg::kSessionInfoRequest);
  EXPECT_TRUE(Published().empty());
  // The host can still read it through the export.
  EXPECT_NE(std::string::npos, FHost.SessionInfo(kSessionACT).find("CURNUMBER=71231111"));
}

TEST_F(TransitTest, WithIgnoreMaskTheFirstDigitCompletesTheNumber) {
  ASSERT_NE(0u, Open());
  Deliver(msg::kChanIncomingCall, IncomingCall(kCallNode, "123"));
  Deliver(msg::kPluginReply, SetupReply(CollectingSetup(true)));
  // "7123" does not open the tariff session by itself even with the mask ignored; a digit has to
  // arrive first. That digit then suffices, although the number has five characters and the mask
  // asks for six.
  EXPECT_TRUE(SentWithCode(cmd::kTarOpenSession).empty());
  Deliver(msg::kChanDigit, Digit(kCallNode, 11));
  ASSERT_EQ(1u, SentWithCode(cmd::kTarOpenSession).size());
  EXPECT_TRUE(Logged("StateChange(State=\"" + Cp("Открытие сессии"_cp1251) + "\")"));
}

TEST_F(TransitTest, WhenCollectingTimesOutTheDigitsSoFarAreUsed) {
  ASSERT_NE(0u, Open());
  Deliver(msg::kChanIncomingCall, IncomingCall(kCallNode, "123"));
  Deliver(msg::kPluginReply, SetupReply(CollectingSetup(false)));
  Deliver(msg::kChanDigit, Digit(kCallNode, 9));
  // The timeout is delivered by hand to the timer now running with 5000 ms, so the test need not
  // wait. The lookup has to come before the state changes and that timer is killed.
  Deliver(msg::kTimer, TimerEvent(TimerOf(5000)));
  EXPECT_TRUE(Logged("Тайм-аут состояния <Ожид. инф. о вызове>"_cp1251));
  ASSERT_EQ(1u, SentWithCode(cmd::kTarOpenSession).size());
  Deliver(msg::kTarOpenSession, OpenSessionReply());
  Deliver(msg::kTarAuthorize, AuthorizeReply());
  const auto Entrance = CopyRecord<tTarGetEntranceEntryRec>(
      SentWithCode(cmd::kTarGetEntranceEntry).at(0).Record.data());
  // Five characters of six: the unfinished number goes on through the call unchanged, with no
  // padding and no refusal.
  EXPECT_EQ("71239", FieldText(Entrance.Number, sizeof Entrance.Number));
}

// Tar.Authorized among the open parameters makes the session skip the authorization altogether: no
// request is sent and the state itself is not entered.
TEST_F(TransitTest, AnAuthorizedCallGoesStraightToTheEntranceRecoding) {
  ASSERT_NE(0u, Open(std::string(kDefaultOpenText) + "\r\nTar.Authorized=1"));
  Deliver(msg::kChanIncomingCall, IncomingCall(kCallNode, "123"));
  Deliver(msg::kPluginReply, SetupReply(kSetup));
  Deliver(msg::kTarOpenSession, OpenSessionReply());
  EXPECT_TRUE(SentWithCode(cmd::kTarAuthorize).empty());
  EXPECT_EQ(1u, SentWithCode(cmd::kTarGetEntranceEntry).size());
  EXPECT_TRUE(Logged("StateChange(State=\"" + Cp("Перекодирование"_cp1251) + "\")"));
  EXPECT_FALSE(Logged("StateChange(State=\"" + Cp("Авторизация"_cp1251) + "\")"));
}

// The entrance prefix is cut from the front of the number, and what remains is appended to the
// outgoing and the tariff prefix separately.
TEST_F(TransitTest, TheEntranceReplyRecodesTheNumberItBegins) {
  struct tCase {
    const char* Entrance;
    const char* Out;
    const char* Tarif;
    int32_t Failed;
    const char* OutNumber;
    const char* TarifNumber;
  };
  // With "71", the rest of "7123" is "23", giving "823" and "49523". With "7123" nothing remains
  // and the prefixes stand alone. An empty prefix counts as no match, although any text begins
  // with it. The last case repeats the first with the failure flag set, and the number stays as it
  // was.
  const tCase Cases[] = {
      {"71", "8", "495", 0, "823", "49523"},  // the prefix begins the number
      {"72", "8", "495", 0, "7123", "7123"},  // it does not
      {"7123", "8", "495", 0, "8", "495"},    // it is the whole number
      {"", "8", "495", 0, "7123", "7123"},    // there is none
      {"71", "8", "495", 1, "7123", "7123"},  // no entry for the number
  };
  int32_t Act = kSessionACT;
  for (const tCase& Case : Cases) {
    SCOPED_TRACE(Case.Entrance);
    // The lookups below take no session argument, so FSession must point at the new session;
    // otherwise .at(0) would find the command of an earlier case.
    FSession = FHost.Open(++Act, kScenario, kDefaultOpenText);
    for (const auto& [Code, Record] : std::vector<std::pair<uint32_t, std::vector<uint8_t>>>{
             {msg::kChanIncomingCall, IncomingCall(kCallNode, "123")},
             {msg::kPluginReply, SetupReply(kSetup)},
             {msg::kTarOpenSession, OpenSessionReply()},
             {msg::kTarAuthorize, AuthorizeReply()},
             {msg::kTarGetEntranceEntry,
              EntranceReply(Case.Entrance, Case.Out, Case.Tarif, Case.Failed)}})
      Deliver(Code, Record, 0, -1, Act);
    EXPECT_TRUE(Logged(std::string("Entrance: (InNumber=7123)->OutNumber=") + Case.OutNumber +
                       "(TarifNumber=" + Case.TarifNumber + ")"));
    const auto MakeCall =
        CopyRecord<tMakeCallRec>(SentWithCode(cmd::kChanMakeCall).at(0).Record.data());
    // The dialled number is the outgoing one; the tariff number appears in the log line but not
    // here.
    EXPECT_EQ(Case.OutNumber, FieldText(MakeCall.Number, sizeof MakeCall.Number));
  }
}

// Covers the choice of the PIN and the published PIN line, which follow different rules: the line
// shows the calling number or the group's parameter even when the PIN sent is the A-number.
TEST_F(TransitTest, TheAuthorizationCarriesThePinOrAccountOfTheGroup) {
  struct tCase {
    const char* Author;   // the group's Author_type and Author_param lines
    const char* NumberA;  // given by the tariff session
    const char* Calling;  // the host's parameter 8, null when it has none
    uint32_t Size;
    int32_t Kind;
    const char* Pin;
    const char* Shown;  // the published PIN line
  };
  // For type 0 the A-number wins, then the host's calling number "111", then an empty PIN. For
  // type 1 the group's parameter "222" wins, and without it the A-number is used while the line
  // shows an empty number. Type 2 sends the account in a shorter record of another kind.
  const tCase Cases[] = {
      {"Author_type=0\r\n", "4950001122", "111", 927, 1, "4950001122", "АОН=\"111\""},
      {"Author_type=0\r\n", "", "111", 927, 1, "111", "АОН=\"111\""},
      {"Author_type=0\r\n", "", nullptr, 927, 1, "", "АОН=\"\""},
      {"Author_type=1\r\nAuthor_param=222\r\n", "4950001122", "111", 927, 1, "222",
       "Номер=\"222\""},
      {"Author_type=1\r\n", "4950001122", "111", 927, 1, "4950001122", "Номер=\"\""},
      {"Author_type=2\r\nAuthor_param=acc7\r\n", "4950001122", "111", 578, 6, "acc7",
       "Счет=\"acc7\""},
  };
  int32_t Act = kSessionACT;
  for (const tCase& Case : Cases) {
    SCOPED_TRACE(std::string(Case.Author) + Case.NumberA);
    if (Case.Calling)
      ParamText(8, Case.Calling);
    else
      NoParam(8);
    std::string Setup = kSetup;
    // The 15 is the length of the searched line, 13 characters and its two line-end bytes. It must
    // change along with that text, or part of the old line stays in the setup.
    Setup.replace(Setup.find("Author_type=0\r\n"), 15, Case.Author);
    ++Act;
    // The number of the case serves as its parameters id, so each case gets a setup manager of its
    // own and cannot meet the setup of the one before.
    FSession = FHost.Open(Act, kScenario, "PluginName=P\r\nParamsID=" + std::to_string(Act));
    Deliver(msg::kChanIncomingCall, IncomingCall(kCallNode, "123"), 0, -1, Act);
    Deliver(msg::kPluginReply, SetupReply(Setup, true, "P"), 0, -1, Act);
    Deliver(msg::kTarOpenSession, OpenSessionReply(Case.NumberA), 0, -1, Act);
    const auto Record = SentWithCode(cmd::kTarAuthorize).at(0).Record;
    ASSERT_EQ(Case.Size, Record.size());
    const auto Head = CopyRecord<tTarAuthorizeRec>(Record.data());
    EXPECT_EQ(Case.Kind, FieldValue(Head.Kind));
    // The block takes what the 133-byte head leaves: 927 gives 794 and 578 gives 445.
    EXPECT_EQ(static_cast<int32_t>(Case.Size) - 133, FieldValue(Head.BlockLength));
    EXPECT_EQ(Case.Pin, FieldText(reinterpret_cast<const char*>(&Record[133]), 65));
    // With no PIN the whole block has to be zero, not just its first byte, so bytes left over
    // behind an empty text would be noticed.
    if (!*Case.Pin) {
      EXPECT_EQ(std::vector<uint8_t>(Record.size() - 133, 0),
                std::vector<uint8_t>(Record.begin() + 133, Record.end()));
    }
    // The table is written in UTF-8 but the session publishes in code page 1251, so the expected
    // text is converted before the search.
    const std::string Shown = platform::Utf8ToCp1251(Case.Shown);
    EXPECT_NE(std::string::npos, Published().back().find("\r\nPIN=" + Shown)) << Published().back();
  }
}

TEST_F(TransitTest, ParametersTheSessionAnswersItself) {
  // The calling number from the variables (a 33-byte field takes 32
  // characters), the index and category as 4-byte integers, the database
  // index from the open parameters.
  ASSERT_NE(0u, Open("DBIndex=$A\r\nPluginName=ScnSettingsManager\r\nParamsID=TransitDef\r\n"
                     "InCall.AON=8495111\r\nInCall.AONIndex=4\r\nInCall.Category=x"));
  Deliver(msg::kChanIncomingCall, IncomingCall(kCallNode, "123"));
  Deliver(msg::kPluginReply, SetupReply(kSetup));
  const auto Open =
      CopyRecord<tTarOpenSessionRec>(SentWithCode(cmd::kTarOpenSession).at(0).Record.data());
  EXPECT_EQ("8495111", FieldText(Open.CallingNumber, sizeof Open.CallingNumber));
  EXPECT_EQ(JoinHalves(-1, 10), FieldValue(Open.Header.TarSessionID));

  Deliver(msg::kTarOpenSession, OpenSessionReply(""));
  // No A-number: the PIN is the calling number, answered locally.
  EXPECT_EQ(
      "8495111",
      FieldText(reinterpret_cast<const char*>(&SentWithCode(cmd::kTarAuthorize)[0].Record[133]),
                65));
  Deliver(msg::kTarAuthorize, AuthorizeReply());
  Deliver(msg::kTarGetEntranceEntry, EntranceReply());
  const auto MakeCall =
      CopyRecord<tMakeCallRec>(SentWithCode(cmd::kChanMakeCall).at(0).Record.data());
  // The index "4" is read as a number; the category "x" is not one and falls back to -1, the value
  // used when none is given.
  EXPECT_EQ(4, FieldValue(MakeCall.AONIndex));
  EXPECT_EQ(-1, FieldValue(MakeCall.Category));
  // None of the locally answered numbers reached the host.
  for (const auto& Query : SentWithCode(cmd::kGetParam)) {
    // Looks at the parameter queries that did reach the host; the five numbers excluded are those
    // the session has to answer from its own variables.
    const int32_t Number = CopyRecord<tParamQuery>(Query.Record.data()).Number;
    EXPECT_TRUE(Number != 7 && Number != 8 && Number != 9 && Number != 15 && Number != 16)
        << Number;
  }
  // Closing reports the database index plus 10.
  Deliver(msg::kClose);
  // The tariff session's close has to be answered first; the request checked below is looked for
  // after that reply.
  Deliver(msg::kTarCloseSession, CloseSessionReply());
  // The index is $A, hexadecimal for 10, so the reported value is 20. It stands at offset 4,
  // behind the size word.
  EXPECT_EQ(20, testhost::Get<int32_t>(SentWithCode(cmd::kRequest50003).at(0).Record, 4));
}

// The number has 34 characters, two more than the field can take with its zero. The field is left
// empty, not filled with the first 32, so no shortened number is passed off as the caller's.
TEST_F(TransitTest, ACallingNumberLongerThanTheBufferIsNotCopied) {
  ASSERT_NE(0u, Open(std::string(kDefaultOpenText) +
                     "\r\nInCall.AON=1234567890123456789012345678901234"));
  Deliver(msg::kChanIncomingCall, IncomingCall(kCallNode, "123"));
  Deliver(msg::kPluginReply, SetupReply(kSetup));
  const auto Open =
      CopyRecord<tTarOpenSessionRec>(SentWithCode(cmd::kTarOpenSession).at(0).Record.data());
  EXPECT_EQ("", FieldText(Open.CallingNumber, sizeof Open.CallingNumber));
}

}  // namespace
}  // namespace transittest
