#include "runtime/scenario_session.h"

#include <atomic>

#include "runtime/sessions_list.h"

namespace {

// Handles are numbered, never addresses, so that they stay 32 bits wide in
// any build and are not reused while the module runs.
std::atomic<uint32_t> GLastHandle{0};

uint32_t NextHandle() {
  uint32_t Handle;
  do {
    Handle = GLastHandle.fetch_add(1, std::memory_order_relaxed) + 1;
  } while (Handle == 0);
  return Handle;
}

}  // namespace

tScenarioSession::tScenarioSession(tAutoSessionsList* Owner, int32_t SessionACT,
                                   tHostCallback Callback)
    : FSessionACT(SessionACT), FCallback(Callback), FHandle(NextHandle()), FOwner(Owner) {}

tScenarioSession::~tScenarioSession() {
  if (FOwner) FOwner->RemoveSession(this);
}

void DestroySession(tScenarioSession* Session) {
  if (!Session) return;
  struct tDeleteAnyway {
    tScenarioSession* Session;
    ~tDeleteAnyway() { delete Session; }
  } Guard{Session};
  Session->BeforeDestruction();
}
