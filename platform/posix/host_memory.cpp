#include "platform/host_memory.h"

#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace platform {

namespace {

constexpr uintptr_t kPageShift = 12;  // the smallest page size; larger pages hold whole such pages
// A host that keeps thousands of calls open posts their records from as
// many places; 256 pages (1 MiB) keep the kernel's copy for the first
// record on a page, for 2 KiB of memory.
constexpr std::size_t kCacheEntries = 256;

// Pages (number + 1, so that 0 is an empty entry) proven readable or
// writable, direct-mapped by page number. One table for the process, not
// one per thread: a page is mapped for every thread or for none, and a
// table of the thread's own costs a look-up of the thread's storage (a call
// into the dynamic linker from a loaded module) on every copy. Written
// only after the kernel's copy, read on every copy: the lines stay shared.
// An entry is a hint that no other memory depends on, so relaxed.
struct tProvenPages {
  std::atomic<uintptr_t> Page[kCacheEntries];
};
enum tDirection { kRead, kWrite };
tProvenPages GProven[2];

bool Proven(const tProvenPages& Pages, uintptr_t Page) {
  return Pages.Page[Page % kCacheEntries].load(std::memory_order_relaxed) == Page + 1;
}

// Cleared when the kernel refuses the cross-memory calls altogether.
std::atomic<bool> GKernelCopies{true};

void Remember(tProvenPages& Pages, uintptr_t First, uintptr_t Last) {
  Pages.Page[First % kCacheEntries].store(First + 1, std::memory_order_relaxed);
  Pages.Page[Last % kCacheEntries].store(Last + 1, std::memory_order_relaxed);
}

// A range on no page proven yet: the kernel copies it.
__attribute__((noinline)) bool CopyUnproven(tDirection Direction, void* To, const void* From,
                                            std::size_t Count) {
  const uintptr_t Host = reinterpret_cast<uintptr_t>(Direction == kRead ? From : To);
  if (Host + Count < Host) return false;  // wraps around the address space
  const uintptr_t First = Host >> kPageShift;
  const uintptr_t Last = (Host + Count - 1) >> kPageShift;
  if (!GKernelCopies.load(std::memory_order_relaxed)) {
    std::memcpy(To, From, Count);
    return true;
  }
  iovec Local{Direction == kRead ? To : const_cast<void*>(From), Count};
  iovec Remote{reinterpret_cast<void*>(Host), Count};
  const ssize_t Copied = Direction == kRead ? process_vm_readv(getpid(), &Local, 1, &Remote, 1, 0)
                                            : process_vm_writev(getpid(), &Local, 1, &Remote, 1, 0);
  if (Copied == static_cast<ssize_t>(Count)) {
    // Two pages at most are remembered; a longer range is worth its call.
    if (Last - First <= 1) Remember(GProven[Direction], First, Last);
    // The range is now known to be writable; copying once more in user
    // space lets memory checkers (which do not follow the kernel's write
    // into the own process) see the bytes as written.
    if (Direction == kWrite) std::memcpy(To, From, Count);
    return true;
  }
  if (Copied < 0 && (errno == ENOSYS || errno == EPERM)) {
    GKernelCopies.store(false, std::memory_order_relaxed);
    std::memcpy(To, From, Count);
    return true;
  }
  return false;
}

// Every message and every export copies a few of these: the way through
// proven pages is kept short.
template <tDirection Direction>
inline bool Copy(void* To, const void* From, std::size_t Count) {
  if (Count == 0) return true;
  const uintptr_t Host = reinterpret_cast<uintptr_t>(Direction == kRead ? From : To);
  const uintptr_t First = Host >> kPageShift;
  const uintptr_t Last = (Host + Count - 1) >> kPageShift;
  const tProvenPages& Pages = GProven[Direction];
  // Two pages at most (a count that large cannot wrap around onto them).
  if (Count <= (uintptr_t{2} << kPageShift) && Proven(Pages, First) &&
      (Last == First || (Last == First + 1 && Proven(Pages, Last)))) {
    // The host's words (detail, sizes, a record's size word) are 4 bytes:
    // copied in place.
    if (Count == 4)
      std::memcpy(To, From, 4);
    else
      std::memcpy(To, From, Count);
    return true;
  }
  return CopyUnproven(Direction, To, From, Count);
}

}  // namespace

bool ReadHostMemory(void* To, const void* From, std::size_t Count) {
  return Copy<kRead>(To, From, Count);
}

bool WriteHostMemory(void* To, const void* From, std::size_t Count) {
  return Copy<kWrite>(To, From, Count);
}

bool ReadHostRecord(const void* From, tPlaceRecord Place, void* Context) {
  uint32_t Size;
  if (!Copy<kRead>(&Size, From, sizeof Size)) return false;
  void* To = Place(Context, Size);
  return !To || Copy<kRead>(To, From, Size);
}

}  // namespace platform
