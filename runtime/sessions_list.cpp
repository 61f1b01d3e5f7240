#include "runtime/sessions_list.h"

#include <algorithm>
#include <cstring>

#include "boundary/module_init.h"
#include "boundary/record_helpers.h"
#include "boundary/result_codes.h"
#include "platform/codepage.h"
#include "platform/host_memory.h"

namespace {

constexpr uint32_t kCloseRequest = 0x1001000C;
constexpr int32_t kBroadcast = -1;
constexpr uint32_t kWorkerWakeMs = 20;
constexpr std::size_t kMaxScenarioNameLength = 253;
// How many messages ahead the worker fetches a session: enough for the
// fetch to arrive before the worker gets there.
constexpr std::size_t kFetchAhead = 4;
// The most of a message's block fetched ahead.
constexpr uint32_t kFetchedBytes = 2048;
// Room for this many queue entries is kept between two takes of the worker
// (a few KiB): room for a longer queue is grown anew while it fills.
constexpr std::size_t kKeptEntries = 256;
// The handed-out messages the worker may hold before it releases them while
// busy: a few KiB, whatever the records.
constexpr std::size_t kDoneBytesKept = 8 * 1024;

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
  if (FSessions.Remove(Session)) FRecentRemovals.Note(Session, FSessions.Removals());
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
  platform::tLockGuard Guard(FLock);
  if (!Info) {
    SetErrorCode(ErrorCode, ecBufferTooSmall);
    return rcError;
  }
  const uint32_t Length =
      static_cast<uint32_t>(FQueue.size() + FTakenLeft.load(std::memory_order_relaxed));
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

int32_t tAutoSessionsList::ProcessMessage(int32_t SessionACT, uint32_t MsgCode, const void* MsgData,
                                          int32_t ContextA, int32_t ContextB, int32_t* ErrorCode) {
  Start();
  // The processor fetches the index slot the lookup will read while the
  // record is copied.
  FSessions.PrefetchSlot(SessionACT);
  if (SessionACT == kBroadcast && MsgCode == kCloseRequest) {
    platform::tLockGuard Guard(FLock);
    // Each open session gets a queued message and a data copy of its own.
    std::vector<int32_t> Numbers;
    Numbers.reserve(FSessions.Size());
    FSessions.ForEach([&](int32_t Number, const tScenarioSession*) {
      if (Number != kBroadcast) Numbers.push_back(Number);
    });
    for (int32_t Number : Numbers) {
      try {
        Queue(Number, MsgCode, MsgData, ContextA, ContextB, nullptr);
      } catch (...) {
      }
    }
    SetErrorCode(ErrorCode, ecNone);
    return rcOK;
  }
  // The copy is made before the lock is taken, so that host threads and
  // the worker meet on FLock only for the lookup and the append. A copy
  // that failed counts only once the number is known to be open: a message
  // for a number not open is refused as such, whatever its record.
  tQueuedMessage* Message = nullptr;
  bool Copied = true;
  try {
    Message = NewQueuedMessage(SessionACT, MsgCode, MsgData, ContextA, ContextB);
  } catch (...) {
    Copied = false;
  }
  int32_t Result;
  // The count goes with the record under FLock; a sleeping worker is woken
  // (a system call) only once the lock is free again.
  bool Wake = false;
  {
    platform::tLockGuard Guard(FLock);
    Result = Copied                    ? Append(Message, ErrorCode, &Wake)
             : FindSession(SessionACT) ? rcException
                                       : rcError;
  }
  if (Wake) FSemaphore.WakeWaiter();
  if (Result == rcPending) return rcPending;
  FreeQueuedMessage(Message);
  SetErrorCode(ErrorCode, Result == rcError ? ecUnknownSession : ecException);
  return Result;
}

int32_t tAutoSessionsList::Queue(int32_t SessionACT, uint32_t MsgCode, const void* MsgData,
                                 int32_t ContextA, int32_t ContextB, int32_t* ErrorCode) {
  if (!FindSession(SessionACT)) {
    SetErrorCode(ErrorCode, ecUnknownSession);
    return rcError;
  }
  tQueuedMessage* Message = nullptr;
  try {
    Message = NewQueuedMessage(SessionACT, MsgCode, MsgData, ContextA, ContextB);
  } catch (...) {
    SetErrorCode(ErrorCode, ecException);
    return rcException;
  }
  const int32_t Result = Append(Message, ErrorCode);
  if (Result != rcPending) {
    FreeQueuedMessage(Message);
    SetErrorCode(ErrorCode, Result == rcError ? ecUnknownSession : ecException);
  }
  return Result;
}

int32_t tAutoSessionsList::Append(tQueuedMessage* Message, int32_t* ErrorCode, bool* Wake) {
  tScenarioSession* Session = FindSession(Message->SessionACT);
  if (!Session) return rcError;
  try {
    FQueue.push_back({Message, Session, FSessions.Removals(), QueuedMessageBytes(Message)});
  } catch (...) {
    return rcException;
  }
  FSemaphore.Release(Wake);
  SetErrorCode(ErrorCode, ecNone);
  return rcPending;
}

void tAutoSessionsList::Execute() {
  while (!Terminated()) {
    // The worker takes everything queued in one go, with its semaphore
    // counts (added with the records under FLock, so they are all there),
    // and hands the messages out one by one; until it hands one out, a
    // message still counts as queued.
    if (FNextTaken == FTaken.size()) {
      // Before it waits, the worker releases what it has handed out: the
      // blocks came from the host threads' heaps, where a release meets the
      // host threads' own allocations; done while idle it costs no message
      // a delay.
      if (!FDone.empty() && (FSemaphore.Wait(0) || FreeDoneUntilQueued())) {
        TakeQueued();
        continue;
      }
      if (!FSemaphore.Wait(kWorkerWakeMs)) continue;
      TakeQueued();
      continue;
    }
    HandleOne();
  }
}

void tAutoSessionsList::TakeQueued() {
  // What the worker took last time is handed back empty, so that both
  // lists keep their room; a list grown far beyond what is usually queued
  // is given back to the heap instead.
  FTaken.clear();
  if (FTaken.capacity() > kKeptEntries) std::vector<tQueueEntry>().swap(FTaken);
  FNextTaken = 0;
  platform::tLockGuard Guard(FLock);
  FTaken.swap(FQueue);
  FTakenLeft.store(FTaken.size(), std::memory_order_relaxed);
  // One count was waited for; those of the other records come along.
  if (FTaken.size() > 1) FSemaphore.TakeAvailable(static_cast<int32_t>(FTaken.size() - 1));
  // The messages handed out before the fetch-ahead reaches them (often all
  // of them, when the worker keeps up with the hosts) are fetched now.
  for (std::size_t I = 1; I <= kFetchAhead && I < FTaken.size(); ++I) Prefetch(FTaken[I]);
}

void tAutoSessionsList::Prefetch(const tQueueEntry& Entry) {
  // What a message touches: its session's fields and its record, which a
  // host thread has just written (each of its lines comes from that
  // thread's cache; a tariff record is some twenty of them, read here and
  // there by its handler).
  const char* Fields = reinterpret_cast<const char*>(Entry.Session);
  __builtin_prefetch(Fields, 1);
  __builtin_prefetch(Fields + sizeof(tScenarioSession) - 1, 1);
  const char* Block = reinterpret_cast<const char*>(Entry.Message);
  const uint32_t Bytes = std::min<uint32_t>(Entry.Bytes, kFetchedBytes);
  for (uint32_t Offset = 0; Offset < Bytes; Offset += 64) __builtin_prefetch(Block + Offset);
}

void tAutoSessionsList::HandleOne() {
  const tQueueEntry Entry = FTaken[FNextTaken++];
  FTakenLeft.store(FTaken.size() - FNextTaken, std::memory_order_relaxed);
  // Fetch ahead what a later message will touch first: its session's
  // fields and its record.
  if (FNextTaken + kFetchAhead < FTaken.size()) Prefetch(FTaken[FNextTaken + kFetchAhead]);
  tQueuedMessage* Message = Entry.Message;
  // While the session found when the message was queued is still tabled,
  // its number still finds it (appending never changes which session a
  // number finds first); once it has left the table the number is looked
  // up again, and may find another session or none. Sessions leave the
  // table on this thread.
  tScenarioSession* Session = Entry.Session;
  if (Entry.Removals != FSessions.Removals()) {
    // Removals before this entry was queued concern no entry still waiting.
    FRecentRemovals.ForgetUpTo(Entry.Removals);
    if (FRecentRemovals.RemovedSince(Session, Entry.Removals)) {
      platform::tLockGuard Guard(FLock);
      Session = FindSession(Message->SessionACT);
    }
  }
  if (Session) {
    try {
      // Plain stores: a host thread reading the words for a command of its
      // own needs no order with the rest, and a fenced store would wait
      // for the session's cold line on every message.
      Session->FContextA.store(Message->ContextA, std::memory_order_relaxed);
      Session->FContextB.store(Message->ContextB, std::memory_order_relaxed);
      Message->Result = Session->Dispatch(Message->MsgCode, Message->MsgData, Message->ContextA,
                                          Message->ContextB, &Message->ErrorCode);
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
  Done(Message);
}

void tAutoSessionsList::Done(tQueuedMessage* Message) {
  try {
    FDone.push_back(Message);
  } catch (...) {
    FreeQueuedMessage(Message);
    return;
  }
  FDoneBytes += QueuedMessageBytes(Message);
  if (FDoneBytes >= kDoneBytesKept) FreeDone();
}

bool tAutoSessionsList::FreeDoneUntilQueued() {
  // A release may wait for a host thread inside the heap: a few at a time,
  // and the worker goes back to work as soon as a message is queued.
  constexpr std::size_t kGroup = 8;
  while (!FDone.empty()) {
    for (std::size_t I = 0; I < kGroup && !FDone.empty(); ++I) {
      tQueuedMessage* Message = FDone.back();
      FDone.pop_back();
      FDoneBytes -= QueuedMessageBytes(Message);
      FreeQueuedMessage(Message);
    }
    if (FSemaphore.Wait(0)) return true;
  }
  FDoneBytes = 0;
  return false;
}

void tAutoSessionsList::FreeDone() {
  for (tQueuedMessage* Message : FDone) FreeQueuedMessage(Message);
  FDone.clear();
  FDoneBytes = 0;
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
  platform::tLockGuard Guard(FLock);
  FreeDone();
  // What the worker had taken and not handed out is older than the queue.
  for (std::size_t I = FNextTaken; I < FTaken.size(); ++I) FreeQueuedMessage(FTaken[I].Message);
  FTaken.clear();
  FNextTaken = 0;
  FTakenLeft.store(0, std::memory_order_relaxed);
  for (const tQueueEntry& Entry : FQueue) FreeQueuedMessage(Entry.Message);
  FQueue.clear();
}
