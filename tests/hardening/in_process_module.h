// The module linked into the test program itself (ts_link_module_in_process):
// its exports are the program's own functions, reached through the same
// table a test host fills from a loaded library.
#pragma once

#include "boundary/transit_scenario.h"
#include "testhost/module_library.h"

inline testhost::tModuleExports InProcessExports() {
  testhost::tModuleExports Exports;
  Exports.Initialize = &autoInitialize;
  Exports.Finalize = &autoFinalize;
  Exports.EnumScenarios = &autoEnumScenarios;
  Exports.GetScenarioDefaults = &autoGetScenarioDefaults;
  Exports.GetScenarioDebugData = &autoGetScenarioDebugData;
  Exports.GetPerformanceInfo = &autoGetPerformanceInfo;
  Exports.OpenSession = &autoOpenSession;
  Exports.OpenSessionEx = &autoOpenSessionEx;
  Exports.ProcessMessage = &autoProcessMessage;
  Exports.GetSessionInfo = &autoGetSessionInfo;
  return Exports;
}
