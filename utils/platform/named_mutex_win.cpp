#include "utils/platform/named_mutex.hpp"

#include <windows.h>

#include "utils/platform/wide_name_win.hpp"

namespace utils::platform {

NamedMutexGuard::NamedMutexGuard(const std::string& name) {
  wchar_t wide[kWideNameCapacity];
  WideName(name, wide);
  HANDLE mutex = CreateMutexW(nullptr, FALSE, wide);
  if (mutex == nullptr) return;
  // An owner that ended without releasing leaves the mutex abandoned: still ours.
  const DWORD wait = WaitForSingleObject(mutex, INFINITE);
  if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) {
    CloseHandle(mutex);
    return;
  }
  handle_ = mutex;
}

NamedMutexGuard::~NamedMutexGuard() {
  if (handle_ == nullptr) return;
  ReleaseMutex(handle_);
  CloseHandle(handle_);
}

}  // namespace utils::platform
