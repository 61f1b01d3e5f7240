// part two: deferred messages
#include "transit/state_msg_queue_item.h"

tStateMsgQueueItem::tStateMsgQueueItem(uint32_t MsgCode, uint32_t ContextA, uint32_t ContextB,
                                       std::span<const uint8_t> Record)
    : FMsgCode(MsgCode), FContextA(ContextA), FContextB(ContextB) {
  try {
    FMsgData.assign(Record.begin(), Record.end());
  } catch (...) {
    FMsgData.clear();
  }
}
