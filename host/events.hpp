// The host's events: ids and the callback signature of each.
#pragma once

#include <cstdint>

#include "host/objects.hpp"
#include "host/types.hpp"

namespace host {

enum class event : std::uint32_t {
  init_device = 0,
  destroy_device = 1,
  init_command_list = 2,
  destroy_command_list = 3,
  init_swapchain = 6,
  destroy_swapchain = 8,
  init_effect_runtime = 9,
  destroy_effect_runtime = 10,
  init_resource = 14,
  destroy_resource = 16,
  init_resource_view = 17,
  destroy_resource_view = 19,
  update_texture_region = 25,
  init_pipeline = 26,
  create_pipeline = 27,
  destroy_pipeline = 28,
  init_pipeline_layout = 29,
  create_pipeline_layout = 30,
  destroy_pipeline_layout = 31,
  copy_descriptor_tables = 32,
  update_descriptor_tables = 33,
  begin_render_pass = 39,
  end_render_pass = 40,
  bind_render_targets_and_depth_stencil = 41,
  bind_pipeline = 42,
  bind_pipeline_states = 43,
  bind_viewports = 44,
  bind_scissor_rects = 45,
  push_constants = 46,
  push_descriptors = 47,
  bind_descriptor_tables = 48,
  bind_index_buffer = 49,
  bind_vertex_buffers = 50,
  draw = 52,
  draw_indexed = 53,
  dispatch = 54,
  draw_or_dispatch_indirect = 55,
  reset_command_list = 70,
  present = 74,
  dispatch_mesh = 89,
};

constexpr std::uint32_t kMaxEventId = 128;

template <event E>
struct event_traits;

#define ORVANE_EVENT(name, ...)        \
  template <>                          \
  struct event_traits<event::name> {   \
    using fn = __VA_ARGS__;            \
  };

ORVANE_EVENT(init_device, void (*)(device*))
ORVANE_EVENT(destroy_device, void (*)(device*))
ORVANE_EVENT(init_command_list, void (*)(command_list*))
ORVANE_EVENT(destroy_command_list, void (*)(command_list*))
ORVANE_EVENT(init_swapchain, void (*)(swap_chain*))
ORVANE_EVENT(destroy_swapchain, void (*)(swap_chain*))
ORVANE_EVENT(init_effect_runtime, void (*)(effect_runtime*))
ORVANE_EVENT(destroy_effect_runtime, void (*)(effect_runtime*))
ORVANE_EVENT(init_resource, void (*)(device*, const resource_desc&, const subresource_data*,
                                     std::uint32_t usage, resource))
ORVANE_EVENT(destroy_resource, void (*)(device*, resource))
ORVANE_EVENT(init_resource_view, void (*)(device*, resource, std::uint32_t usage_type,
                                          const resource_view_desc&, resource_view))
ORVANE_EVENT(destroy_resource_view, void (*)(device*, resource_view))
// true would skip the upload; the framework always answers false.
ORVANE_EVENT(update_texture_region, bool (*)(device*, const subresource_data&, resource,
                                             std::uint32_t subresource, const subresource_box*))
ORVANE_EVENT(init_pipeline, void (*)(device*, pipeline_layout, std::uint32_t subobject_count,
                                     const pipeline_subobject*, pipeline))
// Handlers may rewrite the shader descriptions the subobjects point at; true
// tells the host the description changed.
ORVANE_EVENT(create_pipeline, bool (*)(device*, pipeline_layout, std::uint32_t subobject_count,
                                       const pipeline_subobject*))
ORVANE_EVENT(destroy_pipeline, void (*)(device*, pipeline))
ORVANE_EVENT(init_pipeline_layout, void (*)(device*, std::uint32_t param_count,
                                            const pipeline_layout_param*, pipeline_layout))
// Handlers may replace the count and the array; true: the host creates the
// layout from the replacement, which must outlive the layout.
ORVANE_EVENT(create_pipeline_layout, bool (*)(device*, std::uint32_t& param_count,
                                              pipeline_layout_param*& params))
ORVANE_EVENT(destroy_pipeline_layout, void (*)(device*, pipeline_layout))
ORVANE_EVENT(copy_descriptor_tables, bool (*)(device*, std::uint32_t count, const descriptor_table_copy*))
ORVANE_EVENT(update_descriptor_tables, bool (*)(device*, std::uint32_t count,
                                                const descriptor_table_update*))
ORVANE_EVENT(begin_render_pass, void (*)(command_list*, std::uint32_t count,
                                         const render_pass_render_target_desc*,
                                         const render_pass_depth_stencil_desc*))
ORVANE_EVENT(end_render_pass, void (*)(command_list*))
ORVANE_EVENT(bind_render_targets_and_depth_stencil, void (*)(command_list*, std::uint32_t count,
                                                             const resource_view* rtvs,
                                                             resource_view dsv))
ORVANE_EVENT(bind_pipeline, void (*)(command_list*, std::uint32_t stages, pipeline))
ORVANE_EVENT(bind_pipeline_states, void (*)(command_list*, std::uint32_t count,
                                            const std::uint32_t* states, const std::uint32_t* values))
ORVANE_EVENT(bind_viewports, void (*)(command_list*, std::uint32_t first, std::uint32_t count,
                                      const viewport*))
ORVANE_EVENT(bind_scissor_rects, void (*)(command_list*, std::uint32_t first, std::uint32_t count,
                                          const rect*))
ORVANE_EVENT(push_constants, void (*)(command_list*, std::uint32_t stages, pipeline_layout,
                                      std::uint32_t layout_param, std::uint32_t first,
                                      std::uint32_t count, const void* values))
ORVANE_EVENT(push_descriptors, void (*)(command_list*, std::uint32_t stages, pipeline_layout,
                                        std::uint32_t layout_param, const descriptor_table_update&))
ORVANE_EVENT(bind_descriptor_tables, void (*)(command_list*, std::uint32_t stages, pipeline_layout,
                                              std::uint32_t first, std::uint32_t count,
                                              const descriptor_table*))
ORVANE_EVENT(bind_index_buffer, void (*)(command_list*, resource, std::uint64_t offset,
                                         std::uint32_t index_size))
ORVANE_EVENT(bind_vertex_buffers, void (*)(command_list*, std::uint32_t first, std::uint32_t count,
                                           const resource*, const std::uint64_t* offsets,
                                           const std::uint32_t* strides))
// Command events: true drops the game's call.
ORVANE_EVENT(draw, bool (*)(command_list*, std::uint32_t vertex_count, std::uint32_t instance_count,
                            std::uint32_t first_vertex, std::uint32_t first_instance))
ORVANE_EVENT(draw_indexed, bool (*)(command_list*, std::uint32_t index_count,
                                    std::uint32_t instance_count, std::uint32_t first_index,
                                    std::int32_t vertex_offset, std::uint32_t first_instance))
ORVANE_EVENT(dispatch, bool (*)(command_list*, std::uint32_t x, std::uint32_t y, std::uint32_t z))
ORVANE_EVENT(draw_or_dispatch_indirect, bool (*)(command_list*, indirect_command type, resource buffer,
                                                 std::uint64_t offset, std::uint32_t draw_count,
                                                 std::uint32_t stride))
ORVANE_EVENT(reset_command_list, void (*)(command_list*))
ORVANE_EVENT(present, void (*)(command_queue*, swap_chain*, const rect* source, const rect* dest,
                               std::uint32_t dirty_rect_count, const rect* dirty_rects))
ORVANE_EVENT(dispatch_mesh, bool (*)(command_list*, std::uint32_t x, std::uint32_t y, std::uint32_t z))
#undef ORVANE_EVENT

template <event E>
using event_fn = typename event_traits<E>::fn;

}  // namespace host
