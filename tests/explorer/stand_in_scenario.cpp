// A small scenario on the session base for the explorer's own tests: it
// takes a call, opens a tariff session, seizes an out node and closes down
// when either side hangs up or the host asks it to. It keeps one fault on
// purpose: a make-call result that arrives after the close request is taken
// without a look at the state, so the out node it brings stays seized.
#include <cstring>
#include <string>

#include "boundary/module_init.h"
#include "boundary/record_helpers.h"
#include "boundary/result_codes.h"
#include "runtime/scenario_class.h"
#include "runtime/sessions_list.h"
#include "session/auto_scenario_session.h"

namespace {

int32_t Field(const void* Record, uint32_t Offset) {
  int32_t Value;
  std::memcpy(&Value, static_cast<const uint8_t*>(Record) + Offset, sizeof Value);
  return Value;
}

class tStandInScenario : public tAutoScenarioSession {
 public:
  using tAutoScenarioSession::tAutoScenarioSession;

  static std::string GetScenarioName() { return "Explorer Stand-in"; }
  static std::string GetScenarioDefaults() { return {}; }
  static std::string GetScenarioDebugData() { return {}; }

  int32_t Open(int32_t* ErrorCode) override {
    const int32_t Result = tAutoScenarioSession::Open(ErrorCode);
    StartTimer(FTickTimer, 1000, true, nullptr);
    return Result;
  }

  int32_t OnChanIncomingCall(const void* Record, int32_t, int32_t, int32_t* ErrorCode) override {
    if (CheckRecordSize(Record, 155, ErrorCode) != rcOK) return rcError;
    if (FCallNode >= 0 || FClosing) return rcOK;
    FCallNode = Field(Record, 4);
    uint8_t Request[271];
    PrepareTarOpenSession(Request, nullptr);
    TarOpenSession(Request, 1, nullptr);
    return rcOK;
  }

  int32_t OnTarOpenSession(const void* Record, int32_t* ErrorCode) override {
    const int32_t Result = tAutoScenarioSession::OnTarOpenSession(Record, ErrorCode);
    if (Result != rcOK || FClosing) return Result;
    if (Field(Record, 28) != 0) {
      Stop();
      return rcOK;
    }
    ChanMakeCall(FCallNode, FOutNode, -1, -1, "105", 1, 1, 1, "City", nullptr);
    return rcOK;
  }

  int32_t OnChanMakeCall(const void* Record, int32_t, int32_t, int32_t* ErrorCode) override {
    if (CheckRecordSize(Record, 172, ErrorCode) != rcOK) return rcError;
    if (Field(Record, 12) == 0) FOutNode = Field(Record, 20);
    return rcOK;
  }

  int32_t OnChanOffline(const void* Record, int32_t, int32_t, int32_t* ErrorCode) override {
    if (CheckRecordSize(Record, 13, ErrorCode) != rcOK) return rcError;
    const int32_t Node = Field(Record, 4);
    if (Node == FCallNode) {
      FCallNode = -1;
      Stop();
    } else if (Node == FOutNode) {
      Stop();
    }
    return rcOK;
  }

  int32_t OnTarCloseSession(const void* Record, int32_t* ErrorCode) override {
    const int32_t Result = tAutoScenarioSession::OnTarCloseSession(Record, ErrorCode);
    FTarSessionID = -1;
    Finish();
    return Result;
  }

  // The host's close request and shutdown.
  void Close() override { Stop(); }

 private:
  void Stop() {
    if (FClosing) return;
    FClosing = true;
    if (FOutNode >= 0) {
      ChanDisconnect(FOutNode, nullptr);
      ChanRelease(FOutNode, nullptr);
      FOutNode = -1;
    }
    if (FCallNode >= 0) {
      ChanDisconnectCause(FCallNode, 16, nullptr);
      ChanRelease(FCallNode, nullptr);
      FCallNode = -1;
    }
    if (TarSessionOpen()) {
      uint8_t Request[1093];
      PrepareTarCloseSession(Request, nullptr);
      if (TarCloseSession(Request, 1, nullptr) == rcPending) return;
      FTarSessionID = -1;
    }
    Finish();
  }

  void Finish() {
    if (FTickTimer) KillTimer(FTickTimer, nullptr);
    FTickTimer = 0;
    tAutoScenarioSession::Close();
  }

  uint32_t FTickTimer = 0;
  int32_t FCallNode = -1;
  int32_t FOutNode = -1;
  bool FClosing = false;
};

const tScenarioClassOf<tStandInScenario> GClass;

void Start() { CurrentSessionsList()->RegisterScenario(&GClass); }

const tProcedureRegistrar GRegistrar(&Start, nullptr);

}  // namespace
