#include "runtime/queued_message.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/host_memory.h"

namespace {

// The copy of the record follows the message in the same block, at an
// offset that keeps the record's doubles aligned.
constexpr std::size_t kDataOffset = (sizeof(tQueuedMessage) + 7) / 8 * 8;

}  // namespace

tQueuedMessage* NewQueuedMessage(int32_t SessionACT, uint32_t MsgCode, const void* MsgData,
                                 int32_t ContextA, int32_t ContextB) {
  // The host's record is read through the guarded copies: a record that
  // cannot be read is a failure like memory that cannot be had.
  uint32_t Size = 0;
  if (MsgData && !platform::ReadHostMemory(&Size, MsgData, sizeof Size))
    throw platform::tHostMemoryFault();
  // A record shorter than its own size word still gets a whole size word
  // in the copy (zero-filled), so that handlers can read it.
  const std::size_t Copy = Size == 0 ? 0 : Size < sizeof(uint32_t) ? sizeof(uint32_t) : Size;
  if (Copy > SIZE_MAX - kDataOffset) throw std::bad_alloc();
  // One block for the message and its copy: one allocation per message.
  void* Block = std::malloc(kDataOffset + Copy);
  if (!Block) throw std::bad_alloc();
  auto* Message = static_cast<tQueuedMessage*>(Block);
  std::memset(Message, 0, sizeof *Message);
  Message->Size = sizeof(tQueuedMessage);
  Message->SessionACT = SessionACT;
  Message->MsgCode = MsgCode;
  Message->ContextA = ContextA;
  Message->ContextB = ContextB;
  if (Copy > 0) {
    Message->MsgData = static_cast<unsigned char*>(Block) + kDataOffset;
    if (Size < sizeof(uint32_t)) std::memset(Message->MsgData, 0, sizeof(uint32_t));
    if (!platform::ReadHostMemory(Message->MsgData, MsgData, Size)) {
      std::free(Block);
      throw platform::tHostMemoryFault();
    }
  }
  return Message;
}

void FreeQueuedMessage(tQueuedMessage* Message) { std::free(Message); }

uint32_t QueuedMessageBytes(const tQueuedMessage* Message) {
  uint32_t Size = 0;
  if (Message->MsgData) std::memcpy(&Size, Message->MsgData, sizeof Size);
  return static_cast<uint32_t>(kDataOffset) + std::max<uint32_t>(Size, Message->MsgData ? 4 : 0);
}
