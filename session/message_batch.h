// Walking the items of a message batch (0x10010006): the messages the host
// kept for a session, delivered together, for instance with a call handed
// over from another scenario.
//
// The host's counts and offsets are not trusted. An item whose record the
// batch does not hold (shorter than its own header, or with a record offset
// or record reaching past the batch) is kept without a record, and the walk
// goes on by the item's length; it ends at the first item whose length is
// 0 or reaches past the batch. The items before it are kept.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

struct tBatchEntry {
  uint32_t Code;
  int32_t ContextA;
  int32_t ContextB;
  // The item's message record inside the batch, starting with its own
  // length; empty when that length is 0. At least the size word long, so a
  // copy of it can always be checked before it is read.
  std::span<const uint8_t> Record;
};

// The items of Batch in their order; none for a null record or one shorter
// than tMessageBatchMsg.
std::vector<tBatchEntry> ReadMessageBatch(const void* Batch);
