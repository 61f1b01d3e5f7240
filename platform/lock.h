// A re-entrant lock: the one thread that holds it may take it again, and
// must leave it as often as it entered. Guards the session list's tables.
#pragma once

#include <memory>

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
  std::unique_ptr<tImpl> FImpl;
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
