// The benchmark's scenario: counts the messages it receives and tells the
// host once the expected number has arrived, answers a sync message at
// once, and ends on a close message or the shutdown broadcast.
// Open parameters: Target=<n> (report after n messages), ReportClose=1
// (report when it ends).
#include <cstdlib>
#include <cstring>
#include <string>

#include "boundary/module_init.h"
#include "boundary/result_codes.h"
#include "runtime/scenario_class.h"
#include "runtime/sessions_list.h"

namespace {

constexpr uint32_t kTargetReached = 0x7F000010;
constexpr uint32_t kSync = 0x7F000020;
constexpr uint32_t kSessionClose = 0x10010001;
constexpr uint32_t kCloseRequest = 0x1001000C;

class tSinkSession final : public tScenarioSession {
 public:
  tSinkSession(tAutoSessionsList* Owner, int32_t SessionACT, const char* InitText,
               tHostCallback Callback)
      : tScenarioSession(Owner, SessionACT, Callback) {
    if (!InitText) return;
    if (const char* Target = std::strstr(InitText, "Target=")) FTarget = std::atol(Target + 7);
    FReportClose = std::strstr(InitText, "ReportClose=1") != nullptr;
  }
  static std::string GetScenarioName() { return "Bench Sink"; }
  static std::string GetScenarioDefaults() { return {}; }
  static std::string GetScenarioDebugData() { return {}; }
  int32_t Open(int32_t*) override { return rcOK; }
  int32_t Dispatch(uint32_t& MsgCode, void*, int32_t, int32_t, int32_t*) override {
    if (MsgCode == kSessionClose || MsgCode == kCloseRequest) {
      FFinished = true;
      if (FReportClose) Report();
    } else if (MsgCode == kSync || ++FReceived == FTarget) {
      Report();
    }
    return rcOK;
  }
  int32_t GetSessionInfo(char*, uint32_t*, int32_t*) override { return rcError; }

 private:
  void Report() {
    if (FCallback) FCallback(Handle(), FSessionACT, kTargetReached, nullptr, 0, 0, nullptr);
  }

  long FTarget = 0;
  long FReceived = 0;
  bool FReportClose = false;
};

const tScenarioClassOf<tSinkSession> GSinkClass;

void StartSink() {
  if (tAutoSessionsList* List = CurrentSessionsList()) List->RegisterScenario(&GSinkClass);
}

const tProcedureRegistrar GRegistrar(&StartSink, nullptr);

}  // namespace
