// Copies from and to memory the host owns (its message records, its
// buffers), which may be invalid: a fault while copying is reported as a
// false result instead of ending the host's process.
//
// Windows: a vectored exception handler, installed while the module is
// loaded, takes an access violation raised inside one of these copies on
// the thread that runs it back to the copy, which then answers false; every
// other exception goes on to the host's handlers untouched.
// POSIX: no signal handler is installed (the host's own stay as they are).
// A range is first copied by the kernel (process_vm_readv/writev on the own
// process), which answers a bad address with an error and never raises a
// signal; the pages so proven are remembered (for the process, a few
// hundred of them), so that the records a host reuses are then copied
// directly. A page proven and later
// unmapped by the host is not noticed; where the kernel refuses those calls
// (a sandbox), the copy is made unguarded.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>

namespace platform {

// Thrown by callers that treat a copy that failed as a failure of the
// operation (reported at the boundary as rcException with detail 1).
struct tHostMemoryFault : std::exception {
  const char* what() const noexcept override { return "host memory could not be copied"; }
};

// Copies Count bytes of host memory at From to To; false when From could
// not be read (To may then hold part of the bytes).
//   bool ReadHostMemory(void* To, const void* From, std::size_t Count);
// Copies Count bytes from From to the host's memory at To; false when To
// could not be written (part of it may have been).
//   bool WriteHostMemory(void* To, const void* From, std::size_t Count);
#if defined(_WIN32)
bool ReadHostMemory(void* To, const void* From, std::size_t Count);
bool WriteHostMemory(void* To, const void* From, std::size_t Count);
#else
// The way through proven pages, which every message and every export takes
// for a few words: inlined where it is called.
namespace host_memory {

constexpr uintptr_t kPageShift = 12;  // the smallest page size; larger pages hold whole such pages
// A host that keeps thousands of calls open posts their records from as
// many places, and every thread of the host shares the table: 4096 pages
// (16 MiB) keep the kernel's copy for the first record on a page, for
// 32 KiB of memory (256 pages left the load mode's four host threads a
// kernel copy for every second message).
constexpr std::size_t kProvenEntries = 4096;
enum tDirection { kRead, kWrite };

// Pages (number + 1, so that 0 is an empty entry) proven readable and
// writable, direct-mapped by page number. One table for the process, not
// one per thread: a page is mapped for every thread or for none, and a
// table of the thread's own costs a look-up of the thread's storage (a call
// into the dynamic linker from a loaded module) on every copy. Written
// only after the kernel's copy, read on every copy: the lines stay shared.
// An entry is a hint that no other memory depends on, so relaxed.
extern std::atomic<uintptr_t> GProven[2][kProvenEntries];

// A range not on proven pages: the kernel copies it.
bool CopyUnproven(tDirection Direction, void* To, const void* From, std::size_t Count);

inline bool Proven(tDirection Direction, uintptr_t Page) {
  return GProven[Direction][Page % kProvenEntries].load(std::memory_order_relaxed) == Page + 1;
}

template <tDirection Direction>
inline bool Copy(void* To, const void* From, std::size_t Count) {
  if (Count == 0) return true;
  const uintptr_t Host = reinterpret_cast<uintptr_t>(Direction == kRead ? From : To);
  const uintptr_t First = Host >> kPageShift;
  const uintptr_t Last = (Host + Count - 1) >> kPageShift;
  // Two pages at most (a count that large cannot wrap around onto them).
  if (Count <= (uintptr_t{2} << kPageShift) && Proven(Direction, First) &&
      (Last == First || (Last == First + 1 && Proven(Direction, Last)))) {
    std::memcpy(To, From, Count);
    return true;
  }
  return CopyUnproven(Direction, To, From, Count);
}

}  // namespace host_memory

inline bool ReadHostMemory(void* To, const void* From, std::size_t Count) {
  return host_memory::Copy<host_memory::kRead>(To, From, Count);
}

inline bool WriteHostMemory(void* To, const void* From, std::size_t Count) {
  return host_memory::Copy<host_memory::kWrite>(To, From, Count);
}
#endif

// Where the Size bytes of a host's record go: room for all of them, or
// null when none are to be copied. May throw; the read then throws it.
using tPlaceRecord = void* (*)(void* Context, uint32_t Size);
// Reads a record of the host's that begins with its own size in bytes (a
// 32-bit word) in one call: the size word, then Place(Context, Size), then
// the Size bytes from From into what Place answered. False when the size
// word or those bytes could not be read (Place has then been called or
// not, and what it answered may hold part of the bytes).
bool ReadHostRecord(const void* From, tPlaceRecord Place, void* Context);

}  // namespace platform
