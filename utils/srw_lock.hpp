// The stores' reader/writer lock (platform/rw_lock.hpp: a Windows slim
// reader/writer lock there) and its scoped guards. Eight bytes and all-zero
// when free, so a zero-filled shared payload holds ready locks.
#pragma once

#include <cstdint>

#include "utils/platform/rw_lock.hpp"

namespace utils {

using srw_lock = platform::rw_lock;
static_assert(sizeof(srw_lock) == 8);

// Stands in for the lock in tables that are filled at attach and only read
// afterwards; keeps the same eight bytes so layouts do not change.
class no_lock {
 public:
  void lock() {}
  void unlock() {}
  bool try_lock() { return true; }
  void lock_shared() {}
  void unlock_shared() {}
  bool try_lock_shared() { return true; }

 private:
  [[maybe_unused]] std::uint64_t zero_ = 0;
};
static_assert(sizeof(no_lock) == 8);

template <typename Lock>
class exclusive_guard {
 public:
  explicit exclusive_guard(Lock& lock) : lock_(lock) { lock_.lock(); }
  ~exclusive_guard() { lock_.unlock(); }
  exclusive_guard(const exclusive_guard&) = delete;
  exclusive_guard& operator=(const exclusive_guard&) = delete;

 private:
  Lock& lock_;
};

template <typename Lock>
class shared_guard {
 public:
  explicit shared_guard(Lock& lock) : lock_(lock) { lock_.lock_shared(); }
  ~shared_guard() { lock_.unlock_shared(); }
  shared_guard(const shared_guard&) = delete;
  shared_guard& operator=(const shared_guard&) = delete;

 private:
  Lock& lock_;
};

}  // namespace utils
