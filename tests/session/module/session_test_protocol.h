// The scenario the session test module carries, and what it does on the
// messages the export-level tests send it. Everything else is left to the
// session base.
#pragma once

#include <cstdint>

namespace sessiontest {

inline constexpr const char* kScenario = "Session Test Scenario";

// Aux event 1: ChanMakeCall(kCallNode, out node -1, 2, 7, kNumber, 1, 1, 1,
// kRootName) with a detail word; then ChanDial on the out node the host
// gave back, and a log line "MakeCall->Detail=<detail in hex>".
inline constexpr int32_t kCallNode = 3;
inline constexpr const char* kNumber = "12345";
inline constexpr const char* kRootName = "Root";
// Aux event 2: StartTimer(1000 ms, periodic), then KillTimer of the id the
// host gave.
inline constexpr int32_t kTickMs = 1000;
// A timer message: a log line "Timer=<id>".

}  // namespace sessiontest
