// The heap a process holds, for the simulator's memory figures (the bytes
// an idle session costs, the return of the heap to its level after a soak).
#pragma once

#include <cstdint>

namespace hostsim {

// What a busy heap block counts for on Windows; on Linux the allocator
// reports only its blocks' bytes and both read the same.
enum class tHeapCount : uint8_t {
  Data,          // the bytes asked for
  WithOverhead,  // and the heap's own bookkeeping of each block
};

// Bytes in use: on Windows the busy blocks of every heap of the process, on
// Linux the allocator's blocks in use, mapped ones included.
int64_t HeapInUse(tHeapCount Count);

}  // namespace hostsim
