// The information text the worker publishes is the kept lines patched
// where the fields changed; the one a host thread asks for through the
// export is composed afresh of the copy handed to host threads. At every
// publication, through every state, node, number and PIN change of a call,
// the two must be the same bytes.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/transit/call_fixture.h"

namespace transittest {
namespace {

std::string Cp(const char* Utf8) { return platform::Utf8ToCp1251(Utf8); }

class SessionInfoTest : public CallTest {
 protected:
  void SetUp() override {
    CallTest::SetUp();
    FHost.SetHook([this](const testhost::tCommand& Command, void* Record, int32_t& Result) {
      Answer(Command, Record, Result);
      // What a host thread asking at this moment is given.
      if (Command.Code == cmd::kPublishSessionInfo && Record)
        FTexts.emplace_back(static_cast<const char*>(Record) + 4,
                            FHost.SessionInfo(Command.SessionACT));
    });
  }
  // Published and asked for, at each publication.
  std::vector<std::pair<std::string, std::string>> FTexts;
};

struct tInfoCase {
  const char* Name;
  std::string Incoming;  // the incoming group's authorization and mask lines
  std::string Number;    // received with the call; the rest comes as digits
  std::string Digits;    // dialled one by one while the number is collected
  bool CallingNumber;    // the host answers parameter 8
  std::string Shown;     // a line some published text shows
};

TEST_F(SessionInfoTest, PublishedTextIsTheOneComposedAfreshThroughTheWholeCall) {
  const std::string Long(40, '5');
  const tInfoCase Cases[] = {
      {"calling number, digits collected",
       "Author_type=0\r\nIncomingTimeOut=5000\r\nMasks_1=7xxxx\r\n", "1", "234", true,
       "PIN=" + Cp("АОН") + "=\"4951234567\""},
      {"no calling number", "Author_type=0\r\n", "123", "", false, "PIN=" + Cp("АОН") + "=\"\""},
      {"by number", "Author_type=1\r\nAuthor_param= 5551 \r\n", "123", "", true,
       "PIN=" + Cp("Номер") + "=\"5551\""},
      {"by account", "Author_type=2\r\nAuthor_param=ACC-0001\r\n", "123", "", true,
       "PIN=" + Cp("Счет") + "=\"ACC-0001\""},
      {"by number, none given", "Author_type=1\r\n", "123", "", true,
       "PIN=" + Cp("Номер") + "=\"\""},
      // Longer than the copy's room for a text: host threads read the
      // version kept under the lock.
      {"long account", "Author_type=2\r\nAuthor_param=" + Long + "\r\n", "123", "", true,
       "=\"" + Long + "\""},
      {"long number", "Masks_1=7" + std::string(30, 'x') + "\r\n", std::string(30, '1'), "", true,
       "CURNUMBER=7" + std::string(30, '1') + "\r\n"},
      // Longer than the kept node lines: the worker composes the text whole.
      {"number beyond the kept lines", "Masks_1=7" + std::string(60, 'x') + "\r\n",
       std::string(60, '2'), "", true, "CURNUMBER=7" + std::string(60, '2') + "\r\n"},
  };
  for (const tInfoCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    if (Case.CallingNumber)
      ParamText(8, "4951234567");
    else
      NoParam(8);
    const std::string Setup = SetupWith(Case.Incoming);
    // Each call's session numbers its timers from 1 again.
    FNextTimerId = 0;
    ASSERT_NE(0u, Open());
    Deliver(msg::kChanIncomingCall, IncomingCall(kCallNode, Case.Number));
    Deliver(msg::kPluginReply, SetupReply(Setup));
    for (char Dialled : Case.Digits) Deliver(msg::kChanDigit, Digit(kCallNode, Dialled - '0'));
    Deliver(msg::kTarOpenSession, OpenSessionReply());
    Deliver(msg::kTarAuthorize, AuthorizeReply());
    // The entrance recodes the number as the state changes.
    Deliver(msg::kTarGetEntranceEntry, EntranceReply("71", "75", "9"));
    Deliver(msg::kChanMakeCall, MakeCallResult(kOutNode));
    Deliver(msg::kChanReady, NodeEvent(kOutNode));
    Deliver(msg::kTarCreateMTRService, CreateReply(300, 60, kClockBase + 0.25));
    Deliver(msg::kChanDialing, NodeEvent(kOutNode));
    Deliver(msg::kChanAnswer, NodeEvent(kOutNode));
    Deliver(msg::kTarStartService, StartReply(300, kClockBase + 0.25));
    Deliver(msg::kChanConnected, NodePair(kCallNode, kOutNode));
    Deliver(msg::kSessionInfoRequest);
    Tick();
    Deliver(msg::kChanOffline, NodeEvent(kCallNode));
    CloseReplies();
    EXPECT_TRUE(Destroyed());

    EXPECT_GE(FTexts.size(), 10u);
    bool Shown = false;
    for (const auto& [Published, Asked] : FTexts) {
      EXPECT_EQ(Published, Asked);
      Shown = Shown || Published.find(Case.Shown) != std::string::npos;
    }
    EXPECT_TRUE(Shown) << Case.Shown << " in none of\n" << FTexts.back().first;
    FTexts.clear();
    ClearCommands();
  }
}

}  // namespace
}  // namespace transittest
