// Shared set-up of the in-process session tests: a fake host, a fixed
// clock, and sessions made through their scenario class as the session
// list makes them (AfterConstruction included) and ended through
// DestroySession.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/clock.h"
#include "runtime/scenario_class.h"
#include "tests/session/fake_host.h"
#include "tests/session/recording_session.h"

inline constexpr double kFixedNow = 45000.5;
inline constexpr uint32_t kFixedTick = 0xFFFFFFF0u;

inline int32_t FixedClock(uint32_t* Tick, double* Now) {
  *Tick = kFixedTick;
  *Now = kFixedNow;
  return 0;
}

struct tSessionDeleter {
  void operator()(tScenarioSession* Session) const { DestroySession(Session); }
};
template <typename tSession>
using tSessionPtr = std::unique_ptr<tSession, tSessionDeleter>;

template <typename tSession = tRecordingSession>
tSessionPtr<tSession> NewSession(const char* InitText = "", int32_t SessionACT = 17,
                                 tHostCallback Callback = tFakeHost::Callback()) {
  static const tScenarioClassOf<tSession> Class;
  return tSessionPtr<tSession>(
      static_cast<tSession*>(Class.Create(nullptr, SessionACT, InitText, Callback)));
}

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::SetClockSource(&FixedClock); }
  void TearDown() override { platform::SetClockSource(nullptr); }
  tFakeHost FHost;
};
