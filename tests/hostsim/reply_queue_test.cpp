// The load mode's lock-free reply queue: every entry comes out once, whole
// and in the order given, across block ends, for records larger than a
// block, and while the giving thread keeps appending (run under
// ThreadSanitizer too).
#include "hostsim/reply_queue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace hostsim {
namespace {

// A record whose bytes tell its number and size apart.
std::vector<uint8_t> RecordOf(uint32_t Number, uint32_t Size) {
  std::vector<uint8_t> Record(Size);
  for (uint32_t I = 0; I < Size; ++I) Record[I] = static_cast<uint8_t>(Number * 31 + I);
  return Record;
}

// Sizes that fill blocks unevenly, leave no record, and exceed a block.
uint32_t SizeOf(uint32_t Number) {
  if (Number % 997 == 0) return tReplyQueue::kBlockBytes + 5;
  if (Number % 13 == 0) return 0;
  return 1 + Number * 7 % 1500;
}

// Takes what is there and checks it follows on from Next.
void DrainChecked(tReplyQueue& Queue, uint32_t& Next) {
  Queue.Drain([&](int32_t SessionACT, uint32_t Code, const uint8_t* Record, uint32_t Size) {
    ASSERT_EQ(static_cast<uint32_t>(SessionACT), Next);
    ASSERT_EQ(Code, Next ^ 0x5A5A5A5Au);
    ASSERT_EQ(Size, SizeOf(Next));
    const std::vector<uint8_t> Expected = RecordOf(Next, Size);
    ASSERT_TRUE(Size == 0 || std::memcmp(Record, Expected.data(), Size) == 0) << "entry " << Next;
    ++Next;
  });
}

void Give(tReplyQueue& Queue, uint32_t Number) {
  const std::vector<uint8_t> Record = RecordOf(Number, SizeOf(Number));
  Queue.Push(static_cast<int32_t>(Number), Number ^ 0x5A5A5A5Au, Record.data(),
             static_cast<uint32_t>(Record.size()));
}

TEST(ReplyQueueTest, EntriesComeOutInOrderAcrossBlocks) {
  tReplyQueue Queue;
  EXPECT_FALSE(Queue.HasEntries());
  uint32_t Next = 1;
  // Several blocks' worth given before the first look, then a look after
  // every few entries, so that blocks are handed back and reused.
  for (uint32_t Number = 1; Number <= 3000; ++Number) Give(Queue, Number);
  EXPECT_TRUE(Queue.HasEntries());
  DrainChecked(Queue, Next);
  EXPECT_EQ(Next, 3001u);
  EXPECT_FALSE(Queue.HasEntries());
  for (uint32_t Number = 3001; Number <= 9000; ++Number) {
    Give(Queue, Number);
    if (Number % 5 == 0) DrainChecked(Queue, Next);
  }
  DrainChecked(Queue, Next);
  EXPECT_EQ(Next, 9001u);
  EXPECT_FALSE(Queue.HasEntries());
}

TEST(ReplyQueueTest, ReserveComposesInPlace) {
  tReplyQueue Queue;
  uint8_t* At = Queue.Reserve(7, 9, 3);
  At[0] = 'a';
  At[1] = 'b';
  At[2] = 'c';
  EXPECT_FALSE(Queue.HasEntries()) << "visible before it was published";
  Queue.Publish();
  std::string Seen;
  Queue.Drain([&](int32_t SessionACT, uint32_t Code, const uint8_t* Record, uint32_t Size) {
    Seen = std::to_string(SessionACT) + "/" + std::to_string(Code) + "/" +
           std::string(reinterpret_cast<const char*>(Record), Size);
  });
  EXPECT_EQ(Seen, "7/9/abc");
}

TEST(ReplyQueueTest, TakerKeepsUpWithAGivingThread) {
  tReplyQueue Queue;
  constexpr uint32_t kEntries = 50000;
  std::thread Giver([&] {
    for (uint32_t Number = 1; Number <= kEntries; ++Number) Give(Queue, Number);
  });
  uint32_t Next = 1;
  while (Next <= kEntries) {
    if (Queue.HasEntries())
      DrainChecked(Queue, Next);
    else
      std::this_thread::yield();
    if (::testing::Test::HasFatalFailure()) break;
  }
  Giver.join();
  EXPECT_EQ(Next, kEntries + 1);
  EXPECT_FALSE(Queue.HasEntries());
}

}  // namespace
}  // namespace hostsim
