// The one session list of an initialised module: the registry of scenario
// classes, the table of open sessions, the queue of accepted messages and
// the single worker thread that hands them to their sessions.
//
// FLock (re-entrant) guards the registry, the table and the queue. It is
// held while a session is created and opened and while a session composes
// its information text, and never while a session runs Dispatch, so a
// host may call any export from inside a command.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "boundary/session_list_interface.h"
#include "platform/lock.h"
#include "platform/semaphore.h"
#include "platform/thread.h"
#include "runtime/queued_message.h"
#include "runtime/recent_removals.h"
#include "runtime/scenario_class.h"
#include "runtime/scenario_session.h"
#include "runtime/session_table.h"

class tAutoSessionsList final : public platform::tThread, public tSessionListInterface {
 public:
  // The worker thread is created, not started: the first message starts it.
  tAutoSessionsList();
  // Stops the worker, destroys every session without calling the host and
  // discards the messages still queued.
  ~tAutoSessionsList() override;

  // ecNone, ecNoScenarioClass or ecScenarioExists.
  int32_t RegisterScenario(const tScenarioClass* ScenarioClass);
  // The first session opened under SessionACT, or null. The caller holds
  // FLock.
  tScenarioSession* FindSession(int32_t SessionACT) const;
  // Takes this session's entry out of the table, if it has one.
  void RemoveSession(tScenarioSession* Session);

  int32_t EnumScenarios(tScenarioEntry* Buffer, uint32_t* Count, int32_t* ErrorCode) override;
  int32_t GetScenarioDefaults(const char* ScenarioName, char* Buffer, uint32_t* BufferSize,
                              int32_t* ErrorCode) override;
  int32_t GetScenarioDebugData(const char* ScenarioName, char* Buffer, uint32_t* BufferSize,
                               int32_t* ErrorCode) override;
  int32_t GetPerformanceInfo(tPerformanceInfo* Info, int32_t* ErrorCode) override;
  int32_t OpenSession(uint32_t* Session, int32_t SessionACT, const char* ScenarioName,
                      const char* InitText, tHostCallback Callback, int32_t* ErrorCode) override;
  int32_t OpenSessionEx(uint32_t* Session, int32_t SessionACT, const char* ScenarioName,
                        const char* InitText, tHostCallback Callback, uint32_t Reserved,
                        int32_t* ErrorCode) override;
  int32_t ProcessMessage(int32_t SessionACT, uint32_t MsgCode, const void* MsgData,
                         int32_t ContextA, int32_t ContextB, int32_t* ErrorCode) override;
  int32_t GetSessionInfo(int32_t SessionACT, char* Buffer, uint32_t* BufferSize,
                         int32_t* ErrorCode) override;

  std::size_t ScenarioCount();
  std::size_t SessionCount();

 protected:
  void Execute() override;

 private:
  using tScenarioText = std::string (tScenarioClass::*)() const;

  const tScenarioClass* FindScenario(const char* ScenarioName) const;
  int32_t ScenarioText(tScenarioText Which, const char* ScenarioName, char* Buffer,
                       uint32_t* BufferSize, int32_t* ErrorCode);
  // A queued message with what the lookup on the host's thread found and
  // the table's removal count then: the worker hands it to that session
  // without a second lookup unless that session has left the table since.
  struct tQueueEntry {
    tQueuedMessage* Message;
    tScenarioSession* Session;
    uint64_t Removals;
    uint32_t Bytes;  // of the message's block, for the worker's fetch ahead
  };

  // Copies and appends a message under FLock (the broadcast's way).
  int32_t Queue(int32_t SessionACT, uint32_t MsgCode, const void* MsgData, int32_t ContextA,
                int32_t ContextB, int32_t* ErrorCode);
  // Appends a copied message for the session its number finds: rcPending,
  // or rcError (no such session) or rcException (no room), leaving the
  // message to the caller then. The caller holds FLock. With Wake given,
  // the caller wakes a sleeping worker when *Wake says so, after FLock.
  int32_t Append(tQueuedMessage* Message, int32_t* ErrorCode, bool* Wake = nullptr);
  // Worker: takes everything queued into FTaken, with the records' semaphore
  // counts, under one hold of FLock; HandleOne hands out the next of them.
  void TakeQueued();
  void HandleOne();
  // Worker: the messages it has handed out are released in groups, while it
  // has nothing else to do (or once they hold kDoneBytesKept); see
  // FreeDone.
  void Done(tQueuedMessage* Message);
  void FreeDone();
  // Releases them until a message is queued: true when it took that
  // message's semaphore count.
  bool FreeDoneUntilQueued();
  static void Prefetch(const tQueueEntry& Entry);
  void FreeAllSessions();
  void FreeQueue();

  platform::tReentrantLock FLock;
  bool FDestroying = false;
  // The table is read by every host thread and the worker, the queue written
  // by all of them: each in cache lines of its own.
  alignas(64) tSessionTable FSessions;
  std::vector<std::pair<std::string, const tScenarioClass*>> FScenarios;
  alignas(64) std::vector<tQueueEntry> FQueue;
  platform::tSemaphore FSemaphore{0, 2147483647};
  // The messages the worker took together, handed out from FNextTaken on;
  // the worker's own, apart from the count left, which the performance
  // information reads.
  alignas(64) std::vector<tQueueEntry> FTaken;
  std::size_t FNextTaken = 0;
  std::atomic<std::size_t> FTakenLeft{0};
  // The worker's: sessions that left the table while entries queued for
  // them may still wait (written under FLock as they leave, on the worker).
  tRecentRemovals FRecentRemovals;
  // The worker's: handed-out messages not yet released, and their bytes.
  std::vector<tQueuedMessage*> FDone;
  std::size_t FDoneBytes = 0;
};

// The session list of the initialised module, or null.
tAutoSessionsList* CurrentSessionsList();
