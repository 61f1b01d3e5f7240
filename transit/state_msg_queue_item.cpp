#include "transit/state_msg_queue_item.h"

#include <new>

tStateMsgQueueItem::tStateMsgQueueItem(uint32_t MsgCode, uint32_t ContextA, uint32_t ContextB,
                                       std::span<const uint8_t> Record)
    : FMsgCode(MsgCode), FContextA(ContextA), FContextB(ContextB) {
  try {
    FMsgData.assign(Record.begin(), Record.end());
  } catch (const std::bad_alloc&) {
    // Kept without its record: the message itself is not lost.
    FMsgData.clear();
  }
}
