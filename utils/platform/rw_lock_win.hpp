/*
 * Wraps a slim reader/writer lock in the method names that std::unique_lock and std::shared_lock
 * call. It is not recursive: a thread that locks it again while holding it exclusively deadlocks.
 */
#pragma once

#include <windows.h>

namespace utils::platform {

class rw_lock {
 public:
  rw_lock() = default;
  rw_lock(const rw_lock&) = delete;
  rw_lock& operator=(const rw_lock&) = delete;

  void lock() { AcquireSRWLockExclusive(&lock_); }
  void unlock() { ReleaseSRWLockExclusive(&lock_); }
  bool try_lock() { return TryAcquireSRWLockExclusive(&lock_) != 0; }
  void lock_shared() { AcquireSRWLockShared(&lock_); }
  void unlock_shared() { ReleaseSRWLockShared(&lock_); }
  bool try_lock_shared() { return TryAcquireSRWLockShared(&lock_) != 0; }

 private:
  SRWLOCK lock_ = SRWLOCK_INIT;
};

}  // namespace utils::platform
