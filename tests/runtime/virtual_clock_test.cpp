// A host that plays calls in virtual time exports transitHostClock from its
// own program; the module then reads its time there.
#include <gtest/gtest.h>

#include <cstring>

#include "testhost/probe_protocol.h"
#include "testhost/test_host.h"

#if defined(_WIN32)
#define TS_HOST_EXPORT __declspec(dllexport)
#else
#define TS_HOST_EXPORT __attribute__((visibility("default")))
#endif

extern "C" TS_HOST_EXPORT int32_t transitHostClock(uint32_t* Tick, double* Now) {
  *Tick = 123456u;
  *Now = 46000.25;
  return 0;
}

namespace {

TEST(VirtualClockTest, TheModuleReadsTheHostsClock) {
  testhost::tTestHost Host;
  Host.Api().Initialize();
  ASSERT_NE(0u, Host.Open(1, probe::kProbe));
  ASSERT_EQ(2, Host.Send(1, probe::kReadClock));
  ASSERT_TRUE(Host.WaitIdle());
  const auto Reports = Host.CommandsWithCode(probe::kClockReport);
  ASSERT_EQ(1u, Reports.size());
  probe::tClockRec Clock{};
  std::memcpy(&Clock, Reports[0].Record.data(), sizeof Clock);
  EXPECT_EQ(123456u, Clock.TickCount);
  EXPECT_DOUBLE_EQ(46000.25, Clock.LocalDateTime);
  Host.Api().Finalize();
}

}  // namespace
