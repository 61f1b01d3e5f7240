// Plays event sequences against a loaded module, each in a fresh session,
// many sessions side by side: every round sends each unfinished session
// its next message, then waits until the worker has handled them all.
//
// After its sequence a session is ended as a host would end it (the close
// request, then the reply to every request still pending, oldest first),
// unless the caller replays a sequence that holds its ending already.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "testhost/test_host.h"
#include "tests/explorer/call_model.h"
#include "tests/explorer/event.h"
#include "tests/explorer/flow.h"
#include "tests/explorer/invariants.h"

namespace explorer {

// The module carries no scenario of the flow's name.
class tScenarioMissing : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How a session is ended after its sequence: the patient host closes it
// and answers every request still pending, oldest first; the impatient one
// closes it and answers only the closing requests (TarCloseService,
// TarCloseSession) sent after its close request, and sends the shutdown
// message when that is not enough; None plays the sequence alone.
enum class eEnding { Patient, Impatient, None };

struct tRunResult {
  std::vector<tEvent> Delivered;  // the sequence and its ending, as delivered
  // The call when the sequence was played, before the ending.
  uint64_t Hash = 0;
  std::vector<tEvent> Enabled;
  bool EndedInSequence = false;
  std::string StateText;
  std::string State;  // the session's state text (code page 1251) then
  std::vector<tViolation> Violations;
  std::string Trace;  // the commands, one per line, when the runner keeps them
};

class tRunner {
 public:
  // ModuleName: a module built with the probe scenarios beside the one to
  // explore (the test host synchronises through them).
  explicit tRunner(const std::string& ModuleName);
  ~tRunner();
  tRunner(const tRunner&) = delete;
  tRunner& operator=(const tRunner&) = delete;

  std::vector<tRunResult> Run(const tFlow& Flow, const std::vector<std::vector<tEvent>>& Sequences,
                              bool AddEnding = true) {
    return Run(Flow, Sequences, AddEnding ? eEnding::Patient : eEnding::None);
  }
  std::vector<tRunResult> Run(const tFlow& Flow, const std::vector<std::vector<tEvent>>& Sequences,
                              eEnding Ending);

  // Keep a readable trace of each run's commands in its result.
  void KeepTraces(bool Keep) { FKeepTraces = Keep; }
  // Messages delivered so far, over all runs.
  uint64_t Messages() const { return FMessages; }

 private:
  struct tLive;
  tCallModel* Find(int32_t SessionACT);
  bool Advance(tLive& Live, eEnding Ending);
  void Snapshot(tLive& Live);

  testhost::tTestHost FHost;
  std::mutex FMutex;
  std::unordered_map<int32_t, tCallModel*> FModels;
  int32_t FNextSessionACT = 1000;
  uint64_t FMessages = 0;
  bool FKeepTraces = false;
};

// One line per command: the message it answered, its name and fields.
std::string TraceText(const tCallModel& Model, const std::vector<tEvent>& Delivered);

}  // namespace explorer
