// One accepted message, from autoProcessMessage until the worker has handed
// it to its session. It lives in a message block (runtime/message_pool.h)
// with the module's private copy of the host's record.
#pragma once

#include <cstdint>

struct tQueuedMessage {
  uint32_t Size;
  int32_t SessionACT;
  uint32_t MsgCode;
  void* MsgData;  // the module's copy of the record, or null
  int32_t ContextA;
  int32_t ContextB;
  int32_t ErrorCode;
  int32_t Result;
};
