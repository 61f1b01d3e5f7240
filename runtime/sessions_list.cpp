#include "runtime/sessions_list.h"

#include <algorithm>
#include <cstring>

#include "boundary/module_init.h"
#include "boundary/record_helpers.h"
#include "boundary/result_codes.h"
#include "platform/codepage.h"
#include "platform/happens_before.h"
#include "platform/host_memory.h"
#include "runtime/worker_blocks.h"

namespace {

constexpr uint32_t kCloseRequest = 0x1001000C;
constexpr int32_t kBroadcast = -1;
constexpr uint32_t kWorkerWakeMs = 20;
constexpr std::size_t kMaxScenarioNameLength = 253;
// How long the worker looks for an append under way to complete before it
// lets other threads run (the appending thread may be waiting for a CPU).
constexpr int kSpinsBeforeYield = 256;
// How often the worker looks for a message before it sleeps (some tens of
// microseconds; the semaphore looks for its count as long again).
constexpr int kLooksBeforeSleep = 1000;

tSessionListInterface* CreateSessionsList() { return new tAutoSessionsList; }

// The runtime provides the module's session list.
const bool GFactoryRegistered = (SetSessionListFactory(&CreateSessionsList), true);

}  // namespace

tAutoSessionsList* CurrentSessionsList() {
  return dynamic_cast<tAutoSessionsList*>(ModuleSessionList());
}

tAutoSessionsList::tAutoSessionsList() { (void)GFactoryRegistered; }

tAutoSessionsList::~tAutoSessionsList() {
  Terminate();
  WaitFor();
  FDestroying = true;
  FreeAllSessions();
  {
    platform::tLockGuard Guard(FLock);
    FScenarios.clear();
  }
  FreeQueue();
}

int32_t tAutoSessionsList::RegisterScenario(const tScenarioClass* ScenarioClass) {
  if (!ScenarioClass) return ecNoScenarioClass;
  platform::tLockGuard Guard(FLock);
  std::string Name;
  try {
    Name = ScenarioClass->GetScenarioName();
  } catch (...) {
    return ecNoScenarioClass;
  }
  for (const auto& Entry : FScenarios)
    if (platform::SameTextCp1251(Entry.first, Name)) return ecScenarioExists;
  FScenarios.emplace_back(std::move(Name), ScenarioClass);
  return ecNone;
}

tScenarioSession* tAutoSessionsList::FindSession(int32_t SessionACT) const {
  return FSessions.Find(SessionACT);
}

void tAutoSessionsList::RemoveSession(tScenarioSession* Session) {
  // A session not tabled (ended already, or never opened) has nothing to
  // take out; only the thread ending it can table or untable it, so this is
  // known without the lock.
  if (!Session || Session->FTableLinks.Table == nullptr) return;
  platform::tLockGuard Guard(FLock);
  FSessions.Remove(Session);
}

std::size_t tAutoSessionsList::ScenarioCount() {
  platform::tLockGuard Guard(FLock);
  return FScenarios.size();
}

std::size_t tAutoSessionsList::SessionCount() {
  platform::tLockGuard Guard(FLock);
  return FSessions.Size();
}

const tScenarioClass* tAutoSessionsList::FindScenario(const char* ScenarioName) const {
  const std::string_view Name = ScenarioName ? ScenarioName : "";
  for (const auto& Entry : FScenarios)
    if (platform::SameTextCp1251(Entry.first, Name)) return Entry.second;
  return nullptr;
}

int32_t tAutoSessionsList::EnumScenarios(tScenarioEntry* Buffer, uint32_t* Count,
                                         int32_t* ErrorCode) {
  platform::tLockGuard Guard(FLock);
  try {
    if (!Count) {
      SetErrorCode(ErrorCode, ecBufferTooSmall);
      return rcError;
    }
    if (!Buffer) {
      *Count = static_cast<uint32_t>(FScenarios.size());
      SetErrorCode(ErrorCode, ecNone);
      return rcOK;
    }
    uint32_t Written = 0;
    auto* Entry = reinterpret_cast<unsigned char*>(Buffer);
    while (Written < *Count && Written < FScenarios.size()) {
      // Built here, written into the host's buffer through the guarded
      // copy: the size word, the name with its zero, the reserved word
      // (the name field's bytes after the zero are not written).
      const std::string& Name = FScenarios[Written].first;
      const std::size_t Length = std::min(Name.size(), kMaxScenarioNameLength);
      tScenarioEntry Built{};
      Built.Size = sizeof(tScenarioEntry);
      std::memcpy(Built.Name, Name.data(), Length);
      const uint32_t Reserved = 0;
      if (!platform::WriteHostMemory(Entry, &Built.Size, sizeof Built.Size) ||
          !platform::WriteHostMemory(Entry + offsetof(tScenarioEntry, Name), Built.Name,
                                     Length + 1) ||
          !platform::WriteHostMemory(Entry + offsetof(tScenarioEntry, Reserved), &Reserved,
                                     sizeof Reserved))
        throw platform::tHostMemoryFault();
      ++Written;
      Entry += Built.Size;
    }
    *Count = Written;
    SetErrorCode(ErrorCode, ecNone);
    return rcOK;
  } catch (...) {
    SetErrorCode(ErrorCode, ecException);
    return rcException;
  }
}

int32_t tAutoSessionsList::ScenarioText(tScenarioText Which, const char* ScenarioName, char* Buffer,
                                        uint32_t* BufferSize, int32_t* ErrorCode) {
  platform::tLockGuard Guard(FLock);
  try {
    const tScenarioClass* ScenarioClass = FindScenario(ScenarioName);
    if (!ScenarioClass) {
      SetErrorCode(ErrorCode, ecUnknownScenario);
      return rcError;
    }
    std::string Text;
    try {
      Text = (ScenarioClass->*Which)();
    } catch (...) {
      Text.clear();
    }
    const uint32_t Needed = static_cast<uint32_t>(Text.size()) + 1;
    if (!Buffer || !BufferSize || Needed > *BufferSize) {
      SetErrorCode(ErrorCode, ecBufferTooSmall);
      return rcError;
    }
    if (!platform::WriteHostMemory(Buffer, Text.c_str(), Needed)) {
      *BufferSize = Needed;
      throw platform::tHostMemoryFault();
    }
    *BufferSize = Needed;
    SetErrorCode(ErrorCode, ecNone);
    return rcOK;
  } catch (...) {
    SetErrorCode(ErrorCode, ecException);
    return rcException;
  }
}

int32_t tAutoSessionsList::GetScenarioDefaults(const char* ScenarioName, char* Buffer,
                                               uint32_t* BufferSize, int32_t* ErrorCode) {
  return ScenarioText(&tScenarioClass::GetScenarioDefaults, ScenarioName, Buffer, BufferSize,
                      ErrorCode);
}

int32_t tAutoSessionsList::GetScenarioDebugData(const char* ScenarioName, char* Buffer,
                                                uint32_t* BufferSize, int32_t* ErrorCode) {
  return ScenarioText(&tScenarioClass::GetScenarioDebugData, ScenarioName, Buffer, BufferSize,
                      ErrorCode);
}

int32_t tAutoSessionsList::GetPerformanceInfo(tPerformanceInfo* Info, int32_t* ErrorCode) {
  if (!Info) {
    SetErrorCode(ErrorCode, ecBufferTooSmall);
    return rcError;
  }
  // A host watching the queue drain after a burst gets back the memory of
  // its thread's messages beyond what the thread's pool keeps.
  FPools.Tidy();
  // Taken first: a message is counted as appended before it is queued, so
  // the difference never goes below the messages truly waiting.
  const uint32_t Taken = FTaken.load();
  const uint32_t Appended = FPools.Appended();
  const uint32_t Length = static_cast<int32_t>(Appended - Taken) > 0 ? Appended - Taken : 0;
  uint32_t Size = 0;
  if (!platform::ReadHostMemory(&Size, Info, sizeof Size)) {
    SetErrorCode(ErrorCode, ecException);
    return rcException;
  }
  const uint32_t Room = std::min<uint32_t>(sizeof(tPerformanceInfo), Size);
  if (Room > sizeof(uint32_t) &&
      !platform::WriteHostMemory(reinterpret_cast<unsigned char*>(Info) + sizeof(uint32_t), &Length,
                                 Room - sizeof(uint32_t))) {
    SetErrorCode(ErrorCode, ecException);
    return rcException;
  }
  SetErrorCode(ErrorCode, ecNone);
  return rcOK;
}

int32_t tAutoSessionsList::OpenSession(uint32_t* Session, int32_t SessionACT,
                                       const char* ScenarioName, const char* InitText,
                                       tHostCallback Callback, int32_t* ErrorCode) {
  // Without a place for the handle the host could never address the
  // session: refuse before anything is created.
  if (!Session) {
    SetErrorCode(ErrorCode, ecBufferTooSmall);
    return rcError;
  }
  platform::tLockGuard Guard(FLock);
  *Session = 0;
  const tScenarioClass* ScenarioClass = FindScenario(ScenarioName);
  if (!ScenarioClass) {
    SetErrorCode(ErrorCode, ecUnknownScenario);
    return rcError;
  }
  tScenarioSession* Created = nullptr;
  bool Tabled = false;
  try {
    Created = ScenarioClass->Create(this, SessionACT, InitText, Callback);
    if (!Created) {
      SetErrorCode(ErrorCode, ecException);
      return rcError;
    }
    const int32_t Result = Created->Open(ErrorCode);
    if (Result == rcOK) {
      FSessions.Append(SessionACT, Created);
      Tabled = true;
      *Session = Created->Handle();
      return rcOK;
    }
    Created->FCallback = nullptr;
    try {
      DestroySession(Created);
    } catch (...) {
    }
    return Result;
  } catch (...) {
    if (Created && !Tabled) {
      Created->FCallback = nullptr;
      try {
        DestroySession(Created);
      } catch (...) {
      }
    }
    *Session = 0;
    SetErrorCode(ErrorCode, ecException);
    return rcException;
  }
}

int32_t tAutoSessionsList::OpenSessionEx(uint32_t* Session, int32_t SessionACT,
                                         const char* ScenarioName, const char* InitText,
                                         tHostCallback Callback, uint32_t /*Reserved*/,
                                         int32_t* ErrorCode) {
  SetErrorCode(ErrorCode, ecNone);
  return OpenSession(Session, SessionACT, ScenarioName, InitText, Callback, ErrorCode);
}

int32_t tAutoSessionsList::GetSessionInfo(int32_t SessionACT, char* Buffer, uint32_t* BufferSize,
                                          int32_t* ErrorCode) {
  platform::tLockGuard Guard(FLock);
  try {
    tScenarioSession* Session = FindSession(SessionACT);
    if (!Session) {
      SetErrorCode(ErrorCode, ecUnknownSession);
      return rcError;
    }
    return Session->GetSessionInfo(Buffer, BufferSize, ErrorCode);
  } catch (...) {
    SetErrorCode(ErrorCode, ecException);
    return rcException;
  }
}

// Every message takes this way: inlined in both callers.
__attribute__((always_inline)) inline int32_t tAutoSessionsList::Queue(
    tMessagePool& Pool, tScenarioSession* Session, uint32_t Changes, int32_t SessionACT,
    uint32_t MsgCode, const void* MsgData, int32_t ContextA, int32_t ContextB) {
  tMessageBlock* Block;
  try {
    Block = NewMessage(Pool, SessionACT, MsgCode, MsgData, ContextA, ContextB);
  } catch (...) {
    return rcException;
  }
  Block->Hint = Session;
  Block->HintChanges = Changes;
  // Counted before it is queued: see GetPerformanceInfo.
  Pool.Appended.store(Pool.Appended.load(std::memory_order_relaxed) + 1, std::memory_order_release);
  FQueue.Append(Block);
  return rcPending;
}

int32_t tAutoSessionsList::ProcessMessage(int32_t SessionACT, uint32_t MsgCode, const void* MsgData,
                                          int32_t ContextA, int32_t ContextB, int32_t* ErrorCode) {
  Start();
  if (SessionACT == kBroadcast && MsgCode == kCloseRequest)
    return Broadcast(MsgCode, MsgData, ContextA, ContextB, ErrorCode);
  uint32_t Changes;
  tScenarioSession* Session = FSessions.Find(SessionACT, &Changes);
  if (!Session) {
    SetErrorCode(ErrorCode, ecUnknownSession);
    return rcError;
  }
  tMessagePool* Pool;
  try {
    Pool = FPools.Claim();
  } catch (...) {
    SetErrorCode(ErrorCode, ecException);
    return rcException;
  }
  const int32_t Result =
      Queue(*Pool, Session, Changes, SessionACT, MsgCode, MsgData, ContextA, ContextB);
  tMessagePools::Release(Pool);
  SetErrorCode(ErrorCode, Result == rcPending ? ecNone : ecException);
  if (Result == rcPending) WakeWorker();
  return Result;
}

int32_t tAutoSessionsList::Broadcast(uint32_t MsgCode, const void* MsgData, int32_t ContextA,
                                     int32_t ContextB, int32_t* ErrorCode) {
  tMessagePool* Pool;
  try {
    Pool = FPools.Claim();
  } catch (...) {
    SetErrorCode(ErrorCode, ecException);
    return rcException;
  }
  {
    // Each open session gets a queued message and a data copy of its own;
    // a copy that cannot be made is skipped.
    platform::tLockGuard Guard(FLock);
    FSessions.ForEach([&](int32_t Number, tScenarioSession*) {
      if (Number == kBroadcast) return;
      uint32_t Changes;
      tScenarioSession* Session = FSessions.Find(Number, &Changes);
      Queue(*Pool, Session, Changes, Number, MsgCode, MsgData, ContextA, ContextB);
    });
  }
  tMessagePools::Release(Pool);
  WakeWorker();
  SetErrorCode(ErrorCode, ecNone);
  return rcOK;
}

// Every message takes this way: inlined in the worker's loop.
__attribute__((always_inline)) inline void tAutoSessionsList::HandleOne(tMessageBlock* Block,
                                                                        std::thread::id Worker) {
  FTaken.store(FTaken.load(std::memory_order_relaxed) + 1, std::memory_order_release);
  tQueuedMessage* Message = &Block->Message;
  // The session its number finds now: the one found when it was queued
  // while no session was tabled first under a number or left the index
  // since; otherwise that one may have ended, and the number may now find
  // another or none.
  tScenarioSession* Session =
      FSessions.Unchanged(Block->HintChanges) ? Block->Hint : FindSession(Message->SessionACT);
  if (Session) {
    try {
      // Plain stores: a host thread reading the words for a command of its
      // own needs no order with the rest, and a fenced store would wait
      // for the session's cold line on every message.
      Session->FContextA.store(Message->ContextA, std::memory_order_relaxed);
      Session->FContextB.store(Message->ContextB, std::memory_order_relaxed);
      {
        struct tHandling {
          tScenarioSession& Session;
          tHandling(tScenarioSession& Handled, std::thread::id Worker) : Session(Handled) {
            Session.FHandlingThread.store(Worker, std::memory_order_relaxed);
          }
          ~tHandling() { Session.FHandlingThread.store({}, std::memory_order_relaxed); }
        } Handling(*Session, Worker);
        Message->Result = Session->Dispatch(Message->MsgCode, Message->MsgData, Message->ContextA,
                                            Message->ContextB, &Message->ErrorCode);
      }
      if (Session->FFinished) {
        RemoveSession(Session);
        DestroySession(Session);
      } else {
        Session->FContextA.store(0, std::memory_order_relaxed);
        Session->FContextB.store(-1, std::memory_order_relaxed);
      }
    } catch (...) {
      // A failing handler or destructor must not stop the worker; the
      // session stays as the failure left it.
    }
  }
  FPools.HandBack(Block);
}

void tAutoSessionsList::Execute() {
  const std::thread::id Worker = std::this_thread::get_id();
  // The blocks the worker allocates and frees itself are kept for it while
  // it runs.
  struct tShelfHeld {
    tShelfHeld() { worker_blocks::Begin(); }
    ~tShelfHeld() { worker_blocks::End(); }
  } ShelfHeld;
  int Spins = 0, Looks = 0;
  while (!Terminated()) {
    if (tMessageBlock* Block = FQueue.Take()) {
      Spins = Looks = 0;
      HandleOne(Block, Worker);
      continue;
    }
    if (!FQueue.Empty()) {
      // A host thread is between the two steps of its append; the messages
      // behind it wait for it, whatever their thread.
      platform::Pause();
      if (++Spins % kSpinsBeforeYield == 0) platform::YieldToOthers();
      continue;
    }
    // Nothing queued: the worker looks again for a while, reading only the
    // queue's tail, before it goes to sleep. A worker that keeps up with
    // its hosts thus finds each message as it comes, and neither side
    // touches the sleep mark or the pools' hand-back for it.
    if (++Looks < kLooksBeforeSleep) {
      platform::Pause();
      continue;
    }
    Looks = 0;
    // The blocks handled go back to their pools before the worker sleeps
    // (with nothing to do, this costs no message a delay), and the worker
    // marks itself asleep before it looks a last time: an append it does
    // not see sees the mark and wakes it.
    FPools.HandBackAll();
    FSleeping.store(true);
    // A sleep that ran its whole time found nothing to do: the blocks the
    // worker keeps for its own allocations go back to the heap but a few.
    if (FQueue.Empty() && !FWake.Wait(kWorkerWakeMs)) worker_blocks::Trim();
    FSleeping.store(false, std::memory_order_relaxed);
  }
}

void tAutoSessionsList::FreeAllSessions() {
  platform::tLockGuard Guard(FLock);
  while (tScenarioSession* Session = FSessions.TakeFirst()) {
    Session->FCallback = nullptr;
    try {
      DestroySession(Session);
    } catch (...) {
    }
  }
}

void tAutoSessionsList::FreeQueue() {
  // Oldest first, back to their pools, which free them as the list ends.
  platform::tLockGuard Guard(FLock);
  while (tMessageBlock* Block = FQueue.Take()) FPools.HandBack(Block);
}
