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

#include <cstddef>
#include <cstdint>
#include <exception>

namespace platform {

// Thrown by callers that treat a copy that failed as a failure of the
// operation (reported at the boundary as rcException with detail 1).
struct tHostMemoryFault : std::exception {
  const char* what() const noexcept override { return "host memory could not be copied"; }
};

// Copies Count bytes of host memory at From to To; false when From could
// not be read (To may then hold part of the bytes).
bool ReadHostMemory(void* To, const void* From, std::size_t Count);
// Copies Count bytes from From to the host's memory at To; false when To
// could not be written (part of it may have been).
bool WriteHostMemory(void* To, const void* From, std::size_t Count);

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
