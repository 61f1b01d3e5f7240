// The module as the simulator drives it: loaded through its ten exports
// (testhost::tModuleLibrary) with every failure turned into an error that
// names the export and the result and detail codes it gave.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "testhost/module_library.h"

namespace hostsim {

// A failure of one export: what() names it with its result and detail.
class tExportError : public std::runtime_error {
 public:
  tExportError(const std::string& Export, int32_t Result, int32_t Detail,
               const std::string& What = {});
};

class tModuleHost {
 public:
  // Throws std::runtime_error naming the file or the missing export.
  explicit tModuleHost(const std::string& Path);
  ~tModuleHost();
  tModuleHost(const tModuleHost&) = delete;
  tModuleHost& operator=(const tModuleHost&) = delete;

  const std::string& Path() const { return FPath; }
  const testhost::tModuleExports& Api() const { return FLibrary.Exports(); }

  // autoInitialize, then a check that the module answers as initialised.
  void Initialize();
  // autoFinalize, once for the Initialize that was done.
  void Finalize();

  std::vector<std::string> ScenarioNames() const;
  std::string ScenarioDefaults(const std::string& Scenario) const;
  // Throws tExportError naming autoOpenSession; returns the handle.
  uint32_t OpenSession(int32_t SessionACT, const std::string& Scenario, const std::string& InitText,
                       tHostCallback Callback) const;
  // autoProcessMessage; returns the result (2 when queued) and the detail.
  int32_t Post(int32_t SessionACT, uint32_t Code, const void* Record, int32_t ContextA,
               int32_t ContextB, int32_t* Detail = nullptr) const;
  // Number of messages queued in the module.
  uint32_t QueueLength() const;

 private:
  std::string FPath;
  testhost::tModuleLibrary FLibrary;
  bool FInitialized = false;
};

// Each line of Text behind Prefix; CR LF and LF both end a line.
std::string Indent(const std::string& Text, const std::string& Prefix);

}  // namespace hostsim
