// The host's objects as an add-on sees them: abstract interfaces whose methods
// the host implements. Calls an add-on makes through them raise no events.
#pragma once

#include <cstdint>

#include "host/types.hpp"

namespace host {

struct device;

// Every host object carries private data: 64-bit values under GUID keys.
struct device_object {
  virtual std::uint64_t get_native() const = 0;
  virtual std::uint64_t get_private_data(const guid& key) const = 0;  // 0 when unset
  virtual void set_private_data(const guid& key, std::uint64_t value) = 0;  // 0 removes it

 protected:
  ~device_object() = default;
};

struct device_child : device_object {
  virtual device* get_device() = 0;

 protected:
  ~device_child() = default;
};

struct device : device_object {
  virtual device_api get_api() const = 0;

  virtual bool create_pipeline_layout(std::uint32_t param_count, const pipeline_layout_param* params,
                                      pipeline_layout* out_layout) = 0;
  virtual void destroy_pipeline_layout(pipeline_layout layout) = 0;
  virtual bool create_pipeline(pipeline_layout layout, std::uint32_t subobject_count,
                               const pipeline_subobject* subobjects, pipeline* out_pipeline) = 0;
  virtual void destroy_pipeline(pipeline handle) = 0;

  virtual bool create_resource(const resource_desc& desc, const subresource_data* initial_data,
                               std::uint32_t initial_state, resource* out_resource) = 0;
  virtual void destroy_resource(resource handle) = 0;
  virtual resource_desc get_resource_desc(resource handle) const = 0;
  virtual resource get_resource_from_view(resource_view view) const = 0;
  virtual resource_view_desc get_resource_view_desc(resource_view view) const = 0;
  virtual std::uint64_t get_resource_view_gpu_address(resource_view view) const = 0;
  virtual bool map_buffer_region(resource buffer, std::uint64_t offset, std::uint64_t size,
                                 map_access access, void** out_data) = 0;
  virtual void unmap_buffer_region(resource buffer) = 0;

  virtual bool allocate_descriptor_tables(std::uint32_t count, pipeline_layout layout,
                                          std::uint32_t layout_param,
                                          descriptor_table* out_tables) = 0;
  virtual void free_descriptor_tables(std::uint32_t count, const descriptor_table* tables) = 0;
  virtual void update_descriptor_tables(std::uint32_t count,
                                        const descriptor_table_update* updates) = 0;
  virtual void copy_descriptor_tables(std::uint32_t count, const descriptor_table_copy* copies) = 0;
  virtual bool get_descriptor_heap_offset(descriptor_table table, std::uint32_t binding,
                                          std::uint32_t array_offset, descriptor_heap* out_heap,
                                          std::uint32_t* out_offset) const = 0;

 protected:
  ~device() = default;
};

struct command_list : device_child {
  virtual void bind_pipeline(std::uint32_t stages, pipeline handle) = 0;
  virtual void bind_pipeline_states(std::uint32_t count, const std::uint32_t* states,
                                    const std::uint32_t* values) = 0;
  virtual void bind_render_targets_and_depth_stencil(std::uint32_t count, const resource_view* rtvs,
                                                     resource_view dsv) = 0;
  virtual void push_constants(std::uint32_t stages, pipeline_layout layout, std::uint32_t layout_param,
                              std::uint32_t first, std::uint32_t count, const void* values) = 0;
  virtual void push_descriptors(std::uint32_t stages, pipeline_layout layout,
                                std::uint32_t layout_param, const descriptor_table_update& update) = 0;
  virtual void bind_descriptor_tables(std::uint32_t stages, pipeline_layout layout,
                                      std::uint32_t first, std::uint32_t count,
                                      const descriptor_table* tables) = 0;
  virtual void draw(std::uint32_t vertex_count, std::uint32_t instance_count,
                    std::uint32_t first_vertex, std::uint32_t first_instance) = 0;
  virtual void draw_indexed(std::uint32_t index_count, std::uint32_t instance_count,
                            std::uint32_t first_index, std::int32_t vertex_offset,
                            std::uint32_t first_instance) = 0;
  virtual void dispatch(std::uint32_t x, std::uint32_t y, std::uint32_t z) = 0;
  virtual void draw_or_dispatch_indirect(indirect_command type, resource buffer,
                                         std::uint64_t offset, std::uint32_t draw_count,
                                         std::uint32_t stride) = 0;
  virtual void dispatch_mesh(std::uint32_t x, std::uint32_t y, std::uint32_t z) = 0;

 protected:
  ~command_list() = default;
};

struct command_queue : device_child {
  virtual command_list* get_immediate_command_list() = 0;  // null where the API has none

 protected:
  ~command_queue() = default;
};

struct swap_chain : device_child {
  virtual resource get_back_buffer(std::uint32_t index) = 0;
  virtual std::uint32_t get_back_buffer_count() const = 0;
  virtual std::uint32_t get_current_back_buffer_index() const = 0;

 protected:
  ~swap_chain() = default;
};

struct effect_runtime : swap_chain {
  virtual void set_color_space(color_space space) = 0;
  virtual color_space get_color_space() const = 0;

 protected:
  ~effect_runtime() = default;
};

}  // namespace host
