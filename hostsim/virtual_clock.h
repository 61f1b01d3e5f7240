// The simulator's virtual clock. The module reads its tick count and local
// date-time through the function transitHostClock that this program
// exports; while the clock is not started that function declines and the
// module reads the operating system's clock.
//
// Only the thread that plays the calls moves the clock, and only while the
// module is idle, so every reading during one message is the same.
#pragma once

#include <cstdint>

namespace hostsim {

// Starts the clock at StartDateTime (days since 1899-12-30) and virtual
// millisecond 0.
void StartVirtualClock(double StartDateTime);
void StopVirtualClock();
void SetVirtualTime(int64_t Milliseconds);
int64_t VirtualTime();
// The date-time at a virtual millisecond.
double VirtualDateTime(int64_t Milliseconds);

}  // namespace hostsim
