#include "platform/thread_slot.h"

#include <windows.h>

namespace platform {

// Read from the thread's own block by the system: distinct for every
// thread alive.
uintptr_t ThreadTag() { return GetCurrentThreadId(); }

void YieldToOthers() { SwitchToThread(); }

}  // namespace platform
