// A device and a command list that do what the pipeline tracking and the
// replacement pipelines ask of them: pipelines are created with fresh
// handles (or refused), destroyed and bound, and every call is recorded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/objects.hpp"

namespace fake {

// Stands in for a device by recording pipeline creation and destruction in public vectors that a
// test reads afterwards. Resource, layout and descriptor calls do no work: those returning bool
// report failure and leave their output arguments untouched, and the queries return zero or empty
// values. Code under test can therefore rely on pipelines only.
class PipelineDevice final : public host::device {
 public:
  // Can be changed by a test to exercise code that depends on the graphics API.
  host::device_api api = host::device_api::d3d12;
  // While set, creation is refused before anything is recorded or a handle is used up.
  bool fail_create = false;
  // Incremented before use, so the first pipeline gets 0x7001. Handles are not reused after
  // destruction, which keeps old and new pipelines distinguishable.
  std::uint64_t next = 0x7000;
  struct Created {
    host::pipeline_layout layout;
    std::vector<host::pipeline_subobject> subobjects;  // as given; the data is the caller's
    // Holds one string per subobject, so indices match the vector above. The text is copied and
    // stays readable after the caller's descriptions are gone. Subobjects that are not shaders,
    // and shaders without an entry point, leave an empty string.
    std::vector<std::string> entry_points;
    host::pipeline pipeline;
  };
  std::vector<Created> created;
  // Handles in call order. Destroying does not remove the entry from the created list, and a
  // handle destroyed twice appears twice.
  std::vector<host::pipeline> destroyed;

  std::uint64_t get_native() const override { return 0; }
  std::uint64_t get_private_data(const host::guid&) const override { return 0; }
  void set_private_data(const host::guid&, std::uint64_t) override {}
  host::device_api get_api() const override { return api; }
  bool create_pipeline_layout(std::uint32_t, const host::pipeline_layout_param*, host::pipeline_layout*) override {
    return false;
  }
  void destroy_pipeline_layout(host::pipeline_layout) override {}
  bool create_pipeline(host::pipeline_layout layout, std::uint32_t count, const host::pipeline_subobject* subobjects,
                       host::pipeline* out) override {
    if (fail_create) return false;
    // Copies the subobject array but not what its data pointers refer to, so those pointers may be
    // followed later only while the caller keeps the data alive.
    Created c{layout, {subobjects, subobjects + count}, {}, {++next}};
    for (std::uint32_t i = 0; i < count; ++i) {
      // The data pointer is untyped; reading it as a shader description is valid only for shader
      // subobject types, hence the check before the cast.
      const auto* desc = host::IsShaderSubobject(subobjects[i].type)
                             ? static_cast<const host::shader_desc*>(subobjects[i].data)
                             : nullptr;
      c.entry_points.push_back(desc != nullptr && desc->entry_point != nullptr ? desc->entry_point : "");
    }
    created.push_back(c);
    *out = c.pipeline;
    return true;
  }
  void destroy_pipeline(host::pipeline p) override { destroyed.push_back(p); }
  bool create_resource(const host::resource_desc&, const host::subresource_data*, std::uint32_t,
                       host::resource*) override {
    return false;
  }
  void destroy_resource(host::resource) override {}
  host::resource_desc get_resource_desc(host::resource) const override { return {}; }
  host::resource get_resource_from_view(host::resource_view) const override { return {}; }
  host::resource_view_desc get_resource_view_desc(host::resource_view) const override { return {}; }
  std::uint64_t get_resource_view_gpu_address(host::resource_view) const override { return 0; }
  bool map_buffer_region(host::resource, std::uint64_t, std::uint64_t, host::map_access, void**) override {
    return false;
  }
  void unmap_buffer_region(host::resource) override {}
  bool allocate_descriptor_tables(std::uint32_t, host::pipeline_layout, std::uint32_t,
                                  host::descriptor_table*) override {
    return false;
  }
  void free_descriptor_tables(std::uint32_t, const host::descriptor_table*) override {}
  void update_descriptor_tables(std::uint32_t, const host::descriptor_table_update*) override {}
  void copy_descriptor_tables(std::uint32_t, const host::descriptor_table_copy*) override {}
  bool get_descriptor_heap_offset(host::descriptor_table, std::uint32_t, std::uint32_t, host::descriptor_heap*,
                                  std::uint32_t*) const override {
    return false;
  }
};

// Records pipeline binds and ignores other state, draw and dispatch calls, so a test can compare
// exactly which pipelines were bound and in what order.
class CommandList final : public host::command_list {
 public:
  // Not owned. It stays null until a test assigns a device, and get_device returns it as it is.
  host::device* owner = nullptr;
  // Stage mask and pipeline of each bind in call order; repeated binds are kept, so redundant ones
  // can be counted.
  std::vector<std::pair<std::uint32_t, host::pipeline>> binds;

  std::uint64_t get_native() const override { return 0; }
  std::uint64_t get_private_data(const host::guid&) const override { return 0; }
  void set_private_data(const host::guid&, std::uint64_t) override {}
  host::device* get_device() override { return owner; }
  void bind_pipeline(std::uint32_t stages, host::pipeline p) override { binds.emplace_back(stages, p); }
  void bind_pipeline_states(std::uint32_t, const std::uint32_t*, const std::uint32_t*) override {}
  void bind_render_targets_and_depth_stencil(std::uint32_t, const host::resource_view*, host::resource_view) override {}
  void push_constants(std::uint32_t, host::pipeline_layout, std::uint32_t, std::uint32_t, std::uint32_t,
                      const void*) override {}
  void push_descriptors(std::uint32_t, host::pipeline_layout, std::uint32_t,
                        const host::descriptor_table_update&) override {}
  void bind_descriptor_tables(std::uint32_t, host::pipeline_layout, std::uint32_t, std::uint32_t,
                              const host::descriptor_table*) override {}
  void draw(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) override {}
  void draw_indexed(std::uint32_t, std::uint32_t, std::uint32_t, std::int32_t, std::uint32_t) override {}
  void dispatch(std::uint32_t, std::uint32_t, std::uint32_t) override {}
  void draw_or_dispatch_indirect(host::indirect_command, host::resource, std::uint64_t, std::uint32_t,
                                 std::uint32_t) override {}
  void dispatch_mesh(std::uint32_t, std::uint32_t, std::uint32_t) override {}
};

}  // namespace fake
