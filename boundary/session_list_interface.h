// What the exports forward to: the one session list of an initialised
// module. The runtime layer provides the implementation and registers a
// factory for it; the boundary only counts initialisations and forwards.
#pragma once

#include <cstdint>

#include "boundary/transit_scenario.h"

class tSessionListInterface {
 public:
  virtual ~tSessionListInterface() = default;

  virtual int32_t EnumScenarios(tScenarioEntry* Buffer, uint32_t* Count, int32_t* ErrorCode) = 0;
  virtual int32_t GetScenarioDefaults(const char* ScenarioName, char* Buffer, uint32_t* BufferSize,
                                      int32_t* ErrorCode) = 0;
  virtual int32_t GetScenarioDebugData(const char* ScenarioName, char* Buffer, uint32_t* BufferSize,
                                       int32_t* ErrorCode) = 0;
  virtual int32_t GetPerformanceInfo(tPerformanceInfo* Info, int32_t* ErrorCode) = 0;
  virtual int32_t OpenSession(uint32_t* Session, int32_t SessionACT, const char* ScenarioName,
                              const char* InitText, tHostCallback Callback, int32_t* ErrorCode) = 0;
  virtual int32_t OpenSessionEx(uint32_t* Session, int32_t SessionACT, const char* ScenarioName,
                                const char* InitText, tHostCallback Callback, uint32_t Reserved,
                                int32_t* ErrorCode) = 0;
  virtual int32_t ProcessMessage(int32_t SessionACT, uint32_t MsgCode, const void* MsgData,
                                 int32_t ContextA, int32_t ContextB, int32_t* ErrorCode) = 0;
  virtual int32_t GetSessionInfo(int32_t SessionACT, char* Buffer, uint32_t* BufferSize,
                                 int32_t* ErrorCode) = 0;
};

using tSessionListFactory = tSessionListInterface* (*)();

// Called once at load time by the runtime layer.
void SetSessionListFactory(tSessionListFactory Factory);
