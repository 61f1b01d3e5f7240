// A module that records what another module shows its host: it exports the
// ten exports, forwards each to the module named by COMMAND_RECORDER_MODULE
// and writes, per SessionACT and in the order they happened, every command
// record the module hands the host callback (all its bytes, as long as its
// size word says), the host's answer, and the module's answers to the
// exports (results, detail codes, session information texts). Loaded by the
// host simulator in place of the module (--module PATH), it makes a
// before/after comparison of two builds a plain diff of two files
// (scripts/record_commands.sh).
//
// Bytes that differ from run to run whatever the module does are masked:
// the log line's local date-time and the address of a parameter query's
// buffer; timer ids are written as the order in which the host gave them to
// the session (the load mode's host numbers them over all sessions); with
// COMMAND_RECORDER_MASK_CONTEXT set, also the ContextA the module hands back (the load mode's host
// carries its post time there). Messages are not written: which of a session's commands come before
// the host thread posts its next message is a matter of timing. The records are appended to
// COMMAND_RECORDER_OUT at the last autoFinalize, sessions in SessionACT order, so that host threads
// and the worker interleaving sessions differently do not show as a difference.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>

#include "boundary/transit_scenario.h"
#include "testhost/module_library.h"

namespace {

constexpr uint32_t kWriteLog = 0x20010003;
constexpr uint32_t kGetParam = 0x20010004;
constexpr uint32_t kStartTimer = 0x20020001;
constexpr uint32_t kKillTimer = 0x20020002;
constexpr std::size_t kTimerIdAt = 9;     // in the timer record
constexpr uint32_t kRecordMax = 1 << 16;  // a size word past this is shown as such

struct tRecorder {
  std::mutex Mutex;
  testhost::tModuleLibrary* Module = nullptr;
  tHostCallback HostCallback = nullptr;
  std::map<int32_t, std::string> Sessions;  // SessionACT -> its lines
  // Timer ids the host gave each session, by the order it gave them.
  std::map<int32_t, std::map<uint32_t, uint32_t>> Timers;
  std::string Global;  // lines of no session
  int Initialized = 0;
  bool MaskContext = std::getenv("COMMAND_RECORDER_MASK_CONTEXT") != nullptr;
};

tRecorder& Recorder() {
  static tRecorder Instance;
  return Instance;
}

const testhost::tModuleExports& Module() {
  tRecorder& R = Recorder();
  std::lock_guard<std::mutex> Lock(R.Mutex);
  if (!R.Module) {
    const char* Path = std::getenv("COMMAND_RECORDER_MODULE");
    if (!Path || !*Path) {
      std::fprintf(stderr, "command recorder: COMMAND_RECORDER_MODULE is not set\n");
      std::abort();
    }
    R.Module = new testhost::tModuleLibrary(Path);
  }
  return R.Module->Exports();
}

void Hex(std::string& Line, const uint8_t* Bytes, std::size_t Count) {
  static const char kDigits[] = "0123456789abcdef";
  for (std::size_t I = 0; I < Count; ++I) {
    Line += kDigits[Bytes[I] >> 4];
    Line += kDigits[Bytes[I] & 15];
  }
}

void Text(std::string& Line, const char* Value) {
  if (!Value) {
    Line += "(null)";
    return;
  }
  Line += '"';
  for (; *Value; ++Value) {
    const unsigned char C = static_cast<unsigned char>(*Value);
    if (C == '\\' || C == '"' || C < 32) {
      char Escape[8];
      std::snprintf(Escape, sizeof Escape, "\\x%02x", C);
      Line += Escape;
    } else {
      Line += static_cast<char>(C);
    }
  }
  Line += '"';
}

void Add(int32_t SessionACT, const std::string& Line) {
  tRecorder& R = Recorder();
  std::lock_guard<std::mutex> Lock(R.Mutex);
  R.Sessions[SessionACT] += Line;
  R.Sessions[SessionACT] += '\n';
}

void AddGlobal(const std::string& Line) {
  tRecorder& R = Recorder();
  std::lock_guard<std::mutex> Lock(R.Mutex);
  R.Global += Line;
  R.Global += '\n';
}

std::string Numbers(const char* Tag, int64_t A, int64_t B = 0, int64_t C = 0) {
  char Buffer[96];
  std::snprintf(Buffer, sizeof Buffer, "%s %lld %lld %lld", Tag, static_cast<long long>(A),
                static_cast<long long>(B), static_cast<long long>(C));
  return Buffer;
}

// The n-th timer the host gave the session, from 1; 0 for an id it never gave.
uint32_t TimerOrdinal(int32_t SessionACT, uint32_t Id, bool Given) {
  tRecorder& R = Recorder();
  std::lock_guard<std::mutex> Lock(R.Mutex);
  auto& Ids = R.Timers[SessionACT];
  const auto Found = Ids.find(Id);
  if (Found != Ids.end()) return Found->second;
  if (!Given) return 0;
  const uint32_t Ordinal = static_cast<uint32_t>(Ids.size()) + 1;
  Ids.emplace(Id, Ordinal);
  return Ordinal;
}

void PutTimerOrdinal(std::string& Bytes, int32_t SessionACT, bool Given) {
  if (Bytes.size() < kTimerIdAt + 4) return;
  uint32_t Id = 0;
  std::memcpy(&Id, &Bytes[kTimerIdAt], 4);
  const uint32_t Ordinal = TimerOrdinal(SessionACT, Id, Given);
  std::memcpy(&Bytes[kTimerIdAt], &Ordinal, 4);
}

// The command as the module hands it over (a timer's id as the host gave
// it back, for StartTimer).
std::string CommandLine(int32_t SessionACT, uint32_t Command, const void* Record, int32_t ContextA,
                        int32_t ContextB, bool HasDetail) {
  char Head[96];
  std::snprintf(Head, sizeof Head, "C %08x %d %d %d ", Command, ContextA, ContextB,
                HasDetail ? 1 : 0);
  std::string Line = Head;
  if (!Record) return Line + "(null)";
  uint32_t Size = 0;
  std::memcpy(&Size, Record, sizeof Size);
  if (Size < 4 || Size > kRecordMax) return Line + Numbers("size", Size);
  std::string Bytes(static_cast<const char*>(Record), Size);
  if (Command == kWriteLog && Size >= 12) std::memset(&Bytes[4], 0, 8);
  if (Command == kGetParam && Size >= 12) std::memset(&Bytes[8], 0, 4);
  if (Command == kStartTimer || Command == kKillTimer)
    PutTimerOrdinal(Bytes, SessionACT, Command == kStartTimer);
  Hex(Line, reinterpret_cast<const uint8_t*>(Bytes.data()), Bytes.size());
  return Line;
}

int32_t TRANSIT_CALL RecordingCallback(uint32_t Session, int32_t SessionACT, uint32_t Command,
                                       void* Record, int32_t ContextA, int32_t ContextB,
                                       int32_t* Detail) {
  const int32_t ShownContextA = Recorder().MaskContext ? 0 : ContextA;
  std::string Line;
  if (Command != kStartTimer)
    Line = CommandLine(SessionACT, Command, Record, ShownContextA, ContextB, Detail != nullptr);
  const int32_t Result =
      Recorder().HostCallback(Session, SessionACT, Command, Record, ContextA, ContextB, Detail);
  if (Command == kStartTimer)
    Line = CommandLine(SessionACT, Command, Record, ShownContextA, ContextB, Detail != nullptr);
  Add(SessionACT, Line + Numbers(" ->", Result, Detail ? *Detail : 0));
  return Result;
}

void Write() {
  tRecorder& R = Recorder();
  std::lock_guard<std::mutex> Lock(R.Mutex);
  const char* Path = std::getenv("COMMAND_RECORDER_OUT");
  std::FILE* File = Path && *Path ? std::fopen(Path, "a") : nullptr;
  if (!File) {
    std::fprintf(stderr, "command recorder: cannot write COMMAND_RECORDER_OUT\n");
    std::abort();
  }
  std::fputs(R.Global.c_str(), File);
  for (const auto& [SessionACT, Lines] : R.Sessions) {
    std::fprintf(File, "== session %d\n", SessionACT);
    std::fputs(Lines.c_str(), File);
  }
  std::fclose(File);
  R.Global.clear();
  R.Sessions.clear();
  R.Timers.clear();
}

int32_t Detail(const int32_t* ErrorCode) { return ErrorCode ? *ErrorCode : 0; }

}  // namespace

extern "C" {

void TRANSIT_CALL autoInitialize(void) {
  Module().Initialize();
  ++Recorder().Initialized;
}

void TRANSIT_CALL autoFinalize(void) {
  Module().Finalize();
  if (Recorder().Initialized > 0 && --Recorder().Initialized == 0) Write();
}

int32_t TRANSIT_CALL autoEnumScenarios(tScenarioEntry* Buffer, uint32_t* Count,
                                       int32_t* ErrorCode) {
  return Module().EnumScenarios(Buffer, Count, ErrorCode);
}

int32_t TRANSIT_CALL autoGetScenarioDefaults(const char* ScenarioName, char* Buffer,
                                             uint32_t* BufferSize, int32_t* ErrorCode) {
  const int32_t Result = Module().GetScenarioDefaults(ScenarioName, Buffer, BufferSize, ErrorCode);
  std::string Line = Numbers("defaults", Result, Detail(ErrorCode)) + " ";
  Text(Line, Result == 0 ? Buffer : nullptr);
  AddGlobal(Line);
  return Result;
}

int32_t TRANSIT_CALL autoGetScenarioDebugData(const char* ScenarioName, char* Buffer,
                                              uint32_t* BufferSize, int32_t* ErrorCode) {
  return Module().GetScenarioDebugData(ScenarioName, Buffer, BufferSize, ErrorCode);
}

int32_t TRANSIT_CALL autoGetPerformanceInfo(tPerformanceInfo* Info, int32_t* ErrorCode) {
  return Module().GetPerformanceInfo(Info, ErrorCode);
}

int32_t TRANSIT_CALL autoOpenSession(uint32_t* Session, int32_t SessionACT,
                                     const char* ScenarioName, const char* InitText,
                                     tHostCallback Callback, int32_t* ErrorCode) {
  {
    tRecorder& R = Recorder();
    std::lock_guard<std::mutex> Lock(R.Mutex);
    if (R.HostCallback && Callback && R.HostCallback != Callback) {
      std::fprintf(stderr, "command recorder: the host gives more than one callback\n");
      std::abort();
    }
    if (Callback) R.HostCallback = Callback;
  }
  std::string Line = "open ";
  Text(Line, ScenarioName);
  Line += ' ';
  Text(Line, InitText);
  Add(SessionACT, Line);
  const int32_t Result = Module().OpenSession(Session, SessionACT, ScenarioName, InitText,
                                              Callback ? &RecordingCallback : nullptr, ErrorCode);
  Add(SessionACT, Numbers("opened", Result, Detail(ErrorCode)));
  return Result;
}

int32_t TRANSIT_CALL autoOpenSessionEx(uint32_t* Session, int32_t SessionACT,
                                       const char* ScenarioName, const char* InitText,
                                       tHostCallback Callback, uint32_t Reserved,
                                       int32_t* ErrorCode) {
  if (ErrorCode) *ErrorCode = 0;
  static_cast<void>(Reserved);
  return autoOpenSession(Session, SessionACT, ScenarioName, InitText, Callback, ErrorCode);
}

int32_t TRANSIT_CALL autoProcessMessage(int32_t SessionACT, uint32_t MsgCode, const void* MsgData,
                                        int32_t ContextA, int32_t ContextB, int32_t* ErrorCode) {
  const int32_t Result =
      Module().ProcessMessage(SessionACT, MsgCode, MsgData, ContextA, ContextB, ErrorCode);
  if (SessionACT == -1) {
    char Line[48];
    std::snprintf(Line, sizeof Line, "broadcast %08x", MsgCode);
    AddGlobal(Line + Numbers(" ->", Result, Detail(ErrorCode)));
  }
  return Result;
}

int32_t TRANSIT_CALL autoGetSessionInfo(int32_t SessionACT, char* Buffer, uint32_t* BufferSize,
                                        int32_t* ErrorCode) {
  const int32_t Result = Module().GetSessionInfo(SessionACT, Buffer, BufferSize, ErrorCode);
  std::string Line = Numbers("info", Result, Detail(ErrorCode)) + " ";
  Text(Line, Result == 0 ? Buffer : nullptr);
  Add(SessionACT, Line);
  return Result;
}

}  // extern "C"
