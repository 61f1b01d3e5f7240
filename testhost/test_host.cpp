/*
 * Plays the host for a module under test. The callback carries no pointer to its host, so it finds
 * the active one through a process-wide pointer that the constructors claim and the destructor
 * clears. A command is copied, answered from the scripted answers, shown to the hook and only then
 * added to the recorded list, after which waiting threads are woken; the sync reply is the
 * exception and only advances a token. One mutex guards the list, the answers, the hook and the
 * tokens, since commands can arrive on another thread than the test's.
 */
#include "testhost/test_host.h"

#include <atomic>
#include <cstring>
#include <stdexcept>

#include "testhost/probe_protocol.h"

namespace testhost {

namespace {

std::atomic<tTestHost*> GActive{nullptr};

uint32_t SizeWord(const void* Record) {
  uint32_t Size;
  std::memcpy(&Size, Record, sizeof Size);
  return Size;
}

}  // namespace

std::vector<uint8_t> MakeRecord(uint32_t Size) {
  // The buffer has room for the size word even when Size is smaller: MakeRecord(2) gives 4 bytes
  // that hold the number 2.
  std::vector<uint8_t> Record(Size < 4 ? 4 : Size, 0);
  std::memcpy(Record.data(), &Size, sizeof Size);
  return Record;
}

// FExports copies the table of the loaded library, which relies on FLibrary being declared, and so
// initialised, before it.
tTestHost::tTestHost(const std::string& ModuleName)
    : FLibrary(std::make_unique<tModuleLibrary>(tModuleLibrary::PathOf(ModuleName))),
      FExports(FLibrary->Exports()) {
  tTestHost* Expected = nullptr;
  // The pointer is claimed only when it is null, so a second host throws and leaves the first one
  // in place.
  if (!GActive.compare_exchange_strong(Expected, this))
    throw std::logic_error("another test host is active");
}

tTestHost::tTestHost(const tModuleExports& Exports) : FExports(Exports) {
  tTestHost* Expected = nullptr;
  if (!GActive.compare_exchange_strong(Expected, this))
    throw std::logic_error("another test host is active");
}

tTestHost::~tTestHost() { GActive.store(nullptr); }

tHostCallback tTestHost::Callback() { return &tTestHost::HostCallback; }

int32_t TRANSIT_CALL tTestHost::HostCallback(uint32_t Session, int32_t SessionACT, uint32_t Command,
                                             void* Record, int32_t ContextA, int32_t ContextB,
                                             int32_t* Detail) {
  tTestHost* Host = GActive.load();
  // A command that comes while no host is active is answered with 1 and recorded nowhere.
  if (!Host) return 1;
  return Host->Handle(Session, SessionACT, Command, Record, ContextA, ContextB, Detail);
}

int32_t tTestHost::Handle(uint32_t Session, int32_t SessionACT, uint32_t Command, void* Record,
                          int32_t ContextA, int32_t ContextB, int32_t* Detail) {
  // The sync reply is consumed here, without answer, hook or record, so WaitIdle leaves no trace
  // in the lists a test checks.
  if (Command == probe::kSyncReached) {
    if (Record && SizeWord(Record) >= sizeof(probe::tSyncRec)) {
      probe::tSyncRec Sync;
      std::memcpy(&Sync, Record, sizeof Sync);
      std::lock_guard<std::mutex> Guard(FMutex);
      FReachedToken = Sync.Token;
    }
    FChanged.notify_all();
    return 0;
  }
  tCommand Recorded;
  Recorded.Session = Session;
  Recorded.SessionACT = SessionACT;
  Recorded.Code = Command;
  Recorded.HadRecord = Record != nullptr;
  if (Record) {
    const uint32_t Size = SizeWord(Record);
    const auto* Bytes = static_cast<const uint8_t*>(Record);
    // Copied before the scripted writes below change the record, so the test sees what the module
    // sent.
    Recorded.Record.assign(Bytes, Bytes + (Size < 4 ? 4 : Size));
  }
  Recorded.ContextA = ContextA;
  Recorded.ContextB = ContextB;
  Recorded.HadDetail = Detail != nullptr;
  Recorded.Thread = std::this_thread::get_id();

  int32_t Result = 0;
  std::function<void(const tCommand&, void*, int32_t&)> Hook;
  {
    std::lock_guard<std::mutex> Guard(FMutex);
    auto Found = FAnswers.find(Command);
    if (Found != FAnswers.end()) {
      const tAnswer& Answer = Found->second;
      Result = Answer.Result;
      if (Record) {
        const uint32_t Size = SizeWord(Record);
        for (const auto& [Offset, Bytes] : Answer.Writes) {
          // With a size word of 12, a 4-byte write at offset 10 stores 2 bytes and one at offset
          // 12 is skipped.
          if (Offset >= Size) continue;
          const std::size_t Count = std::min<std::size_t>(Bytes.size(), Size - Offset);
          std::memcpy(static_cast<uint8_t*>(Record) + Offset, Bytes.data(), Count);
        }
      }
      if (Answer.WriteDetail && Detail) *Detail = Answer.Detail;
    }
    // The hook is copied so that it can run without the mutex: it may call exports or methods of
    // this host that lock it again, and the mutex is not recursive.
    Hook = FHook;
  }
  if (Hook) Hook(Recorded, Record, Result);
  {
    std::lock_guard<std::mutex> Guard(FMutex);
    // Added after the hook, so a hook does not yet find its own command in Commands(), and
    // commands it causes on the same thread are listed before it.
    FCommands.push_back(std::move(Recorded));
  }
  FChanged.notify_all();
  return Result;
}

std::vector<tCommand> tTestHost::Commands() const {
  std::lock_guard<std::mutex> Guard(FMutex);
  return FCommands;
}

std::vector<tCommand> tTestHost::CommandsWithCode(uint32_t Code) const {
  std::vector<tCommand> Result;
  std::lock_guard<std::mutex> Guard(FMutex);
  for (const tCommand& Command : FCommands)
    if (Command.Code == Code) Result.push_back(Command);
  return Result;
}

std::vector<uint32_t> tTestHost::CommandCodes() const {
  std::vector<uint32_t> Codes;
  std::lock_guard<std::mutex> Guard(FMutex);
  for (const tCommand& Command : FCommands) Codes.push_back(Command.Code);
  return Codes;
}

void tTestHost::ClearCommands() {
  std::lock_guard<std::mutex> Guard(FMutex);
  FCommands.clear();
}

void tTestHost::SetAnswer(uint32_t Code, tAnswer Answer) {
  std::lock_guard<std::mutex> Guard(FMutex);
  FAnswers[Code] = std::move(Answer);
}

void tTestHost::ClearAnswers() {
  std::lock_guard<std::mutex> Guard(FMutex);
  FAnswers.clear();
}

void tTestHost::SetHook(std::function<void(const tCommand&, void*, int32_t&)> Hook) {
  std::lock_guard<std::mutex> Guard(FMutex);
  FHook = std::move(Hook);
}

bool tTestHost::WaitIdle(std::chrono::milliseconds Timeout) {
  uint32_t Token;
  {
    std::lock_guard<std::mutex> Guard(FMutex);
    // Each wait takes a new number, so a late reply to an earlier wait cannot end this one. The
    // first is 1, which the initial FReachedToken of 0 does not satisfy.
    Token = ++FNextToken;
  }
  probe::tSyncRec Sync{sizeof(probe::tSyncRec), Token};
  int32_t Detail = 0;
  int32_t Result =
      Api().ProcessMessage(probe::kSyncSessionACT, probe::kSyncMessage, &Sync, 0, -1, &Detail);
  // Only 2 is taken to mean that the sync message was queued. After any other result the same
  // token is sent once more, to the newly opened session.
  if (Result != 2) {
    // No sync session yet (or the module was initialised anew): open one.
    uint32_t Session = 0;
    if (Api().OpenSession(&Session, probe::kSyncSessionACT, probe::kProbeSync, "", Callback(),
                          &Detail) != 0)
      return false;
    Result =
        Api().ProcessMessage(probe::kSyncSessionACT, probe::kSyncMessage, &Sync, 0, -1, &Detail);
    if (Result != 2) return false;
  }
  std::unique_lock<std::mutex> Guard(FMutex);
  // The signed difference keeps the order right when the counter wraps: reached 1 against token
  // 0xFFFFFFFF gives 2 and passes, while reached 4 against token 5 gives -1 and waits on.
  return FChanged.wait_for(Guard, Timeout,
                           [&] { return static_cast<int32_t>(FReachedToken - Token) >= 0; });
}

bool tTestHost::WaitFor(const std::function<bool(const std::vector<tCommand>&)>& Predicate,
                        std::chrono::milliseconds Timeout) {
  std::unique_lock<std::mutex> Guard(FMutex);
  // Predicate runs with the mutex held, so it must judge by the list it is given; calling
  // Commands() or another locking method from it would deadlock.
  return FChanged.wait_for(Guard, Timeout, [&] { return Predicate(FCommands); });
}

uint32_t tTestHost::Open(int32_t SessionACT, const std::string& Scenario,
                         const std::string& InitText, int32_t* Result, int32_t* Detail) {
  uint32_t Session = 0;
  int32_t LocalDetail = 0;
  const int32_t Code = Api().OpenSession(&Session, SessionACT, Scenario.c_str(), InitText.c_str(),
                                         Callback(), &LocalDetail);
  if (Result) *Result = Code;
  if (Detail) *Detail = LocalDetail;
  return Session;
}

int32_t tTestHost::Send(int32_t SessionACT, uint32_t Code, const std::vector<uint8_t>& Record,
                        int32_t ContextA, int32_t ContextB, int32_t* Detail) {
  int32_t LocalDetail = 0;
  // An empty vector is sent as a null pointer, that is, as a message without a record.
  const int32_t Result = Api().ProcessMessage(
      SessionACT, Code, Record.empty() ? nullptr : Record.data(), ContextA, ContextB, &LocalDetail);
  if (Detail) *Detail = LocalDetail;
  return Result;
}

std::string tTestHost::SessionInfo(int32_t SessionACT, int32_t* Result) {
  uint32_t Size = 0;
  int32_t Detail = 0;
  // The first call passes no buffer and serves only to learn the size; the result of the second
  // call decides.
  Api().GetSessionInfo(SessionACT, nullptr, &Size, &Detail);
  std::string Text(Size ? Size : 1, '\0');
  Size = static_cast<uint32_t>(Text.size());
  const int32_t Code = Api().GetSessionInfo(SessionACT, Text.data(), &Size, &Detail);
  if (Result) *Result = Code;
  if (Code != 0) return {};
  // Copying from c_str() ends the text at its first zero byte, which drops the terminator and any
  // unused rest of the buffer.
  return std::string(Text.c_str());
}

}  // namespace testhost
