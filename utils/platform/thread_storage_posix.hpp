// A thread-specific key owns each object: its destructor frees a thread's
// object when the thread ends. Close deletes the key (no destructor runs
// after that) and frees the objects of the threads still alive, which the
// storage keeps in a list for that; a thread ending at the same moment finds
// its object gone from the list and leaves it to Close.
#pragma once

#include <pthread.h>

#include <mutex>
#include <new>

namespace utils::platform {

template <typename T>
class ThreadStorage {
 public:
  void Open() {
    if (open_) return;
    open_ = pthread_key_create(&key_, &Free) == 0;
  }
  void Close() {
    if (!open_) return;
    pthread_key_delete(key_);
    open_ = false;
    const std::lock_guard<std::mutex> guard(Holders());
    for (Holder** at = &First(); *at != nullptr;) {
      Holder* held = *at;
      if (held->owner != this) {
        at = &held->next;
        continue;
      }
      *at = held->next;
      delete held;
    }
  }
  // This thread's object, made on first use; null before Open or when
  // memory runs out.
  T* Get() {
    if (!open_) return nullptr;
    if (void* held = pthread_getspecific(key_)) return &static_cast<Holder*>(held)->object;
    return Slow();
  }

 private:
  // Whole cache lines: the objects of two threads, allocated one after the
  // other, must not share a line that both write.
  struct alignas(64) Holder {
    T object{};
    ThreadStorage* owner = nullptr;
    Holder* next = nullptr;
  };

  // Every storage's objects of this type, for Close and the thread's end.
  static std::mutex& Holders() {
    static std::mutex mutex;
    return mutex;
  }
  static Holder*& First() {
    static Holder* first = nullptr;
    return first;
  }

  T* Slow() {
    auto* held = new (std::nothrow) Holder();
    if (held == nullptr) return nullptr;
    held->owner = this;
    if (pthread_setspecific(key_, held) != 0) {
      delete held;
      return nullptr;
    }
    const std::lock_guard<std::mutex> guard(Holders());
    held->next = First();
    First() = held;
    return &held->object;
  }

  // At the end of the thread that owns it: freed only if Close has not.
  static void Free(void* data) {
    const std::lock_guard<std::mutex> guard(Holders());
    for (Holder** at = &First(); *at != nullptr; at = &(*at)->next) {
      if (*at != data) continue;
      Holder* held = *at;
      *at = held->next;
      delete held;
      return;
    }
  }

  pthread_key_t key_{};
  bool open_ = false;
};

}  // namespace utils::platform
