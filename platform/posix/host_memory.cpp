#include "platform/host_memory.h"

#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace platform {

namespace host_memory {

std::atomic<uintptr_t> GProven[2][kProvenEntries];

}  // namespace host_memory

namespace {

using namespace host_memory;

// Cleared when the kernel refuses the cross-memory calls altogether.
std::atomic<bool> GKernelCopies{true};

void Remember(std::atomic<uintptr_t>* Pages, uintptr_t First, uintptr_t Last) {
  Pages[First % kProvenEntries].store(First + 1, std::memory_order_relaxed);
  Pages[Last % kProvenEntries].store(Last + 1, std::memory_order_relaxed);
}

}  // namespace

bool host_memory::CopyUnproven(tDirection Direction, void* To, const void* From,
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

bool ReadHostRecord(const void* From, tPlaceRecord Place, void* Context) {
  uint32_t Size;
  if (!Copy<kRead>(&Size, From, sizeof Size)) return false;
  void* To = Place(Context, Size);
  return !To || Copy<kRead>(To, From, Size);
}

}  // namespace platform
