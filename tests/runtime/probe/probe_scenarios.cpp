// Probe scenarios for the runtime's tests. They derive from the runtime's
// narrow session interface directly and report what reaches them as host
// commands, so that tests see the module only through its exports.
//
// Open parameters of "Probe Scenario" (one name=value per line):
//   OpenResult=<n>  result of Open (default 0)
//   OpenDetail=<n>  detail Open writes (default: none written)
//   OpenThrows=1    Open throws
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "boundary/module_init.h"
#include "boundary/record_helpers.h"
#include "boundary/result_codes.h"
#include "platform/clock.h"
#include "runtime/scenario_class.h"
#include "runtime/sessions_list.h"
#include "testhost/probe_protocol.h"

namespace {

// The sessions here do no real work: Open, Dispatch and BeforeDestruction each send a command
// through the host's callback, and the tests read the module's behaviour from those commands. A
// registrar hands StartProbes to the runtime, which runs it on a first initialisation; it raises
// this counter and registers four class objects, from which sessions are later created. A session
// ends itself by setting FFinished. The counter is never reset, so it shows how often the start
// procedures have run.
int GStartRuns = 0;

// Returns the value of the first line that begins with the name and "=", or an empty string, so a
// missing name and an empty value look alike. For OpenDetail in "OpenResult=1\nOpenDetail=77", the
// first line ends at 12, the next starts at 13, and "77" is returned. A "\r\n" merely yields an
// empty line in between.
std::string ParamValue(const std::string& Text, const std::string& Name) {
  std::size_t Start = 0;
  while (Start <= Text.size()) {
    std::size_t End = Text.find_first_of("\r\n", Start);
    if (End == std::string::npos) End = Text.size();
    const std::string Line = Text.substr(Start, End - Start);
    if (Line.rfind(Name + "=", 0) == 0) return Line.substr(Name.size() + 1);
    // At the end of the text this puts Start one past the size, which ends the loop.
    Start = End + 1;
  }
  return {};
}

// Copies the text with its closing zero, or nothing at all. A null or short buffer gets the needed
// size back in BufferSize, so a caller can ask first and allocate afterwards; on success
// BufferSize is left as it was.
int32_t InfoText(const std::string& Text, char* Buffer, uint32_t* BufferSize, int32_t* ErrorCode) {
  const uint32_t Needed = static_cast<uint32_t>(Text.size()) + 1;
  if (!BufferSize) {
    SetErrorCode(ErrorCode, ecBufferTooSmall);
    return rcError;
  }
  if (!Buffer || *BufferSize < Needed) {
    *BufferSize = Needed;
    SetErrorCode(ErrorCode, ecBufferTooSmall);
    return rcError;
  }
  std::memcpy(Buffer, Text.c_str(), Needed);
  SetErrorCode(ErrorCode, ecNone);
  return rcOK;
}

class tProbeSession : public tScenarioSession {
 public:
  // InitText must not be null, because a string is built from it. The copy lets Open read the
  // parameters later.
  tProbeSession(tAutoSessionsList* Owner, int32_t SessionACT, const char* InitText,
                tHostCallback Callback)
      : tScenarioSession(Owner, SessionACT, Callback), FInitText(InitText) {}

  static std::string GetScenarioName() { return probe::kProbe; }
  static std::string GetScenarioDefaults() { return "Mode=probe"; }
  // Built at each call, so it shows the current number of start runs.
  static std::string GetScenarioDebugData() { return "StartRuns=" + std::to_string(GStartRuns); }

  // The throw comes before the command, so an Open that throws reports nothing. The detail is
  // written when a parameter asks for it and otherwise left alone, which lets tests see how the
  // runtime presets it. A value that is not a number makes stoi throw.
  int32_t Open(int32_t* ErrorCode) override {
    if (ParamValue(FInitText, "OpenThrows") == "1") throw std::runtime_error("open fails");
    Send(probe::kOpened, nullptr);
    const std::string Detail = ParamValue(FInitText, "OpenDetail");
    if (!Detail.empty()) SetErrorCode(ErrorCode, std::stoi(Detail));
    const std::string Result = ParamValue(FInitText, "OpenResult");
    return Result.empty() ? rcOK : std::stoi(Result);
  }

  // Reports the message first and reacts to its code afterwards, so the host sees a message even
  // when the handler then throws.
  int32_t Dispatch(uint32_t& MsgCode, void* MsgData, int32_t ContextA, int32_t ContextB,
                   int32_t* ErrorCode) override {
    const uint32_t DataSize = MsgData ? RecordSize(MsgData) : 0;
    // The report is one block: the head, whose first field is the total size, then a copy of the
    // message's record. The last field of the head is 1 if a record was given and 0 for null.
    std::vector<uint8_t> Report(sizeof(probe::tDispatchedRec) + DataSize);
    probe::tDispatchedRec Head{static_cast<uint32_t>(Report.size()),
                               MsgCode,
                               ContextA,
                               ContextB,
                               FContextA,
                               FContextB,
                               MsgData ? 1u : 0u};
    std::memcpy(Report.data(), &Head, sizeof Head);
    if (DataSize) std::memcpy(Report.data() + sizeof Head, MsgData, DataSize);
    Send(probe::kDispatched, Report.data());
    if (MsgCode == probe::kReadClock) {
      probe::tClockRec Clock{sizeof(probe::tClockRec), platform::TickCount(),
                             platform::LocalDateTime()};
      Send(probe::kClockReport, &Clock);
    }
    if (MsgCode == probe::kThrowMessage) throw std::runtime_error("handler fails");
    if (MsgCode == probe::kFinishThenThrow) {
      // Set before the throw, so that the runtime meets an exception from a session that has
      // already finished.
      FFinished = true;
      throw std::runtime_error("handler fails after finishing");
    }
    if (MsgCode == probe::kSessionClose || MsgCode == probe::kShutdownBroadcast) FFinished = true;
    SetErrorCode(ErrorCode, ecNone);
    return rcOK;
  }

  int32_t GetSessionInfo(char* Buffer, uint32_t* BufferSize, int32_t* ErrorCode) override {
    char Handle[16];
    // The member function is called through this because the local buffer has the same name.
    std::snprintf(Handle, sizeof Handle, "0x%08X", static_cast<unsigned>(this->Handle()));
    return InfoText("Scenario=" + GetScenarioName() + "\r\nHandle=" + Handle +
                        "\r\nSessionACT=" + std::to_string(FSessionACT),
                    Buffer, BufferSize, ErrorCode);
  }

  // Tests take this command as the sign of a session's end and expect none from a session whose
  // opening was refused.
  void BeforeDestruction() override { Send(probe::kDestroyed, nullptr); }

 protected:
  // A session may be opened without a callback; its commands are then dropped.
  void Send(uint32_t Code, void* Record) {
    if (FCallback) FCallback(Handle(), FSessionACT, Code, Record, FContextA, FContextB, nullptr);
  }

 private:
  std::string FInitText;
};

// Its empty texts let tests check the smallest buffer, a single byte for the zero.
class tProbeEmptySession : public tProbeSession {
 public:
  using tProbeSession::tProbeSession;
  static std::string GetScenarioName() { return probe::kProbeEmpty; }
  static std::string GetScenarioDefaults() { return {}; }
  static std::string GetScenarioDebugData() { return {}; }
};

// Silent on opening and destruction, so the sync answers are the sole commands it sends.
class tProbeSyncSession : public tProbeSession {
 public:
  using tProbeSession::tProbeSession;
  static std::string GetScenarioName() { return probe::kProbeSync; }
  int32_t Open(int32_t*) override { return rcOK; }
  void BeforeDestruction() override {}
  // Answers the test host's sync messages only; close requests leave it open.
  int32_t Dispatch(uint32_t& MsgCode, void* MsgData, int32_t, int32_t, int32_t*) override {
    // The record's size is checked before it is passed on as a tSyncRec; a missing or shorter one
    // is ignored.
    if (MsgCode == probe::kSyncMessage && MsgData && RecordSize(MsgData) >= sizeof(probe::tSyncRec))
      Send(probe::kSyncReached, MsgData);
    return rcOK;
  }
};

// Registers like the others but creates no session, which lets tests see how an open is refused
// when Create returns null.
class tProbeNullClass final : public tScenarioClass {
 public:
  std::string GetScenarioName() const override { return probe::kProbeNull; }
  std::string_view Name() const override { return probe::kProbeNull; }
  tScenarioSession* Create(tAutoSessionsList*, int32_t, const char*, tHostCallback) const override {
    return nullptr;
  }
};

// The list is given the addresses of these objects, so they live at namespace scope and outlast
// any list.
const tScenarioClassOf<tProbeSession> GProbeClass;
const tScenarioClassOf<tProbeEmptySession> GProbeEmptyClass;
const tScenarioClassOf<tProbeSyncSession> GProbeSyncClass;
const tProbeNullClass GProbeNullClass;

// The order of registration is the order in which tests expect the scenarios to be enumerated, and
// they count four. The run is counted even when there is no current list.
void StartProbes() {
  ++GStartRuns;
  if (tAutoSessionsList* List = CurrentSessionsList()) {
    List->RegisterScenario(&GProbeClass);
    List->RegisterScenario(&GProbeEmptyClass);
    List->RegisterScenario(&GProbeNullClass);
    List->RegisterScenario(&GProbeSyncClass);
  }
}

// Placed after the class objects because globals within a source file are constructed in order, so
// they exist before StartProbes can be called.
const tProcedureRegistrar GRegistrar(&StartProbes, nullptr);

}  // namespace
