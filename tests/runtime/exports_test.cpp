// The ten exports as a host sees them, against a test module carrying the
// probe scenarios: initialisation counting, the registry, the scenario
// texts, performance information, opening sessions and session information.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "testhost/probe_protocol.h"
#include "testhost/test_host.h"

using testhost::tTestHost;

namespace {

// Exports are called through the function table of tTestHost, and their result, detail and output
// buffers are checked. Results read 0 for success, 1 for a refusal, 2 for pending and 3 for an
// exception. Outputs are preset to markers such as this one, so a value left alone can be told
// from a written zero. Messages are handled later on a worker: a test sends, calls WaitIdle, and
// then reads the commands the probe sessions reported.
constexpr int32_t kUntouched = 0x5A5A5A5A;

// Entries are packed: read their words without binding references to them.
uint32_t SizeOf(const tScenarioEntry& Entry) {
  uint32_t Size;
  std::memcpy(&Size, &Entry, sizeof Size);
  return Size;
}

// SetUp brings the count to one before each test. Tests may raise or lower it freely, because
// TearDown adapts to whatever they leave.
class ExportsTest : public ::testing::Test {
 protected:
  void SetUp() override { Api().Initialize(); }
  // Loops because a test may end with the count above one; at zero it does nothing.
  void TearDown() override {
    while (Initialised()) Api().Finalize();
  }
  const testhost::tModuleExports& Api() { return FHost.Api(); }
  // No export tells the state directly. Enumerating with no array succeeds while the module is
  // initialised and is refused otherwise, and it changes nothing.
  bool Initialised() {
    uint32_t Count = 0;
    return Api().EnumScenarios(nullptr, &Count, nullptr) == 0;
  }
  // The result is not looked at: the buffer starts zeroed, so a refused call that writes nothing
  // reads as an empty string.
  std::string DebugData(const char* Name) {
    char Buffer[64] = {};
    uint32_t Size = sizeof Buffer;
    Api().GetScenarioDebugData(Name, Buffer, &Size, nullptr);
    return Buffer;
  }
  tTestHost FHost;
};

TEST_F(ExportsTest, UninitialisedModuleAnswersExceptionWithDetailOne) {
  // Takes the count from SetUp's one down to zero.
  Api().Finalize();
  ASSERT_FALSE(Initialised());
  Api().Finalize();  // below zero: nothing happens
  char Buffer[16];
  uint32_t Size = sizeof Buffer, Count = 1, Session = 7;
  tPerformanceInfo Info{8, 0};
  // Each export is called twice, with and without a place for the detail, since a null detail
  // pointer must be accepted even when the call fails.
  const auto Check = [](auto Call) {
    int32_t Detail = kUntouched;
    EXPECT_EQ(3, Call(&Detail));
    EXPECT_EQ(1, Detail);
    EXPECT_EQ(3, Call(nullptr));
  };
  Check([&](int32_t* E) { return Api().EnumScenarios(nullptr, &Count, E); });
  Check([&](int32_t* E) { return Api().GetScenarioDefaults("x", Buffer, &Size, E); });
  Check([&](int32_t* E) { return Api().GetScenarioDebugData("x", Buffer, &Size, E); });
  Check([&](int32_t* E) { return Api().GetPerformanceInfo(&Info, E); });
  Check([&](int32_t* E) { return Api().OpenSession(&Session, 1, probe::kProbe, "", nullptr, E); });
  Check([&](int32_t* E) {
    return Api().OpenSessionEx(&Session, 1, probe::kProbe, "", nullptr, 0, E);
  });
  Check([&](int32_t* E) { return Api().ProcessMessage(1, 0x10010001, nullptr, 0, -1, E); });
  Check([&](int32_t* E) { return Api().GetSessionInfo(1, Buffer, &Size, E); });
  // The refusal comes before any output is touched: all three keep the values they were given.
  EXPECT_EQ(1u, Count);
  EXPECT_EQ(7u, Session);
  EXPECT_EQ(sizeof Buffer, Size);
  // A later initialisation starts from zero again.
  Api().Initialize();
  EXPECT_TRUE(Initialised());
}

TEST_F(ExportsTest, InitialisationIsCountedAndStartProceduresRunOncePerFirstInitialise) {
  EXPECT_EQ("StartRuns=1", DebugData(probe::kProbe));
  // The count is now two, so start procedures do not run again, and the first Finalize below
  // closes nothing.
  Api().Initialize();
  EXPECT_EQ("StartRuns=1", DebugData(probe::kProbe));
  ASSERT_NE(0u, FHost.Open(5, probe::kProbe));
  Api().Finalize();
  EXPECT_TRUE(Initialised());
  EXPECT_NE("", FHost.SessionInfo(5)) << "sessions stay open while the count is above zero";
  Api().Finalize();
  EXPECT_FALSE(Initialised());
  // Initialise again: a new list, start procedures run again, probes registered anew.
  Api().Initialize();
  EXPECT_EQ("StartRuns=2", DebugData(probe::kProbe));
  int32_t Detail = 0;
  // The new list does not know session 5. The buffers are null as well, yet the detail is the one
  // for an unknown session, so the number is looked up before the buffers are checked.
  EXPECT_EQ(1, Api().GetSessionInfo(5, nullptr, nullptr, &Detail));
  EXPECT_EQ(0x2000010, Detail);
}

TEST_F(ExportsTest, EnumeratesRegisteredScenarios) {
  uint32_t Count = 0;
  int32_t Detail = kUntouched;
  // Without an array, the call answers with the number of registered scenarios.
  ASSERT_EQ(0, Api().EnumScenarios(nullptr, &Count, &Detail));
  EXPECT_EQ(0, Detail);
  ASSERT_EQ(4u, Count);  // the four probe scenarios

  // One entry more than is registered, filled with 0xEE so that writes past the reported count
  // would show.
  tScenarioEntry Entries[5];
  std::memset(Entries, 0xEE, sizeof Entries);
  Count = 0;
  EXPECT_EQ(0, Api().EnumScenarios(Entries, &Count, nullptr));
  // With an array present, Count is its capacity on entry and the number written on return, so
  // zero stays zero and does not become four.
  EXPECT_EQ(0u, Count);
  EXPECT_EQ(0xEEEEEEEEu, SizeOf(Entries[0])) << "capacity 0 writes nothing";

  Count = 2;
  EXPECT_EQ(0, Api().EnumScenarios(Entries, &Count, nullptr));
  EXPECT_EQ(2u, Count);
  // The last word starts at byte 258 and is 4 bytes long, which makes 262. Entries follow in the
  // order the probes were registered.
  EXPECT_EQ(262u, SizeOf(Entries[0]));
  EXPECT_STREQ(probe::kProbe, Entries[0].Name);
  uint32_t Reserved = 1;
  // Copied by offset because the packed entry does not align this word.
  std::memcpy(&Reserved, reinterpret_cast<const char*>(&Entries[0]) + 258, 4);
  EXPECT_EQ(0u, Reserved);
  EXPECT_STREQ(probe::kProbeEmpty, Entries[1].Name);
  EXPECT_EQ(static_cast<char>(0xEE), Entries[1].Name[std::strlen(probe::kProbeEmpty) + 1])
      << "bytes after the name's zero are not written";
  EXPECT_EQ(0xEEEEEEEEu, SizeOf(Entries[2]));

  Count = 5;
  EXPECT_EQ(0, Api().EnumScenarios(Entries, &Count, nullptr));
  EXPECT_EQ(4u, Count);

  Detail = kUntouched;
  // Without a count the capacity is unknown, so the call is refused even though an array is given.
  EXPECT_EQ(1, Api().EnumScenarios(Entries, nullptr, &Detail));
  EXPECT_EQ(0x2000013, Detail);
}

TEST_F(ExportsTest, ScenarioTextsFollowTheBufferRules) {
  char Buffer[32];
  uint32_t Size = sizeof Buffer;
  int32_t Detail = kUntouched;
  EXPECT_EQ(1, Api().GetScenarioDefaults("No Such Scenario", Buffer, &Size, &Detail));
  EXPECT_EQ(0x1000012, Detail);
  // A null name is treated like an unknown one, with the same detail.
  EXPECT_EQ(1, Api().GetScenarioDefaults(nullptr, Buffer, &Size, &Detail));
  EXPECT_EQ(0x1000012, Detail);

  // Found whatever the letter case; BufferSize becomes the bytes written.
  EXPECT_EQ(0, Api().GetScenarioDefaults("PROBE scenario", Buffer, &Size, &Detail));
  EXPECT_EQ(0, Detail);
  EXPECT_STREQ("Mode=probe", Buffer);
  // "Mode=probe" has 10 characters, and the closing zero makes 11.
  EXPECT_EQ(11u, Size);

  // Exactly L + 1 fits; L does not, and the caller is not told the size.
  Size = 11;
  EXPECT_EQ(0, Api().GetScenarioDefaults(probe::kProbe, Buffer, &Size, nullptr));
  // One byte short: no cut-off text is written, and both the size and the buffer stay as they
  // were.
  Size = 10;
  std::memset(Buffer, 'z', sizeof Buffer);
  EXPECT_EQ(1, Api().GetScenarioDefaults(probe::kProbe, Buffer, &Size, &Detail));
  EXPECT_EQ(0x2000013, Detail);
  EXPECT_EQ(10u, Size);
  EXPECT_EQ('z', Buffer[0]);

  // An empty text in a one-byte buffer is a single zero.
  Size = 1;
  Buffer[0] = 'z';
  EXPECT_EQ(0, Api().GetScenarioDebugData(probe::kProbeEmpty, Buffer, &Size, &Detail));
  EXPECT_EQ(0, Buffer[0]);
  EXPECT_EQ(1u, Size);
  // Even an empty text needs one byte for its zero, so a size of zero is refused.
  Size = 0;
  EXPECT_EQ(1, Api().GetScenarioDefaults(probe::kProbeEmpty, Buffer, &Size, &Detail));
  EXPECT_EQ(0x2000013, Detail);
  EXPECT_EQ(0u, Size);

  // Missing buffers are refused, not written through.
  Size = 32;
  EXPECT_EQ(1, Api().GetScenarioDefaults(probe::kProbe, nullptr, &Size, &Detail));
  EXPECT_EQ(0x2000013, Detail);
  EXPECT_EQ(1, Api().GetScenarioDefaults(probe::kProbe, Buffer, nullptr, &Detail));
  EXPECT_EQ(0x2000013, Detail);
}

TEST_F(ExportsTest, PerformanceInfoWritesAsMuchAsTheSizeWordAllows) {
  // Hold the worker inside the first message so that three more wait.
  std::mutex Mutex;
  std::condition_variable Changed;
  bool Entered = false, Release = false;
  // The hook runs inside the probe's callback to the host, so blocking here holds the worker in
  // the middle of a message. Entered lets the later messages pass without waiting; otherwise each
  // of them would stop here too.
  FHost.SetHook([&](const testhost::tCommand& Command, void*, int32_t&) {
    if (Command.Code != probe::kDispatched) return;
    std::unique_lock<std::mutex> Guard(Mutex);
    if (Entered) return;
    Entered = true;
    Changed.notify_all();
    Changed.wait(Guard, [&] { return Release; });
  });
  ASSERT_NE(0u, FHost.Open(1, probe::kProbe));
  ASSERT_EQ(2, FHost.Send(1, 0x10030001));
  {
    std::unique_lock<std::mutex> Guard(Mutex);
    // Wait until the first message has been taken off the queue. Sending the others earlier could
    // let it be counted as waiting too, giving 4 instead of 3.
    Changed.wait(Guard, [&] { return Entered; });
  }
  for (int I = 0; I < 3; ++I) ASSERT_EQ(2, FHost.Send(1, 0x10030001));

  unsigned char Info[12];
  // Writes the size word over a buffer of 0xEE bytes and calls the export, so bytes it leaves
  // alone can be recognised afterwards.
  const auto Fill = [&](uint32_t SizeWord) {
    std::memset(Info, 0xEE, sizeof Info);
    std::memcpy(Info, &SizeWord, 4);
    int32_t Detail = kUntouched;
    EXPECT_EQ(0, Api().GetPerformanceInfo(reinterpret_cast<tPerformanceInfo*>(Info), &Detail));
    EXPECT_EQ(0, Detail);
  };
  Fill(8);
  EXPECT_EQ(3u, testhost::Get<uint32_t>({Info, Info + 12}, 4));
  Fill(12);
  EXPECT_EQ(3u, testhost::Get<uint32_t>({Info, Info + 12}, 4));
  EXPECT_EQ(0xEE, Info[8]) << "nothing beyond the queue length";
  // A size of 6 leaves two bytes after the size word, so the lower half of the length arrives, 3
  // and 0 in little-endian order, and byte 6 is untouched.
  Fill(6);
  EXPECT_EQ(3, Info[4]);
  EXPECT_EQ(0, Info[5]);
  EXPECT_EQ(0xEE, Info[6]);
  // The size word fills all 4 bytes, so the length is not written, yet the call succeeds.
  Fill(4);
  EXPECT_EQ(0xEE, Info[4]);
  int32_t Detail = kUntouched;
  EXPECT_EQ(1, Api().GetPerformanceInfo(nullptr, &Detail));
  EXPECT_EQ(0x2000013, Detail);

  {
    // Release is changed under the mutex so that the hook cannot miss it between testing the flag
    // and going to sleep.
    std::lock_guard<std::mutex> Guard(Mutex);
    Release = true;
  }
  Changed.notify_all();
  // The hook refers to local variables of this test, so the worker must be done with it before it
  // is removed and they go away.
  ASSERT_TRUE(FHost.WaitIdle());
  FHost.SetHook(nullptr);
  Fill(8);
  EXPECT_EQ(0u, testhost::Get<uint32_t>({Info, Info + 12}, 4));
}

TEST_F(ExportsTest, OpenKeepsOnlySessionsWhoseOpenSucceeds) {
  struct tCase {
    const char* Scenario;
    const char* InitText;
    int32_t Result;
    int32_t Detail;
  };
  // The cases stop at different points: the name lookup, a result of Open with its detail passed
  // on, a pending result that leaves the detail alone, an exception, and a class whose Create
  // returns null.
  const tCase Cases[] = {
      {"No Such Scenario", "", 1, 0x1000012},
      {probe::kProbe, "OpenResult=1\nOpenDetail=77", 1, 77},
      {probe::kProbe, "OpenResult=2", 2, kUntouched},  // pending is refused as well
      {probe::kProbe, "OpenThrows=1", 3, 1},
      {probe::kProbeNull, "", 1, 1},
  };
  for (const tCase& Case : Cases) {
    SCOPED_TRACE(std::string(Case.Scenario) + " / " + Case.InitText);
    // Commands of the case before must not count in this one.
    FHost.ClearCommands();
    uint32_t Session = 0xDEADBEEF;
    int32_t Detail = kUntouched;
    EXPECT_EQ(Case.Result, Api().OpenSession(&Session, 9, Case.Scenario, Case.InitText,
                                             tTestHost::Callback(), &Detail));
    EXPECT_EQ(Case.Detail, Detail);
    // The handle is cleared on refusal, so the caller is not left with its old value.
    EXPECT_EQ(0u, Session);
    EXPECT_TRUE(FHost.CommandsWithCode(probe::kDestroyed).empty())
        << "a refused session is destroyed without calling the host";
    // The number must be unknown afterwards, which shows that the session was not kept in the
    // table.
    EXPECT_EQ(1, FHost.Send(9, 0x10030001, {}, 0, -1, &Detail));
    EXPECT_EQ(0x2000010, Detail);
  }
}

TEST_F(ExportsTest, OpenDetailRules) {
  // autoOpenSession leaves the caller's detail when Open writes none;
  // autoOpenSessionEx clears it first.
  uint32_t Session = 0;
  int32_t Detail = kUntouched;
  ASSERT_EQ(0,
            Api().OpenSession(&Session, 1, "probe SCENARIO", "", tTestHost::Callback(), &Detail));
  EXPECT_NE(0u, Session);
  EXPECT_EQ(kUntouched, Detail);
  uint32_t Second = 0;
  ASSERT_EQ(
      0, Api().OpenSessionEx(&Second, 2, probe::kProbe, "", tTestHost::Callback(), 123, &Detail));
  EXPECT_EQ(0, Detail);
  EXPECT_NE(Session, Second) << "every session has a handle of its own";

  // Open runs on the opening thread and its commands carry the session handle.
  const auto Opened = FHost.CommandsWithCode(probe::kOpened);
  // The commands come in the order of the two opens, so entry 0 belongs to the first session.
  ASSERT_EQ(2u, Opened.size());
  EXPECT_EQ(Session, Opened[0].Session);
  EXPECT_EQ(std::this_thread::get_id(), Opened[0].Thread);

  // No place for the handle: refused, and nothing is kept.
  Detail = kUntouched;
  EXPECT_EQ(1, Api().OpenSession(nullptr, 3, probe::kProbe, "", tTestHost::Callback(), &Detail));
  EXPECT_EQ(0x2000013, Detail);
  EXPECT_EQ(1,
            Api().OpenSessionEx(nullptr, 3, probe::kProbe, "", tTestHost::Callback(), 0, nullptr));
  // Neither refused open left a session behind under number 3.
  EXPECT_EQ(1, FHost.Send(3, 0x10030001, {}, 0, -1, &Detail));
  EXPECT_EQ(0x2000010, Detail);
  // Null texts read as empty; a null callback is kept as no callback.
  EXPECT_EQ(0, Api().OpenSession(&Session, 4, "Probe Scenario", nullptr, nullptr, nullptr));
}

TEST_F(ExportsTest, SessionsWithTheSameNumberAreBothKeptAndTheFirstIsFound) {
  const uint32_t First = FHost.Open(42, probe::kProbe);
  const uint32_t Second = FHost.Open(42, probe::kProbe);
  ASSERT_NE(0u, First);
  ASSERT_NE(0u, Second);
  char Expected[16];
  // Same format as the Handle line in the probe's session information.
  std::snprintf(Expected, sizeof Expected, "0x%08X", First);
  EXPECT_NE(std::string::npos, FHost.SessionInfo(42).find(Expected));
  // This message goes to the first session and ends it. The wait must come before the next send,
  // so that the session has left the table by the time the number is looked up again.
  ASSERT_EQ(2, FHost.Send(42, 0x10010001));
  ASSERT_TRUE(FHost.WaitIdle());
  auto Dispatched = FHost.CommandsWithCode(probe::kDispatched);
  ASSERT_EQ(1u, Dispatched.size());
  EXPECT_EQ(First, Dispatched[0].Session);
  // The first closed and left the table: the number now finds the second.
  ASSERT_EQ(2, FHost.Send(42, 0x10030005));
  ASSERT_TRUE(FHost.WaitIdle());
  Dispatched = FHost.CommandsWithCode(probe::kDispatched);
  ASSERT_EQ(2u, Dispatched.size());
  EXPECT_EQ(Second, Dispatched[1].Session);
}

TEST_F(ExportsTest, SessionInfoOfAnUnknownNumberIsRefused) {
  char Buffer[8];
  uint32_t Size = sizeof Buffer;
  int32_t Detail = kUntouched;
  EXPECT_EQ(1, Api().GetSessionInfo(17, Buffer, &Size, &Detail));
  EXPECT_EQ(0x2000010, Detail);
  ASSERT_NE(0u, FHost.Open(17, probe::kProbe));
  // The probe puts SessionACT on the last line, so the text after the last line break is compared.
  EXPECT_EQ("SessionACT=17", FHost.SessionInfo(17).substr(FHost.SessionInfo(17).rfind('\n') + 1));
}

}  // namespace
