// The simulated host: plays the calls of a scenario through the module in
// virtual time. It owns the host's services as the module sees them through
// its commands and messages: channels (nodes), timers, the tariffing
// subsystem, the settings plug-in, session parameters, the log store,
// redirection and message batches.
//
// A discrete-event loop: the host takes the next event (posting its
// messages), waits until the module has handled everything queued (it
// opens a throw-away session and asks it to close; the module's worker
// destroys it only after every message queued before), then jumps the
// virtual clock to the next event. A ten-minute call plays in milliseconds.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <queue>
#include <set>
#include <string>
#include <vector>

#include "hostsim/describe.h"
#include "hostsim/module_host.h"
#include "hostsim/scenario.h"

namespace hostsim {

// One line of the trace.
struct tTraceEntry {
  enum class tKind { Message, Command, Log, Note };
  int64_t Time = 0;  // virtual ms
  int Call = -1;     // index of the call, -1 for the host
  tKind Kind = tKind::Note;
  uint32_t Code = 0;
  std::string Name;
  std::string Fields;           // UTF-8
  tFields Args;                 // command: the fields of Fields, for the expectations
  std::vector<uint8_t> Record;  // as it passed (a command's as the host left it)
  int32_t Result = 0;           // command: the host's result
  // Who the message comes from or the command goes to: caller, out,
  // tariff, settings, timer, host.
  std::string Peer;
  bool Quiet = false;  // timers, parameters, logs: not drawn in diagrams
};

// A command the host got from a call's session.
struct tSentCommand {
  std::string Name;
  tFields Fields;
};

// What the host saw of one call.
struct tCallRun {
  const tCall* Plan = nullptr;
  bool Opened = false;
  bool Finished = false;    // the session told the host it is closed
  bool HostClosed = false;  // the host asked it to close at the horizon
  std::string State;        // last published state (UTF-8)
  int32_t OutNode = -1;     // the node the host seized for it
  int32_t Seizing = -1;     // the node it is seizing (from the make-call on)
  std::set<int32_t> Gone;   // nodes released or hung up
  bool Dialed = false;
  int64_t AnswerAt = -1, EndAt = -1;
  std::optional<int32_t> DisconnectCause;  // sent for the call node
  std::optional<int32_t> CloseReason;      // in TarCloseService
  std::optional<int32_t> Billed;           // seconds in TarCloseService
  int64_t Payment = 0;
  int FixRequests = 0;
  int64_t TarSessionId = -1;
  std::string SetId;                   // the parameter set its session asked for
  std::vector<tSentCommand> Commands;  // in order
  std::vector<std::string> Logs;       // UTF-8
  std::vector<std::string> Failures;   // expectations not met
};

}  // namespace hostsim

class tATSSetupMNGR;

namespace hostsim {

class tSimHost {
 public:
  tSimHost(tModuleHost& Module, const tScenario& Scenario);
  ~tSimHost();
  tSimHost(const tSimHost&) = delete;
  tSimHost& operator=(const tSimHost&) = delete;

  // Plays every call; throws on a failure of the module (an export, or the
  // module not getting idle).
  void Run();

  const std::vector<tTraceEntry>& Trace() const { return FTrace; }
  const std::vector<tCallRun>& Calls() const { return FCalls; }

 private:
  struct tEvent {
    int64_t At;
    uint64_t Seq;
    bool Script;  // counts as pending work (timers do not)
    std::function<void()> Do;
  };
  struct tLater {
    bool operator()(const tEvent& A, const tEvent& B) const {
      return A.At != B.At ? A.At > B.At : A.Seq > B.Seq;
    }
  };
  struct tTimer {
    int Call = -1;
    int32_t Interval = 0;
    bool Periodic = false;
    bool Alive = true;
  };

  static int32_t TRANSIT_CALL Callback(uint32_t Session, int32_t SessionACT, uint32_t Command,
                                       void* Record, int32_t ContextA, int32_t ContextB,
                                       int32_t* Detail);
  int32_t OnCommand(int32_t SessionACT, uint32_t Command, void* Record, int32_t ContextA,
                    int32_t* Detail);
  int32_t Serve(int Call, uint32_t Command, uint8_t* Record, uint32_t Size, int32_t* Detail);
  int32_t ServeTariff(int Call, uint32_t Command, uint8_t* Record, uint32_t Size, int32_t* Detail);
  int32_t ServePlugin(int Call, uint8_t* Record, uint32_t Size, int32_t* Detail);
  int32_t ServeParam(int Call, uint8_t* Record, uint32_t Size, int32_t* Detail);
  void ServeChannel(int Call, uint32_t Command, const uint8_t* Record, uint32_t Size);

  // Under FMutex.
  void Schedule(int64_t At, bool Script, std::function<void()> Do);
  void Note(int Call, const std::string& Text);
  // Posts a message to a call's session (main thread, FMutex not held).
  void Post(int Call, uint32_t Code, std::vector<uint8_t> Record, const std::string& Peer,
            const std::string& Suffix = {});
  // Schedules a one-node channel event, skipped when the node is gone.
  void ChannelEvent(int Call, int64_t At, uint32_t Code, int32_t Node, int32_t Value = 0,
                    const std::string& Peer = "out");
  void ScheduleTimer(uint32_t Id, int64_t At);
  void StartCall(int Call);
  void ScheduleScript(int Call);
  void ScriptedEvent(int Call, const tScriptedEvent& Event);
  int32_t ResolveNode(int Call, const std::string& Node) const;
  int32_t PickOutNode(int Call, std::string& Why) const;
  void LoadSetup(const std::string& Id, const std::string& Text);
  void WaitIdle();
  bool AllFinished() const;
  void CheckExpectations();

  tModuleHost& FModule;
  const tScenario& FScenario;
  std::string FScenarioName;
  std::string FDefaultOpenText;

  mutable std::mutex FMutex;
  std::condition_variable FChanged;
  std::priority_queue<tEvent, std::vector<tEvent>, tLater> FEvents;
  uint64_t FSeq = 0;
  int FPendingScript = 0;
  int64_t FNow = 0;
  std::vector<tTraceEntry> FTrace;
  std::vector<tCallRun> FCalls;
  std::map<int32_t, int> FCallOfSession;
  std::map<uint32_t, tTimer> FTimers;
  uint32_t FNextTimer = 1;
  uint32_t FSyncTimer = 0;
  int64_t FNextService = 500001;
  // Settings plug-in: current sets, their versions, and what was sent.
  std::map<std::string, tSettingsSet> FSets;
  std::map<std::string, int> FSetVersion, FSentVersion;
  // The groups each set's sessions were served, read by the module's own
  // setup manager: where the host finds the out node it seizes.
  std::map<std::string, std::unique_ptr<tATSSetupMNGR>> FSetups;
  // Messages posted and not yet seen handled, in order, with the ContextA
  // they carry: a session's commands carry the ContextA of the message it
  // is handling, so the trace shows each message where it was handled.
  std::vector<std::pair<int32_t, tTraceEntry>> FInFlight;
  int32_t FNextContext = 1;
  void FlushHandled(int32_t ContextA);
  // Idle detection.
  int32_t FSyncSession = 0;
  bool FSyncDone = false;
  int FSyncCount = 0;
};

// Sessions the host opens for its own idle checks are numbered from here.
inline constexpr int32_t kSyncSessionBase = 2100000000;

}  // namespace hostsim
