// The simulator's host objects. Calls an add-on makes on them are written to
// the transcript as "call ..." lines and raise no events; what the scenario
// (the game) does to them goes through the Game* functions, which raise them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/null_objects.hpp"
#include "host/objects.hpp"
#include "tools/hostsim/fixed_backends.hpp"
#include "tools/hostsim/push_rules_modern.hpp"

namespace hostsim {

// Host objects are used from many game threads at once (a stress run):
// private data and the device's object maps are locked.
struct PrivateData {
  mutable std::mutex lock;
  // Keys are the host's: the bytes of a GUID. Get writes 0 for a key with no value.
  std::map<std::array<std::uint8_t, sizeof(host::guid)>, std::uint64_t> values;
  void Get(const std::uint8_t* key, std::uint64_t* value) const;
  void Set(const std::uint8_t* key, std::uint64_t value);
};

struct LayoutRecord {
  std::vector<host::pipeline_layout_param> params;  // shallow copy, for the transcript
  std::string text;                                 // the parameters as the transcript shows them
};

struct ResourceRecord {
  host::resource_desc desc;
  std::vector<std::uint8_t> bytes;  // buffers only
};

struct ViewRecord {
  host::resource resource;
  host::resource_view_desc desc;
};

// Each object implements what a scenario can observe; every other slot of the
// interface does the least it allows (host/null_objects.hpp).
struct SimDevice final : host::null::device {
  std::string name;
  host::device_api api = host::device_api::d3d12;
  PrivateData private_data;
  // Guards the four maps below; held only around their use.
  mutable std::recursive_mutex lock;
  std::map<std::uint64_t, LayoutRecord> layouts;
  std::map<std::uint64_t, std::string> pipelines;  // handle -> what it holds
  std::map<std::uint64_t, ResourceRecord> resources;
  std::map<std::uint64_t, ViewRecord> views;

  std::uint64_t get_native() const override { return reinterpret_cast<std::uint64_t>(this); }
  void get_private_data(const std::uint8_t* key, std::uint64_t* value) const override { private_data.Get(key, value); }
  void set_private_data(const std::uint8_t* key, const std::uint64_t value) override { private_data.Set(key, value); }
  host::device_api get_api() const override { return api; }

  bool create_pipeline_layout(std::uint32_t count, const host::pipeline_layout_param* params,
                              host::pipeline_layout* out) override;
  void destroy_pipeline_layout(host::pipeline_layout layout) override;
  bool create_pipeline(host::pipeline_layout layout, std::uint32_t count,
                       const host::pipeline_subobject* subobjects, host::pipeline* out) override;
  void destroy_pipeline(host::pipeline handle) override;
  bool create_resource(const host::resource_desc& desc, const host::subresource_data* initial,
                       std::uint32_t initial_state, host::resource* out, void** shared_handle) override;
  void destroy_resource(host::resource handle) override;
  host::resource_desc* get_resource_desc(host::resource_desc* out, host::resource handle) const override;
  host::resource* get_resource_from_view(host::resource* out, host::resource_view view) const override;
  host::resource_view_desc* get_resource_view_desc(host::resource_view_desc* out,
                                                   host::resource_view view) const override;
  std::uint64_t get_resource_view_gpu_address(host::resource_view view) const override;
  bool map_buffer_region(host::resource buffer, std::uint64_t offset, std::uint64_t size,
                         host::map_access access, void** out) override;
  void unmap_buffer_region(host::resource buffer) override;
  bool allocate_descriptor_tables(std::uint32_t count, host::pipeline_layout layout,
                                  std::uint32_t param, host::descriptor_table* out) override;
  void free_descriptor_tables(std::uint32_t count, const host::descriptor_table* tables) override;
  void update_descriptor_tables(std::uint32_t count, const host::descriptor_table_update* updates) override;
  void copy_descriptor_tables(std::uint32_t count, const host::descriptor_table_copy* copies) override;
  void get_descriptor_heap_offset(host::descriptor_table table, std::uint32_t binding,
                                  std::uint32_t array_offset, host::descriptor_heap* heap,
                                  std::uint32_t* offset) const override;

  using host::device::get_private_data;
  using host::device::get_resource_desc;
  using host::device::get_resource_from_view;
  using host::device::get_resource_view_desc;
  using host::device::set_private_data;
};

struct SimCommandList final : host::null::command_list {
  std::string name;
  SimDevice* owner = nullptr;
  PrivateData private_data;
  // What is bound, as (stage mask, pipeline) in bind order; a later bind
  // takes its stages from the earlier entries.
  std::vector<std::pair<std::uint32_t, std::uint64_t>> bound;
  // When set (a stress run), each push_constants an add-on makes goes here
  // instead of the transcript.
  std::function<void(std::uint32_t stages, host::pipeline_layout layout, std::uint32_t param, std::uint32_t first,
                     std::uint32_t count, const void* values)>
      push_observer;

  // No native Direct3D 9, 10 or 11 device stands behind a list of theirs.
  std::uint64_t get_native() const override {
    return owner != nullptr && HasHostLayout(owner->api) && owner->api != host::device_api::opengl
               ? 0
               : reinterpret_cast<std::uint64_t>(this);
  }
  void get_private_data(const std::uint8_t* key, std::uint64_t* value) const override { private_data.Get(key, value); }
  void set_private_data(const std::uint8_t* key, const std::uint64_t value) override { private_data.Set(key, value); }
  host::device* get_device() override { return owner; }

  void bind_pipeline(std::uint32_t stages, host::pipeline handle) override;
  void bind_pipeline_states(std::uint32_t count, const std::uint32_t* states, const std::uint32_t* values) override;
  void bind_render_targets_and_depth_stencil(std::uint32_t count, const host::resource_view* rtvs,
                                             host::resource_view dsv) override;
  void push_constants(std::uint32_t stages, host::pipeline_layout layout, std::uint32_t param,
                      std::uint32_t first, std::uint32_t count, const void* values) override;
  void push_descriptors(std::uint32_t stages, host::pipeline_layout layout, std::uint32_t param,
                        const host::descriptor_table_update& update) override;
  void bind_descriptor_tables(std::uint32_t stages, host::pipeline_layout layout, std::uint32_t first,
                              std::uint32_t count, const host::descriptor_table* tables) override;
  void draw(std::uint32_t vertices, std::uint32_t instances, std::uint32_t first_vertex,
            std::uint32_t first_instance) override;
  void draw_indexed(std::uint32_t indices, std::uint32_t instances, std::uint32_t first_index,
                    std::int32_t vertex_offset, std::uint32_t first_instance) override;
  void dispatch(std::uint32_t x, std::uint32_t y, std::uint32_t z) override;
  void draw_or_dispatch_indirect(host::indirect_command type, host::resource buffer, std::uint64_t offset,
                                 std::uint32_t draw_count, std::uint32_t stride) override;
  void dispatch_mesh(std::uint32_t x, std::uint32_t y, std::uint32_t z) override;

  // Vulkan: the values of the push-constant space the game pushed since the
  // list was reset, which no add-on may overwrite.
  std::set<std::uint32_t> game_push_values;
  // Direct3D 12: the root signatures last set and the game's root arguments.
  push_rules::RootState root;
  // Direct3D 9, 10, 11, OpenGL: what the API holds in its fixed slots.
  std::shared_ptr<FixedContext> fixed;

  void Bind(std::uint32_t stages, std::uint64_t pipeline);
  std::string BoundText() const;
  void Execute(const std::string& what);  // the "exec" line of a command that ran

  using host::command_list::get_private_data;
  using host::command_list::set_private_data;
};

struct SimCommandQueue final : host::null::command_queue {
  std::string name;
  SimDevice* owner = nullptr;
  SimCommandList* immediate = nullptr;
  PrivateData private_data;
  std::uint64_t get_native() const override { return reinterpret_cast<std::uint64_t>(this); }
  void get_private_data(const std::uint8_t* key, std::uint64_t* value) const override { private_data.Get(key, value); }
  void set_private_data(const std::uint8_t* key, const std::uint64_t value) override { private_data.Set(key, value); }
  host::device* get_device() override { return owner; }
  host::command_list* get_immediate_command_list() override { return immediate; }
};

struct SimSwapChain : host::null::swap_chain {
  std::string name;
  SimDevice* owner = nullptr;
  PrivateData private_data;
  std::vector<host::resource> back_buffers;
  std::uint32_t current = 0;
  std::uint64_t native = 0;  // what get_native answers (a DXGI swap chain, or nothing)

  std::uint64_t get_native() const override { return native; }
  void get_private_data(const std::uint8_t* key, std::uint64_t* value) const override { private_data.Get(key, value); }
  void set_private_data(const std::uint8_t* key, const std::uint64_t value) override { private_data.Set(key, value); }
  host::device* get_device() override { return owner; }
  host::resource* get_back_buffer(host::resource* out, std::uint32_t index) override;
  std::uint32_t get_back_buffer_count() const override { return static_cast<std::uint32_t>(back_buffers.size()); }
  std::uint32_t get_current_back_buffer_index() const override { return current; }

  using host::swap_chain::get_back_buffer;
};

// The host's effect runtime has a colour-space setter and no getter: what
// it was given is kept in space and written to the transcript.
struct SimEffectRuntime final : host::null::effect_runtime {
  std::string name;
  SimDevice* owner = nullptr;
  SimSwapChain* chain = nullptr;
  PrivateData private_data;
  host::color_space space = host::color_space::unknown;

  std::uint64_t get_native() const override { return chain != nullptr ? chain->native : 0; }
  void get_private_data(const std::uint8_t* key, std::uint64_t* value) const override { private_data.Get(key, value); }
  void set_private_data(const std::uint8_t* key, const std::uint64_t value) override { private_data.Set(key, value); }
  host::device* get_device() override { return owner; }
  host::resource* get_back_buffer(host::resource* out, std::uint32_t index) override;
  std::uint32_t get_back_buffer_count() const override;
  std::uint32_t get_current_back_buffer_index() const override;
  void set_color_space(host::color_space value) override;
};

// Text of a parameter list as the transcript shows it.
std::string ParamsText(std::uint32_t count, const host::pipeline_layout_param* params);
// Text of a pipeline's shaders: "ps=crc:0x6bc6b2f3/4096 ...".
std::string SubobjectsText(std::uint32_t count, const host::pipeline_subobject* subobjects);
std::uint32_t Crc32(const void* data, std::size_t size);

}  // namespace hostsim
