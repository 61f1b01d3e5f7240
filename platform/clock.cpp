#include "platform/clock.h"

#include <atomic>

namespace platform {

tHostClockFunction FindHostClock();  // per operating system

namespace {

// The installed source, or null for "not looked up yet / use the system".
std::atomic<tHostClockFunction> GSource{nullptr};
std::atomic<bool> GLookedUp{false};

tHostClockFunction Source() {
  if (!GLookedUp.load(std::memory_order_acquire)) {
    tHostClockFunction Found = FindHostClock();
    tHostClockFunction Expected = nullptr;
    GSource.compare_exchange_strong(Expected, Found);
    GLookedUp.store(true, std::memory_order_release);
  }
  return GSource.load(std::memory_order_acquire);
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
