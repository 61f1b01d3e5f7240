// The pools of message blocks: a thread keeps its pool while no other
// holds it, pools are shared out among threads that deliver at once, and
// the blocks the worker hands back are the ones a pool gives out again.
#include "runtime/message_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace {

std::vector<uint8_t> Record(uint32_t Size) {
  std::vector<uint8_t> Bytes(Size, 0x33);
  std::memcpy(Bytes.data(), &Size, sizeof Size);
  return Bytes;
}

TEST(MessagePoolTest, AThreadKeepsItsPoolAndThreadsDeliveringAtOnceGetTheirOwn) {
  tMessagePools Pools;
  tMessagePool* Mine = Pools.Claim();
  tMessagePool* Other = nullptr;
  // Many threads one after another, so that some of them note their pools
  // where this thread's tag hashes too (thread numbers differ for each on
  // Windows): this thread still gets its own pool back every time.
  for (int Round = 0; Round < 200; ++Round) {
    std::thread([&] {
      Other = Pools.Claim();
      tMessagePools::Release(Other);
    }).join();
    ASSERT_NE(Mine, Other) << "a pool held by one thread is never given to another";
    tMessagePools::Release(Mine);
    ASSERT_EQ(Mine, Pools.Claim())
        << "a thread gets the pool of its last message back (round " << Round << ")";
  }
  tMessagePools::Release(Mine);
  // A thread that comes later takes a free pool rather than making one.
  tMessagePool* Later = nullptr;
  std::thread([&] {
    Later = Pools.Claim();
    tMessagePools::Release(Later);
  }).join();
  EXPECT_TRUE(Later == Mine || Later == Other);
}

TEST(MessagePoolTest, HandedBackBlocksAreGivenOutAgainAndRecordsAreCopiedWhole) {
  tMessagePools Pools;
  tMessagePool* Pool = Pools.Claim();
  for (const uint32_t Size : {40u, 1200u}) {
    SCOPED_TRACE("record of " + std::to_string(Size) + " bytes");
    const std::vector<uint8_t> Bytes = Record(Size);
    std::set<tMessageBlock*> First;
    std::vector<tMessageBlock*> Blocks;
    for (int I = 0; I < 100; ++I) {
      tMessageBlock* Block = NewMessage(*Pool, 7, 0x10030001, Bytes.data(), I, -I);
      ASSERT_EQ(0, std::memcmp(Block->Message.MsgData, Bytes.data(), Size));
      EXPECT_EQ(Pool, Block->Owner);
      EXPECT_EQ(I, Block->Message.ContextA);
      First.insert(Block);
      Blocks.push_back(Block);
    }
    // The worker's side: some back in chains as they fill, the rest as it
    // goes to sleep.
    for (tMessageBlock* Block : Blocks) Pools.HandBack(Block);
    Pools.HandBackAll();
    std::set<tMessageBlock*> Again;
    for (int I = 0; I < 100; ++I) Again.insert(NewMessage(*Pool, 7, 1, Bytes.data(), 0, 0));
    EXPECT_EQ(First, Again) << "the pool gave out other blocks than those handed back";
    for (tMessageBlock* Block : Again) Pools.HandBack(Block);
    Pools.HandBackAll();
  }
  // A record beyond the pooled sizes has a block of its own, freed by the
  // holder once it is back (the memory checkers see it go).
  const std::vector<uint8_t> Large = Record(5000);
  tMessageBlock* Block = NewMessage(*Pool, 7, 1, Large.data(), 0, 0);
  EXPECT_EQ(0, std::memcmp(Block->Message.MsgData, Large.data(), Large.size()));
  Pools.HandBack(Block);
  Pools.HandBackAll();
  Pool->FreeOwnSized();
  // A null record and a record of size 0 carry no data.
  const uint32_t Zero = 0;
  for (const void* Empty : {static_cast<const void*>(nullptr), static_cast<const void*>(&Zero)}) {
    Block = NewMessage(*Pool, 7, 1, Empty, 0, 0);
    EXPECT_EQ(nullptr, Block->Message.MsgData);
    Pools.HandBack(Block);
  }
  tMessagePools::Release(Pool);
}

}  // namespace
