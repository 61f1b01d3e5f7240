// The millisecond tick counter scenarios time their states with. It wraps
// after 2^32 milliseconds, so compare ticks by unsigned difference.
#pragma once

#include <cstdint>

#include "platform/clock.h"

inline uint32_t TickCount() { return platform::TickCount(); }
