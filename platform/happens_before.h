// Marks for the thread checkers run under valgrind (helgrind, DRD), which
// see only the system's locks: where threads hand memory over through
// atomic operations of our own, the handing thread marks the object before
// it lets go and the taking thread after it has taken it. Outside valgrind
// each mark is a handful of instructions that do nothing.
#pragma once

#if !defined(_WIN32) && defined(__has_include)
#if __has_include(<valgrind/helgrind.h>)
#include <valgrind/helgrind.h>
#define TS_THREAD_CHECKER_MARKS 1
#endif
#endif

namespace platform {

inline void HandedOver(const void* Object) {
#if defined(TS_THREAD_CHECKER_MARKS)
  ANNOTATE_HAPPENS_BEFORE(Object);
#else
  (void)Object;
#endif
}

inline void TakenOver(const void* Object) {
#if defined(TS_THREAD_CHECKER_MARKS)
  ANNOTATE_HAPPENS_AFTER(Object);
#else
  (void)Object;
#endif
}

inline void Pause() {
#if defined(__i386__) || defined(__x86_64__)
  __builtin_ia32_pause();
#endif
}

}  // namespace platform
