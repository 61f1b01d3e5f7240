// Session information under load: host threads ask for the information
// text of transit sessions in a loop while the worker runs their calls
// (state, current number, nodes and PIN change meanwhile), and while calls
// are handed over with their variables. Every text must be whole; under
// helgrind (scripts/valgrind.sh) no access may race.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/transit/transit_fixture.h"
#include "variables/variable_container.h"

namespace {

using namespace transittest;

constexpr int32_t kFirstNumber = 301;
constexpr int kSessions = 4;
constexpr int kRounds = 40;
constexpr int kReaders = 3;

// A call handed over with its variables (redirect data, no batch asked
// for): the worker merges them into the store that the PIN's calling number
// is read from.
std::vector<uint8_t> HandOver(const std::string& CallingNumber) {
  tVariableContainer Variables;
  Variables.SetValue("InCall.Node", std::to_string(kCallNode));
  Variables.SetValue("InCall.AON", CallingNumber);
  Variables.SetValue("InCall.NumberIn", "123");
  const std::string Packed = Variables.GetPackedText();
  std::vector<uint8_t> Record = testhost::MakeRecord(static_cast<uint32_t>(50 + Packed.size()));
  testhost::Put<int32_t>(Record, 4, 50);
  testhost::Put<int32_t>(Record, 8, static_cast<int32_t>(Packed.size()));
  testhost::Put<int64_t>(Record, 16, -1);
  testhost::Put<int32_t>(Record, 46, -1);
  std::memcpy(Record.data() + 50, Packed.data(), Packed.size());
  return Record;
}

// Whether Text is an information text whose every line is whole: the
// transit scenario's keys in their order, numbers where numbers belong.
bool WholeInformation(const std::string& Text, int32_t Number, std::string& Why) {
  static const char* const kKeys[] = {"Scenario",  "Handle",    "SessionACT", "State",
                                      "CURNUMBER", "CALL_NODE", "OUT_NODE",   "PIN"};
  std::vector<std::string> Lines;
  std::size_t Start = 0;
  while (Start <= Text.size()) {
    const std::size_t End = Text.find("\r\n", Start);
    Lines.push_back(Text.substr(Start, End == std::string::npos ? std::string::npos : End - Start));
    if (End == std::string::npos) break;
    Start = End + 2;
  }
  const auto IsInteger = [](const std::string& Value) {
    if (Value.empty() || Value == "-") return false;
    for (std::size_t I = Value[0] == '-' ? 1 : 0; I < Value.size(); ++I)
      if (Value[I] < '0' || Value[I] > '9') return false;
    return true;
  };
  // An empty value leaves its line out (the current number before any).
  std::size_t Line = 0;
  for (int I = 0; I < 8; ++I) {
    const std::string Key = std::string(kKeys[I]) + "=";
    if (Line >= Lines.size() || Lines[Line].compare(0, Key.size(), Key) != 0) {
      if (I == 4) continue;
      Why = "no " + Key + " where " + (Line < Lines.size() ? Lines[Line] : "the end") + " stands";
      return false;
    }
    const std::string Value = Lines[Line++].substr(Key.size());
    bool Good = true;
    if (I == 0) Good = Value == kScenario;
    if (I == 1) Good = Value.size() == 10 && Value.compare(0, 2, "0x") == 0;
    if (I == 2) Good = Value == std::to_string(Number);
    if (I == 3) Good = !Value.empty();
    if (I == 4)
      for (char C : Value) Good = Good && C >= '0' && C <= '9';
    if (I == 5 || I == 6) Good = IsInteger(Value);
    if (I == 7)
      Good = Value.size() >= 3 && Value.back() == '"' && Value.find("=\"") != std::string::npos;
    if (!Good) {
      Why = Key + Value;
      return false;
    }
  }
  if (Line != Lines.size()) {
    Why = "more lines than keys";
    return false;
  }
  return true;
}

TEST(SessionInfoLoadTest, InformationAskedWhileCallsRunIsAlwaysWhole) {
  testhost::tTestHost Host{kModule};
  const auto& Api = Host.Api();
  Api.Initialize();
  // The host keeps the calls waiting for its answers, as a busy exchange does.
  for (uint32_t Code : {cmd::kPluginRequest, cmd::kChanMakeCall})
    Host.SetAnswer(Code, testhost::tAnswer{2, {}, false, 0});
  const auto Open = [&](int32_t Number) {
    int32_t Result = -1;
    Host.Open(Number, kScenario, kDefaultOpenText, &Result);
    return Result == 0;
  };
  for (int I = 0; I < kSessions; ++I) ASSERT_TRUE(Open(kFirstNumber + I));

  std::atomic<bool> Stop{false};
  std::atomic<long> Asked{0}, Answered{0}, Broken{0};
  std::vector<std::thread> Readers;
  Readers.reserve(kReaders);
  // The readers stop and are joined on every way out of the test, a failed
  // assertion included: a joinable thread left behind would end the program.
  struct tReadersStop {
    std::atomic<bool>& Stop;
    std::vector<std::thread>& Readers;
    ~tReadersStop() {
      Stop.store(true);
      for (std::thread& Reader : Readers)
        if (Reader.joinable()) Reader.join();
    }
  } ReadersStop{Stop, Readers};
  std::string FirstBroken;
  std::atomic<bool> Recorded{false};
  for (int R = 0; R < kReaders; ++R) {
    Readers.emplace_back([&, R] {
      std::vector<char> Buffer(4096);
      int32_t Number = kFirstNumber + R % kSessions;
      while (!Stop.load()) {
        uint32_t Size = static_cast<uint32_t>(Buffer.size());
        int32_t Detail = 0;
        const int32_t Result = Api.GetSessionInfo(Number, Buffer.data(), &Size, &Detail);
        ++Asked;
        if (Result == 0) {
          ++Answered;
          std::string Why;
          if (!WholeInformation(Buffer.data(), Number, Why)) {
            ++Broken;
            if (!Recorded.exchange(true)) FirstBroken = Why;
          }
        } else if (Result != 1 || Detail != 0x2000010) {
          ++Broken;  // a session between its calls is the only refusal expected
        }
        Number = kFirstNumber + (Number - kFirstNumber + 1) % kSessions;
        // Under valgrind, which runs one thread at a time, a reader that
        // never yields keeps the worker from the session list's lock.
        std::this_thread::yield();
      }
    });
  }

  // The calls: a calling number, the call with its digits, the setup, more
  // digits, then the close request; a closed session is opened again.
  for (int Round = 0; Round < kRounds; ++Round) {
    for (int I = 0; I < kSessions; ++I) {
      const int32_t Number = kFirstNumber + I;
      Host.Send(Number, msg::kChanAON, CallingNumber("4951234" + std::to_string(Round % 10)));
      Host.Send(Number, msg::kChanIncomingCall,
                IncomingCall(kCallNode + I % 3, "7" + std::to_string(100 + Round)));
      Host.Send(Number, msg::kPluginReply, SetupReply(kSetup));
      for (int D = 1; D <= 3; ++D) Host.Send(Number, msg::kChanDigit, Digit(kCallNode, D));
      Host.Send(Number, msg::kClose);
    }
    // Under valgrind a round takes far longer than the usual wait.
    ASSERT_TRUE(Host.WaitIdle(std::chrono::minutes(1)));
    for (int I = 0; I < kSessions; ++I) {
      const int32_t Number = kFirstNumber + I;
      if (Host.SessionInfo(Number).empty()) {
        ASSERT_TRUE(Open(Number));
      }
    }
  }
  Stop.store(true);
  for (std::thread& Reader : Readers) Reader.join();
  Api.Finalize();

  EXPECT_EQ(0, Broken.load()) << FirstBroken;
  EXPECT_GT(Answered.load(), 0);
  std::printf("[ figures  ] %ld information texts asked, %ld answered, %ld broken\n", Asked.load(),
              Answered.load(), Broken.load());
}

// A group that authorizes by calling number shows it as the PIN, read out
// of the session variables on the host's thread; a hand-over rewrites them
// on the worker. Light enough for memcheck: one reader, a few hand-overs.
TEST(SessionInfoLoadTest, CallingNumberShownWhileCallsAreHandedOverIsWhole) {
  constexpr int32_t kNumber = 401;
  constexpr int kHandOvers = 8;
  const auto Aon = [](int I) { return "49576540" + std::to_string(I); };
  testhost::tTestHost Host{kModule};
  const auto& Api = Host.Api();
  Api.Initialize();
  // The handed-over call waits for the exchange setup.
  Host.SetAnswer(cmd::kPluginRequest, testhost::tAnswer{2, {}, false, 0});
  int32_t Opened = -1;
  Host.Open(kNumber, kScenario, kDefaultOpenText, &Opened);
  ASSERT_EQ(0, Opened);
  // The first hand-over before the reader starts: from then on the number is
  // the session's own and the host is never asked for it.
  Host.Send(kNumber, msg::kRedirectIn, HandOver(Aon(0)));
  ASSERT_TRUE(Host.WaitIdle(std::chrono::seconds(30)));

  std::atomic<bool> Stop{false};
  std::atomic<long> Answered{0}, Broken{0};
  std::string FirstBroken;
  std::thread Reader([&] {
    std::vector<char> Buffer(4096);
    while (!Stop.load()) {
      uint32_t Size = static_cast<uint32_t>(Buffer.size());
      int32_t Detail = 0;
      if (Api.GetSessionInfo(kNumber, Buffer.data(), &Size, &Detail) == 0) {
        ++Answered;
        const std::string Text = Buffer.data();
        const std::size_t Pin = Text.find("PIN=");
        bool Known = false;
        for (int I = 0; I < kHandOvers && Pin != std::string::npos; ++I)
          Known = Known || Text.find("=\"" + Aon(I) + "\"", Pin) != std::string::npos;
        if (!Known && Broken++ == 0) FirstBroken = Text;
      }
      // Under valgrind, which runs one thread at a time, a reader that never
      // yields keeps the worker waiting.
      std::this_thread::yield();
    }
  });
  struct tJoin {
    std::atomic<bool>& Stop;
    std::thread& Reader;
    ~tJoin() {
      Stop.store(true);
      if (Reader.joinable()) Reader.join();
    }
  } Join{Stop, Reader};

  bool Idle = true;
  for (int I = 1; I < kHandOvers && Idle; ++I) {
    Host.Send(kNumber, msg::kRedirectIn, HandOver(Aon(I)));
    Idle = Host.WaitIdle(std::chrono::seconds(30));
    // Let the reader see this number before the next one.
    const long Seen = Answered.load();
    const auto Limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Answered.load() == Seen && std::chrono::steady_clock::now() < Limit)
      std::this_thread::yield();
  }
  Stop.store(true);
  Reader.join();
  Api.Finalize();
  EXPECT_TRUE(Idle);
  EXPECT_EQ(0, Broken.load()) << FirstBroken;
  EXPECT_GT(Answered.load(), 0);
}

}  // namespace
