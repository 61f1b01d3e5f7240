#include "platform/host_memory.h"

#include <windows.h>

#include <cstdint>
#include <cstring>

namespace platform {

namespace {

// What a guarded copy leaves for the handler: where to jump back to.
struct tGuard {
  void* JumpBuffer[5];  // as __builtin_setjmp needs it
};

DWORD GGuardSlot = TLS_OUT_OF_INDEXES;

// Entered in place of the faulting instruction, on the faulting thread's
// stack below the guarded copy's frame: jumps back into that frame.
[[noreturn]] void LandAfterFault() {
  auto* Guard = static_cast<tGuard*>(TlsGetValue(GGuardSlot));
  __builtin_longjmp(Guard->JumpBuffer, 1);
}

LONG CALLBACK OnException(EXCEPTION_POINTERS* Info) {
  const DWORD Code = Info->ExceptionRecord->ExceptionCode;
  if (Code != EXCEPTION_ACCESS_VIOLATION && Code != EXCEPTION_IN_PAGE_ERROR)
    return EXCEPTION_CONTINUE_SEARCH;
  if (GGuardSlot == TLS_OUT_OF_INDEXES || !TlsGetValue(GGuardSlot))
    return EXCEPTION_CONTINUE_SEARCH;  // not inside a guarded copy: the host's
  Info->ContextRecord->Eip = reinterpret_cast<DWORD>(&LandAfterFault);
  return EXCEPTION_CONTINUE_EXECUTION;
}

// Installed for as long as the module is loaded.
struct tFaultHandler {
  void* Handle = nullptr;
  tFaultHandler() {
    GGuardSlot = TlsAlloc();
    if (GGuardSlot != TLS_OUT_OF_INDEXES) Handle = AddVectoredExceptionHandler(1, &OnException);
  }
  ~tFaultHandler() {
    if (Handle) RemoveVectoredExceptionHandler(Handle);
    if (GGuardSlot != TLS_OUT_OF_INDEXES) TlsFree(GGuardSlot);
  }
} GFaultHandler;

// The C library's copy: nothing between the jump buffer being set and
// cleared has anything to unwind.
void CopyBytes(void* To, const void* From, std::size_t Count) { std::memcpy(To, From, Count); }

__attribute__((noinline)) bool GuardedCopy(void* To, const void* From, std::size_t Count) {
  if (Count == 0) return true;
  if (!GFaultHandler.Handle) {
    CopyBytes(To, From, Count);
    return true;
  }
  tGuard Guard;
  void* volatile Previous = TlsGetValue(GGuardSlot);
  if (__builtin_setjmp(Guard.JumpBuffer)) {
    TlsSetValue(GGuardSlot, Previous);
    return false;
  }
  TlsSetValue(GGuardSlot, &Guard);
  CopyBytes(To, From, Count);
  TlsSetValue(GGuardSlot, Previous);
  return true;
}

}  // namespace

bool ReadHostMemory(void* To, const void* From, std::size_t Count) {
  return GuardedCopy(To, From, Count);
}

bool WriteHostMemory(void* To, const void* From, std::size_t Count) {
  return GuardedCopy(To, From, Count);
}

// Two guarded copies: Place (which may allocate, or throw) runs outside the
// guard, where a fault is no longer the host's.
bool ReadHostRecord(const void* From, tPlaceRecord Place, void* Context) {
  uint32_t Size;
  if (!GuardedCopy(&Size, From, sizeof Size)) return false;
  void* To = Place(Context, Size);
  return !To || GuardedCopy(To, From, Size);
}

}  // namespace platform
