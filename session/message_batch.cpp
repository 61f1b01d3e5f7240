#include "session/message_batch.h"

#include <algorithm>
#include <cstring>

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
    if (Position + sizeof(uint32_t) > Size) break;
    const uint32_t Length = ReadField<uint32_t>(Bytes, static_cast<uint32_t>(Position));
    // The item's length is the only way on to the next one.
    if (Length == 0 || Position + Length > Size) break;
    // Of the header only the item's own bytes are read; a field lying
    // beyond them reads 0.
    tMessageBatchItem Item{};
    std::memcpy(&Item, Bytes + Position, std::min<std::size_t>(Length, sizeof Item));
    // An item whose record the batch does not hold is kept without one.
    std::span<const uint8_t> Record;
    const uint64_t RecordAt = Position + Item.RecordOffset;
    if (Length >= sizeof Item && RecordAt + sizeof(uint32_t) <= Size) {
      const uint32_t RecordLength = ReadField<uint32_t>(Bytes, static_cast<uint32_t>(RecordAt));
      if (RecordLength > 0 && RecordAt + RecordLength <= Size)
        Record = {Bytes + RecordAt, std::max<std::size_t>(RecordLength, sizeof(uint32_t))};
    }
    Entries.push_back({Item.Code, Item.ContextA, Item.ContextB, Record});
    Position += Length;
  }
  return Entries;
}
