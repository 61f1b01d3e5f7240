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

namespace {

// The local date and time of day of the last second a thread converted.
// localtime_r (a time-zone look-up under the C library's lock, over a
// thousand instructions) was most of a reading, and readings come dozens
// to a second: each thread converts a second once, and a reading within
// it adds only its milliseconds. The stamp is the one the conversion of
// each reading gives: zone offsets change only at whole seconds.
struct tConvertedSecond {
  bool Valid;
  int64_t Second;  // since 1970-01-01 UTC
  int64_t Days;    // its local date, in days since 1899-12-30
  double MsOfDay;  // its local time of day, in milliseconds
};
constinit thread_local tConvertedSecond GLastSecond{};

}  // namespace

double LocalDateTimeAt(int64_t UnixSeconds, int32_t Milliseconds) {
  tConvertedSecond& Last = GLastSecond;
  if (!Last.Valid || Last.Second != UnixSeconds) {
    const time_t Seconds = static_cast<time_t>(UnixSeconds);
    tm Local{};
    localtime_r(&Seconds, &Local);
    Last.Valid = true;
    Last.Second = UnixSeconds;
    Last.Days = DaysFromEpoch(Local.tm_year + 1900, Local.tm_mon + 1, Local.tm_mday);
    Last.MsOfDay = MsOfDay(Local.tm_hour, Local.tm_min, Local.tm_sec);
  }
  return DateTimeFromDays(Last.Days, Last.MsOfDay + Milliseconds);
}

double SystemLocalDateTime() {
  timespec Now{};
  clock_gettime(CLOCK_REALTIME, &Now);
  return LocalDateTimeAt(Now.tv_sec, static_cast<int32_t>(Now.tv_nsec / 1000000));
}

tHostClockFunction FindHostClock() {
  void* Symbol = dlsym(RTLD_DEFAULT, kHostClockSymbol);
  return reinterpret_cast<tHostClockFunction>(Symbol);
}

}  // namespace platform
