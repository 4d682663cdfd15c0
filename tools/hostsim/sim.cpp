#include "tools/hostsim/sim.hpp"

#include <cstdio>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "host/imgui_table.hpp"

namespace hostsim {

std::vector<SwapChainDecorator>& SwapChainDecorators() {
  static std::vector<SwapChainDecorator> decorators;
  return decorators;
}

Sim& State() {
  static Sim sim;
  return sim;
}

namespace {
bool ReportsTrouble(const std::string& line) {
  for (const char* start : {"log error", "log warning", "host ERROR", "FAIL", "host fault"}) {
    if (line.rfind(start, 0) == 0) return true;
  }
  return false;
}
}  // namespace

void Emit(const std::string& line) {
  if (State().muted.load(std::memory_order_relaxed) && !ReportsTrouble(line)) {
    State().muted_lines.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  std::lock_guard guard(State().lock);
  State().transcript.push_back(line);
  if (!State().quiet) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
}

bool Faulted(const std::string& name) {
  std::lock_guard guard(State().lock);
  return State().faults.count(name) != 0;
}

std::string Hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

std::string Hex8(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", value);
  return text;
}

namespace {
std::string BaseName(const std::string& path) {
  const auto slash = path.find_last_of("\\/");
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  for (auto& c : base) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return base;
}
}  // namespace

std::string ModuleName(std::uintptr_t module) {
  if (module == 0) return "?";
  for (const auto& addon : State().addons) {
    if (addon.loaded() && addon.module.base == module) return addon.name;
  }
  if (module == os::ProgramBase()) return "hostsim";
  const std::string base = BaseName(os::ModuleFile(module));
  for (const auto& addon : State().addons) {
    if (BaseName(addon.path) == base) return addon.name;
  }
  return base.empty() ? "?" : base;
}

// An add-on names itself by its module: its base on Windows; natively
// whatever the platform layer calls a module, an address inside it at least.
std::string ModuleName(const void* module) {
  const auto at = reinterpret_cast<std::uintptr_t>(module);
  for (const auto& addon : State().addons) {
    if (addon.loaded() && (addon.module.base == at || addon.module.handle == module)) return addon.name;
  }
  const std::uintptr_t base = os::ModuleAt(module);
  return ModuleName(base != 0 ? base : at);
}

std::string CallerName(const void* address) {
  const auto a = reinterpret_cast<std::uintptr_t>(address);
  for (const auto& addon : State().addons) {
    if (addon.loaded() && a >= addon.module.base && a < addon.module.end) return addon.name;
  }
  return "?";
}

std::uint64_t NewHandle() {
  std::lock_guard guard(State().lock);
  return State().next_handle += 0x10;
}

std::string HandleName(std::uint64_t handle) {
  std::lock_guard guard(State().lock);
  const auto it = State().handle_names.find(handle);
  return it != State().handle_names.end() ? it->second : Hex(handle);
}

void NameHandle(const std::string& name, std::uint64_t handle) {
  std::lock_guard guard(State().lock);
  State().handles[name] = handle;
  State().handle_names[handle] = name;
}

std::uint64_t LookupHandle(const std::string& name_or_number) {
  {
    std::lock_guard guard(State().lock);
    const auto it = State().handles.find(name_or_number);
    if (it != State().handles.end()) return it->second;
  }
  char* end = nullptr;
  const unsigned long long value = std::strtoull(name_or_number.c_str(), &end, 0);
  if (end == nullptr || *end != '\0' || name_or_number.empty()) {
    throw std::runtime_error("unknown handle name '" + name_or_number + "'");
  }
  return value;
}

// ---- The host's exported functions ----------------------------------------

namespace {

const char* LevelName(int level) {
  switch (level) {
    case 1: return "error";
    case 2: return "warning";
    case 3: return "info";
    case 4: return "debug";
  }
  return "level?";
}

bool RegisterAddon(void* module, std::uint32_t version) {
  const std::string name = ModuleName(module);
  if (Faulted("register_addon")) {
    Emit("host refused add-on " + name);
    return false;
  }
  for (auto& addon : State().addons) {
    if (addon.loaded() && ModuleName(module) == addon.name) addon.registered = true;
  }
  Emit("host registered add-on " + name + " (interface " + std::to_string(version) + ")");
  return true;
}

void UnregisterAddon(void* module) {
  const std::string name = ModuleName(module);
  for (auto& addon : State().addons) {
    if (addon.loaded() && ModuleName(module) == addon.name) addon.registered = false;
  }
  Emit("host unregistered add-on " + name);
}

void RegisterEvent(host::event ev, void* callback) {
  const auto event_id = static_cast<std::uint32_t>(ev);
  const std::uintptr_t owner = os::ModuleAt(callback);
  std::lock_guard guard(State().lock);
  State().registrations.push_back({event_id, callback, owner});
  Emit("event register " + std::to_string(event_id) + " by " + ModuleName(owner));
}

void UnregisterEvent(host::event ev, void* callback) {
  const auto event_id = static_cast<std::uint32_t>(ev);
  std::lock_guard guard(State().lock);
  auto& list = State().registrations;
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->event_id == event_id && it->callback == callback) {
      Emit("event unregister " + std::to_string(event_id) + " by " + ModuleName(it->owner));
      list.erase(it);
      return;
    }
  }
}

void RegisterOverlay(const char* title, host::overlay_callback callback) {
  const std::uintptr_t owner = os::ModuleAt(reinterpret_cast<const void*>(callback));
  std::lock_guard guard(State().lock);
  State().overlays.push_back({title != nullptr ? title : "", callback, owner});
  Emit("overlay register \"" + State().overlays.back().title + "\" by " + ModuleName(owner));
}

void UnregisterOverlay(const char* title, host::overlay_callback callback) {
  std::lock_guard guard(State().lock);
  auto& list = State().overlays;
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->callback == callback && it->title == (title != nullptr ? title : "")) {
      Emit("overlay unregister \"" + it->title + "\" by " + ModuleName(it->owner));
      list.erase(it);
      return;
    }
  }
}

// Like the host: false when the key is missing; otherwise the text, cut to
// the buffer, and the size the whole text needs.
bool GetConfigValue(void*, host::effect_runtime*, const char* section, const char* key, char* value,
                    std::size_t* size) {
  if (section == nullptr || key == nullptr || size == nullptr) return false;
  std::lock_guard guard(State().lock);
  const auto text = ini::Get(State().config, section, key);
  if (!text) return false;
  const std::size_t needed = text->size() + 1;
  if (value != nullptr && *size != 0) {
    const std::size_t n = std::min(text->size(), *size - 1);
    std::memcpy(value, text->data(), n);
    value[n] = '\0';
  }
  *size = needed;
  return true;
}

void SetConfigValue(void*, host::effect_runtime*, const char* section, const char* key, const char* value) {
  if (section == nullptr || key == nullptr) return;
  std::lock_guard guard(State().lock);
  ini::Set(State().config, section, key, value != nullptr ? value : "");
  const bool saved = !Faulted("config_write") && ini::Save(State().config);
  Emit(std::string("config ") + (saved ? "" : "(not written) ") + "[" + section + "] " + key + "=" +
       (value != nullptr ? value : ""));
}

void LogMessage(void* module, int level, const char* message) {
  Emit(std::string("log ") + LevelName(level) + " [" + ModuleName(module) + "] " +
       (message != nullptr ? message : "(null)"));
}

// Like the host: the size the text needs, and the text cut to the buffer.
void GetBasePath(char* path, std::size_t* size) {
  if (size == nullptr) return;
  const std::string text = BasePath();
  if (path != nullptr && *size != 0) {
    const std::size_t n = std::min(text.size(), *size - 1);
    std::memcpy(path, text.data(), n);
    path[n] = '\0';
  }
  *size = text.size() + 1;
}

const host::imgui::function_table* GetImGuiFunctionTable(std::uint32_t version) {
  if (version != host::imgui::kVersion || Faulted("imgui_table")) {
    Emit("host has no ImGui table for version " + std::to_string(version));
    return nullptr;
  }
  return ImGuiTable();
}

}  // namespace

const HostApi& HostFunctions() {
  static const HostApi api = {RegisterAddon,   UnregisterAddon, RegisterEvent,  UnregisterEvent,
                              RegisterOverlay, UnregisterOverlay, GetConfigValue, SetConfigValue,
                              LogMessage,      GetImGuiFunctionTable, GetBasePath};
  return api;
}

std::string BasePath() {
  std::lock_guard guard(State().lock);
  if (State().base_path_set) return State().base_path;
  std::error_code error;
  const std::filesystem::path config = std::filesystem::absolute(State().config.path, error);
  return config.parent_path().string();
}

// ---- Modules ----------------------------------------------------------------

void LoadHostModule() {
  Sim& sim = State();
  if (sim.host_loaded) return;
  const std::string stem = sim.host_variant.empty() ? "hostsim-host" : "hostsim-host-no-" + sim.host_variant;
  const std::string path = os::CompanionPath(stem);
  const std::string file = path.substr(path.find_last_of("\\/") + 1);
  std::string error;
  const os::Module module = os::OpenModule(path, error);
  if (module.handle == nullptr) throw std::runtime_error("cannot load the host module " + file + " (" + error + ")");
  auto bind = reinterpret_cast<BindFn>(os::Symbol(module, "HostsimBind"));
  if (bind == nullptr) throw std::runtime_error(file + " has no HostsimBind");
  bind(&HostFunctions());
  sim.host_module = module;
  sim.host_loaded = true;
  Emit("host module " + file + " loaded");
}

bool LoadAddon(const std::string& name) {
  Sim& sim = State();
  const auto path = sim.addon_paths.find(name);
  if (path == sim.addon_paths.end()) throw std::runtime_error("no add-on named '" + name + "' (give --addon " + name + "=PATH)");
  for (const auto& addon : sim.addons) {
    if (addon.name == name && addon.loaded()) throw std::runtime_error("add-on '" + name + "' is loaded already");
  }
  // The add-on's DllMain runs inside LoadLibrary and calls back into the
  // host before the handle is known here: ModuleName also matches by file.
  Addon entry{name, path->second, {}, false};
  std::size_t index = sim.addons.size();
  for (std::size_t i = 0; i < sim.addons.size(); ++i) {
    if (sim.addons[i].name == name) index = i;
  }
  if (index == sim.addons.size()) sim.addons.push_back(entry);
  else sim.addons[index] = entry;

  std::string error;
  const os::Module module = os::OpenModule(entry.path, error);
  if (module.handle == nullptr) {
    Emit("host load of " + name + " failed (" + error + ")");
    return false;
  }
  sim.addons[index].module = module;
  if (!os::StartModule(module)) {
    os::CloseModule(module);
    sim.addons[index].module.handle = nullptr;
    Emit("host load of " + name + " failed (its entry refused the load)");
    return false;
  }
  const auto name_export = reinterpret_cast<const char* const*>(os::Symbol(module, "NAME"));
  const auto desc_export = reinterpret_cast<const char* const*>(os::Symbol(module, "DESCRIPTION"));
  Emit("host loaded " + name + " NAME=\"" + (name_export ? *name_export : "") + "\" DESCRIPTION=\"" +
       (desc_export ? *desc_export : "") + "\"");
  return true;
}

void UnloadAddon(const std::string& name) {
  Sim& sim = State();
  for (auto& addon : sim.addons) {
    if (addon.name != name || !addon.loaded()) continue;
    os::StopModule(addon.module);
    os::CloseModule(addon.module);
    Emit("host unloaded " + name);
    // Nothing the host still calls may point into the unloaded module.
    std::lock_guard guard(sim.lock);
    for (const auto& r : sim.registrations) {
      const auto a = reinterpret_cast<std::uintptr_t>(r.callback);
      if (a >= addon.module.base && a < addon.module.end) {
        Emit("host ERROR: event " + std::to_string(r.event_id) + " still points into unloaded " + name);
        ++sim.failures;
      }
    }
    for (const auto& o : sim.overlays) {
      const auto a = reinterpret_cast<std::uintptr_t>(o.callback);
      if (a >= addon.module.base && a < addon.module.end) {
        Emit("host ERROR: overlay \"" + o.title + "\" still points into unloaded " + name);
        ++sim.failures;
      }
    }
    addon.module.handle = nullptr;  // its range stays known: what still points there is found
    return;
  }
  throw std::runtime_error("add-on '" + name + "' is not loaded");
}

}  // namespace hostsim
