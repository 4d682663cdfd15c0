// Host objects that do the least the interface allows, for whoever plays the
// host (the simulator, the test fakes, the benchmark host): every slot is
// implemented, creation fails with a zero handle, queries answer zero, false,
// null or an empty string, and commands do nothing. Private data keeps
// nothing. An implementer derives from one of these and overrides only what
// it simulates, so a new slot of the interface is written once, here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "host/objects.hpp"

namespace host::null {

namespace detail {
// An empty string where the caller gave room for one, and its size 0.
inline void EmptyString(char* value, std::size_t* size) {
  // The size is tested before the next line overwrites it, since on entry it holds the room in
  // value and on exit the length of the answer. With *size 64 the first byte becomes the
  // terminator; with *size 0 or a null value no byte is touched.
  if (value != nullptr && size != nullptr && *size != 0) value[0] = '\0';
  // A null value with a valid size still gets its 0, so a caller that asks for the length first
  // and allocates afterwards sees an empty result in both steps.
  if (size != nullptr) *size = 0;
}
// Fills an array answer of count elements with zero bytes, which read as 0, false, 0.0f or a zero
// handle. Three uint32_t values clear 12 bytes. T has to be a type for which raw zero bytes are a
// proper value.
template <typename T>
void Zero(T* values, std::size_t count) {
  // memset may not be given a null pointer even for zero bytes, hence the tests. The cast to void*
  // keeps GCC from warning about a byte-wise write over a class type such as descriptor_table.
  if (values != nullptr && count != 0) std::memset(static_cast<void*>(values), 0, sizeof(T) * count);
}
// Writes a value-initialised T: 0 for integers, null for pointers, the default member values for a
// record. Handing out back lets a slot of the form T* name(T* out, ...) clear and return in one
// expression.
template <typename T>
T* Clear(T* out) {
  // Null is accepted because several outputs are optional in the interfaces, for instance
  // shared_handle, out_rows and out_wheel_delta, whose default argument is nullptr.
  if (out != nullptr) *out = T{};
  return out;
}
}  // namespace detail

// The api_object slots, on top of any interface.
template <typename Interface>
struct object : Interface {
  // Interface is a template parameter, so one body fills slot 0 of whichever host interface is
  // wrapped. The override keyword, here and below, turns a changed signature in the interface into
  // a compile error instead of a second, unrelated method.
  std::uint64_t get_native() const override { return 0; }
  // The 0 is written so that a caller going straight to the slot gets the same answer as one using
  // the guid wrapper. Declaring this name hides that wrapper of the base, which the using lines
  // below bring back.
  void get_private_data(const std::uint8_t*, std::uint64_t* data) const override {
    if (data != nullptr) *data = 0;
  }
  // A value set here is dropped, so a later read of the same key still gives 0. Code that keeps
  // its state in private data needs an implementer that overrides both methods.
  void set_private_data(const std::uint8_t*, const std::uint64_t) override {}
  using Interface::get_private_data;
  using Interface::set_private_data;
};

// The device_object slot as well.
template <typename Interface>
struct child : object<Interface> {
  // At this point the name device still means host::device, since host::null::device is declared
  // further down. Moving this template below it would change the return type to the null struct,
  // and implementers returning a host::device* would no longer compile.
  device* get_device() override { return nullptr; }
};

// The base is spelled host::device because a bare device would already name the struct being
// declared. It sits on object rather than child, as the device interface has no get_device slot. A
// creation method clears its output and then returns false, so a caller that ignores the result
// still holds a zero handle.
struct device : object<host::device> {
  // Unlike the zero answers around it this names a real API, so code that branches on get_api
  // takes its Direct3D 12 path unless an implementer overrides it.
  device_api get_api() const override { return device_api::d3d12; }
  bool check_capability(device_caps) const override { return false; }
  bool check_format_support(format, std::uint32_t) const override { return false; }
  bool create_sampler(const sampler_desc&, sampler* out) override {
    detail::Clear(out);
    return false;
  }
  void destroy_sampler(sampler) override {}
  // Both outputs are cleared, the optional one included. Default arguments belong to the type a
  // call is made through: via host::device the last argument may be left out, via this struct it
  // has to be passed.
  bool create_resource(const resource_desc&, const subresource_data*, std::uint32_t, resource* out,
                       void** shared_handle) override {
    detail::Clear(shared_handle);
    detail::Clear(out);
    return false;
  }
  void destroy_resource(resource) override {}
  // The slot hands back the caller's own pointer, as the interface demands. This override hides
  // the by-value wrapper of the same name until the using line at the end of the struct makes it
  // visible again.
  resource_desc* get_resource_desc(resource_desc* out, resource) const override { return detail::Clear(out); }
  bool create_resource_view(resource, std::uint32_t, const resource_view_desc&, resource_view* out) override {
    detail::Clear(out);
    return false;
  }
  void destroy_resource_view(resource_view) override {}
  resource* get_resource_from_view(resource* out, resource_view) const override { return detail::Clear(out); }
  resource_view_desc* get_resource_view_desc(resource_view_desc* out, resource_view) const override {
    return detail::Clear(out);
  }
  // T is void* here, so Clear stores a null pointer in the caller's variable. A caller that skips
  // the false result then meets null and not a stale address.
  bool map_buffer_region(resource, std::uint64_t, std::uint64_t, map_access, void** out) override {
    detail::Clear(out);
    return false;
  }
  void unmap_buffer_region(resource) override {}
  bool map_texture_region(resource, std::uint32_t, const subresource_box*, map_access, subresource_data* out) override {
    detail::Clear(out);
    return false;
  }
  void unmap_texture_region(resource, std::uint32_t) override {}
  void update_buffer_region(const void*, resource, std::uint64_t, std::uint64_t) override {}
  void update_texture_region(const subresource_data&, resource, std::uint32_t, const subresource_box*) override {}
  bool create_pipeline(pipeline_layout, std::uint32_t, const pipeline_subobject*, pipeline* out) override {
    detail::Clear(out);
    return false;
  }
  void destroy_pipeline(pipeline) override {}
  bool create_pipeline_layout(std::uint32_t, const pipeline_layout_param*, pipeline_layout* out) override {
    detail::Clear(out);
    return false;
  }
  void destroy_pipeline_layout(pipeline_layout) override {}
  // The output is an array, so Zero covers count handles: with count 4, out[0] to out[3] become
  // zero and what lies behind them stays as it was. Clear would reset just the first.
  bool allocate_descriptor_tables(std::uint32_t count, pipeline_layout, std::uint32_t, descriptor_table* out) override {
    detail::Zero(out, count);
    return false;
  }
  void free_descriptor_tables(std::uint32_t, const descriptor_table*) override {}
  // A zero heap is the interface's sign for "no heap", and the method has no return value to say
  // so; the offset is cleared along with it.
  void get_descriptor_heap_offset(descriptor_table, std::uint32_t, std::uint32_t, descriptor_heap* out_heap,
                                  std::uint32_t* out_offset) const override {
    detail::Clear(out_heap);
    detail::Clear(out_offset);
  }
  void copy_descriptor_tables(std::uint32_t, const descriptor_table_copy*) override {}
  void update_descriptor_tables(std::uint32_t, const descriptor_table_update*) override {}
  bool create_query_heap(query_type, std::uint32_t, query_heap* out) override {
    detail::Clear(out);
    return false;
  }
  void destroy_query_heap(query_heap) override {}
  // The results buffer is left as it was, since false alone reports the failure. A caller must not
  // read the buffer after false.
  bool get_query_heap_results(query_heap, std::uint32_t, std::uint32_t, void*, std::uint32_t) override { return false; }
  void set_resource_name(resource, const char*) override {}
  void set_resource_view_name(resource_view, const char*) override {}
  bool create_fence(std::uint64_t, fence_flags, fence* out, void** shared_handle) override {
    detail::Clear(shared_handle);
    detail::Clear(out);
    return false;
  }
  void destroy_fence(fence) override {}
  // With 0 as the answer, a poll for a completed value of 1 or more does not end by itself; an
  // implementer that simulates fences overrides this together with wait and signal.
  std::uint64_t get_completed_fence_value(fence) const override { return 0; }
  // Returns at once whatever timeout is passed, UINT64_MAX included.
  bool wait(fence, std::uint64_t, std::uint64_t) override { return false; }
  bool signal(fence, std::uint64_t) override { return false; }
  // The property decides what data points to, and that type is not known here, so the storage
  // stays untouched and false is the whole answer.
  bool get_property(device_properties, void*) const override { return false; }
  std::uint64_t get_resource_view_gpu_address(resource_view) const override { return 0; }
  void get_acceleration_structure_size(acceleration_structure_type, acceleration_structure_build_flags, std::uint32_t,
                                       const acceleration_structure_build_input*, std::uint64_t* out_size,
                                       std::uint64_t* out_build_scratch_size,
                                       std::uint64_t* out_update_scratch_size) const override {
    detail::Clear(out_size);
    detail::Clear(out_build_scratch_size);
    detail::Clear(out_update_scratch_size);
  }
  bool get_pipeline_shader_group_handles(pipeline, std::uint32_t, std::uint32_t, void*) override { return false; }

  using host::device::get_resource_desc;
  using host::device::get_resource_from_view;
  using host::device::get_resource_view_desc;
};

// Records nothing and checks nothing: arrays are not read, and begin and end calls need not pair
// up. An implementer that counts draws, say, overrides draw and draw_indexed and inherits the
// rest. No method forwards to another, so an override of one has no effect on its neighbours.
struct command_list : child<host::command_list> {
  void barrier(std::uint32_t, const resource*, const std::uint32_t*, const std::uint32_t*) override {}
  void begin_render_pass(std::uint32_t, const render_pass_render_target_desc*,
                         const render_pass_depth_stencil_desc*) override {}
  void end_render_pass() override {}
  void bind_render_targets_and_depth_stencil(std::uint32_t, const resource_view*, resource_view) override {}
  void bind_pipeline(std::uint32_t, pipeline) override {}
  void bind_pipeline_states(std::uint32_t, const std::uint32_t*, const std::uint32_t*) override {}
  void bind_viewports(std::uint32_t, std::uint32_t, const viewport*) override {}
  void bind_scissor_rects(std::uint32_t, std::uint32_t, const rect*) override {}
  void push_constants(std::uint32_t, pipeline_layout, std::uint32_t, std::uint32_t, std::uint32_t,
                      const void*) override {}
  void push_descriptors(std::uint32_t, pipeline_layout, std::uint32_t, const descriptor_table_update&) override {}
  void bind_descriptor_tables(std::uint32_t, pipeline_layout, std::uint32_t, std::uint32_t,
                              const descriptor_table*) override {}
  void bind_index_buffer(resource, std::uint64_t, std::uint32_t) override {}
  void bind_vertex_buffers(std::uint32_t, std::uint32_t, const resource*, const std::uint64_t*,
                           const std::uint32_t*) override {}
  void bind_stream_output_buffers(std::uint32_t, std::uint32_t, const resource*, const std::uint64_t*,
                                  const std::uint64_t*, const resource*, const std::uint64_t*) override {}
  void draw(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) override {}
  void draw_indexed(std::uint32_t, std::uint32_t, std::uint32_t, std::int32_t, std::uint32_t) override {}
  void dispatch(std::uint32_t, std::uint32_t, std::uint32_t) override {}
  // Does not expand into draw calls: an implementer counting draws by overriding draw sees nothing
  // of the indirect ones.
  void draw_or_dispatch_indirect(indirect_command, resource, std::uint64_t, std::uint32_t, std::uint32_t) override {}
  void copy_resource(resource, resource) override {}
  void copy_buffer_region(resource, std::uint64_t, resource, std::uint64_t, std::uint64_t) override {}
  void copy_buffer_to_texture(resource, std::uint64_t, std::uint32_t, std::uint32_t, resource, std::uint32_t,
                              const subresource_box*) override {}
  void copy_texture_region(resource, std::uint32_t, const subresource_box*, resource, std::uint32_t,
                           const subresource_box*, filter_mode) override {}
  void copy_texture_to_buffer(resource, std::uint32_t, const subresource_box*, resource, std::uint64_t, std::uint32_t,
                              std::uint32_t) override {}
  void resolve_texture_region(resource, std::uint32_t, const subresource_box*, resource, std::uint32_t, std::uint32_t,
                              std::uint32_t, std::uint32_t, format) override {}
  void clear_depth_stencil_view(resource_view, const float*, const std::uint8_t*, std::uint32_t, const rect*) override {
  }
  void clear_render_target_view(resource_view, const float*, std::uint32_t, const rect*) override {}
  void clear_unordered_access_view_uint(resource_view, const std::uint32_t*, std::uint32_t, const rect*) override {}
  void clear_unordered_access_view_float(resource_view, const float*, std::uint32_t, const rect*) override {}
  void generate_mipmaps(resource_view) override {}
  void begin_query(query_heap, query_type, std::uint32_t) override {}
  void end_query(query_heap, query_type, std::uint32_t) override {}
  void copy_query_heap_results(query_heap, query_type, std::uint32_t, std::uint32_t, resource, std::uint64_t,
                               std::uint32_t) override {}
  void begin_debug_event(const char*, const float*) override {}
  void end_debug_event() override {}
  void insert_debug_marker(const char*, const float*) override {}
  void dispatch_mesh(std::uint32_t, std::uint32_t, std::uint32_t) override {}
  void dispatch_rays(resource, std::uint64_t, std::uint64_t, resource, std::uint64_t, std::uint64_t, std::uint64_t,
                     resource, std::uint64_t, std::uint64_t, std::uint64_t, resource, std::uint64_t, std::uint64_t,
                     std::uint64_t, std::uint32_t, std::uint32_t, std::uint32_t) override {}
  void copy_acceleration_structure(resource_view, resource_view, acceleration_structure_copy_mode) override {}
  void build_acceleration_structure(acceleration_structure_type, acceleration_structure_build_flags, std::uint32_t,
                                    const acceleration_structure_build_input*, resource, std::uint64_t, resource_view,
                                    resource_view, acceleration_structure_build_mode) override {}
  void query_acceleration_structures(std::uint32_t, const resource_view*, query_heap, query_type,
                                     std::uint32_t) override {}
  // Same signature as the device's method of this name, yet a separate slot; overriding one leaves
  // the other doing nothing.
  void update_buffer_region(const void*, resource, std::uint64_t, std::uint64_t) override {}
  void update_texture_region(const subresource_data&, resource, std::uint32_t, const subresource_box*) override {}
};

struct command_queue : child<host::command_queue> {
  command_queue_type get_type() const override { return command_queue_type::graphics; }
  void wait_idle() const override {}
  void flush_immediate_command_list() const override {}
  // The qualified name is needed because a bare command_list would mean the null struct above, and
  // the return type would then be narrower than the interface's. Null is an answer the interface
  // already allows, so callers have to test for it.
  host::command_list* get_immediate_command_list() override { return nullptr; }
  void begin_debug_event(const char*, const float*) override {}
  void end_debug_event() override {}
  void insert_debug_marker(const char*, const float*) override {}
  bool wait(fence, std::uint64_t) override { return false; }
  bool signal(fence, std::uint64_t) override { return false; }
  // A caller that divides ticks by the frequency has to check for this 0 first, or an implementer
  // has to supply a rate.
  std::uint64_t get_timestamp_frequency() const override { return 0; }
};

// Answers as a chain without buffers: the count is 0, so a loop over the back buffers does not
// run, and asking for one by index yields a zero resource.
struct swap_chain : child<host::swap_chain> {
  void* get_hwnd() const override { return nullptr; }
  resource* get_back_buffer(resource* out, std::uint32_t) override { return detail::Clear(out); }
  std::uint32_t get_back_buffer_count() const override { return 0; }
  // Index 0 is reported even with a count of 0, so the usual relation of index below count does
  // not hold until an implementer overrides both.
  std::uint32_t get_current_back_buffer_index() const override { return 0; }
  bool check_color_space_support(color_space) const override { return false; }
  color_space get_color_space() const override { return color_space::unknown; }

  using host::swap_chain::get_back_buffer;
};

// Reads and writes are not connected: a uniform value, definition, preset path or technique state
// that is set is dropped, and the matching getter keeps giving its empty answer. A simulation of
// one feature therefore overrides the setter and the getter together.
struct effect_runtime : child<host::effect_runtime> {
  void* get_hwnd() const override { return nullptr; }
  resource* get_back_buffer(resource* out, std::uint32_t) override { return detail::Clear(out); }
  std::uint32_t get_back_buffer_count() const override { return 0; }
  std::uint32_t get_current_back_buffer_index() const override { return 0; }
  host::command_queue* get_command_queue() override { return nullptr; }
  void render_effects(host::command_list*, resource_view, resource_view) override {}
  bool capture_screenshot(void*) override { return false; }
  void get_screenshot_width_and_height(std::uint32_t* out_width, std::uint32_t* out_height) const override {
    detail::Clear(out_width);
    detail::Clear(out_height);
  }
  // Down, pressed and released are all false at once, which describes a key at rest: neither held
  // nor changed.
  bool is_key_down(std::uint32_t) const override { return false; }
  bool is_key_pressed(std::uint32_t) const override { return false; }
  bool is_key_released(std::uint32_t) const override { return false; }
  bool is_mouse_button_down(std::uint32_t) const override { return false; }
  bool is_mouse_button_pressed(std::uint32_t) const override { return false; }
  bool is_mouse_button_released(std::uint32_t) const override { return false; }
  // The void result leaves no way to tell "no mouse" from a cursor at 0, 0 with the wheel at rest.
  void get_mouse_cursor_position(std::uint32_t* out_x, std::uint32_t* out_y,
                                 std::int16_t* out_wheel_delta) const override {
    detail::Clear(out_x);
    detail::Clear(out_y);
    detail::Clear(out_wheel_delta);
  }

  // The callback is not called, which is what an empty list looks like to the caller. Its first
  // parameter is written host::effect_runtime because inside this struct the bare name is the null
  // struct, and the function pointer type has to match the interface exactly.
  void enumerate_uniform_variables(const char*, void (*)(host::effect_runtime*, effect_uniform_variable, void*),
                                   void*) override {}
  effect_uniform_variable* find_uniform_variable(effect_uniform_variable* out, const char*,
                                                 const char*) const override {
    return detail::Clear(out);
  }
  void get_uniform_variable_type(effect_uniform_variable, format* out_base_type, std::uint32_t* out_rows,
                                 std::uint32_t* out_columns, std::uint32_t* out_array_length) const override {
    detail::Clear(out_base_type);
    detail::Clear(out_rows);
    detail::Clear(out_columns);
    detail::Clear(out_array_length);
  }
  void get_uniform_variable_name(effect_uniform_variable, char* name, std::size_t* size) const override {
    detail::EmptyString(name, size);
  }
  // The bool, float, int and uint annotation getters leave the caller's values alone and report
  // false, so a default placed there before the call survives. The string getter below does clear
  // its output.
  bool get_annotation_bool_from_uniform_variable(effect_uniform_variable, const char*, bool*, std::size_t,
                                                 std::size_t) const override {
    return false;
  }
  bool get_annotation_float_from_uniform_variable(effect_uniform_variable, const char*, float*, std::size_t,
                                                  std::size_t) const override {
    return false;
  }
  bool get_annotation_int_from_uniform_variable(effect_uniform_variable, const char*, std::int32_t*, std::size_t,
                                                std::size_t) const override {
    return false;
  }
  bool get_annotation_uint_from_uniform_variable(effect_uniform_variable, const char*, std::uint32_t*, std::size_t,
                                                 std::size_t) const override {
    return false;
  }
  bool get_annotation_string_from_uniform_variable(effect_uniform_variable, const char*, char* value,
                                                   std::size_t* size) const override {
    detail::EmptyString(value, size);
    return false;
  }
  // No bool result exists here to report failure, so the values themselves have to be defined:
  // count elements become false. array_index plays no part because each element gets the same
  // answer.
  void get_uniform_value_bool(effect_uniform_variable, bool* values, std::size_t count, std::size_t) const override {
    detail::Zero(values, count);
  }
  void get_uniform_value_float(effect_uniform_variable, float* values, std::size_t count, std::size_t) const override {
    detail::Zero(values, count);
  }
  void get_uniform_value_int(effect_uniform_variable, std::int32_t* values, std::size_t count,
                             std::size_t) const override {
    detail::Zero(values, count);
  }
  void get_uniform_value_uint(effect_uniform_variable, std::uint32_t* values, std::size_t count,
                              std::size_t) const override {
    detail::Zero(values, count);
  }
  void set_uniform_value_bool(effect_uniform_variable, const bool*, std::size_t, std::size_t) override {}
  void set_uniform_value_float(effect_uniform_variable, const float*, std::size_t, std::size_t) override {}
  void set_uniform_value_int(effect_uniform_variable, const std::int32_t*, std::size_t, std::size_t) override {}
  void set_uniform_value_uint(effect_uniform_variable, const std::uint32_t*, std::size_t, std::size_t) override {}

  void enumerate_texture_variables(const char*, void (*)(host::effect_runtime*, effect_texture_variable, void*),
                                   void*) override {}
  effect_texture_variable* find_texture_variable(effect_texture_variable* out, const char*,
                                                 const char*) const override {
    return detail::Clear(out);
  }
  void get_texture_variable_name(effect_texture_variable, char* name, std::size_t* size) const override {
    detail::EmptyString(name, size);
  }
  bool get_annotation_bool_from_texture_variable(effect_texture_variable, const char*, bool*, std::size_t,
                                                 std::size_t) const override {
    return false;
  }
  bool get_annotation_float_from_texture_variable(effect_texture_variable, const char*, float*, std::size_t,
                                                  std::size_t) const override {
    return false;
  }
  bool get_annotation_int_from_texture_variable(effect_texture_variable, const char*, std::int32_t*, std::size_t,
                                                std::size_t) const override {
    return false;
  }
  bool get_annotation_uint_from_texture_variable(effect_texture_variable, const char*, std::uint32_t*, std::size_t,
                                                 std::size_t) const override {
    return false;
  }
  bool get_annotation_string_from_texture_variable(effect_texture_variable, const char*, char* value,
                                                   std::size_t* size) const override {
    detail::EmptyString(value, size);
    return false;
  }
  void update_texture(effect_texture_variable, const std::uint32_t, const std::uint32_t, const void*) override {}
  void get_texture_binding(effect_texture_variable, resource_view* out_srv,
                           resource_view* out_srv_srgb) const override {
    detail::Clear(out_srv);
    detail::Clear(out_srv_srgb);
  }
  void update_texture_bindings(const char*, resource_view, resource_view) override {}

  void enumerate_techniques(const char*, void (*)(host::effect_runtime*, effect_technique, void*), void*) override {}
  // Not const, unlike the two variable lookups, because the interface declares it so; adding const
  // would make it a different method and fail on override.
  effect_technique* find_technique(effect_technique* out, const char*, const char*) override {
    return detail::Clear(out);
  }
  void get_technique_name(effect_technique, char* name, std::size_t* size) const override {
    detail::EmptyString(name, size);
  }
  bool get_annotation_bool_from_technique(effect_technique, const char*, bool*, std::size_t,
                                          std::size_t) const override {
    return false;
  }
  bool get_annotation_float_from_technique(effect_technique, const char*, float*, std::size_t,
                                           std::size_t) const override {
    return false;
  }
  bool get_annotation_int_from_technique(effect_technique, const char*, std::int32_t*, std::size_t,
                                         std::size_t) const override {
    return false;
  }
  bool get_annotation_uint_from_technique(effect_technique, const char*, std::uint32_t*, std::size_t,
                                          std::size_t) const override {
    return false;
  }
  bool get_annotation_string_from_technique(effect_technique, const char*, char* value,
                                            std::size_t* size) const override {
    detail::EmptyString(value, size);
    return false;
  }
  bool get_technique_state(effect_technique) const override { return false; }
  void set_technique_state(effect_technique, bool) override {}
  // An empty value with false means "not defined"; a definition without text would be an empty
  // value with true, so an implementer has to keep the two apart.
  bool get_preprocessor_definition(const char*, char* value, std::size_t* size) const override {
    detail::EmptyString(value, size);
    return false;
  }
  void set_preprocessor_definition(const char*, const char*) override {}
  void render_technique(effect_technique, host::command_list*, resource_view, resource_view) override {}
  bool get_effects_state() const override { return false; }
  void set_effects_state(bool) override {}
  void get_current_preset_path(char* path, std::size_t* size) const override { detail::EmptyString(path, size); }
  void set_current_preset_path(const char*) override {}
  void reorder_techniques(std::size_t, const effect_technique*) override {}
  void block_input_next_frame() override {}
  std::uint32_t last_key_pressed() const override { return 0; }
  std::uint32_t last_key_released() const override { return 0; }
  void get_uniform_variable_effect_name(effect_uniform_variable, char* name, std::size_t* size) const override {
    detail::EmptyString(name, size);
  }
  void get_texture_variable_effect_name(effect_texture_variable, char* name, std::size_t* size) const override {
    detail::EmptyString(name, size);
  }
  void get_technique_effect_name(effect_technique, char* name, std::size_t* size) const override {
    detail::EmptyString(name, size);
  }
  void save_current_preset() const override {}
  // Ignores the effect name and so answers like the general getter above. The two do not call each
  // other, so a simulation overrides both.
  bool get_preprocessor_definition_for_effect(const char*, const char*, char* value, std::size_t* size) const override {
    detail::EmptyString(value, size);
    return false;
  }
  void set_preprocessor_definition_for_effect(const char*, const char*, const char*) override {}
  // False for opening and closing alike, as there is no overlay state to change.
  bool open_overlay(bool, input_source) override { return false; }
  void set_color_space(color_space) override {}
  void reset_uniform_value(effect_uniform_variable) override {}
  void reload_effect_next_frame(const char*) override {}
  void export_current_preset(const char*) const override {}
  void save_screenshot(const char*) override {}

  using host::effect_runtime::find_technique;
  using host::effect_runtime::find_texture_variable;
  using host::effect_runtime::find_uniform_variable;
  using host::effect_runtime::get_back_buffer;
};

}  // namespace host::null
