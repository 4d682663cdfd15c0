/*
 * Holds the simulator's one shared state and plays the host towards the add-ons. LoadHostModule
 * binds the table from HostFunctions into a host DLL; calls arriving through that table change the
 * registrations, overlays and configuration in State(), and Emit records what happened in the
 * transcript. LoadAddon and UnloadAddon bring add-on DLLs in and out, and unloading checks that no
 * registration is left pointing into the freed module. Many functions call Emit or ModuleName
 * while holding the state's lock, which works because that mutex is recursive.
 */
#include "tools/hostsim/sim.hpp"

#include <psapi.h>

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
// Matches prefixes, case included, so it depends on the exact wording passed to Emit: "log error"
// and "log warning" come from LogMessage with LevelName's words, and "host ERROR" from
// UnloadAddon. Rewording those lines would make a muted run drop them.
bool ReportsTrouble(const std::string& line) {
  for (const char* start : {"log error", "log warning", "host ERROR", "FAIL", "host fault"}) {
    if (line.rfind(start, 0) == 0) return true;
  }
  return false;
}
}  // namespace

void Emit(const std::string& line) {
  // Muted lines are counted with atomics before the lock is taken, so threads in a stress run do
  // not queue up here for lines nobody keeps.
  if (State().muted.load(std::memory_order_relaxed) && !ReportsTrouble(line)) {
    State().muted_lines.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  // Callers such as RegisterEvent hold this lock already; a plain mutex would deadlock here.
  std::lock_guard guard(State().lock);
  State().transcript.push_back(line);
  if (!State().quiet) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    // Flushed line by line, so the output up to a crash inside an add-on is not lost in the
    // buffer.
    std::fflush(stdout);
  }
}

bool Faulted(const std::string& name) {
  std::lock_guard guard(State().lock);
  return State().faults.count(name) != 0;
}

std::string Hex(std::uint64_t value) {
  // The longest result is 0x, 16 digits and the terminator, 19 characters in all.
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
  // Lower case because Windows file names ignore case. The cast to unsigned char matters: tolower
  // is undefined for negative char values.
  for (auto& c : base) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return base;
}
}  // namespace

// Tries the module handle first, then the simulator's own executable, then the file name. The last
// step serves an add-on whose DllMain is still running: LoadAddon has stored its path but not yet
// its handle. A module that matches no add-on goes by its lower-case file name.
std::string ModuleName(HMODULE module) {
  if (module == nullptr) return "?";
  for (const auto& addon : State().addons) {
    if (addon.module == module) return addon.name;
  }
  if (module == GetModuleHandleW(nullptr)) return "hostsim";
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(module, path, MAX_PATH);
  const std::string base = BaseName(std::string(path, n));
  for (const auto& addon : State().addons) {
    if (BaseName(addon.path) == base) return addon.name;
  }
  return base.empty() ? "?" : base;
}

std::string CallerName(const void* address) {
  const auto a = reinterpret_cast<std::uintptr_t>(address);
  for (const auto& addon : State().addons) {
    // The end is exclusive. The module check is needed because an unloaded entry keeps its old
    // base and end, and another module may occupy that range later.
    if (addon.module != nullptr && a >= addon.base && a < addon.end) return addon.name;
  }
  return "?";
}

std::uint64_t NewHandle() {
  std::lock_guard guard(State().lock);
  // Steps before returning, so with next_handle starting at 0x10000 the first handle is 0x10010
  // and the next 0x10020.
  return State().next_handle += 0x10;
}

std::string HandleName(std::uint64_t handle) {
  std::lock_guard guard(State().lock);
  const auto it = State().handle_names.find(handle);
  return it != State().handle_names.end() ? it->second : Hex(handle);
}

void NameHandle(const std::string& name, std::uint64_t handle) {
  std::lock_guard guard(State().lock);
  // Both directions are written under one lock. Giving a name to a second handle makes
  // LookupHandle answer the newer one, while the older handle still prints under that name.
  State().handles[name] = handle;
  State().handle_names[handle] = name;
}

std::uint64_t LookupHandle(const std::string& name_or_number) {
  {
    // Names go before numbers, so a handle named "12" hides the number 12. Numbers are still
    // accepted, which lets the 0x text HandleName gives for an unnamed handle be used as input.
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
  const std::string name = ModuleName(static_cast<HMODULE>(module));
  if (Faulted("register_addon")) {
    Emit("host refused add-on " + name);
    return false;
  }
  for (auto& addon : State().addons) {
    if (addon.module == module) addon.registered = true;
  }
  Emit("host registered add-on " + name + " (interface " + std::to_string(version) + ")");
  return true;
}

void UnregisterAddon(void* module) {
  const std::string name = ModuleName(static_cast<HMODULE>(module));
  for (auto& addon : State().addons) {
    if (addon.module == module) addon.registered = false;
  }
  Emit("host unregistered add-on " + name);
}

void RegisterEvent(host::event ev, void* callback) {
  const auto event_id = static_cast<std::uint32_t>(ev);
  HMODULE owner = nullptr;
  // The callback's address tells which module owns it. The reference count must stay unchanged: an
  // extra reference would keep the DLL loaded after UnloadAddon calls FreeLibrary.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     static_cast<LPCWSTR>(callback), &owner);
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
      // Written before the erase, which invalidates the iterator. Only the first match goes, so a
      // callback registered twice stays registered once; no match is passed over silently.
      Emit("event unregister " + std::to_string(event_id) + " by " + ModuleName(it->owner));
      list.erase(it);
      return;
    }
  }
}

void RegisterOverlay(const char* title, host::overlay_callback callback) {
  HMODULE owner = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(callback), &owner);
  std::lock_guard guard(State().lock);
  State().overlays.push_back({title != nullptr ? title : "", callback, owner});
  Emit("overlay register \"" + State().overlays.back().title + "\" by " + ModuleName(owner));
}

void UnregisterOverlay(const char* title, host::overlay_callback callback) {
  std::lock_guard guard(State().lock);
  auto& list = State().overlays;
  for (auto it = list.begin(); it != list.end(); ++it) {
    // Title and callback must both match. A null title counts as empty, the same as in
    // RegisterOverlay.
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
  // size is the buffer's capacity on entry and the needed size on return. With "1920" and a
  // capacity of 3, the buffer gets "19" and a terminator, and size becomes 5. A null buffer or
  // zero capacity just asks for the size.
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
  // The value in memory changes even when the file is not written, so later reads see it. With the
  // config_write fault set, Save is not called at all.
  ini::Set(State().config, section, key, value != nullptr ? value : "");
  const bool saved = !Faulted("config_write") && ini::Save(State().config);
  Emit(std::string("config ") + (saved ? "" : "(not written) ") + "[" + section + "] " + key + "=" +
       (value != nullptr ? value : ""));
}

void LogMessage(void* module, int level, const char* message) {
  Emit(std::string("log ") + LevelName(level) + " [" + ModuleName(static_cast<HMODULE>(module)) + "] " +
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
  // The entries are matched by position, so their order must follow HostApi. The table is static
  // because the host module receives its address.
  static const HostApi api = {RegisterAddon,   UnregisterAddon, RegisterEvent,  UnregisterEvent,
                              RegisterOverlay, UnregisterOverlay, GetConfigValue, SetConfigValue,
                              LogMessage,      GetImGuiFunctionTable, GetBasePath};
  return api;
}

std::string BasePath() {
  std::lock_guard guard(State().lock);
  // The flag, not the text, decides whether a scenario set the path. Otherwise the folder comes
  // from the configuration file made absolute, so host.ini in C:\sim gives C:\sim; the error_code
  // overload keeps a failure from throwing.
  if (State().base_path_set) return State().base_path;
  std::error_code error;
  const std::filesystem::path config = std::filesystem::absolute(State().config.path, error);
  return config.parent_path().string();
}

// ---- Modules ----------------------------------------------------------------

namespace {

std::wstring Wide(const std::string& s) {
  // One wide character per byte is always enough: UTF-8 sequences of up to three bytes become one
  // UTF-16 unit, and four bytes become two. A failed conversion gives an empty string.
  std::wstring w(s.size(), L'\0');
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(),
                                    static_cast<int>(w.size()));
  w.resize(n > 0 ? n : 0);
  return w;
}

std::string ExeDir() {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string p(path, n);
  const auto slash = p.find_last_of("\\/");
  return slash == std::string::npos ? "." : p.substr(0, slash);
}

}  // namespace

void LoadHostModule() {
  Sim& sim = State();
  if (sim.host_loaded) return;
  const std::string file = sim.host_variant.empty() ? "hostsim-host.dll"
                                                    : "hostsim-host-no-" + sim.host_variant + ".dll";
  HMODULE module = LoadLibraryW(Wide(ExeDir() + "\\" + file).c_str());
  if (module == nullptr) throw std::runtime_error("cannot load the host module " + file);
  auto bind = reinterpret_cast<BindFn>(reinterpret_cast<void*>(GetProcAddress(module, "HostsimBind")));
  if (bind == nullptr) throw std::runtime_error(file + " has no HostsimBind");
  bind(&HostFunctions());
  // Set only after the bind, so a call that threw can be repeated, while a call after success
  // returns at the top.
  sim.host_module = module;
  sim.host_loaded = true;
  Emit("host module " + file + " loaded");
}

bool LoadAddon(const std::string& name) {
  Sim& sim = State();
  const auto path = sim.addon_paths.find(name);
  if (path == sim.addon_paths.end()) throw std::runtime_error("no add-on named '" + name + "' (give --addon " + name + "=PATH)");
  for (const auto& addon : sim.addons) {
    if (addon.name == name && addon.module != nullptr) throw std::runtime_error("add-on '" + name + "' is loaded already");
  }
  // The add-on's DllMain runs inside LoadLibrary and calls back into the
  // host before the handle is known here: ModuleName also matches by file.
  Addon entry{name, path->second};
  // A known name takes its old slot again, so reloading keeps the add-on's place in the list and
  // adds no second entry.
  std::size_t index = sim.addons.size();
  for (std::size_t i = 0; i < sim.addons.size(); ++i) {
    if (sim.addons[i].name == name) index = i;
  }
  if (index == sim.addons.size()) sim.addons.push_back(entry);
  else sim.addons[index] = entry;

  HMODULE module = LoadLibraryW(Wide(entry.path).c_str());
  if (module == nullptr) {
    // Read at once, before another Windows call can overwrite it. The entry stays with a null
    // module, so the same name may be loaded again.
    const DWORD error = GetLastError();
    sim.addons[index].module = nullptr;
    Emit("host load of " + name + " failed (error " + std::to_string(error) + ")");
    return false;
  }
  MODULEINFO info{};
  GetModuleInformation(GetCurrentProcess(), module, &info, sizeof info);
  sim.addons[index].module = module;
  sim.addons[index].base = reinterpret_cast<std::uintptr_t>(info.lpBaseOfDll);
  // One past the last byte of the image: base 0x10000000 with size 0x5000 ends at 0x10005000.
  // CallerName and UnloadAddon test addresses against this range.
  sim.addons[index].end = sim.addons[index].base + info.SizeOfImage;
  // NAME and DESCRIPTION are exported pointer variables, so GetProcAddress gives the address of
  // the pointer and one dereference reaches the text. A missing export prints as empty.
  const auto name_export = reinterpret_cast<const char* const*>(GetProcAddress(module, "NAME"));
  const auto desc_export = reinterpret_cast<const char* const*>(GetProcAddress(module, "DESCRIPTION"));
  Emit("host loaded " + name + " NAME=\"" + (name_export ? *name_export : "") + "\" DESCRIPTION=\"" +
       (desc_export ? *desc_export : "") + "\"");
  return true;
}

void UnloadAddon(const std::string& name) {
  Sim& sim = State();
  for (auto& addon : sim.addons) {
    if (addon.name != name || addon.module == nullptr) continue;
    // The add-on's DllMain runs in here and can still unregister its callbacks. Its entry keeps
    // the module handle until the end, so ModuleName can name it meanwhile; checking the lists any
    // earlier would report callbacks it was about to remove.
    FreeLibrary(addon.module);
    Emit("host unloaded " + name);
    // Nothing the host still calls may point into the unloaded module.
    std::lock_guard guard(sim.lock);
    for (const auto& r : sim.registrations) {
      const auto a = reinterpret_cast<std::uintptr_t>(r.callback);
      // Compares plain addresses with the range saved at load time, since the module itself can no
      // longer be asked. Each leftover counts as a failure of the run.
      if (a >= addon.base && a < addon.end) {
        Emit("host ERROR: event " + std::to_string(r.event_id) + " still points into unloaded " + name);
        ++sim.failures;
      }
    }
    for (const auto& o : sim.overlays) {
      const auto a = reinterpret_cast<std::uintptr_t>(o.callback);
      if (a >= addon.base && a < addon.end) {
        Emit("host ERROR: overlay \"" + o.title + "\" still points into unloaded " + name);
        ++sim.failures;
      }
    }
    // Marks the entry as unloaded but keeps it, which lets LoadAddon accept the name again.
    addon.module = nullptr;
    return;
  }
  throw std::runtime_error("add-on '" + name + "' is not loaded");
}

}  // namespace hostsim
