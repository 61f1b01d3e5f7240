/*
 * Turns one batch record into a list of entries. Each item's header fields are copied, but its
 * record is only pointed at, so the batch must outlive the entries.
 */
#include "session/message_batch.h"

#include <algorithm>

#include "session/message_records.h"
#include "session/record_access.h"

std::vector<tBatchEntry> ReadMessageBatch(const void* Batch) {
  std::vector<tBatchEntry> Entries;
  if (!Batch || RecordSize(Batch) < sizeof(tMessageBatchMsg)) return Entries;
  const auto* Bytes = static_cast<const uint8_t*>(Batch);
  const uint64_t Size = RecordSize(Batch);
  const auto Head = LoadRecord<tMessageBatchMsg>(Batch);
  // 64-bit positions: no sum of host offsets can wrap.
  uint64_t Position = Head.FirstItem;
  for (uint32_t I = 0; I < Head.Count; ++I) {
    if (Position + sizeof(tMessageBatchItem) > Size) break;
    tMessageBatchItem Item;
    std::memcpy(&Item, Bytes + Position, sizeof Item);
    // A Length of at least the header's 24 bytes also guarantees that each round moves the walk
    // forward.
    if (Item.Length < sizeof(tMessageBatchItem) || Position + Item.Length > Size) break;
    const uint64_t RecordAt = Position + Item.RecordOffset;
    if (RecordAt + sizeof(uint32_t) > Size) break;
    const uint32_t RecordLength = ReadField<uint32_t>(Bytes, static_cast<uint32_t>(RecordAt));
    if (RecordAt + RecordLength > Size) break;
    std::span<const uint8_t> Record;
    // A size word of 1 to 3 still gives a 4-byte span; the check before reading that word has
    // shown those 4 bytes lie inside the batch.
    if (RecordLength > 0)
      Record = {Bytes + RecordAt, std::max<std::size_t>(RecordLength, sizeof(uint32_t))};
    Entries.push_back({Item.Code, Item.ContextA, Item.ContextB, Record});
    // An item at 20 with Length 64 puts the next one at 84.
    Position += Item.Length;
  }
  return Entries;
}
