// The benchmark's scenario: counts the messages it receives and tells the
// host once the expected number has arrived. Open parameter: Target=<n>.
#include <cstdlib>
#include <cstring>
#include <string>

#include "boundary/module_init.h"
#include "boundary/result_codes.h"
#include "runtime/scenario_class.h"
#include "runtime/sessions_list.h"

namespace {

constexpr uint32_t kTargetReached = 0x7F000010;

class tSinkSession final : public tScenarioSession {
 public:
  tSinkSession(tAutoSessionsList* Owner, int32_t SessionACT, const char* InitText,
               tHostCallback Callback)
      : tScenarioSession(Owner, SessionACT, Callback) {
    if (const char* Target = std::strstr(InitText, "Target=")) FTarget = std::atol(Target + 7);
  }
  static std::string GetScenarioName() { return "Bench Sink"; }
  static std::string GetScenarioDefaults() { return {}; }
  static std::string GetScenarioDebugData() { return {}; }
  int32_t Open(int32_t*) override { return rcOK; }
  int32_t Dispatch(uint32_t&, void*, int32_t, int32_t, int32_t*) override {
    if (++FReceived == FTarget && FCallback)
      FCallback(Handle(), FSessionACT, kTargetReached, nullptr, 0, 0, nullptr);
    return rcOK;
  }
  int32_t GetSessionInfo(char*, uint32_t*, int32_t*) override { return rcError; }

 private:
  long FTarget = 0;
  long FReceived = 0;
};

const tScenarioClassOf<tSinkSession> GSinkClass;

void StartSink() {
  if (tAutoSessionsList* List = CurrentSessionsList()) List->RegisterScenario(&GSinkClass);
}

const tProcedureRegistrar GRegistrar(&StartSink, nullptr);

}  // namespace
