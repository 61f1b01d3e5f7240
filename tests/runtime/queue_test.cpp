// Message delivery: queueing, the broadcast rule, the worker's order and
// copies, finished sessions, failing handlers and the shutdown order.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "testhost/probe_protocol.h"
#include "testhost/test_host.h"
#include "tests/runtime/worker_gate.h"

using testhost::tCommand;
using testhost::tTestHost;

namespace {

probe::tDispatchedRec Head(const tCommand& Command) {
  probe::tDispatchedRec Rec{};
  std::memcpy(&Rec, Command.Record.data(), sizeof Rec);
  return Rec;
}

std::vector<uint8_t> Data(const tCommand& Command) {
  return {Command.Record.begin() + sizeof(probe::tDispatchedRec), Command.Record.end()};
}

class QueueTest : public ::testing::Test {
 protected:
  void SetUp() override { FHost.Api().Initialize(); }
  void TearDown() override {
    for (int I = 0; I < 4; ++I) FHost.Api().Finalize();
  }
  tTestHost FHost;
};

TEST_F(QueueTest, DeliversCopiesInOrderWithTheirContextWords) {
  const uint32_t Session = FHost.Open(3, probe::kProbe);
  ASSERT_NE(0u, Session);
  std::vector<uint8_t> Record = testhost::MakeRecord(13);
  testhost::Put<int32_t>(Record, 4, 77);
  int32_t Detail = 0x5A5A;
  ASSERT_EQ(2, FHost.Send(3, 0x10030005, Record, 11, 12, &Detail));
  EXPECT_EQ(0, Detail);
  // Changing the caller's record afterwards changes nothing the session sees.
  testhost::Put<int32_t>(Record, 4, 99);
  ASSERT_EQ(2, FHost.Send(3, 0x10030006, {}, 21, 22));
  std::vector<uint8_t> Empty = testhost::MakeRecord(0);
  ASSERT_EQ(2, FHost.Send(3, 0x10030007, Empty, 31, 32));
  // A record shorter than its own size word still arrives with a whole size word.
  std::vector<uint8_t> Tiny = {2, 0, 0, 0};
  ASSERT_EQ(2, FHost.Send(3, 0x10030008, Tiny));
  ASSERT_TRUE(FHost.WaitIdle());

  const auto Dispatched = FHost.CommandsWithCode(probe::kDispatched);
  ASSERT_EQ(4u, Dispatched.size());
  const probe::tDispatchedRec First = Head(Dispatched[0]);
  EXPECT_EQ(0x10030005u, First.MsgCode);
  EXPECT_EQ(11, First.ContextA);
  EXPECT_EQ(12, First.ContextB);
  EXPECT_EQ(11, First.FieldContextA);
  EXPECT_EQ(12, First.FieldContextB);
  EXPECT_EQ(11, Dispatched[0].ContextA) << "commands carry the message's context words";
  EXPECT_EQ(12, Dispatched[0].ContextB);
  ASSERT_EQ(13u, Data(Dispatched[0]).size());
  EXPECT_EQ(77, testhost::Get<int32_t>(Data(Dispatched[0]), 4));
  EXPECT_EQ(0u, Head(Dispatched[1]).HadData);
  EXPECT_EQ(0u, Head(Dispatched[2]).HadData) << "a record of size 0 arrives as no record";
  EXPECT_EQ((std::vector<uint8_t>{2, 0}), Data(Dispatched[3]));
}

TEST_F(QueueTest, UnknownSessionsAndTheBroadcastRule) {
  int32_t Detail = 0;
  EXPECT_EQ(1, FHost.Send(8, 0x10030001, {}, 0, -1, &Detail));
  EXPECT_EQ(0x2000010, Detail);
  // A broadcast with no session open is fine and queues nothing.
  Detail = 0x5A5A;
  EXPECT_EQ(0, FHost.Send(-1, 0x1001000C, {}, 0, -1, &Detail));
  EXPECT_EQ(0, Detail);
  // Any other code to -1 is an ordinary delivery to the number -1.
  EXPECT_EQ(1, FHost.Send(-1, 0x10010001, {}, 0, -1, &Detail));
  EXPECT_EQ(0x2000010, Detail);

  for (int32_t Number : {4, 5, 6}) ASSERT_NE(0u, FHost.Open(Number, probe::kProbe));
  std::vector<uint8_t> Record = testhost::MakeRecord(8);
  testhost::Put<int32_t>(Record, 4, 1234);
  EXPECT_EQ(0, FHost.Send(-1, 0x1001000C, Record, 7, 8, &Detail));
  EXPECT_EQ(0, Detail);
  ASSERT_TRUE(FHost.WaitIdle());
  const auto Dispatched = FHost.CommandsWithCode(probe::kDispatched);
  ASSERT_EQ(3u, Dispatched.size());
  for (std::size_t I = 0; I < 3; ++I) {
    EXPECT_EQ(static_cast<int32_t>(4 + I), Dispatched[I].SessionACT);
    EXPECT_EQ(0x1001000Cu, Head(Dispatched[I]).MsgCode);
    EXPECT_EQ(1234, testhost::Get<int32_t>(Data(Dispatched[I]), 4));
  }
  // The close request finished all three.
  EXPECT_EQ(3u, FHost.CommandsWithCode(probe::kDestroyed).size());
  EXPECT_EQ(1, FHost.Send(5, 0x10030001, {}, 0, -1, &Detail));
}

TEST_F(QueueTest, RecordThatCannotBeCopiedIsRefusedAndNothingIsQueued) {
  if (sizeof(void*) > 4) GTEST_SKIP() << "a 64-bit process could allocate the block";
  ASSERT_NE(0u, FHost.Open(12, probe::kProbe));
  // A size word no 32-bit process can allocate: the copy fails before any
  // byte of the (much shorter) record is read.
  std::vector<uint8_t> Record = testhost::MakeRecord(8);
  testhost::Put<uint32_t>(Record, 0, 0xFFFFFFF0u);
  int32_t Detail = 0;
  EXPECT_EQ(3, FHost.Send(12, 0x10030001, Record, 0, -1, &Detail));
  EXPECT_EQ(1, Detail);
  tPerformanceInfo Info{8, 0};
  FHost.Api().GetPerformanceInfo(&Info, nullptr);
  EXPECT_EQ(0u, Info.QueueLength);
  ASSERT_TRUE(FHost.WaitIdle());
  EXPECT_TRUE(FHost.CommandsWithCode(probe::kDispatched).empty());
}

TEST_F(QueueTest, FirstMessageStartsTheWorker) {
  ASSERT_NE(0u, FHost.Open(1, probe::kProbe));
  EXPECT_EQ(std::vector<uint32_t>{probe::kOpened}, FHost.CommandCodes());
  ASSERT_EQ(2, FHost.Send(1, 0x10030001));
  ASSERT_TRUE(FHost.WaitIdle());
  const auto Dispatched = FHost.CommandsWithCode(probe::kDispatched);
  ASSERT_EQ(1u, Dispatched.size());
  EXPECT_NE(std::this_thread::get_id(), Dispatched[0].Thread);
}

TEST_F(QueueTest, FinishedSessionIsDestroyedAfterItsMessageAndLaterMessagesAreDropped) {
  ASSERT_NE(0u, FHost.Open(2, probe::kProbe));
  {
    tWorkerGate Gate(FHost);
    ASSERT_EQ(2, FHost.Send(2, 0x10030001));
    Gate.WaitHeld();
    ASSERT_EQ(2, FHost.Send(2, 0x10010001));
    ASSERT_EQ(2, FHost.Send(2, 0x10030002));  // queued, then finds no session
  }
  ASSERT_TRUE(FHost.WaitIdle());
  EXPECT_EQ((std::vector<uint32_t>{probe::kOpened, probe::kDispatched, probe::kDispatched,
                                   probe::kDestroyed}),
            FHost.CommandCodes());
  int32_t Detail = 0;
  EXPECT_EQ(1, FHost.Send(2, 0x10030001, {}, 0, -1, &Detail));
  EXPECT_EQ(0x2000010, Detail);
}

// A queued message goes to the session its number finds when the worker
// takes it, not to the one it found when it was queued: after that session
// has ended, the next one opened under the number gets it, whether it was
// open already (a duplicate) or opened while the message waited.
TEST_F(QueueTest, QueuedMessageReachesTheSessionItsNumberFindsWhenTaken) {
  const uint32_t First = FHost.Open(20, probe::kProbe);
  const uint32_t Duplicate = FHost.Open(20, probe::kProbe);
  const uint32_t Replaced = FHost.Open(22, probe::kProbe);
  ASSERT_NE(0u, FHost.Open(21, probe::kProbe));
  uint32_t Later = 0;
  {
    tWorkerGate Gate(FHost);
    ASSERT_EQ(2, FHost.Send(21, 0x10030001));
    Gate.WaitHeld();
    ASSERT_EQ(2, FHost.Send(20, 0x10010001));  // ends First
    ASSERT_EQ(2, FHost.Send(20, 0x10030002));
    ASSERT_EQ(2, FHost.Send(22, 0x10010001));  // ends Replaced
    ASSERT_EQ(2, FHost.Send(22, 0x10030003));
    Later = FHost.Open(22, probe::kProbe);
    ASSERT_NE(0u, Later);
  }
  ASSERT_TRUE(FHost.WaitIdle());
  std::vector<std::pair<uint32_t, uint32_t>> Reached;
  for (const tCommand& Command : FHost.CommandsWithCode(probe::kDispatched))
    Reached.emplace_back(Head(Command).MsgCode, Command.Session);
  EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{0x10030001u, Reached[0].second},
                                                        {0x10010001u, First},
                                                        {0x10030002u, Duplicate},
                                                        {0x10010001u, Replaced},
                                                        {0x10030003u, Later}}),
            Reached);
}

// Other sessions ending while a message waits do not take it from the
// session it was queued for.
TEST_F(QueueTest, QueuedMessageStaysWithItsSessionWhileOthersEnd) {
  const uint32_t Kept = FHost.Open(30, probe::kProbe);
  ASSERT_NE(0u, FHost.Open(31, probe::kProbe));
  ASSERT_NE(0u, FHost.Open(32, probe::kProbe));
  {
    tWorkerGate Gate(FHost);
    ASSERT_EQ(2, FHost.Send(31, 0x10030001));
    Gate.WaitHeld();
    ASSERT_EQ(2, FHost.Send(30, 0x10030002));
    ASSERT_EQ(2, FHost.Send(31, 0x10010001));  // ends 31
    ASSERT_EQ(2, FHost.Send(30, 0x10030003));
    ASSERT_EQ(2, FHost.Send(32, 0x10010001));  // ends 32
    ASSERT_EQ(2, FHost.Send(30, 0x10030004));
  }
  ASSERT_TRUE(FHost.WaitIdle());
  std::vector<uint32_t> ReachedKept;
  for (const tCommand& Command : FHost.CommandsWithCode(probe::kDispatched))
    if (Command.Session == Kept) ReachedKept.push_back(Head(Command).MsgCode);
  EXPECT_EQ((std::vector<uint32_t>{0x10030002u, 0x10030003u, 0x10030004u}), ReachedKept);
  EXPECT_EQ(2u, FHost.CommandsWithCode(probe::kDestroyed).size());
}

TEST_F(QueueTest, FailingHandlerLeavesTheWorkerRunningAndTheSessionInPlace) {
  ASSERT_NE(0u, FHost.Open(6, probe::kProbe));
  ASSERT_EQ(2, FHost.Send(6, probe::kThrowMessage));
  ASSERT_EQ(2, FHost.Send(6, probe::kFinishThenThrow));
  ASSERT_TRUE(FHost.WaitIdle());
  EXPECT_TRUE(FHost.CommandsWithCode(probe::kDestroyed).empty())
      << "a handler that failed is not looked at again for that message";
  ASSERT_EQ(2, FHost.Send(6, 0x10030001, {}, 5, 6));
  ASSERT_TRUE(FHost.WaitIdle());
  const auto Dispatched = FHost.CommandsWithCode(probe::kDispatched);
  ASSERT_EQ(3u, Dispatched.size());
  EXPECT_EQ(0x10030001u, Head(Dispatched[2]).MsgCode);
  EXPECT_EQ(1u, FHost.CommandsWithCode(probe::kDestroyed).size())
      << "still finished: destroyed after the next message it handled";
}

TEST_F(QueueTest, HostMayCallExportsFromInsideACommand) {
  ASSERT_NE(0u, FHost.Open(7, probe::kProbe));
  ASSERT_NE(0u, FHost.Open(8, probe::kProbe));
  int32_t Nested = -1;
  FHost.SetHook([&](const tCommand& Command, void*, int32_t&) {
    if (Command.Code == probe::kDispatched && Command.SessionACT == 7) {
      uint32_t Count = 0;
      FHost.Api().EnumScenarios(nullptr, &Count, nullptr);
      Nested = FHost.Send(8, 0x10030009);
      FHost.SessionInfo(8);
    }
  });
  ASSERT_EQ(2, FHost.Send(7, 0x10030001));
  // The nested message is queued behind whatever was queued when it was sent.
  ASSERT_TRUE(FHost.WaitFor([](const std::vector<tCommand>& Commands) {
    return std::count_if(Commands.begin(), Commands.end(), [](const tCommand& Command) {
             return Command.Code == probe::kDispatched;
           }) == 2;
  }));
  FHost.SetHook(nullptr);
  EXPECT_EQ(2, Nested);
  const auto Dispatched = FHost.CommandsWithCode(probe::kDispatched);
  ASSERT_EQ(2u, Dispatched.size());
  EXPECT_EQ(8, Dispatched[1].SessionACT) << "a message posted from a command comes next";
}

// What is queued behind the message being handled counts as queued and is
// discarded at finalize, oldest first, without a command to the host.
TEST_F(QueueTest, FinalizeDiscardsQueuedMessagesAndCallsNoHost) {
  for (int32_t Number : {10, 11}) ASSERT_NE(0u, FHost.Open(Number, probe::kProbe));
  ASSERT_EQ(2, FHost.Send(10, 0x10030001));
  ASSERT_TRUE(FHost.WaitIdle());
  FHost.ClearCommands();
  {
    // Hold the worker, queue behind it, then let it go on and hold it
    // again in the next of them.
    auto First = std::make_unique<tWorkerGate>(FHost);
    ASSERT_EQ(2, FHost.Send(10, 0x10030001));
    First->WaitHeld();
    ASSERT_EQ(2, FHost.Send(10, 0x10030001));
    for (int I = 0; I < 3; ++I) ASSERT_EQ(2, FHost.Send(11, 0x10030003));
    tWorkerGate Gate(FHost);
    First->Open();
    Gate.WaitHeld();
    tPerformanceInfo Info{8, 0};
    FHost.Api().GetPerformanceInfo(&Info, nullptr);
    EXPECT_EQ(3u, Info.QueueLength) << "the messages behind the one being handled";
    // Let the worker go only once finalising has asked it to end: the stop
    // procedures run first, and the probe's handler below waits long enough
    // for the request.
    for (int I = 0; I < 5; ++I) ASSERT_EQ(2, FHost.Send(11, 0x10030002));
    std::thread Releaser([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      Gate.Open();
    });
    while (true) {
      Info = tPerformanceInfo{8, 0};
      FHost.Api().GetPerformanceInfo(&Info, nullptr);
      if (Info.QueueLength == 8) break;
    }
    for (int I = 0; I < 4; ++I) FHost.Api().Finalize();
    Releaser.join();
  }
  const auto Codes = FHost.CommandCodes();
  EXPECT_EQ((std::vector<uint32_t>{probe::kDispatched, probe::kDispatched}), Codes)
      << "only the messages being handled; sessions destroyed without host commands";
}

}  // namespace
