// Many host threads deliver messages to many sessions while sessions finish
// and a shutdown broadcast runs. Every message answered rcPending must be
// dispatched at most once, in arrival order per session, and every message
// before a session's own close must be dispatched; nothing may leak (the
// sanitizer and valgrind runs of this test check that).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <thread>

#include "testhost/probe_protocol.h"
#include "testhost/test_host.h"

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

}  // namespace
