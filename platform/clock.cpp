#include "platform/clock.h"

namespace platform {

tHostClockFunction FindHostClock();  // per operating system

namespace {

// Looks the host's clock up (unless a source was installed meanwhile) and
// reads it; 1 (not read) when the process has none.
int32_t FirstReading(uint32_t* TickCount, double* LocalDateTime);

}  // namespace

std::atomic<tHostClockFunction> GClockSource{&FirstReading};

namespace {

int32_t FirstReading(uint32_t* TickCount, double* LocalDateTime) {
  tHostClockFunction Expected = &FirstReading;
  GClockSource.compare_exchange_strong(Expected, FindHostClock(), std::memory_order_acq_rel);
  const tHostClockFunction Source = GClockSource.load(std::memory_order_acquire);
  return Source ? Source(TickCount, LocalDateTime) : 1;
}

}  // namespace

void SetClockSource(tHostClockFunction NewSource) {
  GClockSource.store(NewSource ? NewSource : FindHostClock(), std::memory_order_release);
}

}  // namespace platform
