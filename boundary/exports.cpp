// The ten exports. Each forwards to the session list of the initialised
// module; no failure crosses the boundary.
#include "boundary/module_init.h"
#include "boundary/record_helpers.h"
#include "boundary/result_codes.h"
#include "boundary/transit_scenario.h"

#if defined(_WIN32)
#define TS_EXPORT
#else
#define TS_EXPORT __attribute__((visibility("default")))
#endif

namespace {

// Runs Operation on the session list; answers rcException with detail 1 when
// the module is not initialised or anything is thrown.
template <typename tOperation>
int32_t Forward(int32_t* ErrorCode, tOperation Operation) {
  try {
    tSessionListInterface* List = ModuleSessionList();
    if (!List) {
      SetErrorCode(ErrorCode, ecException);
      return rcException;
    }
    return Operation(*List);
  } catch (...) {
    SetErrorCode(ErrorCode, ecException);
    return rcException;
  }
}

}  // namespace

extern "C" {

TS_EXPORT void TRANSIT_CALL autoInitialize(void) {
  try {
    ModuleInitialize();
  } catch (...) {
  }
}

TS_EXPORT void TRANSIT_CALL autoFinalize(void) {
  try {
    ModuleFinalize();
  } catch (...) {
  }
}

TS_EXPORT int32_t TRANSIT_CALL autoEnumScenarios(tScenarioEntry* Buffer, uint32_t* Count,
                                                 int32_t* ErrorCode) {
  return Forward(ErrorCode, [&](tSessionListInterface& List) {
    return List.EnumScenarios(Buffer, Count, ErrorCode);
  });
}

TS_EXPORT int32_t TRANSIT_CALL autoGetScenarioDefaults(const char* ScenarioName, char* Buffer,
                                                       uint32_t* BufferSize, int32_t* ErrorCode) {
  return Forward(ErrorCode, [&](tSessionListInterface& List) {
    return List.GetScenarioDefaults(ScenarioName, Buffer, BufferSize, ErrorCode);
  });
}

TS_EXPORT int32_t TRANSIT_CALL autoGetScenarioDebugData(const char* ScenarioName, char* Buffer,
                                                        uint32_t* BufferSize, int32_t* ErrorCode) {
  return Forward(ErrorCode, [&](tSessionListInterface& List) {
    return List.GetScenarioDebugData(ScenarioName, Buffer, BufferSize, ErrorCode);
  });
}

TS_EXPORT int32_t TRANSIT_CALL autoGetPerformanceInfo(tPerformanceInfo* Info, int32_t* ErrorCode) {
  return Forward(ErrorCode, [&](tSessionListInterface& List) {
    return List.GetPerformanceInfo(Info, ErrorCode);
  });
}

TS_EXPORT int32_t TRANSIT_CALL autoOpenSession(uint32_t* Session, int32_t SessionACT,
                                               const char* ScenarioName, const char* InitText,
                                               tHostCallback Callback, int32_t* ErrorCode) {
  return Forward(ErrorCode, [&](tSessionListInterface& List) {
    return List.OpenSession(Session, SessionACT, ScenarioName, InitText, Callback, ErrorCode);
  });
}

TS_EXPORT int32_t TRANSIT_CALL autoOpenSessionEx(uint32_t* Session, int32_t SessionACT,
                                                 const char* ScenarioName, const char* InitText,
                                                 tHostCallback Callback, uint32_t Reserved,
                                                 int32_t* ErrorCode) {
  return Forward(ErrorCode, [&](tSessionListInterface& List) {
    return List.OpenSessionEx(Session, SessionACT, ScenarioName, InitText, Callback, Reserved,
                              ErrorCode);
  });
}

TS_EXPORT int32_t TRANSIT_CALL autoProcessMessage(int32_t SessionACT, uint32_t MsgCode,
                                                  const void* MsgData, int32_t ContextA,
                                                  int32_t ContextB, int32_t* ErrorCode) {
  return Forward(ErrorCode, [&](tSessionListInterface& List) {
    return List.ProcessMessage(SessionACT, MsgCode, MsgData, ContextA, ContextB, ErrorCode);
  });
}

TS_EXPORT int32_t TRANSIT_CALL autoGetSessionInfo(int32_t SessionACT, char* Buffer,
                                                  uint32_t* BufferSize, int32_t* ErrorCode) {
  return Forward(ErrorCode, [&](tSessionListInterface& List) {
    return List.GetSessionInfo(SessionACT, Buffer, BufferSize, ErrorCode);
  });
}

}  // extern "C"
