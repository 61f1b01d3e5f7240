// The release causes the transit scenario ends its calls with; also read by
// the operator's setup tools, which say how the module would end a call.
#pragma once

#include <cstdint>

// Release causes (ITU-T Q.850 cause values) the scenario sends.
namespace cause {
inline constexpr int32_t kNoRoute = 3;
inline constexpr int32_t kNormalClearing = 16;
inline constexpr int32_t kUserBusy = 17;
inline constexpr int32_t kNoAnswer = 19;
inline constexpr int32_t kCallRejected = 21;
inline constexpr int32_t kInvalidNumberFormat = 28;
inline constexpr int32_t kNoCircuit = 34;
inline constexpr int32_t kTemporaryFailure = 41;
inline constexpr int32_t kBearerNotAuthorized = 57;
inline constexpr int32_t kServiceNotAvailable = 63;
inline constexpr int32_t kInvalidTransitNetwork = 91;
inline constexpr int32_t kProtocolError = 111;
}  // namespace cause
