#include "platform/clock.h"

#include <atomic>

namespace platform {

tHostClockFunction FindHostClock();  // per operating system

namespace {

int32_t FirstReading(uint32_t* TickCount, double* LocalDateTime);

// The installed source: the host's clock, null for the system's, or
// FirstReading until the look-up is done. Read for every log line and
// record time stamp: one load where it is used.
std::atomic<tHostClockFunction> GSource{&FirstReading};

// Looks the host's clock up (unless a source was installed meanwhile) and
// reads it; 1 (not read) when the process has none.
int32_t FirstReading(uint32_t* TickCount, double* LocalDateTime) {
  tHostClockFunction Expected = &FirstReading;
  GSource.compare_exchange_strong(Expected, FindHostClock(), std::memory_order_acq_rel);
  const tHostClockFunction Source = GSource.load(std::memory_order_acquire);
  return Source ? Source(TickCount, LocalDateTime) : 1;
}

}  // namespace

void SetClockSource(tHostClockFunction NewSource) {
  GSource.store(NewSource ? NewSource : FindHostClock(), std::memory_order_release);
}

uint32_t TickCount() {
  if (const tHostClockFunction Host = GSource.load(std::memory_order_acquire)) {
    uint32_t Tick = 0;
    double Now;
    if (Host(&Tick, &Now) == 0) return Tick;
  }
  return SystemTickCount();
}

double LocalDateTime() {
  if (const tHostClockFunction Host = GSource.load(std::memory_order_acquire)) {
    uint32_t Tick;
    double Now = 0;
    if (Host(&Tick, &Now) == 0) return Now;
  }
  return SystemLocalDateTime();
}

}  // namespace platform
