// A scenario for session tests: every handler notes its name, record and
// context words, then runs the base handler, so a test sees both which
// handler a message reached and what the base did with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "session/auto_scenario_session.h"

// One entry for each handler run. Record is the address the handler was given, not a copy, so it
// may be compared at any time but read only while the message buffer lives. Fields a handler has
// no argument for stay 0 or null.
struct tHandled {
  std::string Name;
  const void* Record = nullptr;
  int32_t ContextA = 0;
  int32_t ContextB = 0;
  uint32_t TimerId = 0;
};

// Each override adds its entry before it calls the base, so FHandled follows the order of entry:
// when a base handler calls another handler, the outer one comes first and the inner one after it.
class tRecordingSession : public tAutoScenarioSession {
 public:
  tRecordingSession(tAutoSessionsList* Owner, int32_t SessionACT, const char* InitText,
                    tHostCallback Callback)
      : tAutoScenarioSession(Owner, SessionACT, InitText, Callback) {}

  static std::string GetScenarioName() { return "Recording Scenario"; }
  static std::string GetScenarioDefaults() { return {}; }
  static std::string GetScenarioDebugData() { return {}; }
  // The information text expected in session_base_test.cpp spells this name out, so a new name has
  // to be put there as well.
  std::string_view ScenarioName() const override { return "Recording Scenario"; }

  // Nothing in this class empties the list; entries pile up over the life of the session.
  std::vector<tHandled> FHandled;
  // What an overridden handler answers instead of the base's result, when
  // set.
  bool FOverrideResult = false;
  // Used only while FOverrideResult is true. The separate flag lets 0 serve as a forced answer
  // too.
  int32_t FResult = 0;

// The base handler runs even when the result is overridden, so its effects on the session and on
// ErrorCode remain and only the returned number changes. #Name turns the method's name into the
// text stored in the entry.
#define TS_RECORD_CHAN(Name)                                                                  \
  int32_t Name(const void* Record, int32_t ContextA, int32_t ContextB, int32_t* ErrorCode)    \
      override {                                                                              \
    FHandled.push_back({#Name, Record, ContextA, ContextB, 0});                               \
    const int32_t Result = tAutoScenarioSession::Name(Record, ContextA, ContextB, ErrorCode); \
    return FOverrideResult ? FResult : Result;                                                \
  }
// The same pattern for handlers that take no context words; their entries hold 0 for both.
#define TS_RECORD(Name)                                                   \
  int32_t Name(const void* Record, int32_t* ErrorCode) override {         \
    FHandled.push_back({#Name, Record, 0, 0, 0});                         \
    const int32_t Result = tAutoScenarioSession::Name(Record, ErrorCode); \
    return FOverrideResult ? FResult : Result;                            \
  }

  // The override keyword in the macros makes the build fail if a handler's name or signature no
  // longer matches the base.
  TS_RECORD_CHAN(OnChanIncomingCall)
  TS_RECORD_CHAN(OnChanAON)
  TS_RECORD_CHAN(OnChanDigit)
  TS_RECORD_CHAN(OnChanHolded)
  TS_RECORD_CHAN(OnChanEvent04)
  TS_RECORD_CHAN(OnChanOffline)
  TS_RECORD_CHAN(OnChanError)
  TS_RECORD_CHAN(OnChanMakeCall)
  TS_RECORD_CHAN(OnChanDialing)
  TS_RECORD_CHAN(OnChanEvent11)
  TS_RECORD_CHAN(OnChanBusy)
  TS_RECORD_CHAN(OnChanFree)
  TS_RECORD_CHAN(OnChanAnswer)
  TS_RECORD_CHAN(OnChanConnected)
  TS_RECORD_CHAN(OnChanEvent0E)
  TS_RECORD_CHAN(OnChanEvent0F)
  TS_RECORD_CHAN(OnChanReady)
  TS_RECORD_CHAN(OnChanEvent13)
  TS_RECORD_CHAN(OnChanBridged)
  TS_RECORD_CHAN(OnChanEvent12)

  TS_RECORD(OnRedirectIn)
  TS_RECORD(OnTarOpenSession)
  TS_RECORD(OnTarGetEntranceEntry)
  TS_RECORD(OnTarReply1A)
  TS_RECORD(OnTarReply15)
  TS_RECORD(OnTarAuthorize)
  TS_RECORD(OnTarCreateMTRService)
  TS_RECORD(OnTarStartService)
  TS_RECORD(OnTarFixService)
  TS_RECORD(OnTarCloseService)
  TS_RECORD(OnTarCloseSession)
  TS_RECORD(OnTarReply64)
  TS_RECORD(OnTarReply1B)
  TS_RECORD(OnAuxEvent1)
  TS_RECORD(OnAuxEvent2)
  TS_RECORD(OnAuxEvent3)
  TS_RECORD(OnAuxEvent4)
  TS_RECORD(OnSessionEvent02)
  TS_RECORD(OnSessionEvent03)
  TS_RECORD(ProcessRedirect)
  TS_RECORD(OnSessionEvent05)
  TS_RECORD(OnMessageBatch)
  TS_RECORD(OnSessionInfoRequest)
  TS_RECORD(OnSessionEvent09)
  TS_RECORD(OnSessionEvent0A)
  TS_RECORD(OnPluginReply)
  TS_RECORD(OnSessionEvent0B)

#undef TS_RECORD_CHAN
#undef TS_RECORD

  int32_t OnTimer(uint32_t TimerId, int32_t* ErrorCode) override {
    // Written out by hand because a timer message brings an id and no record; the id goes into the
    // last field.
    FHandled.push_back({"OnTimer", nullptr, 0, 0, TimerId});
    const int32_t Result = tAutoScenarioSession::OnTimer(TimerId, ErrorCode);
    return FOverrideResult ? FResult : Result;
  }
  void Close() override {
    // Close returns nothing, so FOverrideResult has no say here.
    FHandled.push_back({"Close", nullptr, 0, 0, 0});
    tAutoScenarioSession::Close();
  }
};
