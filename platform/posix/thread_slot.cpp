#include "platform/thread_slot.h"

#include <pthread.h>
#include <sched.h>

namespace platform {

// The thread's own descriptor: distinct for every thread alive.
uintptr_t ThreadTag() { return static_cast<uintptr_t>(pthread_self()); }

void YieldToOthers() { sched_yield(); }

}  // namespace platform
