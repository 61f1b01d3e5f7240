// The one session list of an initialised module: the registry of scenario
// classes, the table of open sessions, the queue of accepted messages and
// the single worker thread that hands them to their sessions.
//
// FLock (re-entrant) guards the registry and every change of the table. It
// is held while a session is created and opened, while a session composes
// its information text, while a finished session leaves the table and
// during the shutdown broadcast, and never while a session runs Dispatch,
// so a host may call any export from inside a command. Delivering a message
// takes no lock: the table is looked up without it (on the host's thread,
// and again by the worker when it hands the message out), the block comes
// from the host thread's own pool and the queue is appended to with one
// atomic exchange.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "boundary/session_list_interface.h"
#include "platform/lock.h"
#include "platform/semaphore.h"
#include "platform/thread.h"
#include "runtime/message_pool.h"
#include "runtime/message_queue.h"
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
  // The first session opened under SessionACT, or null. Any thread, with or
  // without FLock.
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
  int32_t Broadcast(uint32_t MsgCode, const void* MsgData, int32_t ContextA, int32_t ContextB,
                    int32_t* ErrorCode);
  // Copies and appends a message for a session found open (under the
  // table's change count Changes), from Pool:
  // rcPending, or rcException (the record cannot be copied; nothing queued).
  int32_t Queue(tMessagePool& Pool, tScenarioSession* Session, uint32_t Changes, int32_t SessionACT,
                uint32_t MsgCode, const void* MsgData, int32_t ContextA, int32_t ContextB);
  // Wakes the worker when it sleeps: once per sleep, by the first message
  // queued after it marked itself asleep.
  void WakeWorker() {
    if (FSleeping.load() && FSleeping.exchange(false)) FWake.Release();
  }
  // Hands one message to its session, on the worker (Worker: its id).
  void HandleOne(tMessageBlock* Block, std::thread::id Worker);
  void FreeAllSessions();
  void FreeQueue();

  platform::tReentrantLock FLock;
  bool FDestroying = false;
  tSessionTable FSessions;
  std::vector<std::pair<std::string, const tScenarioClass*>> FScenarios;
  tMessagePools FPools;
  tMessageQueue FQueue;
  // The worker's: the messages it has taken (the queue length is what the
  // pools have appended less this).
  alignas(64) std::atomic<uint32_t> FTaken{0};
  // Set by the worker before it sleeps, cleared by the message that wakes
  // it: read on every append, written once per sleep.
  alignas(64) std::atomic<bool> FSleeping{false};
  platform::tSemaphore FWake{0, 2147483647};
};

// The session list of the initialised module, or null.
tAutoSessionsList* CurrentSessionsList();
