// The host's events: ids and the callback type of each. Callbacks are plain
// functions of the one x64 calling convention, registered by id.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/objects.hpp"
#include "host/types.hpp"

namespace host {

// In the host's declaration order; 7 is unused.
enum class event : uint32_t {
  // The number is what RegisterEventRaw hands to the host, so it must not change when lines move.
  // The values run from 0 to 100 without 7, and each is used once.
  init_device = 0,
  // Numbered 96 although it stands second. Left to count on from init_device it would become 1,
  // the id of destroy_device, so each value is written out. Its callback gets no device, just the
  // API and a version it can change.
  create_device = 96,
  // Has the same callback type as init_device, so registering a handler under the wrong one of the
  // two compiles.
  destroy_device = 1,
  // Init, destroy, reset and close of a command list share one callback type, a void function of
  // the list. The compiler cannot tell a handler meant for one from a handler meant for another.
  init_command_list = 2,
  destroy_command_list = 3,
  init_command_queue = 4,
  destroy_command_queue = 5,
  // The next number, 7, has no event. An array indexed by id has an entry there that no enumerator
  // reaches.
  init_swapchain = 6,
  // The callback gets a description it can change and the window as a void pointer, but no
  // swap_chain. Code that needs the object takes it from init_swapchain.
  create_swapchain = 97,
  destroy_swapchain = 8,
  // The effect_runtime passed here is the first argument of each reshade_ event below, so state
  // can be kept per runtime under that pointer until destroy_effect_runtime.
  init_effect_runtime = 9,
  destroy_effect_runtime = 10,
  // The init event has a const description and the finished handle, the create event a mutable
  // description and no handle. Resources and views follow the same split: change things in create,
  // record the handle in init.
  init_sampler = 11,
  create_sampler = 12,
  destroy_sampler = 13,
  // The description comes by reference but initial_data by pointer, so a handler has to allow for
  // null before reading the data.
  init_resource = 14,
  create_resource = 15,
  destroy_resource = 16,
  // Carries both the resource and its view. destroy_resource_view passes the view alone, so a
  // handler that needs the resource by then must have recorded the pair here.
  init_resource_view = 17,
  create_resource_view = 18,
  destroy_resource_view = 19,
  // Returns nothing, so the mapping cannot be refused. unmap_buffer_region repeats neither offset,
  // size nor address, so a handler that needs them at that point keeps them from here.
  map_buffer_region = 20,
  unmap_buffer_region = 21,
  // Unlike for a buffer, the unmap event names the subresource too, so pending mappings can be
  // kept per resource and subresource.
  map_texture_region = 22,
  unmap_texture_region = 23,
  // The form made on the device. Updates recorded in a command list arrive under 98, so a handler
  // that wants both kinds registers for both ids.
  update_buffer_region = 24,
  // Takes the same data, destination, offset and size as 24, but a command_list in place of the
  // device, so one function cannot serve both ids.
  update_buffer_region_command = 98,
  // The source is a subresource_data, not a bare pointer and size as for buffers, and the
  // destination adds a subresource and a box.
  update_texture_region = 25,
  update_texture_region_command = 99,
  // Links the subobjects to the finished handle. create_pipeline has the subobjects without a
  // handle, destroy_pipeline and bind_pipeline the handle without the subobjects, so whatever a
  // later bind needs to know is recorded here.
  init_pipeline = 26,
  // The count comes by value and the array as const: a handler can alter what the subobjects point
  // at, but not add or drop one.
  create_pipeline = 27,
  destroy_pipeline = 28,
  // The layout handle given here comes back in push_constants, push_descriptors and
  // bind_descriptor_tables. Those pass no parameter list, so a handler that needs it there keeps a
  // copy from here.
  init_pipeline_layout = 29,
  // Count and pointer are both references and must be changed together. To add one parameter to a
  // layout of 4, a handler points at its own array of 5 and sets the count to 5.
  create_pipeline_layout = 30,
  destroy_pipeline_layout = 31,
  // One answer covers all count entries: true drops the whole batch, so a single copy cannot be
  // skipped on its own.
  copy_descriptor_tables = 32,
  // Uses the entry type of push_descriptors, but as an array of count items where that event
  // passes one by reference.
  update_descriptor_tables = 33,
  init_query_heap = 34,
  // The count is a reference and the type a value, so a handler can change the size of the heap
  // but not the kind of query.
  create_query_heap = 35,
  destroy_query_heap = 36,
  // Reads results into memory through the device. copy_query_heap_results is the command-list
  // counterpart and writes to a resource at an offset.
  get_query_heap_results = 37,
  // Resources, old_states and new_states run in parallel: entry i of each describes one
  // transition. The event returns nothing, so it can be watched but not skipped.
  barrier = 38,
  // The count covers the render targets alone, and the depth-stencil description is a separate
  // pointer. With a count of 0 there is no rts entry to read.
  begin_render_pass = 39,
  end_render_pass = 40,
  // The depth-stencil view is passed by value outside the count: three colour targets with depth
  // give 3, not 4.
  bind_render_targets_and_depth_stencil = 41,
  // The stages argument is a mask, so handlers test bits in it and do not compare it with a single
  // stage.
  bind_pipeline = 42,
  // Two parallel arrays: values[i] belongs to states[i].
  bind_pipeline_states = 43,
  // The first entry goes to slot first, not to slot 0: first 2 with count 3 sets slots 2, 3 and 4.
  // Scissor rectangles and vertex buffers count in the same way.
  bind_viewports = 44,
  bind_scissor_rects = 45,
  push_constants = 46,
  push_descriptors = 47,
  bind_descriptor_tables = 48,
  bind_index_buffer = 49,
  // Buffers, offsets and strides are parallel arrays of count entries, one of each per slot.
  bind_vertex_buffers = 50,
  // Five parallel arrays here: each slot has a buffer, an offset and a maximum size, and also a
  // counter buffer with its own offset.
  bind_stream_output_buffers = 51,
  // From here to query_acceleration_structures each callback answers bool. A handler that just
  // watches has to return false, or the game's command is lost.
  draw = 52,
  // The vertex offset is signed and is added to each index: index 10 with offset -4 reads vertex
  // 6.
  draw_indexed = 53,
  // Has the callback type of dispatch_mesh, so one function fits both ids, but it is not told
  // which of them called it.
  dispatch = 54,
  dispatch_mesh = 89,
  // Four table ranges, then the size of the launch. Miss, hit group and callable have a stride
  // between records; raygen has none, as one launch uses a single record.
  dispatch_rays = 90,
  // The counts lie in the buffer, so a handler sees the kind of command but not its vertices or
  // groups. Handlers of the direct draw and dispatch events do not see these calls.
  draw_or_dispatch_indirect = 55,
  // Copies the whole resource, so there is no offset, subresource or box. Partial copies come
  // under the next four ids.
  copy_resource = 56,
  copy_buffer_region = 57,
  // Row length and slice height describe how the texture data lies in the buffer.
  // copy_texture_to_buffer has the same pieces with source and destination exchanged.
  copy_buffer_to_texture = 58,
  // Has a box on each side and a filter, so the two regions may differ in size.
  copy_texture_region = 59,
  copy_texture_to_buffer = 60,
  // The destination is a point, not a box: the extent comes from the source alone.
  resolve_texture_region = 61,
  // Depth and stencil are pointers so that one can be cleared without the other. A handler tests
  // each for null before reading it.
  clear_depth_stencil_view = 62,
  clear_render_target_view = 63,
  // The integer and float clears differ in the type of values, so each needs its own handler.
  clear_unordered_access_view_uint = 64,
  clear_unordered_access_view_float = 65,
  generate_mipmaps = 66,
  begin_query = 67,
  end_query = 68,
  copy_query_heap_results = 69,
  copy_acceleration_structure = 91,
  // Source and dest are separate because an update can start from an existing structure.
  build_acceleration_structure = 92,
  // Follows 92 in the list but is numbered 95, as 93 and 94 belong to set_fullscreen_state and
  // reshade_set_effects_state.
  query_acceleration_structures = 95,
  reset_command_list = 70,
  close_command_list = 71,
  // Lists may be recorded in one order and submitted in another, so state that depends on
  // execution order is carried over from list to queue here.
  execute_command_list = 72,
  // Both arguments are command_list pointers, the executing list first and the secondary one
  // second. Mixing them up in a handler compiles.
  execute_secondary_command_list = 73,
  // The count belongs to dirty_rects; source_rect and dest_rect are single rectangles passed by
  // pointer.
  present = 74,
  // The highest id. kMaxEventId leaves 101 to 127 free, and an id of 128 or more would need it
  // raised.
  finish_present = 100,
  set_fullscreen_state = 93,
  // Reports an effect runtime, where present reports a queue and a swap chain.
  reshade_present = 75,
  // Shares its type with reshade_finish_effects. Both pass two views, rtv and rtv_srgb, so a
  // handler that draws has to choose one.
  reshade_begin_effects = 76,
  reshade_finish_effects = 77,
  reshade_reloaded_effects = 78,
  // The value comes as untyped bytes, so a handler checks size before it reads them as a number.
  reshade_set_uniform_value = 79,
  reshade_set_technique_state = 80,
  reshade_overlay = 81,
  reshade_screenshot = 82,
  reshade_render_technique = 83,
  reshade_set_effects_state = 94,
  reshade_set_current_preset_path = 84,
  // The array is writable but its count comes by value: a handler can reorder the techniques in
  // place, not lengthen the list.
  reshade_reorder_techniques = 85,
  // The open flag gives the direction, so one handler can refuse opening and still allow closing.
  reshade_open_overlay = 86,
  reshade_overlay_uniform_variable = 87,
  reshade_overlay_technique = 88,
};

// Room for every id, ours: an array indexed by id has this many entries.
constexpr uint32_t kMaxEventId = 128;

// Declared without a body, so using event_fn with an id that has no specialisation fails to
// compile.
template <event E>
struct event_traits;

// ORVANE_EVENT(draw, ...) makes event_traits<event::draw>::fn, the type RegisterEvent<event::draw>
// asks of its callback. After that the pointer travels as void*, so a signature written wrongly
// here still compiles and then breaks the host's call at run time.
#define ORVANE_EVENT(name, ...)      \
  template <>                        \
  struct event_traits<event::name> { \
    using fn = __VA_ARGS__;          \
  };

// For the bool events the comment says what answering true does: "skips"
// the host's call or change, or "replaces" the description with the one the
// callback changed in place.

// ---- Devices, queues, command lists, swap chains, effect runtimes ----
ORVANE_EVENT(init_device, void (*)(device* device))
// true replaces api_version.
ORVANE_EVENT(create_device, bool (*)(device_api api, uint32_t& api_version))
ORVANE_EVENT(destroy_device, void (*)(device* device))
ORVANE_EVENT(init_command_list, void (*)(command_list* cmd_list))
ORVANE_EVENT(destroy_command_list, void (*)(command_list* cmd_list))
ORVANE_EVENT(init_command_queue, void (*)(command_queue* queue))
ORVANE_EVENT(destroy_command_queue, void (*)(command_queue* queue))
// resize: true when the swap chain's buffers are recreated by a resize (the
// destroy_swapchain before it says so too), false on creation and destruction.
ORVANE_EVENT(init_swapchain, void (*)(swap_chain* swapchain, bool resize))
// true replaces desc.
ORVANE_EVENT(create_swapchain, bool (*)(device_api api, swapchain_desc& desc, void* hwnd))
ORVANE_EVENT(destroy_swapchain, void (*)(swap_chain* swapchain, bool resize))
ORVANE_EVENT(init_effect_runtime, void (*)(effect_runtime* runtime))
ORVANE_EVENT(destroy_effect_runtime, void (*)(effect_runtime* runtime))

// ---- Samplers, resources and views ----
ORVANE_EVENT(init_sampler, void (*)(device* device, const sampler_desc& desc, sampler sampler))
// true replaces desc.
ORVANE_EVENT(create_sampler, bool (*)(device* device, sampler_desc& desc))
ORVANE_EVENT(destroy_sampler, void (*)(device* device, sampler sampler))
// initial_state: resource_usage mask.
ORVANE_EVENT(init_resource, void (*)(device* device, const resource_desc& desc, const subresource_data* initial_data,
                                     uint32_t initial_state, resource resource))
// true replaces desc.
ORVANE_EVENT(create_resource,
             bool (*)(device* device, resource_desc& desc, subresource_data* initial_data, uint32_t initial_state))
ORVANE_EVENT(destroy_resource, void (*)(device* device, resource resource))
// usage_type: resource_usage mask.
ORVANE_EVENT(init_resource_view, void (*)(device* device, resource resource, uint32_t usage_type,
                                          const resource_view_desc& desc, resource_view view))
// true replaces desc.
ORVANE_EVENT(create_resource_view,
             bool (*)(device* device, resource resource, uint32_t usage_type, resource_view_desc& desc))
ORVANE_EVENT(destroy_resource_view, void (*)(device* device, resource_view view))
ORVANE_EVENT(map_buffer_region, void (*)(device* device, resource resource, uint64_t offset, uint64_t size,
                                         map_access access, void** data))
ORVANE_EVENT(unmap_buffer_region, void (*)(device* device, resource resource))
ORVANE_EVENT(map_texture_region, void (*)(device* device, resource resource, uint32_t subresource,
                                          const subresource_box* box, map_access access, subresource_data* data))
ORVANE_EVENT(unmap_texture_region, void (*)(device* device, resource resource, uint32_t subresource))
// true skips the upload.
ORVANE_EVENT(update_buffer_region,
             bool (*)(device* device, const void* data, resource dest, uint64_t dest_offset, uint64_t size))
ORVANE_EVENT(update_buffer_region_command,
             bool (*)(command_list* cmd_list, const void* data, resource dest, uint64_t dest_offset, uint64_t size))
ORVANE_EVENT(update_texture_region, bool (*)(device* device, const subresource_data& data, resource dest,
                                             uint32_t dest_subresource, const subresource_box* dest_box))
ORVANE_EVENT(update_texture_region_command,
             bool (*)(command_list* cmd_list, const subresource_data& data, resource dest, uint32_t dest_subresource,
                      const subresource_box* dest_box))

// ---- Pipelines and layouts ----
ORVANE_EVENT(init_pipeline, void (*)(device* device, pipeline_layout layout, uint32_t subobject_count,
                                     const pipeline_subobject* subobjects, pipeline pipeline))
// Handlers may rewrite the descriptions the subobjects point at; true replaces
// the description with them.
ORVANE_EVENT(create_pipeline, bool (*)(device* device, pipeline_layout layout, uint32_t subobject_count,
                                       const pipeline_subobject* subobjects))
ORVANE_EVENT(destroy_pipeline, void (*)(device* device, pipeline pipeline))
ORVANE_EVENT(init_pipeline_layout, void (*)(device* device, uint32_t param_count, const pipeline_layout_param* params,
                                            pipeline_layout layout))
// Handlers may replace the count and the array; true: the host creates the
// layout from the replacement, which must outlive the layout.
ORVANE_EVENT(create_pipeline_layout, bool (*)(device* device, uint32_t& param_count, pipeline_layout_param*& params))
ORVANE_EVENT(destroy_pipeline_layout, void (*)(device* device, pipeline_layout layout))

// ---- Descriptors and queries ----
// true skips the copy or update.
ORVANE_EVENT(copy_descriptor_tables, bool (*)(device* device, uint32_t count, const descriptor_table_copy* copies))
ORVANE_EVENT(update_descriptor_tables, bool (*)(device* device, uint32_t count, const descriptor_table_update* updates))
ORVANE_EVENT(init_query_heap, void (*)(device* device, query_type type, uint32_t count, query_heap heap))
ORVANE_EVENT(create_query_heap, bool (*)(device* device, query_type type, uint32_t& count))
ORVANE_EVENT(destroy_query_heap, void (*)(device* device, query_heap heap))
ORVANE_EVENT(get_query_heap_results,
             bool (*)(device* device, query_heap heap, uint32_t first, uint32_t count, void* results, uint32_t stride))

// ---- Command-list state (masks as uint32_t: resource_usage, pipeline_stage, shader_stage) ----
ORVANE_EVENT(barrier, void (*)(command_list* cmd_list, uint32_t count, const resource* resources,
                               const uint32_t* old_states, const uint32_t* new_states))
ORVANE_EVENT(begin_render_pass,
             void (*)(command_list* cmd_list, uint32_t count, const render_pass_render_target_desc* rts,
                      const render_pass_depth_stencil_desc* ds))
ORVANE_EVENT(end_render_pass, void (*)(command_list* cmd_list))
ORVANE_EVENT(bind_render_targets_and_depth_stencil,
             void (*)(command_list* cmd_list, uint32_t count, const resource_view* rtvs, resource_view dsv))
ORVANE_EVENT(bind_pipeline, void (*)(command_list* cmd_list, uint32_t stages, pipeline pipeline))
// states: dynamic_state values.
ORVANE_EVENT(bind_pipeline_states,
             void (*)(command_list* cmd_list, uint32_t count, const uint32_t* states, const uint32_t* values))
ORVANE_EVENT(bind_viewports,
             void (*)(command_list* cmd_list, uint32_t first, uint32_t count, const viewport* viewports))
ORVANE_EVENT(bind_scissor_rects, void (*)(command_list* cmd_list, uint32_t first, uint32_t count, const rect* rects))
ORVANE_EVENT(push_constants, void (*)(command_list* cmd_list, uint32_t stages, pipeline_layout layout,
                                      uint32_t layout_param, uint32_t first, uint32_t count, const void* values))
ORVANE_EVENT(push_descriptors, void (*)(command_list* cmd_list, uint32_t stages, pipeline_layout layout,
                                        uint32_t layout_param, const descriptor_table_update& update))
ORVANE_EVENT(bind_descriptor_tables, void (*)(command_list* cmd_list, uint32_t stages, pipeline_layout layout,
                                              uint32_t first, uint32_t count, const descriptor_table* tables))
ORVANE_EVENT(bind_index_buffer, void (*)(command_list* cmd_list, resource buffer, uint64_t offset, uint32_t index_size))
ORVANE_EVENT(bind_vertex_buffers, void (*)(command_list* cmd_list, uint32_t first, uint32_t count,
                                           const resource* buffers, const uint64_t* offsets, const uint32_t* strides))
ORVANE_EVENT(bind_stream_output_buffers,
             void (*)(command_list* cmd_list, uint32_t first, uint32_t count, const resource* buffers,
                      const uint64_t* offsets, const uint64_t* max_sizes, const resource* counter_buffers,
                      const uint64_t* counter_offsets))

// ---- Commands: true skips the game's call ----
ORVANE_EVENT(draw, bool (*)(command_list* cmd_list, uint32_t vertex_count, uint32_t instance_count,
                            uint32_t first_vertex, uint32_t first_instance))
ORVANE_EVENT(draw_indexed, bool (*)(command_list* cmd_list, uint32_t index_count, uint32_t instance_count,
                                    uint32_t first_index, int32_t vertex_offset, uint32_t first_instance))
ORVANE_EVENT(dispatch,
             bool (*)(command_list* cmd_list, uint32_t group_count_x, uint32_t group_count_y, uint32_t group_count_z))
ORVANE_EVENT(dispatch_mesh,
             bool (*)(command_list* cmd_list, uint32_t group_count_x, uint32_t group_count_y, uint32_t group_count_z))
ORVANE_EVENT(dispatch_rays,
             bool (*)(command_list* cmd_list, resource raygen, uint64_t raygen_offset, uint64_t raygen_size,
                      resource miss, uint64_t miss_offset, uint64_t miss_size, uint64_t miss_stride, resource hit_group,
                      uint64_t hit_group_offset, uint64_t hit_group_size, uint64_t hit_group_stride, resource callable,
                      uint64_t callable_offset, uint64_t callable_size, uint64_t callable_stride, uint32_t width,
                      uint32_t height, uint32_t depth))
ORVANE_EVENT(draw_or_dispatch_indirect, bool (*)(command_list* cmd_list, indirect_command type, resource buffer,
                                                 uint64_t offset, uint32_t draw_count, uint32_t stride))
ORVANE_EVENT(copy_resource, bool (*)(command_list* cmd_list, resource source, resource dest))
ORVANE_EVENT(copy_buffer_region, bool (*)(command_list* cmd_list, resource source, uint64_t source_offset,
                                          resource dest, uint64_t dest_offset, uint64_t size))
ORVANE_EVENT(copy_buffer_to_texture,
             bool (*)(command_list* cmd_list, resource source, uint64_t source_offset, uint32_t row_length,
                      uint32_t slice_height, resource dest, uint32_t dest_subresource, const subresource_box* dest_box))
ORVANE_EVENT(copy_texture_region, bool (*)(command_list* cmd_list, resource source, uint32_t source_subresource,
                                           const subresource_box* source_box, resource dest, uint32_t dest_subresource,
                                           const subresource_box* dest_box, filter_mode filter))
ORVANE_EVENT(copy_texture_to_buffer, bool (*)(command_list* cmd_list, resource source, uint32_t source_subresource,
                                              const subresource_box* source_box, resource dest, uint64_t dest_offset,
                                              uint32_t row_length, uint32_t slice_height))
ORVANE_EVENT(resolve_texture_region,
             bool (*)(command_list* cmd_list, resource source, uint32_t source_subresource,
                      const subresource_box* source_box, resource dest, uint32_t dest_subresource, uint32_t dest_x,
                      uint32_t dest_y, uint32_t dest_z, format format))
ORVANE_EVENT(clear_depth_stencil_view, bool (*)(command_list* cmd_list, resource_view dsv, const float* depth,
                                                const uint8_t* stencil, uint32_t rect_count, const rect* rects))
ORVANE_EVENT(clear_render_target_view, bool (*)(command_list* cmd_list, resource_view rtv, const float* color,
                                                uint32_t rect_count, const rect* rects))
ORVANE_EVENT(clear_unordered_access_view_uint, bool (*)(command_list* cmd_list, resource_view uav,
                                                        const uint32_t* values, uint32_t rect_count, const rect* rects))
ORVANE_EVENT(clear_unordered_access_view_float, bool (*)(command_list* cmd_list, resource_view uav, const float* values,
                                                         uint32_t rect_count, const rect* rects))
ORVANE_EVENT(generate_mipmaps, bool (*)(command_list* cmd_list, resource_view srv))
ORVANE_EVENT(begin_query, bool (*)(command_list* cmd_list, query_heap heap, query_type type, uint32_t index))
ORVANE_EVENT(end_query, bool (*)(command_list* cmd_list, query_heap heap, query_type type, uint32_t index))
ORVANE_EVENT(copy_query_heap_results, bool (*)(command_list* cmd_list, query_heap heap, query_type type, uint32_t first,
                                               uint32_t count, resource dest, uint64_t dest_offset, uint32_t stride))
ORVANE_EVENT(copy_acceleration_structure, bool (*)(command_list* cmd_list, resource_view source, resource_view dest,
                                                   acceleration_structure_copy_mode mode))
ORVANE_EVENT(build_acceleration_structure,
             bool (*)(command_list* cmd_list, acceleration_structure_type type,
                      acceleration_structure_build_flags flags, uint32_t input_count,
                      const acceleration_structure_build_input* inputs, resource scratch, uint64_t scratch_offset,
                      resource_view source, resource_view dest, acceleration_structure_build_mode mode))
ORVANE_EVENT(query_acceleration_structures,
             bool (*)(command_list* cmd_list, uint32_t count, const resource_view* acceleration_structures,
                      query_heap heap, query_type type, uint32_t first))

// ---- Command lists, queues and presentation ----
ORVANE_EVENT(reset_command_list, void (*)(command_list* cmd_list))
ORVANE_EVENT(close_command_list, void (*)(command_list* cmd_list))
ORVANE_EVENT(execute_command_list, void (*)(command_queue* queue, command_list* cmd_list))
ORVANE_EVENT(execute_secondary_command_list, void (*)(command_list* cmd_list, command_list* secondary_cmd_list))
ORVANE_EVENT(present, void (*)(command_queue* queue, swap_chain* swapchain, const rect* source_rect,
                               const rect* dest_rect, uint32_t dirty_rect_count, const rect* dirty_rects))
ORVANE_EVENT(finish_present, void (*)(command_queue* queue, swap_chain* swapchain))
// true skips the change.
ORVANE_EVENT(set_fullscreen_state, bool (*)(swap_chain* swapchain, bool fullscreen, void* hmonitor))

// ---- The host's own effect runtime ----
ORVANE_EVENT(reshade_present, void (*)(effect_runtime* runtime))
ORVANE_EVENT(reshade_begin_effects,
             void (*)(effect_runtime* runtime, command_list* cmd_list, resource_view rtv, resource_view rtv_srgb))
ORVANE_EVENT(reshade_finish_effects,
             void (*)(effect_runtime* runtime, command_list* cmd_list, resource_view rtv, resource_view rtv_srgb))
ORVANE_EVENT(reshade_reloaded_effects, void (*)(effect_runtime* runtime))
// true skips the change.
ORVANE_EVENT(reshade_set_uniform_value,
             bool (*)(effect_runtime* runtime, effect_uniform_variable variable, const void* data, size_t size))
ORVANE_EVENT(reshade_set_technique_state, bool (*)(effect_runtime* runtime, effect_technique technique, bool enabled))
ORVANE_EVENT(reshade_overlay, void (*)(effect_runtime* runtime))
ORVANE_EVENT(reshade_screenshot, void (*)(effect_runtime* runtime, const char* path))
ORVANE_EVENT(reshade_render_technique, void (*)(effect_runtime* runtime, effect_technique technique,
                                                command_list* cmd_list, resource_view rtv, resource_view rtv_srgb))
ORVANE_EVENT(reshade_set_effects_state, bool (*)(effect_runtime* runtime, bool enabled))
ORVANE_EVENT(reshade_set_current_preset_path, void (*)(effect_runtime* runtime, const char* path))
ORVANE_EVENT(reshade_reorder_techniques, bool (*)(effect_runtime* runtime, size_t count, effect_technique* techniques))
ORVANE_EVENT(reshade_open_overlay, bool (*)(effect_runtime* runtime, bool open, input_source source))
// true skips the host's own widget.
ORVANE_EVENT(reshade_overlay_uniform_variable, bool (*)(effect_runtime* runtime, effect_uniform_variable variable))
ORVANE_EVENT(reshade_overlay_technique, bool (*)(effect_runtime* runtime, effect_technique technique))
#undef ORVANE_EVENT

template <event E>
using event_fn = typename event_traits<E>::fn;

}  // namespace host
