/*
 * Plays the host for a benchmark program: it stores the callbacks the add-on registers through the
 * exported functions, then raises events straight into them. LoadAddon loads the library and
 * afterwards checks the flag that the registration export sets. The game-side functions raise a
 * creation event, take a handle from one shared counter and raise the matching init event with
 * that handle. Registration edits the callback lists with no lock, so it must not overlap with
 * raising events.
 */
#include "bench/bench_host.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/exports.hpp"
#include "host/imgui_table.hpp"

#ifndef ORVANE_ADDON_PATH
#error "the build names the add-on to load"
#endif

namespace benchhost {

namespace detail {
Callbacks g_callbacks[host::kMaxEventId];
// Its count stays 0, so with the add-on switched off Raise still picks a list and reads a count
// but calls nothing.
const Callbacks g_none;
std::atomic<bool> g_enabled{true};
}  // namespace detail

namespace {

using detail::g_callbacks;

HMODULE g_addon = nullptr;
std::atomic<std::uint64_t> g_next_handle{0x10000};
// Indexed directly by level 1 to 4, which leaves element 0 unused.
std::atomic<std::uint64_t> g_log_lines[5];
// Set by the add-on calling back into the program's exports, so it says more than a successful
// LoadLibraryW does.
bool g_registered = false;

// ---- ImGui: the add-on fetches the table at load; no overlay frame is drawn ----

// No member is called: every slot stays null.
const host::imgui::function_table kImGui{};

}  // namespace

// ---- Private data ---------------------------------------------------------------

std::uint64_t PrivateData::Get(const std::uint8_t* bytes) const {
  host::guid key;
  std::memcpy(&key, bytes, sizeof key);
  for (const Slot& slot : slots_) {
    // The acquire pairs with the release store at the end of Set: a reader that sees used as true
    // also sees the finished key, without taking the lock.
    if (!slot.used.load(std::memory_order_acquire)) continue;
    if (slot.key == key) return slot.value.load(std::memory_order_acquire);
  }
  return 0;
}

// Overwrites the value in place when the key is known, otherwise claims the first free slot. A
// slot keeps its key for the object's lifetime, even after a value of 0, so readers never see a
// key change under them. A new key that finds all 16 slots taken is not stored.
void PrivateData::Set(const std::uint8_t* bytes, std::uint64_t value) {
  host::guid key;
  std::memcpy(&key, bytes, sizeof key);
  AcquireSRWLockExclusive(&write_lock_);
  Slot* free_slot = nullptr;
  for (Slot& slot : slots_) {
    if (slot.used.load(std::memory_order_relaxed) && slot.key == key) {
      slot.value.store(value, std::memory_order_release);
      ReleaseSRWLockExclusive(&write_lock_);
      return;
    }
    if (free_slot == nullptr && !slot.used.load(std::memory_order_relaxed)) free_slot = &slot;
  }
  // An unknown key set to 0 takes no slot, since Get already answers 0 for it.
  if (free_slot != nullptr && value != 0) {
    free_slot->key = key;
    free_slot->value.store(value, std::memory_order_release);
    // Must come last: it publishes the slot, and a reader could otherwise compare a half-written
    // key.
    free_slot->used.store(true, std::memory_order_release);
  }
  ReleaseSRWLockExclusive(&write_lock_);
}

// ---- Objects ------------------------------------------------------------------

std::uint64_t NewHandle() { return g_next_handle.fetch_add(16, std::memory_order_relaxed); }

bool Device::create_pipeline_layout(std::uint32_t, const host::pipeline_layout_param*, host::pipeline_layout* out) {
  ++layouts_created;
  *out = {NewHandle()};
  return true;
}

bool Device::create_pipeline(host::pipeline_layout, std::uint32_t, const host::pipeline_subobject*,
                             host::pipeline* out) {
  ++pipelines_created;
  *out = {NewHandle()};
  return true;
}

bool Device::create_resource(const host::resource_desc&, const host::subresource_data*, std::uint32_t,
                             host::resource* out, void** shared_handle) {
  if (shared_handle != nullptr) *shared_handle = nullptr;
  *out = {NewHandle()};
  return true;
}

bool Device::map_buffer_region(host::resource, std::uint64_t, std::uint64_t size, host::map_access, void** out) {
  // Every mapping shares the one 4096-byte array, so a later mapping overwrites what an earlier
  // one wrote. A size of 4096 succeeds; 4097 fails and leaves the output pointer untouched.
  if (size > sizeof mapped) return false;
  *out = mapped;
  return true;
}

bool Device::allocate_descriptor_tables(std::uint32_t count, host::pipeline_layout, std::uint32_t,
                                        host::descriptor_table* out) {
  for (std::uint32_t i = 0; i < count; ++i) out[i] = {NewHandle()};
  return true;
}

// ---- The add-on ---------------------------------------------------------------

bool LoadAddon() {
  // ORVANE_BENCH_ADDON names another build of the add-on to measure (to
  // compare two of them on the same benchmark program).
  const char* chosen = std::getenv("ORVANE_BENCH_ADDON");
  const std::string name = chosen != nullptr && *chosen != '\0' ? chosen : ORVANE_ADDON_PATH;
  // An absolute Unix path is reached through Wine's Z: drive, and slashes become backslashes:
  // /tmp/x.addon64 turns into Z:\tmp\x.addon64. Characters are widened one by one, so the path
  // should be plain ASCII.
  std::wstring path = name.front() == '/' ? L"Z:" : L"";
  for (const char c : name) path += c == '/' ? L'\\' : static_cast<wchar_t>(c);
  g_addon = LoadLibraryW(path.c_str());
  if (g_addon == nullptr) {
    std::fprintf(stderr, "cannot load %s (error %lu)\n", name.c_str(), GetLastError());
    return false;
  }
  // The library stays loaded on this failure and g_addon keeps its handle, so UnloadAddon can
  // still release it.
  if (!g_registered) {
    std::fprintf(stderr, "%s loaded but did not register\n", name.c_str());
    return false;
  }
  return true;
}

void UnloadAddon() {
  if (g_addon != nullptr) FreeLibrary(g_addon);
  g_addon = nullptr;
}

void SetAddonEnabled(bool enabled) { detail::g_enabled.store(enabled); }
bool AddonEnabled() { return detail::g_enabled.load(); }

std::uint64_t LogLines(int level) { return level >= 1 && level <= 4 ? g_log_lines[level].load() : 0; }

std::uint32_t CallbackCount(host::event e) { return g_callbacks[static_cast<std::uint32_t>(e)].count.load(); }

// ---- What the game does ---------------------------------------------------------

void InitDevice(Device& device) { Raise<host::event::init_device>(static_cast<host::device*>(&device)); }

void InitCommandList(CommandList& cmd, Device& device) {
  cmd.owner = &device;
  Raise<host::event::init_command_list>(static_cast<host::command_list*>(&cmd));
}

void DestroyCommandList(CommandList& cmd) {
  Raise<host::event::destroy_command_list>(static_cast<host::command_list*>(&cmd));
}

// The count and pointer are passed as variables so that a callback can replace them, and the init
// event then reports whatever they hold afterwards. Taking params by value keeps the caller's
// vector out of reach of such edits. Raise's answer is not used.
host::pipeline_layout CreateLayout(Device& device, std::vector<host::pipeline_layout_param> params) {
  std::uint32_t count = static_cast<std::uint32_t>(params.size());
  host::pipeline_layout_param* data = params.data();
  Raise<host::event::create_pipeline_layout>(static_cast<host::device*>(&device), count, data);
  const host::pipeline_layout layout{NewHandle()};
  Raise<host::event::init_pipeline_layout>(static_cast<host::device*>(&device), count,
                                           static_cast<const host::pipeline_layout_param*>(data), layout);
  return layout;
}

void DestroyLayout(Device& device, host::pipeline_layout layout) {
  Raise<host::event::destroy_pipeline_layout>(static_cast<host::device*>(&device), layout);
}

// Both events get the same count and pointer variables, so changes made during create_pipeline are
// what init_pipeline sees. The caller's subobject array is not copied and has to stay valid
// throughout the call.
host::pipeline CreatePipeline(Device& device, host::pipeline_layout layout, std::uint32_t count,
                              host::pipeline_subobject* subobjects) {
  const host::pipeline_subobject* given = subobjects;
  Raise<host::event::create_pipeline>(static_cast<host::device*>(&device), layout, count, given);
  const host::pipeline pipeline{NewHandle()};
  Raise<host::event::init_pipeline>(static_cast<host::device*>(&device), layout, count, given, pipeline);
  return pipeline;
}

void DestroyPipeline(Device& device, host::pipeline pipeline) {
  Raise<host::event::destroy_pipeline>(static_cast<host::device*>(&device), pipeline);
}

}  // namespace benchhost

// ---- The host's exports ------------------------------------------------------------

namespace {

using benchhost::detail::g_callbacks;

// Closes the gap by moving later entries down, which keeps registration order: removing B from A,
// B, C leaves A, C and a count of 2. One call removes one entry, so a callback registered twice
// needs two; an unknown one changes nothing.
void Remove(std::uint32_t event_id, void* callback) {
  auto& list = g_callbacks[event_id];
  const std::uint32_t count = list.count.load();
  for (std::uint32_t i = 0; i < count; ++i) {
    if (list.fn[i] != callback) continue;
    for (std::uint32_t j = i + 1; j < count; ++j) list.fn[j - 1] = list.fn[j];
    list.count.store(count - 1);
    return;
  }
}

}  // namespace

#define BENCH_EXPORT extern "C" __declspec(dllexport)

BENCH_EXPORT bool ReShadeRegisterAddon(void*, std::uint32_t) {
  benchhost::g_registered = true;
  return true;
}
BENCH_EXPORT void ReShadeUnregisterAddon(void*) { benchhost::g_registered = false; }
BENCH_EXPORT void ReShadeRegisterEvent(host::event ev, void* callback) {
  const auto event_id = static_cast<std::uint32_t>(ev);
  if (event_id >= host::kMaxEventId) return;
  auto& list = g_callbacks[event_id];
  const std::uint32_t count = list.count.load();
  // A list holds 16 callbacks and a further one is dropped silently. The pointer is written before
  // the count grows, so the count covers filled entries only.
  if (count < benchhost::detail::kMaxCallbacks) {
    list.fn[count] = callback;
    list.count.store(count + 1);
  }
}
BENCH_EXPORT void ReShadeUnregisterEvent(host::event ev, void* callback) {
  const auto event_id = static_cast<std::uint32_t>(ev);
  if (event_id < host::kMaxEventId) Remove(event_id, callback);
}
BENCH_EXPORT void ReShadeRegisterOverlay(const char*, host::overlay_callback) {}
BENCH_EXPORT void ReShadeUnregisterOverlay(const char*, host::overlay_callback) {}
// Reports that no value is stored and leaves the buffer and size untouched, so no saved
// configuration reaches the add-on through this call.
BENCH_EXPORT bool ReShadeGetConfigValue(void*, host::effect_runtime*, const char*, const char*, char*, std::size_t*) {
  return false;
}
BENCH_EXPORT void ReShadeSetConfigValue(void*, host::effect_runtime*, const char*, const char*, const char*) {}
BENCH_EXPORT void ReShadeLogMessage(void*, int level, const char*) {
  if (level >= 1 && level <= 4) ++benchhost::g_log_lines[level];
}
BENCH_EXPORT const host::imgui::function_table* ReShadeGetImGuiFunctionTable(std::uint32_t) {
  return &benchhost::kImGui;
}
