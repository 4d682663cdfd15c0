// The simulator's operating-system needs on Linux (os.hpp).
#include "tools/hostsim/os.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include "utils/platform/module_entry.hpp"

// The sanitizers' runtimes, present only in a process that runs one (weak:
// null otherwise).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));
extern "C" void __lsan_do_leak_check() __attribute__((weak));

namespace hostsim::os {

namespace {

struct Image {
  std::uintptr_t base = 0, end = 0;
  std::string file;
};

// The loaded image whose load segments span `address` (0: the program's).
Image ImageAt(std::uintptr_t address, bool program) {
  struct Search {
    std::uintptr_t address;
    bool program;
    Image found;
  } search{address, program, {}};
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        auto& s = *static_cast<Search*>(data);
        std::uintptr_t low = UINTPTR_MAX, high = 0;
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& ph = info->dlpi_phdr[i];
          if (ph.p_type != PT_LOAD) continue;
          low = std::min<std::uintptr_t>(low, info->dlpi_addr + ph.p_vaddr);
          high = std::max<std::uintptr_t>(high, info->dlpi_addr + ph.p_vaddr + ph.p_memsz);
        }
        // The program comes first, with no name.
        const bool hit = s.program ? true : (s.address >= low && s.address < high);
        if (!hit) return 0;
        s.found = {low, high, info->dlpi_name != nullptr ? info->dlpi_name : ""};
        return 1;
      },
      &search);
  return search.found;
}

std::string ProgramFile() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace

Module OpenModule(const std::string& path, std::string& error) {
  // HOSTSIM_KEEP_MODULES=1 keeps each module mapped after its unload, so that
  // a leak report can name the functions of an unloaded module (a reload then
  // finds the old statics: for reading reports only).
  static const bool keep = std::getenv("HOSTSIM_KEEP_MODULES") != nullptr;
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | (keep ? RTLD_NODELETE : 0));
  if (handle == nullptr) {
    const char* why = dlerror();
    error = why != nullptr ? why : "dlopen failed";
    return {};
  }
  link_map* map = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) {
    error = "no link map";
    dlclose(handle);
    return {};
  }
  // The image holding the module's dynamic section is the module.
  const Image image = ImageAt(reinterpret_cast<std::uintptr_t>(map->l_ld), false);
  return {handle, image.base, image.end};
}

void CloseModule(const Module& module) { dlclose(module.handle); }

namespace {

int Entry(const Module& module, unsigned long reason) {
  const auto entry =
      reinterpret_cast<utils::platform::ModuleEntryFn>(dlsym(module.handle, utils::platform::kModuleEntrySymbol));
  return entry != nullptr ? entry(module.handle, reason, nullptr) : 1;
}

// One entry call at a time, as under the Windows loader's lock.
std::mutex& LoaderLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

bool StartModule(const Module& module) {
  const std::lock_guard guard(LoaderLock());
  if (Entry(module, utils::platform::kProcessAttach) != 0) return true;
  Entry(module, utils::platform::kProcessDetach);
  return false;
}

void StopModule(const Module& module) {
  const std::lock_guard guard(LoaderLock());
  Entry(module, utils::platform::kProcessDetach);
}

void* Symbol(const Module& module, const char* name) { return dlsym(module.handle, name); }

std::uintptr_t ModuleAt(const void* address) {
  return address != nullptr ? ImageAt(reinterpret_cast<std::uintptr_t>(address), false).base : 0;
}

std::string ModuleFile(std::uintptr_t base) {
  if (base == ProgramBase()) return ProgramFile();
  return ImageAt(base, false).file;
}

std::uintptr_t ProgramBase() { return ImageAt(0, true).base; }

std::string CompanionPath(const std::string& stem) {
  const std::string program = ProgramFile();
  const auto slash = program.find_last_of('/');
  return (slash == std::string::npos ? std::string(".") : program.substr(0, slash)) + "/" + stem + ".so";
}

std::uint32_t ProcessId() { return static_cast<std::uint32_t>(getpid()); }

// The platform layer's shared-memory object for a name "Local\\X" is "/X".
const void* SharedMappingHead(const std::string& name, bool& exists) {
  const std::string local = "Local\\";
  const std::string object = "/" + (name.rfind(local, 0) == 0 ? name.substr(local.size()) : name);
  const int fd = shm_open(object.c_str(), O_RDONLY, 0);
  exists = fd >= 0;
  if (fd < 0) return nullptr;
  const void* head = nullptr;
  void* view = mmap(nullptr, sizeof head, PROT_READ, MAP_SHARED, fd, 0);
  close(fd);
  if (view == MAP_FAILED) return nullptr;
  std::memcpy(&head, view, sizeof head);
  munmap(view, sizeof head);
  return head;
}

std::size_t Readable(const void* address, std::size_t limit) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  std::ifstream maps("/proc/self/maps");
  std::string row;
  while (std::getline(maps, row)) {
    unsigned long long low = 0, high = 0;
    char perms[8] = {};
    if (std::sscanf(row.c_str(), "%llx-%llx %7s", &low, &high, perms) != 3) continue;
    if (at < low || at >= high) continue;
    if (perms[0] != 'r') return 0;
    return std::min<std::size_t>(limit, static_cast<std::size_t>(high - at));
  }
  return 0;
}

void* BlockBeforeGuardPage(std::size_t bytes) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t pages = (bytes + page - 1) / page + 1;
  void* mapped = mmap(nullptr, pages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  auto* base = static_cast<std::uint8_t*>(mapped);
  if (mprotect(base + (pages - 1) * page, page, PROT_NONE) != 0) return nullptr;
  return base + (pages - 1) * page - bytes;
}

// Root writes into read-only folders: the file system's immutable flag stops
// it too (chattr, run without a shell).
bool SetImmutable(const std::string& folder, bool immutable) {
  chmod(folder.c_str(), immutable ? 0555 : 0755);
  const char* flag = immutable ? "+i" : "-i";
  char* const argv[] = {const_cast<char*>("chattr"), const_cast<char*>(flag), const_cast<char*>(folder.c_str()),
                        nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, "/usr/bin/chattr", nullptr, nullptr, argv, environ) != 0) return false;
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool CanWriteInto(const std::string& folder) {
  const std::string probe = folder + "/hostsim-probe.tmp";
  const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return false;
  close(fd);
  unlink(probe.c_str());
  return true;
}

// Shared mappings count once each; private memory is what the process's
// private pages hold; heap bytes are the allocator's (the sanitizer's when
// one runs).
Usage MeasureUsage() {
  Usage f;
  std::ifstream maps("/proc/self/maps");
  std::string row;
  while (std::getline(maps, row)) {
    char perms[8] = {};
    if (std::sscanf(row.c_str(), "%*x-%*x %7s", perms) == 1 && perms[3] == 's') ++f.mappings;
  }
  std::ifstream rollup("/proc/self/smaps_rollup");
  while (std::getline(rollup, row)) {
    long long kib = 0;
    if (std::sscanf(row.c_str(), "Private_Clean: %lld kB", &kib) == 1 ||
        std::sscanf(row.c_str(), "Private_Dirty: %lld kB", &kib) == 1) {
      f.private_bytes += kib * 1024;
    }
  }
  f.private_is_ours = &__sanitizer_get_current_allocated_bytes == nullptr;
  f.heap_bytes = f.private_is_ours ? static_cast<long long>(mallinfo2().uordblks)
                                   : static_cast<long long>(__sanitizer_get_current_allocated_bytes());
  return f;
}

void Exit(int code) {
  std::fflush(nullptr);
  // The leak check runs at exit, which _exit skips.
  if (&__lsan_do_leak_check != nullptr) __lsan_do_leak_check();
  _exit(code);
}

}  // namespace hostsim::os
