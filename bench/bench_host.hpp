// The host as the benchmarks play it: the bench program exports the host's
// ten functions itself (the add-on finds the first module that exports them,
// which is the program), loads orvane-cindral.addon64 and raises events by
// calling the registered callbacks directly, the way the host does. No
// transcript, no scenario parsing: what the add-on calls on host objects is a
// cheap no-op that only counts, so the figures hold the add-on's own work.
//
// The baseline is the same host with the add-on switched off: Raise then
// walks an empty callback list, which is what the host pays without the
// add-on loaded.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include <windows.h>

#include "host/events.hpp"
#include "host/null_objects.hpp"
#include "host/objects.hpp"

namespace benchhost {

// ---- Private data ---------------------------------------------------------------

// A few GUID keys per object. Reads take no lock, so that recording threads
// reading one device's data do not share a write; writes (set up, never
// while a figure is taken) are serialised.
class PrivateData {
 public:
  // Keys are the host's: 16 bytes. Get answers 0 for a key with no value.
  std::uint64_t Get(const std::uint8_t* key) const;
  void Set(const std::uint8_t* key, std::uint64_t value);

 private:
  static constexpr int kSlots = 16;
  struct Slot {
    host::guid key{};
    std::atomic<std::uint64_t> value{0};
    std::atomic<bool> used{false};
  };
  Slot slots_[kSlots];
  SRWLOCK write_lock_ = SRWLOCK_INIT;
};

// ---- Objects ------------------------------------------------------------------

// Whole cache lines, as a host's objects would be: the threads of a
// benchmark must not share a line through their objects. Slots the add-on
// does not reach in a benchmark do the least they can (host/null_objects.hpp).
struct alignas(64) Device final : host::null::device {
  host::device_api api = host::device_api::d3d12;
  PrivateData data;
  // What the add-on asked for (atomic: pipelines are created on any thread).
  std::atomic<std::uint64_t> pipelines_created{0}, pipelines_destroyed{0}, layouts_created{0},
      layouts_destroyed{0};
  unsigned char mapped[4096] = {};  // what map_buffer_region hands out

  std::uint64_t get_native() const override { return 0; }
  void get_private_data(const std::uint8_t* key, std::uint64_t* value) const override { *value = data.Get(key); }
  void set_private_data(const std::uint8_t* key, const std::uint64_t value) override { data.Set(key, value); }
  host::device_api get_api() const override { return api; }

  bool create_pipeline_layout(std::uint32_t, const host::pipeline_layout_param*, host::pipeline_layout* out) override;
  void destroy_pipeline_layout(host::pipeline_layout) override { ++layouts_destroyed; }
  bool create_pipeline(host::pipeline_layout, std::uint32_t, const host::pipeline_subobject*,
                       host::pipeline* out) override;
  void destroy_pipeline(host::pipeline) override { ++pipelines_destroyed; }
  bool create_resource(const host::resource_desc&, const host::subresource_data*, std::uint32_t,
                       host::resource* out, void** shared_handle) override;
  bool map_buffer_region(host::resource, std::uint64_t, std::uint64_t size, host::map_access, void** out) override;
  bool allocate_descriptor_tables(std::uint32_t count, host::pipeline_layout, std::uint32_t,
                                  host::descriptor_table* out) override;

  using host::device::get_private_data;
  using host::device::set_private_data;
};

// One recording thread per list: plain counters.
struct alignas(64) CommandList final : host::null::command_list {
  Device* owner = nullptr;
  PrivateData data;
  std::uint64_t binds = 0;  // bind_pipeline calls the add-on made
  host::pipeline last_bound = {};
  std::uint64_t pushes = 0;  // push_constants calls
  std::uint64_t pushed_values = 0;
  std::uint64_t issued = 0;  // commands the add-on issued itself

  std::uint64_t get_native() const override { return 0; }
  void get_private_data(const std::uint8_t* key, std::uint64_t* value) const override { *value = data.Get(key); }
  void set_private_data(const std::uint8_t* key, const std::uint64_t value) override { data.Set(key, value); }
  host::device* get_device() override { return owner; }

  void bind_pipeline(std::uint32_t, host::pipeline handle) override {
    ++binds;
    last_bound = handle;
  }
  void push_constants(std::uint32_t, host::pipeline_layout, std::uint32_t, std::uint32_t, std::uint32_t count,
                      const void*) override {
    ++pushes;
    pushed_values += count;
  }
  void draw(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) override { ++issued; }
  void draw_indexed(std::uint32_t, std::uint32_t, std::uint32_t, std::int32_t, std::uint32_t) override { ++issued; }
  void dispatch(std::uint32_t, std::uint32_t, std::uint32_t) override { ++issued; }
  void draw_or_dispatch_indirect(host::indirect_command, host::resource, std::uint64_t, std::uint32_t,
                                 std::uint32_t) override {
    ++issued;
  }
  void dispatch_mesh(std::uint32_t, std::uint32_t, std::uint32_t) override { ++issued; }
};

// A process-wide counter for every handle the host hands out.
std::uint64_t NewHandle();

// ---- The add-on ---------------------------------------------------------------

// Loads orvane-cindral.addon64 (the path the build gives). False, with the
// reason printed, when it does not load or does not register.
bool LoadAddon();
void UnloadAddon();

// Off: every event finds no callback, as without the add-on.
void SetAddonEnabled(bool enabled);
bool AddonEnabled();

// Log lines the add-on wrote, by level (1 error ... 4 debug).
std::uint64_t LogLines(int level);

// Callbacks registered per event (for the notes under a table).
std::uint32_t CallbackCount(host::event e);

// ---- Raising events -------------------------------------------------------------

namespace detail {
constexpr std::uint32_t kMaxCallbacks = 16;
// Read at every event, as a host reads its lists (relaxed: they change
// only while no event is raised).
struct Callbacks {
  void* fn[kMaxCallbacks] = {};
  std::atomic<std::uint32_t> count{0};
};
extern Callbacks g_callbacks[host::kMaxEventId];
extern const Callbacks g_none;
extern std::atomic<bool> g_enabled;
}  // namespace detail

// Calls every callback of the event in registration order; a bool event
// answers true when any callback did.
template <host::event E, typename... Args>
inline bool Raise(Args&&... args) {
  const detail::Callbacks& list = detail::g_enabled.load(std::memory_order_relaxed)
                                      ? detail::g_callbacks[static_cast<std::uint32_t>(E)]
                                      : detail::g_none;
  bool any = false;
  const std::uint32_t count = list.count.load(std::memory_order_relaxed);
  for (std::uint32_t i = 0; i < count; ++i) {
    auto fn = reinterpret_cast<host::event_fn<E>>(list.fn[i]);
    if constexpr (std::is_same_v<decltype(fn(args...)), bool>) {
      any = fn(args...) || any;
    } else {
      fn(args...);
    }
  }
  return any;
}

// ---- What the game does, as the host raises it ---------------------------------------

void InitDevice(Device& device);
void InitCommandList(CommandList& cmd, Device& device);
void DestroyCommandList(CommandList& cmd);

// A pipeline layout: create_pipeline_layout (the add-on may hand back other
// parameters), the host's creation, init_pipeline_layout.
host::pipeline_layout CreateLayout(Device& device, std::vector<host::pipeline_layout_param> params);
void DestroyLayout(Device& device, host::pipeline_layout layout);

// A pipeline: create_pipeline (the add-on may rewrite the descriptions),
// the host's creation, init_pipeline.
host::pipeline CreatePipeline(Device& device, host::pipeline_layout layout, std::uint32_t count,
                              host::pipeline_subobject* subobjects);
void DestroyPipeline(Device& device, host::pipeline pipeline);

}  // namespace benchhost
