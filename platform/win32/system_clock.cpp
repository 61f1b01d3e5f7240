/*
 * Takes the ticks, the local time and the host's clock function from system calls.
 */
#include <windows.h>

#include "platform/clock.h"
#include "platform/days.h"

namespace platform {

// Wraps to 0 after about 49.7 days.
uint32_t SystemTickCount() { return GetTickCount(); }

double SystemLocalDateTime() {
  SYSTEMTIME Local;
  GetLocalTime(&Local);
  return DateTimeFromParts(Local.wYear, Local.wMonth, Local.wDay, Local.wHour, Local.wMinute,
                           Local.wSecond, Local.wMilliseconds);
}

tHostClockFunction FindHostClock() {
  // A null name means the process's executable, so only a symbol it exports is found.
  HMODULE Host = GetModuleHandleW(nullptr);
  if (!Host) return nullptr;
  return reinterpret_cast<tHostClockFunction>(
      reinterpret_cast<void*>(GetProcAddress(Host, kHostClockSymbol)));
}

}  // namespace platform
