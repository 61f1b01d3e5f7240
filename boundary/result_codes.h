// Result and detail codes used at the boundary and by every operation
// inside the module.
#pragma once

#include <cstdint>

enum tResultCode : int32_t {
  rcOK = 0,
  rcError = 1,
  rcPending = 2,
  rcException = 3,
};

enum tDetailCode : int32_t {
  ecNone = 0,
  ecException = 1,
  ecListTruncated = 4,
  ecNoScenarioClass = 0x1000010,
  ecScenarioExists = 0x1000011,
  ecUnknownScenario = 0x1000012,
  ecUnknownSession = 0x2000010,
  ecNoCallback = 0x2000012,
  ecBufferTooSmall = 0x2000013,
  ecParamNotLocal = 0x2000015,
  ecNotSupported = 0x2000016,
  ecNotAccepted = 0x4000020,
};
