// The scenario of the session test module: a thin session base that turns
// a few messages into commands, so that tests driving the module through
// its exports see the base's records and after-call copies from outside.
#include <cstdio>
#include <string>

#include "boundary/module_init.h"
#include "boundary/record_helpers.h"
#include "runtime/scenario_class.h"
#include "runtime/sessions_list.h"
#include "session/auto_scenario_session.h"
#include "tests/session/module/session_test_protocol.h"

namespace {

class tSessionTestScenario : public tAutoScenarioSession {
 public:
  using tAutoScenarioSession::tAutoScenarioSession;

  static std::string GetScenarioName() { return sessiontest::kScenario; }
  static std::string GetScenarioDefaults() { return {}; }
  static std::string GetScenarioDebugData() { return {}; }

  int32_t OnAuxEvent1(const void*, int32_t* ErrorCode) override {
    int32_t OutNode = -1;
    int32_t Detail = 0;
    const int32_t Result = ChanMakeCall(sessiontest::kCallNode, OutNode, 2, 7, sessiontest::kNumber,
                                        1, 1, 1, sessiontest::kRootName, &Detail);
    ChanDial(OutNode, 2, 7, sessiontest::kNumber, nullptr);
    char Line[64];
    std::snprintf(Line, sizeof Line, "MakeCall->Detail=%X", static_cast<unsigned>(Detail));
    WriteLog(Line, nullptr);
    SetErrorCode(ErrorCode, Detail);
    return Result;
  }

  int32_t OnAuxEvent2(const void*, int32_t* ErrorCode) override {
    uint32_t TimerId = 0;
    StartTimer(TimerId, sessiontest::kTickMs, true, nullptr);
    return KillTimer(TimerId, ErrorCode);
  }

  int32_t OnTimer(uint32_t TimerId, int32_t* ErrorCode) override {
    WriteLog("Timer=" + std::to_string(TimerId), nullptr);
    return tAutoScenarioSession::OnTimer(TimerId, ErrorCode);
  }
};

const tScenarioClassOf<tSessionTestScenario> GClass;

void Start() { CurrentSessionsList()->RegisterScenario(&GClass); }

const tProcedureRegistrar GRegistrar(&Start, nullptr);

}  // namespace
