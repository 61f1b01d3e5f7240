// The session list in process, for what the exports cannot show: the
// registry's refusals and the context words between messages.
#include "runtime/sessions_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "boundary/result_codes.h"
#include "runtime/scenario_class.h"

namespace {

// The worker thread writes these while the test thread reads them, so they are atomic. The
// starting 99 matches no context word the test sends, so a second message that never arrived would
// show up as 99.
struct tObserved {
  std::atomic<int> Dispatches{0};
  std::atomic<int32_t> ContextAAtSecond{99};
  std::atomic<int32_t> ContextBAtSecond{99};
};
// Global because the list creates the session itself and hands the test only a handle, leaving the
// fake no other place to report to.
tObserved GObserved;

class tFakeSession : public tScenarioSession {
 public:
  tFakeSession(tAutoSessionsList* Owner, int32_t SessionACT, const char*, tHostCallback Callback)
      : tScenarioSession(Owner, SessionACT, Callback) {}
  static std::string GetScenarioName() { return "Fake"; }
  static std::string GetScenarioDefaults() { return {}; }
  static std::string GetScenarioDebugData() { return {}; }
  int32_t Open(int32_t*) override { return rcOK; }
  int32_t Dispatch(uint32_t& MsgCode, void*, int32_t, int32_t, int32_t*) override {
    // Only message code 2 is recorded; message 1 just raises the count.
    if (MsgCode == 2) {
      // The fields as the previous message left them were reset by the
      // worker; this message has set them anew.
      GObserved.ContextAAtSecond = FContextA.load();
      GObserved.ContextBAtSecond = FContextB.load();
    }
    // Counted last: the test thread reads the context words as soon as it sees 2, so they must be
    // stored before that.
    ++GObserved.Dispatches;
    return rcOK;
  }
  int32_t GetSessionInfo(char*, uint32_t*, int32_t*) override { return rcOK; }
};

// Its name getter throws, and registration has to turn that into ecNoScenarioClass instead of
// letting the exception out.
class tNamelessClass final : public tScenarioClass {
 public:
  std::string GetScenarioName() const override { throw std::runtime_error("no name"); }
  std::string_view Name() const override { return {}; }
  tScenarioSession* Create(tAutoSessionsList*, int32_t, const char*, tHostCallback) const override {
    return nullptr;
  }
};

const tScenarioClassOf<tFakeSession> GFakeClass;

TEST(SessionsListTest, RegistryRefusals) {
  tAutoSessionsList List;
  EXPECT_EQ(ecNoScenarioClass, List.RegisterScenario(nullptr));
  const tNamelessClass Nameless;
  EXPECT_EQ(ecNoScenarioClass, List.RegisterScenario(&Nameless));
  EXPECT_EQ(ecNone, List.RegisterScenario(&GFakeClass));
  EXPECT_EQ(ecScenarioExists, List.RegisterScenario(&GFakeClass));
  EXPECT_EQ(1u, List.ScenarioCount());
}

TEST(SessionsListTest, RemoveSessionTakesOutOnlyItsOwnEntry) {
  tAutoSessionsList List;
  List.RegisterScenario(&GFakeClass);
  uint32_t First = 0, Second = 0;
  ASSERT_EQ(rcOK, List.OpenSession(&First, 5, "fake", "", nullptr, nullptr));
  // The name is matched without regard to case, and a second session may share number 5.
  ASSERT_EQ(rcOK, List.OpenSession(&Second, 5, "FAKE", "", nullptr, nullptr));
  ASSERT_EQ(2u, List.SessionCount());
  // A session that never entered the table removes nothing when destroyed.
  DestroySession(GFakeClass.Create(&List, 5, "", nullptr));
  // The destroyed session also carried number 5, so removal by number alone would have left 1
  // here.
  EXPECT_EQ(2u, List.SessionCount());
}

TEST(SessionsListTest, ContextWordsAreResetBetweenMessages) {
  // The counter outlives a test run; a leftover 2 would end the wait below before anything was
  // dispatched.
  GObserved.Dispatches = 0;
  tAutoSessionsList List;
  List.RegisterScenario(&GFakeClass);
  uint32_t Handle = 0;
  ASSERT_EQ(rcOK, List.OpenSession(&Handle, 1, "Fake", "", nullptr, nullptr));
  ASSERT_EQ(rcPending, List.ProcessMessage(1, 1, nullptr, 10, 20, nullptr));
  ASSERT_EQ(rcPending, List.ProcessMessage(1, 2, nullptr, 30, 40, nullptr));
  while (GObserved.Dispatches < 2) std::this_thread::yield();
  // Words left over from message 1 would read 10 and 20.
  EXPECT_EQ(30, GObserved.ContextAAtSecond);
  EXPECT_EQ(40, GObserved.ContextBAtSecond);
}

}  // namespace
