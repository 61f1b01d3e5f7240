#include "platform/thread_slot.h"

#include <pthread.h>
#include <sched.h>

namespace platform {

#if !defined(TS_THREAD_POINTER)
// The thread's own descriptor: distinct for every thread alive.
uintptr_t ThreadTag() { return static_cast<uintptr_t>(pthread_self()); }
#endif

void YieldToOthers() { sched_yield(); }

}  // namespace platform
