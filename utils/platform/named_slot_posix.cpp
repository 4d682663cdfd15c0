#include "utils/platform/named_slot.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "utils/platform/posix_name.hpp"

namespace utils::platform {

namespace {

// Unlike Windows' sections, shared-memory objects and named semaphores
// outlive their process. The keeper of a live process's object holds a
// shared lock on it (flock, released when the process ends): an object that
// nobody holds was left by an ended process with the same id, and what it
// holds is no address of this process.
constexpr const char* kObjectFolder = "/dev/shm";
constexpr const char* kPrefix = "Orvane.CrossAddon.";
constexpr const char* kSemaphorePrefix = "sem.Orvane.CrossAddon.";

bool ProcessEnded(const char* id_text) {
  char* end = nullptr;
  const long id = std::strtol(id_text, &end, 10);
  if (end == id_text || *end != '.' || id <= 0) return false;
  return kill(static_cast<pid_t>(id), 0) != 0 && errno == ESRCH;
}

// Once per module, when it creates a shared type: the objects of processes
// that ended go, so that runs of many processes leave no residue.
void RemoveObjectsOfEndedProcesses() {
  static std::atomic<bool> swept{false};
  if (swept.exchange(true)) return;
  DIR* folder = opendir(kObjectFolder);
  if (folder == nullptr) return;
  const std::size_t prefix = std::strlen(kPrefix);
  const std::size_t semaphore_prefix = std::strlen(kSemaphorePrefix);
  while (const dirent* entry = readdir(folder)) {
    const char* name = entry->d_name;
    if (std::strncmp(name, kPrefix, prefix) == 0 && ProcessEnded(name + prefix)) {
      shm_unlink((std::string("/") + name).c_str());
    } else if (std::strncmp(name, kSemaphorePrefix, semaphore_prefix) == 0 &&
               ProcessEnded(name + semaphore_prefix)) {
      sem_unlink((std::string("/") + (name + std::strlen("sem."))).c_str());
    }
  }
  closedir(folder);
}

}  // namespace

NamedSlot::NamedSlot(const std::string& name) {
  const int fd = shm_open(PosixName(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  object_ = fd + 1;
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
    // Nobody keeps it: new, or an ended process's. Empty it.
    created_ = true;
    RemoveObjectsOfEndedProcesses();
    if (ftruncate(fd, 0) != 0 || ftruncate(fd, sizeof(void*)) != 0 || flock(fd, LOCK_SH) != 0) return;
  } else {
    struct stat status {};
    if (errno != EWOULDBLOCK || fstat(fd, &status) != 0 || status.st_size < static_cast<off_t>(sizeof(void*))) {
      return;
    }
  }
  void* view = mmap(nullptr, sizeof(void*), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (view != MAP_FAILED) view_ = view;
}

NamedSlot::~NamedSlot() {
  if (view_ != nullptr) munmap(view_, sizeof(void*));
  if (object_ != 0 && !(created_ && keep_ && view_ != nullptr)) close(static_cast<int>(object_ - 1));
}

void* NamedSlot::Load() const { return *static_cast<void* const*>(view_); }
void NamedSlot::Store(void* address) { *static_cast<void**>(view_) = address; }

}  // namespace utils::platform
