// One accepted message, from autoProcessMessage until the worker has handed
// it to its session. Owns its private copy of the host's record.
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

// A queued message with a copy of the record whose size word the record
// itself gives (null data for a null record or a size of 0). Throws
// std::bad_alloc, or platform::tHostMemoryFault when the host's record
// cannot be read, leaving nothing allocated.
tQueuedMessage* NewQueuedMessage(int32_t SessionACT, uint32_t MsgCode, const void* MsgData,
                                 int32_t ContextA, int32_t ContextB);
void FreeQueuedMessage(tQueuedMessage* Message);
// The bytes of the message's block: the message and its copy of the record.
uint32_t QueuedMessageBytes(const tQueuedMessage* Message);
