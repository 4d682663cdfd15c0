#include "utils/platform/named_mutex.hpp"

#include <fcntl.h>
#include <semaphore.h>
#include <time.h>

#include <cerrno>

#include "utils/platform/posix_name.hpp"

namespace utils::platform {

namespace {

// Named semaphores outlive the process: one left taken by an ended process
// with the same id would never be given back. Held that long, the mutex is
// taken as abandoned, as Windows hands over a mutex whose owner ended.
constexpr time_t kAbandonedAfterSeconds = 10;

bool Wait(sem_t* semaphore) {
  timespec until{};
  if (clock_gettime(CLOCK_REALTIME, &until) != 0) return false;
  until.tv_sec += kAbandonedAfterSeconds;
  for (;;) {
    if (sem_timedwait(semaphore, &until) == 0) return true;
    if (errno == ETIMEDOUT) return true;
    if (errno != EINTR) return false;
  }
}

}  // namespace

NamedMutexGuard::NamedMutexGuard(const std::string& name) {
  // One count: the semaphore is the mutex. The C library hands every module
  // of the process the same object for one name.
  sem_t* semaphore = sem_open(PosixName(name).c_str(), O_CREAT, 0600, 1);
  if (semaphore == SEM_FAILED) return;
  if (!Wait(semaphore)) {
    sem_close(semaphore);
    return;
  }
  handle_ = semaphore;
}

NamedMutexGuard::~NamedMutexGuard() {
  if (handle_ == nullptr) return;
  auto* semaphore = static_cast<sem_t*>(handle_);
  sem_post(semaphore);
  sem_close(semaphore);
}

}  // namespace utils::platform
