// The table of open sessions against the plain reading of its rules: the
// entries in opening order, a number found by scanning them from the first,
// an entry removed by its session object.
#include "runtime/session_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "boundary/result_codes.h"
#include "runtime/scenario_session.h"

namespace {

class tIdleSession final : public tScenarioSession {
 public:
  explicit tIdleSession(int32_t SessionACT) : tScenarioSession(nullptr, SessionACT, nullptr) {}
  int32_t Open(int32_t*) override { return rcOK; }
  int32_t Dispatch(uint32_t&, void*, int32_t, int32_t, int32_t*) override { return rcOK; }
  int32_t GetSessionInfo(char*, uint32_t*, int32_t*) override { return rcOK; }
};

using tModel = std::vector<std::pair<int32_t, tScenarioSession*>>;

tScenarioSession* ScanFor(const tModel& Model, int32_t SessionACT) {
  for (const auto& [Number, Session] : Model)
    if (Number == SessionACT) return Session;
  return nullptr;
}

tModel Entries(const tSessionTable& Table) {
  tModel Seen;
  Table.ForEach(
      [&](int32_t Number, tScenarioSession* Session) { Seen.emplace_back(Number, Session); });
  return Seen;
}

TEST(SessionTableTest, SameNumberFindsTheFirstOpenedThroughEveryRemoval) {
  std::vector<std::unique_ptr<tIdleSession>> Sessions;
  for (int32_t Number : {5, 7, 5, 5, -1})
    Sessions.push_back(std::make_unique<tIdleSession>(Number));
  tScenarioSession *A = Sessions[0].get(), *B = Sessions[1].get(), *C = Sessions[2].get(),
                   *D = Sessions[3].get(), *E = Sessions[4].get();
  tSessionTable Table;
  Table.Append(5, A);
  Table.Append(7, B);
  Table.Append(5, C);
  Table.Append(5, D);
  Table.Append(-1, E);
  EXPECT_EQ(A, Table.Find(5));
  EXPECT_EQ(E, Table.Find(-1));
  EXPECT_EQ(nullptr, Table.Find(6));

  EXPECT_TRUE(Table.Remove(C));  // a later duplicate: the first still answers
  EXPECT_FALSE(Table.Remove(C));
  EXPECT_EQ(A, Table.Find(5));
  EXPECT_TRUE(Table.Remove(A));  // the next opened takes over
  EXPECT_EQ(D, Table.Find(5));
  EXPECT_EQ((tModel{{7, B}, {5, D}, {-1, E}}), Entries(Table));

  // Opened again after its duplicates, a session comes last in both orders.
  Table.Append(5, A);
  EXPECT_EQ(D, Table.Find(5));
  EXPECT_EQ(B, Table.TakeFirst());
  EXPECT_EQ(D, Table.TakeFirst());
  EXPECT_EQ(A, Table.Find(5));
  EXPECT_EQ((tModel{{-1, E}, {5, A}}), Entries(Table));
  EXPECT_EQ(E, Table.TakeFirst());
  EXPECT_EQ(A, Table.TakeFirst());
  EXPECT_EQ(nullptr, Table.TakeFirst());
  EXPECT_EQ(nullptr, Table.Find(5));
  EXPECT_TRUE(Table.Empty());
}

// Few numbers, so that most are tabled more than once; then many, so that
// the index grows and its probe runs close up after removals.
class SessionTableModelTest : public ::testing::TestWithParam<int32_t> {};

TEST_P(SessionTableModelTest, AgreesWithAScanOfTheEntriesUnderRandomOpeningAndClosing) {
  const int32_t Numbers = GetParam();
  std::mt19937 Random(20261223);
  std::vector<std::unique_ptr<tIdleSession>> Pool;
  for (int I = 0; I < 64; ++I) Pool.push_back(std::make_unique<tIdleSession>(0));
  tSessionTable Table;
  tModel Model;
  for (int Step = 0; Step < 10000; ++Step) {
    tScenarioSession* Session = Pool[Random() % Pool.size()].get();
    const auto Holds = [&](const auto& Entry) { return Entry.second == Session; };
    const bool Tabled = std::any_of(Model.begin(), Model.end(), Holds);
    switch (Random() % 4) {
      case 0:
      case 1:
        if (!Tabled) {
          const int32_t Number = static_cast<int32_t>(Random() % Numbers) - 1;
          Table.Append(Number, Session);
          Model.emplace_back(Number, Session);
        }
        break;
      case 2:
        ASSERT_EQ(Tabled, Table.Remove(Session));
        if (Tabled) Model.erase(std::find_if(Model.begin(), Model.end(), Holds));
        break;
      case 3:
        ASSERT_EQ(Model.empty() ? nullptr : Model.front().second, Table.TakeFirst());
        if (!Model.empty()) Model.erase(Model.begin());
        break;
    }
    ASSERT_EQ(Model.size(), Table.Size());
    std::vector<int32_t> Probes = {-2, Numbers, static_cast<int32_t>(Random() % Numbers) - 1};
    for (const auto& Entry : Model) Probes.push_back(Entry.first);
    for (int32_t Number : Probes)
      ASSERT_EQ(ScanFor(Model, Number), Table.Find(Number)) << "step " << Step;
    if (Step % 97 == 0) {
      ASSERT_EQ(Model, Entries(Table)) << "step " << Step;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(NumberSpreads, SessionTableModelTest, ::testing::Values(6, 1000));

}  // namespace

// Lookups run on host threads and the worker without the lock, while
// sessions are opened and closed under it (here: one changing thread). A
// number that stays tabled throughout is found with its session every
// time, whatever the index does meanwhile (grows, moves slots back into
// gaps); a number never tabled is never found.
TEST(SessionTableTest, LookupsWithoutTheLockSeeEveryLastingEntryWhileOthersComeAndGo) {
  // The sessions outlive the table that holds them.
  std::vector<std::unique_ptr<tIdleSession>> Lasting, Passing;
  tSessionTable Table;
  for (int32_t Number = 0; Number < 64; ++Number) {
    Lasting.push_back(std::make_unique<tIdleSession>(Number * 2));
    Table.Append(Number * 2, Lasting.back().get());
  }
  std::atomic<bool> Done{false};
  std::atomic<long> Wrong{0};
  std::vector<std::thread> Readers;
  for (int R = 0; R < 4; ++R)
    Readers.emplace_back([&, R] {
      std::mt19937 Random(R);
      while (!Done.load(std::memory_order_relaxed)) {
        const int32_t I = static_cast<int32_t>(Random() % 64);
        if (Table.Find(I * 2) != Lasting[I].get()) ++Wrong;
        // Odd numbers below 1,000,000 are never tabled.
        if (Table.Find(I * 2 + 1) != nullptr) ++Wrong;
        // Under a checker that runs one thread at a time, readers that
        // never yield would starve the changing thread.
        std::this_thread::yield();
      }
    });
  // The changing thread tables and untables thousands of even numbers
  // above the lasting ones, growing the index several times over.
  std::mt19937 Random(99);
  for (int Round = 0; Round < 20; ++Round) {
    for (int32_t I = 0; I < 2000; ++I) {
      const int32_t Number = 1000000 + 2 * static_cast<int32_t>(Random() % 100000);
      Passing.push_back(std::make_unique<tIdleSession>(Number));
      Table.Append(Number, Passing.back().get());
    }
    std::shuffle(Passing.begin(), Passing.end(), Random);
    for (auto& Session : Passing) Table.Remove(Session.get());
    Passing.clear();
  }
  Done = true;
  for (auto& Reader : Readers) Reader.join();
  EXPECT_EQ(0, Wrong.load());
  EXPECT_EQ(64u, Table.Size());
}
