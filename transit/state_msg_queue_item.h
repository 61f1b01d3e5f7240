// tStateMsgQueueItem: one message of a message batch that a session keeps.
// A call handed over from another scenario may bring the messages the host
// kept for it; the transit session stores them in arrival order and frees
// them when it is destroyed.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

class tStateMsgQueueItem {
 public:
  // Record is the message's own record (starting with its size word) as it
  // lies inside the batch, already bounded by the batch; empty for none. A
  // copy that cannot be made leaves the item without a record.
  tStateMsgQueueItem(uint32_t MsgCode, uint32_t ContextA, uint32_t ContextB,
                     std::span<const uint8_t> Record);

  bool HasRecord() const { return !FMsgData.empty(); }

  uint32_t FMsgCode;
  std::vector<uint8_t> FMsgData;  // owned copy of the record, empty when none
  uint32_t FContextA;
  uint32_t FContextB;
};
