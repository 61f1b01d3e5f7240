// The explored sessions run in virtual time: the module reads its clock
// from the host program, and this host's clock stands still, so that a
// sequence of events plays the same way every time it is replayed.
#include <cstdint>

#if defined(_WIN32)
#define TS_HOST_EXPORT __declspec(dllexport)
#else
#define TS_HOST_EXPORT __attribute__((visibility("default")))
#endif

extern "C" TS_HOST_EXPORT int32_t transitHostClock(uint32_t* Tick, double* Now) {
  *Tick = 5000000u;
  *Now = 46000.5;  // 9 December 2025, noon
  return 0;
}
