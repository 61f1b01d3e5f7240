// The probe scenarios that test modules carry, and the commands by which
// they report to the test host. Codes lie outside every family the host
// and the scenarios use.
#pragma once

#include <cstdint>

namespace probe {

// Scenario names registered by the probe start procedure.
inline constexpr const char* kProbe = "Probe Scenario";    // echoes every message
inline constexpr const char* kProbeEmpty = "Probe Empty";  // empty class texts
inline constexpr const char* kProbeNull = "Probe Null";    // creates no session
inline constexpr const char* kProbeSync = "Probe Sync";    // the test host's sync point

// Commands sent by probe sessions.
inline constexpr uint32_t kDispatched = 0x7F000001;   // tDispatchedRec + message data
inline constexpr uint32_t kDestroyed = 0x7F000002;    // no record
inline constexpr uint32_t kSyncReached = 0x7F000003;  // tSyncRec
inline constexpr uint32_t kOpened = 0x7F000004;       // sent from Open
inline constexpr uint32_t kClockReport = 0x7F000005;  // tClockRec

// Messages the probe sessions act on.
inline constexpr uint32_t kSyncMessage = 0x7F000100;      // tSyncRec, to the sync session
inline constexpr uint32_t kThrowMessage = 0x7F0000EE;     // Dispatch throws
inline constexpr uint32_t kFinishThenThrow = 0x7F0000EF;  // sets finished, then throws
inline constexpr uint32_t kReadClock = 0x7F000101;        // answered by kClockReport
inline constexpr uint32_t kSessionClose = 0x10010001;
inline constexpr uint32_t kShutdownBroadcast = 0x1001000C;

inline constexpr int32_t kSyncSessionACT = 2147480000;

#pragma pack(push, 1)
struct tDispatchedRec {
  uint32_t Size;
  uint32_t MsgCode;
  int32_t ContextA;  // as passed to Dispatch
  int32_t ContextB;
  int32_t FieldContextA;  // the session's context fields during Dispatch
  int32_t FieldContextB;
  uint32_t HadData;  // 1 when Dispatch got a record
  // the record's bytes follow
};
struct tClockRec {
  uint32_t Size;
  uint32_t TickCount;
  double LocalDateTime;
};
struct tSyncRec {
  uint32_t Size;
  uint32_t Token;
};
#pragma pack(pop)

}  // namespace probe
