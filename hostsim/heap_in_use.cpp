/*
 * Adds up the heap memory in use, by walking each heap on Windows and from the allocator's own
 * totals elsewhere.
 */
#include "hostsim/heap_in_use.h"

#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <malloc.h>
#endif

namespace hostsim {

int64_t HeapInUse(tHeapCount Count) {
#if defined(_WIN32)
  std::vector<HANDLE> Heaps(64);
  DWORD Found = GetProcessHeaps(static_cast<DWORD>(Heaps.size()), Heaps.data());
  // A result above the array's size is the number of heaps there are, so the array grows and is
  // filled again.
  if (Found > Heaps.size()) {
    Heaps.resize(Found);
    Found = GetProcessHeaps(Found, Heaps.data());
  }
  int64_t Busy = 0;
  for (DWORD I = 0; I < Found && I < Heaps.size(); ++I) {
    // The lock keeps other threads from changing the heap during the walk; a heap that cannot be
    // locked is left out of the sum.
    if (!HeapLock(Heaps[I])) continue;
    // A zeroed entry makes HeapWalk begin at the heap's first block.
    PROCESS_HEAP_ENTRY Entry{};
    while (HeapWalk(Heaps[I], &Entry))
      if (Entry.wFlags & PROCESS_HEAP_ENTRY_BUSY)
        Busy += Entry.cbData + (Count == tHeapCount::WithOverhead ? Entry.cbOverhead : 0);
    HeapUnlock(Heaps[I]);
  }
  return Busy;
#else
  (void)Count;
  const struct mallinfo2 Info = mallinfo2();
  // Blocks mapped on their own are not part of uordblks, so hblkhd is added.
  return static_cast<int64_t>(Info.uordblks + Info.hblkhd);
#endif
}

}  // namespace hostsim
