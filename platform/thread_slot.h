// What a thread needs to know of itself cheaply.
#pragma once

#include <cstdint>

namespace platform {

// A word that names the calling thread among the threads alive at the same
// time (a thread that ended may pass its word on to a new one). Reading it
// is a load of the thread's own pointer: no lock, no call into the system.
uintptr_t ThreadTag();

// Lets other threads run before the caller goes on.
void YieldToOthers();

}  // namespace platform
