// What a thread needs to know of itself cheaply.
#pragma once

#include <cstdint>

namespace platform {

// A word that names the calling thread among the threads alive at the same
// time (a thread that ended may pass its word on to a new one): no lock, no
// call into the system.
#if !defined(_WIN32) && defined(__has_builtin)
#if __has_builtin(__builtin_thread_pointer)
#define TS_THREAD_POINTER 1
#endif
#endif
#if defined(TS_THREAD_POINTER)
// The thread's own control block, which the thread register points at.
inline uintptr_t ThreadTag() { return reinterpret_cast<uintptr_t>(__builtin_thread_pointer()); }
#else
uintptr_t ThreadTag();
#endif

// Lets other threads run before the caller goes on.
void YieldToOthers();

}  // namespace platform
