// Time as the module sees it: a wrapping millisecond tick count and the
// local date-time as days since 1899-12-30 (the fraction is the time of day).
//
// By default both come from the operating system. A host that plays calls
// in virtual time (the host simulator) exports from its own executable a
// function named "transitHostClock" of type tHostClockFunction; when the
// process has one, the module reads its time there instead. Tests that link
// the module's layers directly install a clock with SetClockSource.
#pragma once

#include <atomic>
#include <cstdint>

namespace platform {

// Writes the tick count and the local date-time; returns 0 on success. The
// C calling convention, so that the exported name carries no decoration.
extern "C" {
typedef int32_t (*tHostClockFunction)(uint32_t* TickCount, double* LocalDateTime);
}

inline constexpr const char* kHostClockSymbol = "transitHostClock";

// Replaces the clock for this process; null restores the default lookup.
void SetClockSource(tHostClockFunction Source);

// The operating system's own readings, whatever source is installed.
uint32_t SystemTickCount();
double SystemLocalDateTime();

// The installed source (clock.cpp): the host's clock, null for the
// system's, or a first reading that looks the host's clock up. Every log
// line and record stamp reads the clock, so the readings are inline.
extern std::atomic<tHostClockFunction> GClockSource;

inline uint32_t TickCount() {
  if (const tHostClockFunction Host = GClockSource.load(std::memory_order_acquire)) {
    uint32_t Tick = 0;
    double Now;
    if (Host(&Tick, &Now) == 0) return Tick;
  }
  return SystemTickCount();
}

inline double LocalDateTime() {
  if (const tHostClockFunction Host = GClockSource.load(std::memory_order_acquire)) {
    uint32_t Tick;
    double Now = 0;
    if (Host(&Tick, &Now) == 0) return Now;
  }
  return SystemLocalDateTime();
}

#if !defined(_WIN32)
// The local date-time SystemLocalDateTime gives for a reading of
// UnixSeconds (since 1970-01-01 UTC) and Milliseconds, through the same
// per-thread conversion of the reading's second.
double LocalDateTimeAt(int64_t UnixSeconds, int32_t Milliseconds);
#endif

}  // namespace platform
