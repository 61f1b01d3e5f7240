// What the session list needs of a session: open it, hand it messages,
// ask it for its information text, and the handful of fields the list and
// the worker read and write. Concrete scenarios derive from the session
// base of the session layer, which derives from this.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "boundary/transit_scenario.h"
#include "runtime/session_table.h"

class tAutoSessionsList;
class tScenarioClass;

class tScenarioSession {
 public:
  tScenarioSession(tAutoSessionsList* Owner, int32_t SessionACT, tHostCallback Callback);
  // Takes the session's entry out of its owner's table, if it has one.
  virtual ~tScenarioSession();
  tScenarioSession(const tScenarioSession&) = delete;
  tScenarioSession& operator=(const tScenarioSession&) = delete;

  // Runs once the whole object is built, before Open: steps that must reach
  // the most-derived overrides (C++ dispatches no virtual call to a derived
  // class from a constructor).
  virtual void AfterConstruction() {}
  // Runs while the whole object is still alive, right before it is deleted:
  // the counterpart of AfterConstruction for the closing steps.
  virtual void BeforeDestruction() {}

  virtual int32_t Open(int32_t* ErrorCode) = 0;
  virtual int32_t Dispatch(uint32_t& MsgCode, void* MsgData, int32_t ContextA, int32_t ContextB,
                           int32_t* ErrorCode) = 0;
  virtual int32_t GetSessionInfo(char* Buffer, uint32_t* BufferSize, int32_t* ErrorCode) = 0;

  // The stable 32-bit identity the host receives as the session handle.
  uint32_t Handle() const { return FHandle; }
  tAutoSessionsList* Owner() const { return FOwner; }
  // The class that created the session, or null for one made without.
  const tScenarioClass* ScenarioClass() const { return FScenarioClass; }
  void SetScenarioClass(const tScenarioClass* Class) { FScenarioClass = Class; }

  // Fields that the list and the worker read and write (and FFinished,
  // below).
  int32_t FSessionACT;
  // The context words are set by the worker around each message and read
  // by every command a session sends, also from a host thread (a session
  // asking the host for a parameter while it composes its information).
  std::atomic<int32_t> FContextA{0};
  std::atomic<int32_t> FContextB{-1};
  tHostCallback FCallback;
  // The thread handling a message of this session now, if any: the worker
  // marks itself here around each message it hands out. A session's own
  // fields change only there, so a read there needs no lock of the
  // session's; a thread that does not find itself here takes it.
  std::atomic<std::thread::id> FHandlingThread{};

 private:
  // The handle first: handlers read it with the fields above for every
  // command they send.
  uint32_t FHandle;
  tAutoSessionsList* FOwner;
  const tScenarioClass* FScenarioClass = nullptr;

 public:
  // Its entry in the session table, written by the table alone; after the
  // fields every message reads, which thus share as few cache lines as can be.
  tSessionTableLinks FTableLinks;
  // Set by a session that has ended: the worker destroys it after the
  // message. Last, so that a derived class's first small fields share its
  // word instead of padding.
  bool FFinished = false;
};

// Runs BeforeDestruction, then deletes the session. Every path that ends a
// session goes through here.
void DestroySession(tScenarioSession* Session);
