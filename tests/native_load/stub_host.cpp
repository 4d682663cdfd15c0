// A host with nothing but the exported functions: it loads the native game
// mod as the loader would (dlopen, the entry with 1; the entry with 0,
// dlclose), checks that the attach registered the add-on, its overlay and
// its events and that the detach took every one back, and that dlclose
// really unloaded the module; LeakSanitizer then finds nothing of the 201
// loads but what is kept for the process. Cycles run on the main thread and
// on a second one, so that one thread's detach follows another's attach.
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "host/exports.hpp"
#include "host/imgui_table.hpp"
#include "utils/platform/export.hpp"
#include "utils/platform/module_entry.hpp"

namespace {

struct Host {
  std::mutex lock;  // the loader lock, and the host's own
  void* registered_addon = nullptr;
  bool refuse = false;
  int overlays = 0;
  std::map<std::pair<int, void*>, int> events;
  int errors = 0;
};
Host g_host;
alignas(8) const unsigned char g_imgui_table[sizeof(host::imgui::function_table)] = {};

int Fail(const std::string& what) {
  std::fprintf(stderr, "native_load_test: %s\n", what.c_str());
  return 1;
}

int LiveEvents() {
  int live = 0;
  for (const auto& [key, count] : g_host.events) live += count;
  return live;
}

// One load and unload; 0 when everything was as it should be.
int Cycle(const char* path, bool refuse) {
  void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) return Fail(std::string("dlopen: ") + dlerror());
  auto entry = reinterpret_cast<utils::platform::ModuleEntryFn>(dlsym(module, utils::platform::kModuleEntrySymbol));
  const auto* name = static_cast<const char* const*>(dlsym(module, "NAME"));
  if (entry == nullptr || name == nullptr || std::strcmp(*name, "Orvane") != 0) return Fail("no entry or NAME");
  int failures = 0;
  {
    const std::lock_guard<std::mutex> loader(g_host.lock);
    g_host.refuse = refuse;
  }
  const int attached = entry(module, utils::platform::kProcessAttach, nullptr);
  {
    const std::lock_guard<std::mutex> loader(g_host.lock);
    if (refuse) {
      if (attached != 0) failures += Fail("a refused registration did not fail the load");
    } else {
      if (attached == 0) failures += Fail("the attach failed");
      if (g_host.registered_addon != module) failures += Fail("the add-on did not register with its own handle");
      if (g_host.overlays != 1) failures += Fail("the overlay was not registered once");
      if (LiveEvents() == 0) failures += Fail("no event was registered");
    }
  }
  entry(module, utils::platform::kProcessDetach, nullptr);
  {
    const std::lock_guard<std::mutex> loader(g_host.lock);
    if (g_host.registered_addon != nullptr) failures += Fail("the add-on stayed registered");
    if (g_host.overlays != 0) failures += Fail("the overlay stayed registered");
    if (LiveEvents() != 0) failures += Fail(std::to_string(LiveEvents()) + " events stayed registered");
  }
  if (dlclose(module) != 0) return failures + Fail(std::string("dlclose: ") + dlerror());
  if (void* still = dlopen(path, RTLD_NOW | RTLD_NOLOAD); still != nullptr) {
    dlclose(still);
    failures += Fail("the module stayed loaded after dlclose");
  }
  return failures;
}

}  // namespace

// The host's exports, as the add-on looks them up.
extern "C" {
ORVANE_EXPORT bool ReShadeRegisterAddon(void* module, std::uint32_t version) {
  const std::lock_guard<std::mutex> guard(g_host.lock);
  if (g_host.refuse || version != host::kAddonApiVersion) return false;
  g_host.registered_addon = module;
  return true;
}
ORVANE_EXPORT void ReShadeUnregisterAddon(void* module) {
  const std::lock_guard<std::mutex> guard(g_host.lock);
  if (g_host.registered_addon == module) g_host.registered_addon = nullptr;
}
ORVANE_EXPORT const host::imgui::function_table* ReShadeGetImGuiFunctionTable(std::uint32_t version) {
  return version == host::imgui::kVersion ? reinterpret_cast<const host::imgui::function_table*>(g_imgui_table)
                                          : nullptr;
}
ORVANE_EXPORT void ReShadeLogMessage(void*, int level, const char* message) {
  if (level == 1) {
    const std::lock_guard<std::mutex> guard(g_host.lock);
    ++g_host.errors;
    std::fprintf(stderr, "native_load_test: the add-on logged an error: %s\n", message);
  }
}
ORVANE_EXPORT bool ReShadeGetConfigValue(host::module_handle, host::effect_runtime*, const char*, const char*, char*,
                                         std::size_t*) {
  return false;
}
ORVANE_EXPORT void ReShadeSetConfigValue(host::module_handle, host::effect_runtime*, const char*, const char*,
                                         const char*) {}
ORVANE_EXPORT void ReShadeRegisterOverlay(const char*, host::overlay_callback) {
  const std::lock_guard<std::mutex> guard(g_host.lock);
  ++g_host.overlays;
}
ORVANE_EXPORT void ReShadeUnregisterOverlay(const char*, host::overlay_callback) {
  const std::lock_guard<std::mutex> guard(g_host.lock);
  --g_host.overlays;
}
ORVANE_EXPORT void ReShadeRegisterEvent(host::event ev, void* callback) {
  const std::lock_guard<std::mutex> guard(g_host.lock);
  ++g_host.events[{static_cast<int>(ev), callback}];
}
ORVANE_EXPORT void ReShadeUnregisterEvent(host::event ev, void* callback) {
  const std::lock_guard<std::mutex> guard(g_host.lock);
  auto found = g_host.events.find({static_cast<int>(ev), callback});
  if (found != g_host.events.end() && --found->second == 0) g_host.events.erase(found);
}
}

int main(int argc, char** argv) {
  if (argc != 2) return Fail("usage: native_load_test ADDON.so");
  constexpr int kCycles = 100;  // per thread: 201 loads in all
  std::atomic<int> failures{0};
  for (int i = 0; i < kCycles; ++i) failures += Cycle(argv[1], /*refuse=*/i == 3);
  std::thread other([&] {
    for (int i = 0; i < kCycles; ++i) failures += Cycle(argv[1], false);
  });
  other.join();
  failures += Cycle(argv[1], false);
  if (g_host.errors != 0) failures += Fail("error lines in the log");
  if (failures != 0) return Fail(std::to_string(failures.load()) + " failures");
  std::printf("native_load_test: %d loads and unloads of %s\n", 2 * kCycles + 1, argv[1]);
  return 0;
}
