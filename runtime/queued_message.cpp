#include "runtime/queued_message.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "boundary/record_helpers.h"
#include "platform/host_memory.h"

tQueuedMessage* NewQueuedMessage(int32_t SessionACT, uint32_t MsgCode, const void* MsgData,
                                 int32_t ContextA, int32_t ContextB) {
  auto* Message = static_cast<tQueuedMessage*>(AllocRecord(sizeof(tQueuedMessage)));
  if (!Message) throw std::bad_alloc();
  Message->SessionACT = SessionACT;
  Message->MsgCode = MsgCode;
  Message->ContextA = ContextA;
  Message->ContextB = ContextB;
  // The host's record is read through the guarded copies: a record that
  // cannot be read is a failure like memory that cannot be had.
  uint32_t Size = 0;
  if (MsgData && !platform::ReadHostMemory(&Size, MsgData, sizeof Size)) {
    FreeRecord(Message);
    throw platform::tHostMemoryFault();
  }
  if (Size > 0) {
    // A record shorter than its own size word still gets a whole size word
    // in the copy (zero-filled), so that handlers can read it.
    Message->MsgData = std::malloc(Size < sizeof(uint32_t) ? sizeof(uint32_t) : Size);
    if (!Message->MsgData) {
      FreeRecord(Message);
      throw std::bad_alloc();
    }
    if (Size < sizeof(uint32_t)) std::memset(Message->MsgData, 0, sizeof(uint32_t));
    if (!platform::ReadHostMemory(Message->MsgData, MsgData, Size)) {
      FreeRecord(Message->MsgData);
      FreeRecord(Message);
      throw platform::tHostMemoryFault();
    }
  }
  return Message;
}

void FreeQueuedMessage(tQueuedMessage* Message) {
  if (!Message) return;
  FreeRecord(Message->MsgData);
  FreeRecord(Message);
}
