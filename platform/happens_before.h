// Marks for the thread checker run under valgrind (helgrind), which sees
// only the system's locks: where threads hand memory over through
// atomic operations of our own, the handing thread marks the object before
// it lets go and the taking thread after it has taken it. Each mark is a
// request to valgrind of some fifteen instructions, and the message path
// makes several a message: they are made only when the checker was found
// running as the module was loaded, so that elsewhere (a plain run, or
// valgrind's other tools) a mark is one test of a word.
#pragma once

#if !defined(_WIN32) && defined(__has_include)
#if __has_include(<valgrind/helgrind.h>)
#include <valgrind/helgrind.h>
#define TS_THREAD_CHECKER_MARKS 1
#endif
#endif

namespace platform {

#if defined(TS_THREAD_CHECKER_MARKS)
// Asks for something only the checker answers: the addressability of a
// byte (-2 when helgrind is not the tool running, or no valgrind at all).
inline bool ThreadCheckerRunning() {
  const char Probe = 0;
  return VALGRIND_HG_GET_ABITS(&Probe, nullptr, 1) != -2;
}
// Set before any thread of the module's starts: the marks are all made on
// threads the module (or its host, after loading it) runs later.
inline const bool GThreadChecker = ThreadCheckerRunning();
#endif

inline void HandedOver(const void* Object) {
#if defined(TS_THREAD_CHECKER_MARKS)
  if (__builtin_expect(GThreadChecker, 0)) ANNOTATE_HAPPENS_BEFORE(Object);
#else
  (void)Object;
#endif
}

inline void TakenOver(const void* Object) {
#if defined(TS_THREAD_CHECKER_MARKS)
  if (__builtin_expect(GThreadChecker, 0)) ANNOTATE_HAPPENS_AFTER(Object);
#else
  (void)Object;
#endif
}

// An atomic word that threads read and write outside any lock (a count
// that orders the rest through the marks above): the checker is told not
// to take its accesses for races, since it sees them as plain accesses.
inline void NotChecked(const void* Object, unsigned long Bytes) {
#if defined(TS_THREAD_CHECKER_MARKS)
  if (__builtin_expect(GThreadChecker, 0)) VALGRIND_HG_DISABLE_CHECKING(Object, Bytes);
#else
  (void)Object;
  (void)Bytes;
#endif
}

inline void Pause() {
#if defined(__i386__) || defined(__x86_64__)
  __builtin_ia32_pause();
#endif
}

}  // namespace platform
