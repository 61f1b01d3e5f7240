// The walk over a message batch: items in order, an item whose record the
// batch does not hold kept without one, and an end at the first item whose
// own length cannot be trusted.
#include "session/message_batch.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "session/message_records.h"
#include "session/record_access.h"
#include "tests/session/fake_host.h"

namespace {

// A batch of items, each with a record of RecordSizes[i] bytes right after
// its header (a record of length 0 for 0). The item Short, if any, is only
// the first ShortLength bytes of its header, with no record.
class tBatch {
 public:
  static constexpr std::size_t kNone = ~std::size_t{0};
  explicit tBatch(const std::vector<uint32_t>& RecordSizes, std::size_t Short = kNone,
                  uint32_t ShortLength = 0) {
    FBytes = Record(sizeof(tMessageBatchMsg));
    Put<uint32_t>(FBytes, offsetof(tMessageBatchMsg, Count),
                  static_cast<uint32_t>(RecordSizes.size()));
    Put<uint32_t>(FBytes, offsetof(tMessageBatchMsg, FirstItem), sizeof(tMessageBatchMsg));
    uint32_t Code = 0x10030001;
    for (const uint32_t Size : RecordSizes) {
      FItems.push_back(FBytes.size());
      // A record of length 0 still has its size word.
      const auto Message = Record(Size);
      tMessageBatchItem Item{};
      Item.Length = static_cast<uint32_t>(sizeof Item + Message.size());
      Item.Code = Code++;
      Item.ContextA = static_cast<int32_t>(FItems.size());
      Item.ContextB = -static_cast<int32_t>(FItems.size());
      Item.RecordOffset = sizeof Item;
      if (FItems.size() - 1 == Short) {
        Item.Length = ShortLength;
        const auto Head = BytesOf(Item);
        FBytes.insert(FBytes.end(), Head.begin(), Head.begin() + ShortLength);
        continue;
      }
      const auto Head = BytesOf(Item);
      FBytes.insert(FBytes.end(), Head.begin(), Head.end());
      FBytes.insert(FBytes.end(), Message.begin(), Message.end());
    }
    SetSize(static_cast<uint32_t>(FBytes.size()));
  }
  void SetSize(uint32_t Size) { Put<uint32_t>(FBytes, 0, Size); }
  void SetCount(uint32_t Count) { Put<uint32_t>(FBytes, offsetof(tMessageBatchMsg, Count), Count); }
  void SetFirstItem(uint32_t Offset) {
    Put<uint32_t>(FBytes, offsetof(tMessageBatchMsg, FirstItem), Offset);
  }
  template <typename T>
  void SetItemField(std::size_t Item, std::size_t Offset, T Value) {
    Put<T>(FBytes, FItems[Item] + Offset, Value);
  }
  std::size_t ItemAt(std::size_t Item) const { return FItems[Item]; }
  const uint8_t* Data() const { return FBytes.data(); }

 private:
  std::vector<uint8_t> FBytes;
  std::vector<std::size_t> FItems;
};

TEST(MessageBatchTest, ItemsComeInTheirOrderWithTheirRecords) {
  tBatch Batch({13, 0, 8});
  const auto Entries = ReadMessageBatch(Batch.Data());
  ASSERT_EQ(3u, Entries.size());
  for (std::size_t I = 0; I < 3; ++I) {
    EXPECT_EQ(0x10030001 + I, Entries[I].Code);
    EXPECT_EQ(static_cast<int32_t>(I + 1), Entries[I].ContextA);
    EXPECT_EQ(-static_cast<int32_t>(I + 1), Entries[I].ContextB);
  }
  // Equal addresses show that an entry refers to the batch's own bytes, so the batch must outlive
  // the entries read from it.
  EXPECT_EQ(Batch.Data() + Batch.ItemAt(0) + sizeof(tMessageBatchItem), Entries[0].Record.data());
  EXPECT_EQ(13u, Entries[0].Record.size());
  EXPECT_TRUE(Entries[1].Record.empty());  // a record of length 0 is none
  EXPECT_EQ(8u, Entries[2].Record.size());
}

// An item whose record cannot be taken from the batch is kept without a
// record, and the walk goes on at the next item by the item's own length.
TEST(MessageBatchTest, AnItemWhoseRecordTheBatchDoesNotHoldIsKeptWithoutOne) {
  struct tCase {
    const char* Name;
    std::size_t Short;
    std::function<void(tBatch&)> Spoil;
    std::size_t WithoutRecord;
  };
  const tCase Cases[] = {
      {"item shorter than its header", 1, [](tBatch&) {}, 1},
      {"record offset past the end", tBatch::kNone,
       [](tBatch& B) {
         B.SetItemField<uint32_t>(0, offsetof(tMessageBatchItem, RecordOffset), 0xFFFFFFF0);
       },
       0},
      {"record length past the end", tBatch::kNone,
       [](tBatch& B) { B.SetItemField<uint32_t>(0, sizeof(tMessageBatchItem), 5000); }, 0},
      {"record of the last item past the end", tBatch::kNone,
       [](tBatch& B) { B.SetItemField<uint32_t>(2, sizeof(tMessageBatchItem), 9); }, 2},
  };
  for (const tCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    tBatch Batch({13, 0, 8}, Case.Short, 12);
    Case.Spoil(Batch);
    const auto Entries = ReadMessageBatch(Batch.Data());
    ASSERT_EQ(3u, Entries.size());
    for (std::size_t I = 0; I < 3; ++I) {
      EXPECT_EQ(0x10030001 + I, Entries[I].Code);
      EXPECT_EQ(static_cast<int32_t>(I + 1), Entries[I].ContextA);
    }
    EXPECT_TRUE(Entries[Case.WithoutRecord].Record.empty());
    // The others keep theirs (the second has a record of length 0).
    EXPECT_EQ(Case.WithoutRecord == 0 ? 0u : 13u, Entries[0].Record.size());
    EXPECT_EQ(Case.WithoutRecord == 2 ? 0u : 8u, Entries[2].Record.size());
  }
}

TEST(MessageBatchTest, TheWalkEndsAtTheFirstItemWhoseLengthCannotBeTrusted) {
  struct tCase {
    const char* Name;
    std::function<void(tBatch&)> Spoil;
    std::size_t Kept;
  };
  const tCase Cases[] = {
      {"count beyond the items", [](tBatch& B) { B.SetCount(50); }, 3},
      {"count cut short", [](tBatch& B) { B.SetCount(1); }, 1},
      {"item length past the end",
       [](tBatch& B) { B.SetItemField<uint32_t>(1, offsetof(tMessageBatchItem, Length), 5000); },
       1},
      {"item length 0",
       [](tBatch& B) { B.SetItemField<uint32_t>(1, offsetof(tMessageBatchItem, Length), 0); }, 1},
      {"batch size cut into the last record",
       [](tBatch& B) {
         B.SetSize(static_cast<uint32_t>(B.ItemAt(2) + sizeof(tMessageBatchItem) + 4));
       },
       2},
      {"first item far away", [](tBatch& B) { B.SetFirstItem(0xFFFFFFFF); }, 0},
  };
  for (const tCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    tBatch Batch({13, 0, 8});
    Case.Spoil(Batch);
    EXPECT_EQ(Case.Kept, ReadMessageBatch(Batch.Data()).size());
  }
}

TEST(MessageBatchTest, NoBatchNoItems) {
  EXPECT_TRUE(ReadMessageBatch(nullptr).empty());
  tBatch Batch({4});
  // One byte less than the batch header: the batch yields nothing, although the bytes of a good
  // item still follow in memory.
  Batch.SetSize(sizeof(tMessageBatchMsg) - 1);
  EXPECT_TRUE(ReadMessageBatch(Batch.Data()).empty());
}

}  // namespace
