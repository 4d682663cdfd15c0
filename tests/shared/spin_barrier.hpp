// A reusable barrier for tests that force an interleaving of threads. It
// spins with yields: std::latch and std::barrier wait through this runtime's
// atomic waits, which can miss a wake-up and hang a test.
#pragma once

#include <atomic>
#include <thread>

namespace test_support {

class SpinBarrier {
 public:
  explicit SpinBarrier(int parties) : parties_(parties) {}
  void ArriveAndWait() {
    const int generation = generation_.load();
    if (arrived_.fetch_add(1) + 1 == parties_) {
      arrived_.store(0);
      generation_.fetch_add(1);
      return;
    }
    while (generation_.load() == generation) std::this_thread::yield();
  }

 private:
  const int parties_;
  std::atomic<int> arrived_{0};
  std::atomic<int> generation_{0};
};

}  // namespace test_support
