/*
 * Both the tick and the date-time handed to the module derive from one elapsed millisecond count,
 * so advancing it moves them together; the date-time adds a base in days.
 */
#include "tests/transit/virtual_clock.h"

#include <atomic>

#if defined(_WIN32)
#define TS_HOST_EXPORT __declspec(dllexport)
#else
#define TS_HOST_EXPORT __attribute__((visibility("default")))
#endif

namespace {

constexpr double kMsPerDay = 86400000.0;

// Written by the test thread, read by the module's worker.
std::atomic<double> GBase{0};
std::atomic<int64_t> GElapsedMs{0};

}  // namespace

namespace transittest {

void SetVirtualClock(double Base) {
  GBase.store(Base);
  GElapsedMs.store(0);
}

void AdvanceVirtualClock(int32_t Ms) { GElapsedMs.fetch_add(Ms); }

double VirtualNow() { return GBase.load() + static_cast<double>(GElapsedMs.load()) / kMsPerDay; }

}  // namespace transittest

// The tick keeps the low 32 bits of the count and wraps at 2^32 ms, while the date-time keeps
// growing.
extern "C" TS_HOST_EXPORT int32_t transitHostClock(uint32_t* Tick, double* Now) {
  *Tick = static_cast<uint32_t>(GElapsedMs.load());
  *Now = transittest::VirtualNow();
  return 0;
}
