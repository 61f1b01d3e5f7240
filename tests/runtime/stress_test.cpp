// Many host threads deliver messages to many sessions while sessions finish
// and a shutdown broadcast runs. Every message answered rcPending must be
// dispatched at most once, in arrival order per session, and every message
// before a session's own close must be dispatched; nothing may leak (the
// sanitizer and valgrind runs of this test check that).
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "testhost/probe_protocol.h"
#include "testhost/test_host.h"
#include "tests/runtime/worker_gate.h"

using testhost::tTestHost;

namespace {

constexpr int kThreads = 8;
constexpr int kSessionsPerThread = 12;
constexpr int kMessagesPerSession = 60;
constexpr uint32_t kEvent = 0x10030001;

struct tSent {
  std::vector<int32_t> Pending;  // sequence numbers answered rcPending, in order
  int32_t CloseSequence = -1;    // the sequence of the session's own close request
};

TEST(StressTest, ConcurrentDeliveryKeepsOrderAndLosesNothing) {
  tTestHost Host;
  Host.Api().Initialize();
  std::map<int32_t, tSent> Sent;  // by SessionACT; each thread writes its own keys
  std::mutex SentMutex;
  std::atomic<bool> Go{false};

  std::vector<std::thread> Threads;
  for (int T = 0; T < kThreads; ++T) {
    Threads.emplace_back([&, T] {
      while (!Go.load()) std::this_thread::yield();
      for (int S = 0; S < kSessionsPerThread; ++S) {
        const int32_t Number = 1000 * (T + 1) + S;
        if (Host.Open(Number, probe::kProbe) == 0) continue;
        tSent Mine;
        // Sessions with an even number close themselves part-way.
        const int CloseAt = (Number % 2 == 0) ? kMessagesPerSession / 2 : -1;
        std::vector<uint8_t> Record = testhost::MakeRecord(64);
        for (int32_t Sequence = 0; Sequence < kMessagesPerSession; ++Sequence) {
          testhost::Put<int32_t>(Record, 4, Sequence);
          const uint32_t Code = Sequence == CloseAt ? 0x10010001 : kEvent;
          if (Host.Send(Number, Code, Record, Sequence, Number) == 2) {
            Mine.Pending.push_back(Sequence);
            if (Sequence == CloseAt) Mine.CloseSequence = Sequence;
          }
        }
        std::lock_guard<std::mutex> Guard(SentMutex);
        Sent[Number] = std::move(Mine);
      }
    });
  }
  Go.store(true);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  int32_t Detail = 0;
  EXPECT_EQ(0, Host.Send(-1, 0x1001000C, {}, -7, -7, &Detail));
  for (auto& Thread : Threads) Thread.join();
  ASSERT_TRUE(Host.WaitIdle(std::chrono::seconds(60)));
  Host.Api().Finalize();

  // What each session received, in order.
  std::map<int32_t, std::vector<std::pair<uint32_t, int32_t>>> Received;
  for (const auto& Command : Host.CommandsWithCode(probe::kDispatched)) {
    probe::tDispatchedRec Head{};
    std::memcpy(&Head, Command.Record.data(), sizeof Head);
    Received[Command.SessionACT].emplace_back(Head.MsgCode, Head.ContextA);
  }
  std::size_t Destroyed = Host.CommandsWithCode(probe::kDestroyed).size();

  std::size_t Finished = 0;
  for (const auto& [Number, Mine] : Sent) {
    SCOPED_TRACE("session " + std::to_string(Number));
    const auto& Got = Received[Number];
    std::size_t Next = 0;  // index into Mine.Pending
    bool Ended = false;
    for (const auto& [Code, Context] : Got) {
      ASSERT_FALSE(Ended) << "nothing reaches a session after it finished";
      if (Code == 0x1001000C) {
        EXPECT_EQ(-7, Context);
        Ended = true;
        continue;
      }
      ASSERT_LT(Next, Mine.Pending.size()) << "a message dispatched that was not accepted";
      ASSERT_EQ(Mine.Pending[Next], Context) << "dispatched out of order, twice or skipped";
      ++Next;
      if (Code == 0x10010001) Ended = true;
    }
    if (Mine.CloseSequence >= 0 && !Ended) ADD_FAILURE() << "own close never dispatched";
    if (Ended) {
      ++Finished;
    } else {
      // Neither closed nor reached by the broadcast: everything was handled.
      EXPECT_EQ(Mine.Pending.size(), Next);
    }
  }
  EXPECT_EQ(Finished, Destroyed) << "every finished session destroyed once";
}

uint32_t QueueLength(tTestHost& Host) {
  tPerformanceInfo Info{sizeof Info, 0};
  Host.Api().GetPerformanceInfo(&Info, nullptr);
  return Info.QueueLength;
}

// Deliveries that host threads order among themselves (as a host's call
// control orders one call's events over its threads) are handled in that
// order over all threads, while other threads deliver at the same time.
TEST(StressTest, DeliveriesOrderedAcrossHostThreadsAreHandledInThatOrder) {
  constexpr int kOrderedThreads = 8, kOtherThreads = 8, kEach = 400, kSessions = 16;
  tTestHost Host;
  Host.Api().Initialize();
  for (int32_t Number = 1; Number <= kSessions; ++Number) {
    ASSERT_NE(0u, Host.Open(Number, probe::kProbe));
    ASSERT_NE(0u, Host.Open(100 + Number, probe::kProbe));
  }
  std::mutex Order;
  int32_t Next = 0;
  std::atomic<long> Refused{0};
  std::atomic<bool> Go{false};
  std::vector<std::thread> Threads;
  for (int T = 0; T < kOrderedThreads + kOtherThreads; ++T)
    Threads.emplace_back([&, T] {
      while (!Go.load()) std::this_thread::yield();
      std::vector<uint8_t> Record = testhost::MakeRecord(T % 2 ? 1200 : 48);
      for (int I = 0; I < kEach; ++I) {
        if (T < kOrderedThreads) {
          std::lock_guard<std::mutex> Guard(Order);
          if (Host.Send(1 + Next % kSessions, kEvent, Record, Next, 0) != 2) ++Refused;
          ++Next;
        } else if (Host.Send(101 + (I + T) % kSessions, kEvent, Record, -1, 0) != 2) {
          ++Refused;
        }
      }
    });
  Go = true;
  for (auto& Thread : Threads) Thread.join();
  ASSERT_TRUE(Host.WaitIdle(std::chrono::seconds(60)));
  EXPECT_EQ(0, Refused.load());
  std::vector<int32_t> Handled;
  long Others = 0;
  for (const auto& Command : Host.CommandsWithCode(probe::kDispatched)) {
    if (Command.SessionACT > 100) {
      ++Others;
      continue;
    }
    probe::tDispatchedRec Head{};
    std::memcpy(&Head, Command.Record.data(), sizeof Head);
    Handled.push_back(Head.ContextA);
  }
  EXPECT_EQ(long{kOtherThreads} * kEach, Others);
  ASSERT_EQ(static_cast<std::size_t>(kOrderedThreads * kEach), Handled.size());
  for (std::size_t I = 0; I < Handled.size(); ++I)
    ASSERT_EQ(static_cast<int32_t>(I), Handled[I]) << "handled out of the hosts' order";
  Host.Api().Finalize();
}

// Many threads queue messages for their sessions, the sessions' own close
// and more messages behind it, all while the worker is held: every session
// gets what was queued before its close and the close, nothing after, and
// is destroyed once; its number is then unknown.
TEST(StressTest, SessionsEndingWhileTheirMessagesWaitGetNothingAfterTheirClose) {
  constexpr int kThreads = 8, kSessionsEach = 4, kBefore = 20, kAfter = 20;
  tTestHost Host;
  Host.Api().Initialize();
  ASSERT_NE(0u, Host.Open(1, probe::kProbe));
  for (int32_t Number = 1000; Number < 1000 + kThreads * kSessionsEach; ++Number)
    ASSERT_NE(0u, Host.Open(Number, probe::kProbe));
  std::atomic<long> Refused{0};
  {
    tWorkerGate Hold(Host);
    ASSERT_EQ(2, Host.Send(1, kEvent));
    Hold.WaitHeld();
    std::vector<std::thread> Threads;
    for (int T = 0; T < kThreads; ++T)
      Threads.emplace_back([&, T] {
        for (int S = 0; S < kSessionsEach; ++S) {
          const int32_t Number = 1000 + T * kSessionsEach + S;
          for (int I = 0; I < kBefore + 1 + kAfter; ++I)
            if (Host.Send(Number, I == kBefore ? 0x10010001 : kEvent, {}, I, 0) != 2) ++Refused;
        }
      });
    for (auto& Thread : Threads) Thread.join();
    EXPECT_EQ(static_cast<uint32_t>(kThreads * kSessionsEach * (kBefore + 1 + kAfter)),
              QueueLength(Host));
  }
  ASSERT_TRUE(Host.WaitIdle(std::chrono::seconds(60)));
  EXPECT_EQ(0, Refused.load()) << "a session is open until its close is handled";
  std::map<int32_t, std::vector<int32_t>> Reached;
  for (const auto& Command : Host.CommandsWithCode(probe::kDispatched)) {
    probe::tDispatchedRec Head{};
    std::memcpy(&Head, Command.Record.data(), sizeof Head);
    if (Command.SessionACT >= 1000) Reached[Command.SessionACT].push_back(Head.ContextA);
  }
  std::vector<int32_t> Expected;
  for (int32_t I = 0; I <= kBefore; ++I) Expected.push_back(I);
  for (int32_t Number = 1000; Number < 1000 + kThreads * kSessionsEach; ++Number) {
    EXPECT_EQ(Expected, Reached[Number]) << "session " << Number;
    int32_t Detail = 0;
    EXPECT_EQ(1, Host.Send(Number, kEvent, {}, 0, 0, &Detail));
    EXPECT_EQ(0x2000010, Detail);
  }
  EXPECT_EQ(static_cast<std::size_t>(kThreads * kSessionsEach),
            Host.CommandsWithCode(probe::kDestroyed).size());
  Host.Api().Finalize();
}

// autoFinalize with the messages of many host threads queued behind the one
// being handled: none of them is delivered, no session calls the host, and
// every block goes back (the sanitizer and valgrind runs see any leak).
TEST(StressTest, FinalizeWithTheQueueFullFromManyThreadsDeliversNothingMore) {
  constexpr int kThreads = 8, kEach = 500;
  tTestHost Host;
  Host.Api().Initialize();
  for (int32_t Number = 1; Number <= 64; ++Number) ASSERT_NE(0u, Host.Open(Number, probe::kProbe));
  {
    tWorkerGate Hold(Host);
    ASSERT_EQ(2, Host.Send(1, kEvent));
    Hold.WaitHeld();
    std::vector<std::thread> Threads;
    for (int T = 0; T < kThreads; ++T)
      Threads.emplace_back([&, T] {
        std::vector<uint8_t> Small = testhost::MakeRecord(32), Large = testhost::MakeRecord(1200),
                             Own = testhost::MakeRecord(3000);
        for (int I = 0; I < kEach; ++I) {
          const auto& Record = I % 3 == 0 ? Small : I % 3 == 1 ? Large : Own;
          // Some sessions' own close waits among the rest.
          Host.Send(1 + (T * kEach + I) % 64, I == kEach / 2 ? 0x10010001 : kEvent, Record, I, 0);
        }
      });
    for (auto& Thread : Threads) Thread.join();
    EXPECT_EQ(static_cast<uint32_t>(kThreads * kEach), QueueLength(Host));
    // The worker is let go once finalising has asked it to end.
    std::thread Releaser([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      Hold.Open();
    });
    Host.Api().Finalize();
    Releaser.join();
  }
  EXPECT_EQ(1u, Host.CommandsWithCode(probe::kDispatched).size())
      << "only the message being handled";
  EXPECT_TRUE(Host.CommandsWithCode(probe::kDestroyed).empty());
  const std::size_t Commands = Host.CommandCodes().size();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(Commands, Host.CommandCodes().size()) << "nothing after autoFinalize";
}

}  // namespace
