// The clock the module reads in these tests: the test program exports
// transitHostClock, so the module takes its tick count and local date-time
// from here and time moves only when a test advances it.
#pragma once

#include <cstdint>

namespace transittest {

// Restarts the clock at Base (days since 1899-12-30), tick count 0.
void SetVirtualClock(double Base);
void AdvanceVirtualClock(int32_t Ms);
// The date-time the module reads now.
double VirtualNow();

}  // namespace transittest
