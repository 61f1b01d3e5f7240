// The ten exports. Each forwards to the session list of the initialised
// module; no failure crosses the boundary.
#include <cstdint>
#include <cstring>

#include "boundary/module_init.h"
#include "boundary/record_helpers.h"
#include "boundary/result_codes.h"
#include "boundary/transit_scenario.h"
#include "platform/host_memory.h"

#if defined(_WIN32)
#define TS_EXPORT
#else
#define TS_EXPORT __attribute__((visibility("default")))
#endif

namespace {

// A word of the host's (an in/out count or size, a session number, the
// detail word) held by the module for the length of one call: read and
// proven writable through the guarded copies before the call does anything,
// handed on as a local, and written back through the guarded copy. A null
// pointer stays null.
template <typename T>
class tHostWord {
 public:
  explicit tHostWord(T* Host) : FHost(Host) {}
  // False when the host's word cannot be read or written.
  bool Load() {
    return !FHost || (platform::ReadHostMemory(&FValue, FHost, sizeof FValue) &&
                      platform::WriteHostMemory(FHost, &FValue, sizeof FValue));
  }
  T* Local() { return FHost ? &FValue : nullptr; }
  bool Store() const { return !FHost || platform::WriteHostMemory(FHost, &FValue, sizeof FValue); }

 private:
  T* FHost;
  T FValue{};
};

// Whether a text of the host's (a scenario name, an opening text) can be
// read up to its terminating zero: each page it reaches is first proven
// readable through the guarded copy of its first byte, and only then
// searched (never beyond the zero, which memory checkers would report), so
// that neither a bad pointer nor a text that runs into unmapped memory is
// read unguarded. Null is readable.
bool ReadableHostText(const char* Text) {
  if (!Text) return true;
  constexpr uintptr_t kPage = 4096;  // the smallest page size
  uintptr_t At = reinterpret_cast<uintptr_t>(Text);
  for (;;) {
    const char* Piece = reinterpret_cast<const char*>(At);
    char First;
    if (!platform::ReadHostMemory(&First, Piece, 1)) return false;
    const std::size_t Count = static_cast<std::size_t>(kPage - At % kPage);
    if (std::memchr(Piece, 0, Count)) return true;
    At += Count;
    if (At == 0) return false;  // ran off the end of the address space
  }
}

// Runs Operation on the session list with the detail word Local (a
// module-held copy, or null); answers rcException with detail 1 when the
// module is not initialised or anything is thrown.
template <typename tOperation>
int32_t CallSessionList(int32_t* Local, tOperation Operation) {
  try {
    tSessionListInterface* List = ModuleSessionList();
    if (List) return Operation(*List, Local);
  } catch (...) {
  }
  SetErrorCode(Local, ecException);
  return rcException;
}

// The exports' frame: the detail word is read and proven writable before
// the call does anything and written back after it. A detail word that
// cannot be touched is an exception, with nothing written to it.
template <typename tOperation>
int32_t Forward(int32_t* ErrorCode, tOperation Operation) {
  tHostWord<int32_t> Detail(ErrorCode);
  if (!Detail.Load()) return rcException;
  const int32_t Result = CallSessionList(Detail.Local(), Operation);
  return Detail.Store() ? Result : rcException;
}

// The frame of the message path, which every message of every call takes:
// the detail word is written, never read. Storing ecNone in it before the
// call does anything proves it writable (a word that cannot be written is
// an exception with nothing written and nothing queued, as in Forward); a
// call that succeeds leaves it so, and only another outcome writes it
// again. The message operation sets the detail on every path, so the
// host's value before the call is never the answer.
template <typename tOperation>
int32_t ForwardWritingDetail(int32_t* ErrorCode, tOperation Operation) {
  int32_t Detail = ecNone;
  if (ErrorCode && !platform::WriteHostMemory(ErrorCode, &Detail, sizeof Detail))
    return rcException;
  const int32_t Result = CallSessionList(ErrorCode ? &Detail : nullptr, Operation);
  if (Detail != ecNone && ErrorCode &&
      !platform::WriteHostMemory(ErrorCode, &Detail, sizeof Detail))
    return rcException;
  return Result;
}

// The host's in/out words and texts of one call could not be copied.
int32_t ArgumentFault(int32_t* ErrorCode) {
  SetErrorCode(ErrorCode, ecException);
  return rcException;
}

// Result, or an exception when the in/out word cannot be written back.
template <typename T>
int32_t StoreWord(const tHostWord<T>& Word, int32_t Result, int32_t* ErrorCode) {
  return Word.Store() ? Result : ArgumentFault(ErrorCode);
}

// Both open exports: the session word is read first and always written back
// (0 when a text cannot be read, as after any failure to open).
template <typename OpenFn>
int32_t OpenGuarded(uint32_t* Session, const char* ScenarioName, const char* InitText,
                    int32_t* Detail, OpenFn Open) {
  tHostWord<uint32_t> Handle(Session);
  if (!Handle.Load()) return ArgumentFault(Detail);
  if (!ReadableHostText(ScenarioName) || !ReadableHostText(InitText)) {
    if (Handle.Local()) *Handle.Local() = 0;
    return StoreWord(Handle, ArgumentFault(Detail), Detail);
  }
  return StoreWord(Handle, Open(Handle.Local()), Detail);
}

}  // namespace

extern "C" {

TS_EXPORT void TRANSIT_CALL autoInitialize(void) {
  try {
    ModuleInitialize();
  } catch (...) {
  }
}

TS_EXPORT void TRANSIT_CALL autoFinalize(void) {
  try {
    ModuleFinalize();
  } catch (...) {
  }
}

TS_EXPORT int32_t TRANSIT_CALL autoEnumScenarios(tScenarioEntry* Buffer, uint32_t* Count,
                                                 int32_t* ErrorCode) {
  return Forward(ErrorCode, [&](tSessionListInterface& List, int32_t* Detail) {
    tHostWord<uint32_t> InOut(Count);
    if (!InOut.Load()) return ArgumentFault(Detail);
    return StoreWord(InOut, List.EnumScenarios(Buffer, InOut.Local(), Detail), Detail);
  });
}

TS_EXPORT int32_t TRANSIT_CALL autoGetScenarioDefaults(const char* ScenarioName, char* Buffer,
                                                       uint32_t* BufferSize, int32_t* ErrorCode) {
  return Forward(ErrorCode, [&](tSessionListInterface& List, int32_t* Detail) {
    tHostWord<uint32_t> Size(BufferSize);
    if (!ReadableHostText(ScenarioName) || !Size.Load()) return ArgumentFault(Detail);
    return StoreWord(Size, List.GetScenarioDefaults(ScenarioName, Buffer, Size.Local(), Detail),
                     Detail);
  });
}

TS_EXPORT int32_t TRANSIT_CALL autoGetScenarioDebugData(const char* ScenarioName, char* Buffer,
                                                        uint32_t* BufferSize, int32_t* ErrorCode) {
  return Forward(ErrorCode, [&](tSessionListInterface& List, int32_t* Detail) {
    tHostWord<uint32_t> Size(BufferSize);
    if (!ReadableHostText(ScenarioName) || !Size.Load()) return ArgumentFault(Detail);
    return StoreWord(Size, List.GetScenarioDebugData(ScenarioName, Buffer, Size.Local(), Detail),
                     Detail);
  });
}

TS_EXPORT int32_t TRANSIT_CALL autoGetPerformanceInfo(tPerformanceInfo* Info, int32_t* ErrorCode) {
  return Forward(ErrorCode, [&](tSessionListInterface& List, int32_t* Detail) {
    return List.GetPerformanceInfo(Info, Detail);
  });
}

TS_EXPORT int32_t TRANSIT_CALL autoOpenSession(uint32_t* Session, int32_t SessionACT,
                                               const char* ScenarioName, const char* InitText,
                                               tHostCallback Callback, int32_t* ErrorCode) {
  return Forward(ErrorCode, [&](tSessionListInterface& List, int32_t* Detail) {
    return OpenGuarded(Session, ScenarioName, InitText, Detail, [&](uint32_t* Local) {
      return List.OpenSession(Local, SessionACT, ScenarioName, InitText, Callback, Detail);
    });
  });
}

TS_EXPORT int32_t TRANSIT_CALL autoOpenSessionEx(uint32_t* Session, int32_t SessionACT,
                                                 const char* ScenarioName, const char* InitText,
                                                 tHostCallback Callback, uint32_t Reserved,
                                                 int32_t* ErrorCode) {
  return Forward(ErrorCode, [&](tSessionListInterface& List, int32_t* Detail) {
    return OpenGuarded(Session, ScenarioName, InitText, Detail, [&](uint32_t* Local) {
      return List.OpenSessionEx(Local, SessionACT, ScenarioName, InitText, Callback, Reserved,
                                Detail);
    });
  });
}

TS_EXPORT int32_t TRANSIT_CALL autoProcessMessage(int32_t SessionACT, uint32_t MsgCode,
                                                  const void* MsgData, int32_t ContextA,
                                                  int32_t ContextB, int32_t* ErrorCode) {
  return ForwardWritingDetail(ErrorCode, [&](tSessionListInterface& List, int32_t* Detail) {
    return List.ProcessMessage(SessionACT, MsgCode, MsgData, ContextA, ContextB, Detail);
  });
}

TS_EXPORT int32_t TRANSIT_CALL autoGetSessionInfo(int32_t SessionACT, char* Buffer,
                                                  uint32_t* BufferSize, int32_t* ErrorCode) {
  return Forward(ErrorCode, [&](tSessionListInterface& List, int32_t* Detail) {
    tHostWord<uint32_t> Size(BufferSize);
    if (!Size.Load()) return ArgumentFault(Detail);
    return StoreWord(Size, List.GetSessionInfo(SessionACT, Buffer, Size.Local(), Detail), Detail);
  });
}

}  // extern "C"
