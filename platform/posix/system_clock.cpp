/*
 * Reads ticks from the monotonic clock and the date from the wall clock, and looks the host's
 * clock function up by name at run time.
 */
#include <dlfcn.h>
#include <time.h>

#include <cstdint>

#include "platform/clock.h"
#include "platform/days.h"

namespace platform {

uint32_t SystemTickCount() {
  timespec Now{};
  clock_gettime(CLOCK_MONOTONIC, &Now);
  // Summed in 64 bits, then cut to 32: the count wraps to 0 after 2^32 ms, about 49.7 days.
  return static_cast<uint32_t>(static_cast<uint64_t>(Now.tv_sec) * 1000u +
                               static_cast<uint64_t>(Now.tv_nsec) / 1000000u);
}

double SystemLocalDateTime() {
  timespec Now{};
  clock_gettime(CLOCK_REALTIME, &Now);
  time_t Seconds = Now.tv_sec;
  tm Local{};
  localtime_r(&Seconds, &Local);
  return DateTimeFromParts(Local.tm_year + 1900, Local.tm_mon + 1, Local.tm_mday, Local.tm_hour,
                           Local.tm_min, Local.tm_sec, static_cast<int>(Now.tv_nsec / 1000000));
}

tHostClockFunction FindHostClock() {
  void* Symbol = dlsym(RTLD_DEFAULT, kHostClockSymbol);
  return reinterpret_cast<tHostClockFunction>(Symbol);
}

}  // namespace platform
