#include "utils/platform/modules.hpp"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <vector>

namespace utils::platform {

namespace {

// The loaded objects' names in load order, the program first (named "").
int CollectName(dl_phdr_info* info, std::size_t, void* data) {
  static_cast<std::vector<std::string>*>(data)->emplace_back(info->dlpi_name != nullptr ? info->dlpi_name : "");
  return 0;
}

// A handle to an object already loaded: loads nothing (the count of the
// object's users goes up, as a module handle that is kept needs).
void* HandleOfLoaded(const std::string& name) {
  return name.empty() ? dlopen(nullptr, RTLD_LAZY) : dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
}

link_map* MapOf(void* module) {
  link_map* map = nullptr;
  return module != nullptr && dlinfo(module, RTLD_DI_LINKMAP, &map) == 0 ? map : nullptr;
}

}  // namespace

void* FirstModuleExporting(const char* first, const char* second) {
  std::vector<std::string> names;
  dl_iterate_phdr(&CollectName, &names);
  for (const std::string& name : names) {
    void* module = HandleOfLoaded(name);
    if (module == nullptr) continue;  // the vDSO, or gone meanwhile
    if (FindExport(module, first) != nullptr && FindExport(module, second) != nullptr) return module;
    dlclose(module);
  }
  return nullptr;
}

void* FindExport(void* module, const char* name) {
  // dlsym also searches what the module depends on (and, for the program,
  // everything loaded globally): only the module's own definition counts.
  void* symbol = dlsym(module, name);
  if (symbol == nullptr) return nullptr;
  Dl_info info{};
  link_map* defining = nullptr;
  if (dladdr1(symbol, &info, reinterpret_cast<void**>(&defining), RTLD_DL_LINKMAP) == 0) return nullptr;
  return defining != nullptr && defining == MapOf(module) ? symbol : nullptr;
}

std::string ModuleFileName(void* module) {
  const link_map* map = MapOf(module);
  if (map == nullptr) return {};
  if (map->l_name != nullptr && map->l_name[0] != '\0') return map->l_name;
  // The program itself carries no name in the loader's list.
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  return length > 0 && static_cast<std::size_t>(length) < sizeof path ? std::string(path, length) : std::string();
}

}  // namespace utils::platform
