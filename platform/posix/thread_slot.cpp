#include "platform/thread_slot.h"

#include <pthread.h>
#include <sched.h>

#include <new>

namespace platform {

static_assert(sizeof(pthread_key_t) <= sizeof(uint32_t), "a thread key is wider than its field");

tThreadSlot::tThreadSlot() {
  pthread_key_t Key;
  if (pthread_key_create(&Key, nullptr) != 0) throw std::bad_alloc();
  FKey = static_cast<uint32_t>(Key);
}

tThreadSlot::~tThreadSlot() { pthread_key_delete(static_cast<pthread_key_t>(FKey)); }

void* tThreadSlot::Get() const { return pthread_getspecific(static_cast<pthread_key_t>(FKey)); }

bool tThreadSlot::Set(void* Value) {
  return pthread_setspecific(static_cast<pthread_key_t>(FKey), Value) == 0;
}

void YieldToOthers() { sched_yield(); }

}  // namespace platform
