// Finalising the module while transit calls are under way: the sessions
// are destroyed before the setup managers they use, nothing reaches the
// host after the finalisation, and a new initialisation starts afresh.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/transit/transit_fixture.h"

namespace transittest {
namespace {

using ShutdownTest = TransitTest;

TEST_F(ShutdownTest, FinalisingWithOpenSessionsDestroysThemSilentlyAndStartsAgain) {
  // One call waiting for its setup, one with a tariff session open.
  ASSERT_NE(0u, Open());
  Deliver(msg::kChanIncomingCall, IncomingCall(kCallNode, "123"));
  ASSERT_NE(0u, FHost.Open(kSessionACT + 1, kScenario, kDefaultOpenText));
  ASSERT_EQ(2, FHost.Send(kSessionACT + 1, msg::kChanIncomingCall, IncomingCall(6, "55")));
  ASSERT_EQ(2, FHost.Send(kSessionACT + 1, msg::kPluginReply, SetupReply(kSetup)));
  ASSERT_TRUE(FHost.WaitIdle());
  ASSERT_FALSE(FHost.CommandsWithCode(cmd::kTarOpenSession).empty());

  const std::size_t Before = FHost.Commands().size();
  Api().Finalize();
  EXPECT_EQ(Before, FHost.Commands().size()) << "nothing reaches the host once finalising";

  // Initialised again, the module offers the scenario again and its
  // sessions find a setup manager.
  Api().Initialize();
  FHost.ClearCommands();
  FNextTimerId = 0;
  ASSERT_NE(0u, Open());
  Deliver(msg::kChanIncomingCall, IncomingCall(kCallNode, "123"));
  Deliver(msg::kPluginReply, SetupReply(kSetup));
  EXPECT_EQ(1u, SentWithCode(cmd::kTarOpenSession).size());
}

TEST_F(ShutdownTest, FinalisingWhileAHandlerRunsWaitsForItBeforeFreeingTheSetup) {
  ASSERT_NE(0u, Open());
  Deliver(msg::kChanIncomingCall, IncomingCall(kCallNode, "123"));

  // The plug-in reply's handler is held at its first log line, before it
  // touches the setup manager, until the finalisation has begun.
  std::atomic<bool> Finalising{false};
  std::atomic<bool> Held{false};
  FHost.SetHook([&](const testhost::tCommand& Command, void* Record, int32_t& Result) {
    Answer(Command, Record, Result);
    if (Command.Code != cmd::kWriteLog || Held.exchange(true)) return;
    while (!Finalising) std::this_thread::yield();
    // Gives an unordered finalisation time to free the managers under the
    // running handler; the outcome checked below does not depend on it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  });
  ASSERT_EQ(2, FHost.Send(kSessionACT, msg::kPluginReply, SetupReply(kSetup)));
  while (!Held) std::this_thread::yield();
  Finalising = true;
  Api().Finalize();

  // The handler ran to its end with the setup it loaded.
  EXPECT_EQ(1u, SentWithCode(cmd::kTarOpenSession).size());
  EXPECT_TRUE(Logged("Incoming Call has Params"));
}

}  // namespace
}  // namespace transittest
