// A host for tests: loads a module through its exports, records every
// command the module's sessions send through the host callback, answers
// them as a test scripts, and waits until the worker has handled what was
// queued. One test host is active per process at a time.
//
// The module must carry the probe scenarios (test modules do): WaitIdle
// opens a probe sync session and waits for its answer, which the worker can
// only give after every message queued before it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testhost/module_library.h"

namespace testhost {

struct tCommand {
  uint32_t Session = 0;
  int32_t SessionACT = 0;
  uint32_t Code = 0;
  bool HadRecord = false;
  std::vector<uint8_t> Record;  // the record as the module built it
  int32_t ContextA = 0;
  int32_t ContextB = 0;
  bool HadDetail = false;
  std::thread::id Thread;
};

// How the host answers one command code.
struct tAnswer {
  int32_t Result = 0;
  // Bytes written into the command record before returning (offset, bytes);
  // writes that would pass the record's size word are cut.
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> Writes;
  bool WriteDetail = false;
  int32_t Detail = 0;
};

class tTestHost {
 public:
  explicit tTestHost(const std::string& ModuleName = "transit_scenario_probe");
  // A host for a module linked into the test program itself: Exports are
  // the program's own functions (InProcessExports).
  explicit tTestHost(const tModuleExports& Exports);
  ~tTestHost();

  const tModuleExports& Api() const { return FExports; }
  // The loaded library; not for a module linked into the program.
  tModuleLibrary& Library() { return *FLibrary; }
  static tHostCallback Callback();

  std::vector<tCommand> Commands() const;
  std::vector<tCommand> CommandsWithCode(uint32_t Code) const;
  std::vector<uint32_t> CommandCodes() const;
  void ClearCommands();

  void SetAnswer(uint32_t Code, tAnswer Answer);
  void ClearAnswers();
  // Runs inside the callback for every recorded command, after the scripted
  // answer was applied; may call exports again.
  void SetHook(std::function<void(const tCommand&, void* Record, int32_t& Result)> Hook);

  // Waits until every message queued before this call has been handled.
  // False on time-out.
  bool WaitIdle(std::chrono::milliseconds Timeout = std::chrono::seconds(20));
  // Waits until Predicate holds for the recorded commands.
  bool WaitFor(const std::function<bool(const std::vector<tCommand>&)>& Predicate,
               std::chrono::milliseconds Timeout = std::chrono::seconds(20));

  // Helpers over the exports.
  uint32_t Open(int32_t SessionACT, const std::string& Scenario, const std::string& InitText = "",
                int32_t* Result = nullptr, int32_t* Detail = nullptr);
  int32_t Send(int32_t SessionACT, uint32_t Code, const std::vector<uint8_t>& Record = {},
               int32_t ContextA = 0, int32_t ContextB = -1, int32_t* Detail = nullptr);
  std::string SessionInfo(int32_t SessionACT, int32_t* Result = nullptr);

 private:
  static int32_t TRANSIT_CALL HostCallback(uint32_t Session, int32_t SessionACT, uint32_t Command,
                                           void* Record, int32_t ContextA, int32_t ContextB,
                                           int32_t* Detail);
  int32_t Handle(uint32_t Session, int32_t SessionACT, uint32_t Command, void* Record,
                 int32_t ContextA, int32_t ContextB, int32_t* Detail);

  std::unique_ptr<tModuleLibrary> FLibrary;
  tModuleExports FExports;
  mutable std::mutex FMutex;
  std::condition_variable FChanged;
  std::vector<tCommand> FCommands;
  std::map<uint32_t, tAnswer> FAnswers;
  std::function<void(const tCommand&, void*, int32_t&)> FHook;
  uint32_t FNextToken = 0;
  uint32_t FReachedToken = 0;
};

// Record building for tests: a zero-filled record of Size bytes with its
// size word set.
std::vector<uint8_t> MakeRecord(uint32_t Size);
template <typename T>
void Put(std::vector<uint8_t>& Record, uint32_t Offset, T Value) {
  std::memcpy(Record.data() + Offset, &Value, sizeof Value);
}
template <typename T>
T Get(const std::vector<uint8_t>& Record, uint32_t Offset) {
  T Value{};
  if (Offset + sizeof Value <= Record.size())
    std::memcpy(&Value, Record.data() + Offset, sizeof Value);
  return Value;
}

}  // namespace testhost
