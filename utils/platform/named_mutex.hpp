// A mutex of the process found by name, so that separately built modules
// serialise on it; held for the life of the guard. Names are the shared
// types' ("Local\Orvane.CrossAddon.<pid>.Mutex.<GUID>"): a Windows named
// mutex in the session namespace, natively a named semaphore of one count
// ("/Orvane.CrossAddon.<pid>.Mutex.<GUID>").
#pragma once

#include <cstdint>
#include <string>

namespace utils::platform {

class NamedMutexGuard {
 public:
  // Creates or opens the mutex and waits for it without time-out.
  explicit NamedMutexGuard(const std::string& name);
  ~NamedMutexGuard();
  NamedMutexGuard(const NamedMutexGuard&) = delete;
  NamedMutexGuard& operator=(const NamedMutexGuard&) = delete;

  // False when the mutex could not be had: the caller goes without.
  bool held() const { return handle_ != nullptr; }

 private:
  void* handle_ = nullptr;
};

}  // namespace utils::platform
