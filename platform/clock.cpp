#include "platform/clock.h"

#include <atomic>

namespace platform {

tHostClockFunction FindHostClock();  // per operating system

namespace {

// The installed source, or null for "not looked up yet / use the system".
std::atomic<tHostClockFunction> GSource{nullptr};
std::atomic<bool> GLookedUp{false};

tHostClockFunction LookUpSource() {
  tHostClockFunction Found = FindHostClock();
  tHostClockFunction Expected = nullptr;
  GSource.compare_exchange_strong(Expected, Found);
  GLookedUp.store(true, std::memory_order_release);
  return GSource.load(std::memory_order_acquire);
}

// Read for every log line and record time stamp: the look-up is done once,
// and afterwards this is two loads where it is used.
inline tHostClockFunction Source() {
  if (GLookedUp.load(std::memory_order_acquire)) return GSource.load(std::memory_order_acquire);
  return LookUpSource();
}

}  // namespace

void SetClockSource(tHostClockFunction NewSource) {
  GSource.store(NewSource ? NewSource : FindHostClock(), std::memory_order_release);
  GLookedUp.store(true, std::memory_order_release);
}

uint32_t TickCount() {
  if (tHostClockFunction Host = Source()) {
    uint32_t Tick = 0;
    double Now = 0;
    if (Host(&Tick, &Now) == 0) return Tick;
  }
  return SystemTickCount();
}

double LocalDateTime() {
  if (tHostClockFunction Host = Source()) {
    uint32_t Tick = 0;
    double Now = 0;
    if (Host(&Tick, &Now) == 0) return Now;
  }
  return SystemLocalDateTime();
}

}  // namespace platform
