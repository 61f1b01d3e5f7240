#include "platform/thread_slot.h"

#include <windows.h>

#include <new>

namespace platform {

// The system starts a new index at null in every thread.
tThreadSlot::tThreadSlot() {
  const DWORD Index = TlsAlloc();
  if (Index == TLS_OUT_OF_INDEXES) throw std::bad_alloc();
  FKey = Index;
}

tThreadSlot::~tThreadSlot() { TlsFree(FKey); }

void* tThreadSlot::Get() const { return TlsGetValue(FKey); }

bool tThreadSlot::Set(void* Value) { return TlsSetValue(FKey, Value) != 0; }

void YieldToOthers() { SwitchToThread(); }

}  // namespace platform
