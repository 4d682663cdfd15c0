// One 32-bit word: the writer bit, a waiting-writer bit that holds new
// readers back (so a stream of readers cannot starve a writer), and the count
// of readers. Waits sleep on the word, a futex of its own; the other four
// bytes stay zero.
#pragma once

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdint>

namespace utils::platform {

class rw_lock {
 public:
  rw_lock() = default;
  rw_lock(const rw_lock&) = delete;
  rw_lock& operator=(const rw_lock&) = delete;

  void lock() {
    std::uint32_t s = state_.load(std::memory_order_relaxed);
    for (;;) {
      if ((s & ~kWaiting) == 0) {
        if (state_.compare_exchange_weak(s, kWriter, std::memory_order_acquire, std::memory_order_relaxed)) return;
        continue;
      }
      if ((s & kWaiting) == 0 &&
          !state_.compare_exchange_weak(s, s | kWaiting, std::memory_order_relaxed, std::memory_order_relaxed)) {
        continue;
      }
      Wait(s | kWaiting);
      s = state_.load(std::memory_order_relaxed);
    }
  }
  void unlock() {
    // A waiting writer keeps its bit: readers stay out until it had its turn.
    state_.fetch_and(~kWriter, std::memory_order_release);
    WakeAll();
  }
  bool try_lock() {
    std::uint32_t s = state_.load(std::memory_order_relaxed);
    return (s & ~kWaiting) == 0 &&
           state_.compare_exchange_strong(s, kWriter, std::memory_order_acquire, std::memory_order_relaxed);
  }
  void lock_shared() {
    std::uint32_t s = state_.load(std::memory_order_relaxed);
    for (;;) {
      if ((s & (kWriter | kWaiting)) != 0) {
        Wait(s);
        s = state_.load(std::memory_order_relaxed);
        continue;
      }
      if (state_.compare_exchange_weak(s, s + 1, std::memory_order_acquire, std::memory_order_relaxed)) return;
    }
  }
  void unlock_shared() {
    const std::uint32_t before = state_.fetch_sub(1, std::memory_order_release);
    if ((before & kReaders) == 1 && (before & kWaiting) != 0) WakeAll();
  }
  bool try_lock_shared() {
    std::uint32_t s = state_.load(std::memory_order_relaxed);
    while ((s & (kWriter | kWaiting)) == 0) {
      if (state_.compare_exchange_weak(s, s + 1, std::memory_order_acquire, std::memory_order_relaxed)) return true;
    }
    return false;
  }

 private:
  // The kernel's futex on the word itself, no waiter list in between: a wait
  // sleeps only while the word still holds `seen`, and every wake reaches
  // every sleeper. Through std::atomic's wait (libstdc++ 12's waiter pool) a
  // reader was seen asleep with the lock free until a signal woke it.
  void Wait(std::uint32_t seen) {
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&state_), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
  }
  void WakeAll() {
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&state_), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
  }

  static constexpr std::uint32_t kWriter = 0x80000000u;
  static constexpr std::uint32_t kWaiting = 0x40000000u;
  static constexpr std::uint32_t kReaders = 0x3fffffffu;

  std::atomic<std::uint32_t> state_{0};
  [[maybe_unused]] std::uint32_t zero_ = 0;
};
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

}  // namespace utils::platform
