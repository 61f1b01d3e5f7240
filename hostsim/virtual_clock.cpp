#include "hostsim/virtual_clock.h"

#include <atomic>

#if defined(_WIN32)
#define HOSTSIM_EXPORT __declspec(dllexport)
#else
#define HOSTSIM_EXPORT __attribute__((visibility("default")))
#endif

namespace hostsim {

namespace {

// The tick count at virtual millisecond 0: far from 0, so that a module
// that mistakes 0 for "no time" is not fooled.
constexpr uint32_t kStartTick = 10000000;

std::atomic<bool> GRunning{false};
std::atomic<uint32_t> GMilliseconds{0};
double GStart = 0;  // written before GRunning is set
// The date-time at GMilliseconds, worked out when the clock moves: the
// module reads the clock dozens of times per call while it stands still.
std::atomic<double> GNow{0};

}  // namespace

void StartVirtualClock(double StartDateTime) {
  GStart = StartDateTime;
  GNow.store(VirtualDateTime(0), std::memory_order_release);
  GMilliseconds.store(0);
  GRunning.store(true, std::memory_order_release);
}

void StopVirtualClock() { GRunning.store(false, std::memory_order_release); }

void SetVirtualTime(int64_t Milliseconds) {
  const uint32_t Ms = static_cast<uint32_t>(Milliseconds);
  GNow.store(VirtualDateTime(Ms), std::memory_order_release);
  GMilliseconds.store(Ms, std::memory_order_release);
}

int64_t VirtualTime() { return GMilliseconds.load(std::memory_order_acquire); }

double VirtualDateTime(int64_t Milliseconds) {
  return GStart + static_cast<double>(Milliseconds) / 86400000.0;
}

}  // namespace hostsim

extern "C" HOSTSIM_EXPORT int32_t transitHostClock(uint32_t* Tick, double* Now) {
  if (!hostsim::GRunning.load(std::memory_order_acquire)) return 1;
  const uint32_t Ms = hostsim::GMilliseconds.load(std::memory_order_acquire);
  if (Tick) *Tick = hostsim::kStartTick + Ms;
  if (Now) *Now = hostsim::GNow.load(std::memory_order_acquire);
  return 0;
}
