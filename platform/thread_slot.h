// A word of each thread's own, one per slot object: every thread reads the
// value it stored last, and null before it stored any. A slot made after
// another was destroyed starts null in every thread, whatever the old one
// held. Reading it is a short call into the system, with no lock.
#pragma once

#include <cstdint>

namespace platform {

class tThreadSlot {
 public:
  tThreadSlot();  // throws std::bad_alloc when the system has no slot left
  ~tThreadSlot();
  tThreadSlot(const tThreadSlot&) = delete;
  tThreadSlot& operator=(const tThreadSlot&) = delete;

  void* Get() const;
  // False when the system could not store it (no memory for the thread's
  // table of slots).
  bool Set(void* Value);

 private:
  uint32_t FKey;
};

// Lets other threads run before the caller goes on.
void YieldToOthers();

}  // namespace platform
