// A re-entrant lock: the one thread that holds it may take it again, and
// must leave it as often as it entered. Guards the session list's tables.
#pragma once

#include <cstddef>

namespace platform {

class tReentrantLock {
 public:
  tReentrantLock();
  ~tReentrantLock();
  tReentrantLock(const tReentrantLock&) = delete;
  tReentrantLock& operator=(const tReentrantLock&) = delete;

  void Enter();
  void Leave();

 private:
  struct tImpl;
  tImpl& Impl();
  // The system's lock lives in the object itself rather than in a block of
  // its own: a session's locks then share its memory, and taking one costs
  // no extra cache miss (each message of a call meets a cold session).
  // Room for the largest system lock of the targets (64-bit included).
  static constexpr std::size_t kStorageSize = 48;
  alignas(8) unsigned char FStorage[kStorageSize];
};

// Holds a tReentrantLock for the lifetime of a scope.
class tLockGuard {
 public:
  explicit tLockGuard(tReentrantLock& Lock) : FLock(Lock) { FLock.Enter(); }
  ~tLockGuard() { FLock.Leave(); }
  tLockGuard(const tLockGuard&) = delete;
  tLockGuard& operator=(const tLockGuard&) = delete;

 private:
  tReentrantLock& FLock;
};

}  // namespace platform
