// A scenario class: answers its name, its default open parameters and its
// debug data without an instance, and creates sessions. The session list
// keeps scenario classes by reference; each lives as long as the module.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "boundary/transit_scenario.h"
#include "runtime/scenario_session.h"

class tAutoSessionsList;

class tScenarioClass {
 public:
  virtual ~tScenarioClass() = default;
  virtual std::string GetScenarioName() const = 0;
  // The same name, kept by the class: its sessions show it in the
  // information text they compose on every state change.
  virtual std::string_view Name() const = 0;
  virtual std::string GetScenarioDefaults() const { return {}; }
  virtual std::string GetScenarioDebugData() const { return {}; }
  // A new session, after its AfterConstruction step; null when none could
  // be made.
  virtual tScenarioSession* Create(tAutoSessionsList* Owner, int32_t SessionACT,
                                   const char* InitText, tHostCallback Callback) const = 0;
};

// The scenario class of a session type tSession, which provides the static
// operations GetScenarioName, GetScenarioDefaults and GetScenarioDebugData
// and a constructor (owner, SessionACT, InitText, Callback).
template <typename tSession>
class tScenarioClassOf final : public tScenarioClass {
 public:
  std::string GetScenarioName() const override { return tSession::GetScenarioName(); }
  std::string_view Name() const override { return FName; }
  std::string GetScenarioDefaults() const override { return tSession::GetScenarioDefaults(); }
  std::string GetScenarioDebugData() const override { return tSession::GetScenarioDebugData(); }
  tScenarioSession* Create(tAutoSessionsList* Owner, int32_t SessionACT, const char* InitText,
                           tHostCallback Callback) const override {
    tSession* Session = new tSession(Owner, SessionACT, InitText ? InitText : "", Callback);
    Session->SetScenarioClass(this);
    try {
      Session->AfterConstruction();
    } catch (...) {
      Session->FCallback = nullptr;
      DestroySession(Session);
      throw;
    }
    return Session;
  }

 private:
  const std::string FName = tSession::GetScenarioName();
};
