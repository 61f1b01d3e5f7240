// A module loaded the way a host loads it: the shared library is opened at
// run time and driven through its ten exports only.
#pragma once

#include <memory>
#include <string>

#include "boundary/transit_scenario.h"

namespace testhost {

struct tModuleExports {
  decltype(&autoInitialize) Initialize = nullptr;
  decltype(&autoFinalize) Finalize = nullptr;
  decltype(&autoEnumScenarios) EnumScenarios = nullptr;
  decltype(&autoGetScenarioDefaults) GetScenarioDefaults = nullptr;
  decltype(&autoGetScenarioDebugData) GetScenarioDebugData = nullptr;
  decltype(&autoGetPerformanceInfo) GetPerformanceInfo = nullptr;
  decltype(&autoOpenSession) OpenSession = nullptr;
  decltype(&autoOpenSessionEx) OpenSessionEx = nullptr;
  decltype(&autoProcessMessage) ProcessMessage = nullptr;
  decltype(&autoGetSessionInfo) GetSessionInfo = nullptr;
};

class tModuleLibrary {
 public:
  // Opens the library and resolves the ten exports; throws std::runtime_error
  // naming what is missing.
  explicit tModuleLibrary(const std::string& Path);
  ~tModuleLibrary();
  tModuleLibrary(const tModuleLibrary&) = delete;
  tModuleLibrary& operator=(const tModuleLibrary&) = delete;

  const tModuleExports& Exports() const { return FExports; }
  // Whether the library exports a symbol of this name.
  bool HasSymbol(const std::string& Name) const;

  // The file name of a module built under Name: lib<Name>.so or <Name>.dll,
  // in the directory of the running program.
  static std::string PathOf(const std::string& Name);

 private:
  void* FHandle = nullptr;
  tModuleExports FExports;
};

}  // namespace testhost
