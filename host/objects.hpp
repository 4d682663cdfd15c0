// The host's objects as an add-on sees them: abstract interfaces whose methods
// the host implements. Calls an add-on makes through them raise no events.
//
// The host is built with MSVC and calls through these vftables; we are built
// with GCC. The two agree on a slot only under these rules, which every
// declaration below follows:
//   - every virtual method of an interface is declared, in the host's order,
//     so each lands at the host's slot (a slot nobody calls still counts);
//   - no virtual destructor (GCC would add two slots, MSVC one) and no two
//     virtual methods of one name (MSVC would reorder them);
//   - a virtual method that returns a class by value (handles included) is
//     declared `T* name(T* out, ...)`: MSVC passes the result address right
//     after `this` and returns it, which GCC does for that spelling only. Call
//     sites use the non-virtual inline wrapper of the same name that returns
//     by value; wrappers take no slot;
//   - every parameter is declared, trailing ones included, and defaults are
//     the host's (the caller materialises them);
//   - never ask a host object for its dynamic type (no dynamic_cast, typeid).
//
// Names of ours that differ from the host's (every other interface, method,
// record, field and enumerator name is the host's):
//   interfaces    swap_chain                      host: swapchain
//   events.hpp    event                           host: addon_event
//                 event_traits<E>::fn             host: addon_event_traits<E>::decl
//                 event_fn<E>                     alias of event_traits<E>::fn
//                 kMaxEventId (128, ours)         host: addon_event::max (101, host build only)
//   exports.hpp   log_level                       host: log::level
//                 exports::X (function types)     the host's export ReShadeX
//                 imgui::function_table           host: imgui_function_table
//   types.hpp     shader_stage, pipeline_stage,   host: enums of those names; ours are namespaces
//                 resource_usage, resource_flags  of uint32_t constants (same names and values),
//                                                 and fields/parameters of those types uint32_t
//                 descriptor_table_desc,          host: the unnamed structs of the
//                 descriptor_table_with_static_   pipeline_layout_param members descriptor_table
//                 samplers_desc                   and descriptor_table_with_static_samplers
//                 shader_desc::spec_constants,    host: the three specialisation-constant fields
//                 ::spec_constant_ids,            (count, ids, values), whose names carry no ABI
//                 ::spec_constant_values          meaning; the checker calls them sc_*
//                 resource_desc::texture.format,  host: format; uint32_t here
//                 resource_view_desc::format
//                 bind_pipeline_states states     host: const dynamic_state*; const uint32_t* here
//                 guid (our key record)           host: const uint8_t* to the key's 16 bytes
// Ours alone, no host counterpart: module_handle, overlay_callback, kAddonApiVersion (exports.hpp).
// Non-virtual helpers of ours (no slot): api_object::get_private_data(const guid&),
// api_object::set_private_data(const guid&, uint64_t), device::get_resource_desc(resource),
// device::get_resource_from_view(resource_view), device::get_resource_view_desc(resource_view),
// swap_chain::get_back_buffer(uint32_t), effect_runtime::get_back_buffer(uint32_t),
// effect_runtime::find_uniform_variable(const char*, const char*),
// effect_runtime::find_texture_variable(const char*, const char*),
// effect_runtime::find_technique(const char*, const char*).
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/types.hpp"

namespace host {

// device_object returns a device* before device itself is defined, so the name has to be
// introduced here; a pointer needs no more than that.
struct device;
struct command_list;
struct command_queue;
struct effect_runtime;

// ---- api_object: slots 0-2 ------------------------------------------------------------
// Every host object carries private data: 64-bit values under 16-byte keys.
struct api_object {
  // Declared first in the root of the hierarchy, which puts it at slot 0 of each host object. The
  // answer is a plain integer, so the caller has to know which native type to cast it to.
  virtual uint64_t get_native() const = 0;
  // The wrapper below starts *data from 0, so an unset key reads as 0
  // whatever the host leaves in it.
  virtual void get_private_data(const uint8_t* guid, uint64_t* data) const = 0;
  // Because 0 removes the entry, a stored 0 and an absent key look alike to a reader: the wrapper
  // gives 0 for both. To mark a key as present, store a non-zero value. The const on data is not
  // part of the method's type.
  virtual void set_private_data(const uint8_t* guid, const uint64_t data) = 0;  // 0 removes it

  // 0 when unset.
  uint64_t get_private_data(const host::guid& key) const {
    uint64_t value = 0;
    // key.bytes() supplies the pointer to the 16 key bytes, and two arguments select the virtual
    // overload, so the wrapper does not call itself.
    get_private_data(key.bytes(), &value);
    return value;
  }
  // Both overloads take two arguments here; the pointer from bytes() is what picks the virtual
  // one. Passing key itself would recurse.
  void set_private_data(const host::guid& key, uint64_t value) { set_private_data(key.bytes(), value); }

 protected:
  // Protected and non-virtual: deleting a host object through an interface pointer does not
  // compile, while an object of an implementing class can still live on the stack or as a member,
  // because derived classes may reach this destructor. The same holds for the destructors of the
  // interfaces below.
  ~api_object() = default;
};

// ---- device_object: slot 3 -----------------------------------------------------------
// What a device owns (command lists, queues, swap chains, effect runtimes).
struct device_object : api_object {
  // New virtual methods follow those of the base, so this is slot 3 and whatever derives from
  // device_object starts its own at slot 4. device has get_api at slot 3, which is why it must not
  // derive from this struct.
  virtual device* get_device() = 0;

 protected:
  ~device_object() = default;
};

// ---- device: slots 3-43 (derives from api_object, not device_object) ------------------
struct device : api_object {
  // With three inherited slots, 0 to 2, the first method here lands at 3. The numbers in the
  // comments are for checking by eye: a method inserted in the middle shifts each slot after it,
  // and calls would then reach a different host function.
  virtual device_api get_api() const = 0;                                      // 3
  virtual bool check_capability(device_caps capability) const = 0;             // 4
  // The parameter named format hides the type from there to the end of this declaration, which
  // works as long as no later parameter needs the type. The same spelling recurs with sampler,
  // resource, pipeline, fence and color_space.
  virtual bool check_format_support(format format, uint32_t usage) const = 0;  // 5, resource_usage

  // Success and handle travel separately: the bool is the return value, the new object goes
  // through an output pointer. Each create method of this struct has a destroy counterpart that
  // takes the handle by value.
  virtual bool create_sampler(const sampler_desc& desc, sampler* out_sampler) = 0;  // 6
  virtual void destroy_sampler(sampler sampler) = 0;                                // 7

  // 8: false and *out_resource zero on failure.
  virtual bool create_resource(const resource_desc& desc, const subresource_data* initial_data, uint32_t initial_state,
                               resource* out_resource, void** shared_handle = nullptr) = 0;
  virtual void destroy_resource(resource resource) = 0;                                       // 9
  virtual resource_desc* get_resource_desc(resource_desc* out, resource resource) const = 0;  // 10

  virtual bool create_resource_view(resource resource, uint32_t usage_type, const resource_view_desc& desc,
                                    resource_view* out_view) = 0;                                             // 11
  virtual void destroy_resource_view(resource_view view) = 0;                                                 // 12
  virtual resource* get_resource_from_view(resource* out, resource_view view) const = 0;                      // 13
  virtual resource_view_desc* get_resource_view_desc(resource_view_desc* out, resource_view view) const = 0;  // 14

  // unmap_buffer_region takes the resource and no range, so offset and size matter at mapping time
  // alone. After the unmap the pointer in *out_data must no longer be used.
  virtual bool map_buffer_region(resource resource, uint64_t offset, uint64_t size, map_access access,
                                 void** out_data) = 0;      // 15
  virtual void unmap_buffer_region(resource resource) = 0;  // 16
  // Maps one subresource, and the unmap names the same one, so two subresources of a texture are
  // opened and closed independently. The answer is a record, not a bare pointer, since a texture's
  // rows may lie further apart in memory than their visible width.
  virtual bool map_texture_region(resource resource, uint32_t subresource, const subresource_box* box,
                                  map_access access, subresource_data* out_data) = 0;  // 17
  virtual void unmap_texture_region(resource resource, uint32_t subresource) = 0;      // 18
  // Takes the data pointer first and the destination after it. command_list has a method with the
  // same signature at slot 44; the two belong to separate interfaces, so neither stands in for the
  // other.
  virtual void update_buffer_region(const void* data, resource dest, uint64_t dest_offset,
                                    uint64_t size) = 0;  // 19
  virtual void update_texture_region(const subresource_data& data, resource dest, uint32_t dest_subresource,
                                     const subresource_box* dest_box = nullptr) = 0;  // 20

  virtual bool create_pipeline(pipeline_layout layout, uint32_t subobject_count, const pipeline_subobject* subobjects,
                               pipeline* out_pipeline) = 0;  // 21
  virtual void destroy_pipeline(pipeline pipeline) = 0;      // 22
  virtual bool create_pipeline_layout(uint32_t param_count, const pipeline_layout_param* params,
                                      pipeline_layout* out_layout) = 0;  // 23
  virtual void destroy_pipeline_layout(pipeline_layout layout) = 0;      // 24

  // The count tables are made for the same parameter of the layout, number param. out_tables needs
  // room for count handles: a call with count 3 fills out_tables[0] to out_tables[2].
  virtual bool allocate_descriptor_tables(uint32_t count, pipeline_layout layout, uint32_t param,
                                          descriptor_table* out_tables) = 0;                // 25
  virtual void free_descriptor_tables(uint32_t count, const descriptor_table* tables) = 0;  // 26
  // 27: answers nothing. Callers start *out_heap from 0 and take a heap that
  // is still 0 afterwards as "no heap".
  virtual void get_descriptor_heap_offset(descriptor_table table, uint32_t binding, uint32_t array_offset,
                                          descriptor_heap* out_heap, uint32_t* out_offset) const = 0;
  virtual void copy_descriptor_tables(uint32_t count, const descriptor_table_copy* copies) = 0;       // 28
  virtual void update_descriptor_tables(uint32_t count, const descriptor_table_update* updates) = 0;  // 29

  // count fixes how many queries the heap holds; begin_query, end_query and the result calls
  // address them by index from 0 to count - 1.
  virtual bool create_query_heap(query_type type, uint32_t count, query_heap* out_heap) = 0;  // 30
  virtual void destroy_query_heap(query_heap heap) = 0;                                       // 31
  // Results lie stride bytes apart. With first 2, count 3 and stride 8, queries 2, 3 and 4 go to
  // byte offsets 0, 8 and 16, so 8-byte results need a buffer of 24 bytes. The method has no
  // parameter for the buffer's size and cannot check it.
  virtual bool get_query_heap_results(query_heap heap, uint32_t first, uint32_t count, void* results,
                                      uint32_t stride) = 0;  // 32

  virtual void set_resource_name(resource resource, const char* name) = 0;        // 33
  virtual void set_resource_view_name(resource_view view, const char* name) = 0;  // 34

  virtual bool create_fence(uint64_t initial_value, fence_flags flags, fence* out_fence,
                            void** shared_handle = nullptr) = 0;                      // 35
  virtual void destroy_fence(fence fence) = 0;                                        // 36
  virtual uint64_t get_completed_fence_value(fence fence) const = 0;                  // 37
  // Blocks the calling thread, in contrast to the queue's wait. The default timeout is the largest
  // 64-bit value, in effect no limit; pass a finite one where a fence may stay unsignalled, and
  // check the bool.
  virtual bool wait(fence fence, uint64_t value, uint64_t timeout = UINT64_MAX) = 0;  // 38
  virtual bool signal(fence fence, uint64_t value) = 0;                               // 39

  // data is untyped and its size is not passed, so the caller has to provide storage of the type
  // that goes with the property; too small a variable would be overrun.
  virtual bool get_property(device_properties property, void* data) const = 0;   // 40
  virtual uint64_t get_resource_view_gpu_address(resource_view view) const = 0;  // 41
  // The sizes are needed before build_acceleration_structure on a command list: out_size for the
  // destination, the other two for the scratch buffer of a fresh build or of an update. inputs
  // should describe the same geometry as the later build.
  virtual void get_acceleration_structure_size(acceleration_structure_type type,
                                               acceleration_structure_build_flags flags, uint32_t input_count,
                                               const acceleration_structure_build_input* inputs, uint64_t* out_size,
                                               uint64_t* out_build_scratch_size,
                                               uint64_t* out_update_scratch_size) const = 0;  // 42
  virtual bool get_pipeline_shader_group_handles(pipeline pipeline, uint32_t first, uint32_t count,
                                                 void* out_handles) = 0;  // 43

  // One argument selects this wrapper and two select the slot, so the inner call is not a
  // recursion. The pointer the slot returns is ignored, as it is the address of desc passed in.
  resource_desc get_resource_desc(resource handle) const {
    resource_desc desc;
    get_resource_desc(&desc, handle);
    return desc;
  }
  // result starts as a zero handle, so a host that leaves it untouched still yields "no resource"
  // instead of a random value.
  resource get_resource_from_view(resource_view view) const {
    resource result{};
    get_resource_from_view(&result, view);
    return result;
  }
  resource_view_desc get_resource_view_desc(resource_view view) const {
    resource_view_desc desc;
    get_resource_view_desc(&desc, view);
    return desc;
  }

 protected:
  ~device() = default;
};

// ---- command_list: slots 4-45 ----------------------------------------------------------
struct command_list : device_object {
  // The three arrays run in parallel: for count 2, resources[1] goes from old_states[1] to
  // new_states[1]. Each must hold count elements.
  virtual void barrier(uint32_t count, const resource* resources, const uint32_t* old_states,
                       const uint32_t* new_states) = 0;  // 4, resource_usage values
  virtual void begin_render_pass(uint32_t count, const render_pass_render_target_desc* rts,
                                 const render_pass_depth_stencil_desc* ds = nullptr) = 0;  // 5
  virtual void end_render_pass() = 0;                                                      // 6
  virtual void bind_render_targets_and_depth_stencil(uint32_t count, const resource_view* rtvs,
                                                     resource_view dsv = {}) = 0;  // 7
  virtual void bind_pipeline(uint32_t stages, pipeline pipeline) = 0;              // 8, pipeline_stage mask
  // states[i] names a setting and values[i] gives its new value as 32 raw bits, whatever the type
  // of the setting. Both arrays hold count entries.
  virtual void bind_pipeline_states(uint32_t count, const uint32_t* states,
                                    const uint32_t* values) = 0;  // 9, dynamic_state values
  // first is the slot that viewports[0] belongs to: with first 1 and count 2, the two array
  // entries go to slots 1 and 2. The scissor rectangles below are numbered the same way.
  virtual void bind_viewports(uint32_t first, uint32_t count, const viewport* viewports) = 0;  // 10
  virtual void bind_scissor_rects(uint32_t first, uint32_t count, const rect* rects) = 0;      // 11
  // 12-14: shader_stage masks.
  virtual void push_constants(uint32_t stages, pipeline_layout layout, uint32_t param, uint32_t first, uint32_t count,
                              const void* values) = 0;
  virtual void push_descriptors(uint32_t stages, pipeline_layout layout, uint32_t param,
                                const descriptor_table_update& update) = 0;
  // Here first is a layout parameter number and not a place within a table: with first 2 and count
  // 2, tables[0] goes to parameter 2 and tables[1] to parameter 3.
  virtual void bind_descriptor_tables(uint32_t stages, pipeline_layout layout, uint32_t first, uint32_t count,
                                      const descriptor_table* tables) = 0;
  // index_size counts bytes per index, 2 for 16-bit and 4 for 32-bit indices. offset is in bytes
  // as well.
  virtual void bind_index_buffer(resource buffer, uint64_t offset, uint32_t index_size) = 0;  // 15
  virtual void bind_vertex_buffers(uint32_t first, uint32_t count, const resource* buffers, const uint64_t* offsets,
                                   const uint32_t* strides) = 0;  // 16
  virtual void bind_stream_output_buffers(uint32_t first, uint32_t count, const resource* buffers,
                                          const uint64_t* offsets, const uint64_t* max_sizes,
                                          const resource* counter_buffers,
                                          const uint64_t* counter_offsets) = 0;  // 17
  virtual void draw(uint32_t vertex_count, uint32_t instance_count, uint32_t first_vertex,
                    uint32_t first_instance) = 0;  // 18
  // vertex_offset is signed and is added to each index read: index 5 with offset -2 fetches vertex
  // 3. It sits between two unsigned numbers, so swapped arguments can compile without complaint.
  virtual void draw_indexed(uint32_t index_count, uint32_t instance_count, uint32_t first_index, int32_t vertex_offset,
                            uint32_t first_instance) = 0;  // 19
  // The arguments count thread groups, not threads: a shader with groups of 8 x 8 x 1 covers 64 x
  // 64 pixels with a dispatch of 8, 8, 1.
  virtual void dispatch(uint32_t group_count_x, uint32_t group_count_y,
                        uint32_t group_count_z) = 0;  // 20
  // The counts come from buffer when the GPU executes the command. Record i is read at offset + i
  // * stride: with offset 64 and stride 16 the third one is at byte 96. type tells which kind of
  // command the records hold.
  virtual void draw_or_dispatch_indirect(indirect_command type, resource buffer, uint64_t offset, uint32_t draw_count,
                                         uint32_t stride) = 0;     // 21
  // The source comes first in the copy methods, the reverse of Direct3D's CopyResource. Both are
  // plain resource handles, so swapped arguments compile and copy in the opposite direction.
  virtual void copy_resource(resource source, resource dest) = 0;  // 22
  virtual void copy_buffer_region(resource source, uint64_t source_offset, resource dest, uint64_t dest_offset,
                                  uint64_t size) = 0;  // 23
  virtual void copy_buffer_to_texture(resource source, uint64_t source_offset, uint32_t row_length,
                                      uint32_t slice_height, resource dest, uint32_t dest_subresource,
                                      const subresource_box* dest_box = nullptr) = 0;  // 24
  // Both boxes have to be written out even when null, as the defaults start at filter. The filter
  // matters when the boxes differ in size; the default takes the nearest texel.
  virtual void copy_texture_region(resource source, uint32_t source_subresource, const subresource_box* source_box,
                                   resource dest, uint32_t dest_subresource, const subresource_box* dest_box,
                                   filter_mode filter = filter_mode::min_mag_mip_point) = 0;  // 25
  virtual void copy_texture_to_buffer(resource source, uint32_t source_subresource, const subresource_box* source_box,
                                      resource dest, uint64_t dest_offset, uint32_t row_length = 0,
                                      uint32_t slice_height = 0) = 0;  // 26
  virtual void resolve_texture_region(resource source, uint32_t source_subresource, const subresource_box* source_box,
                                      resource dest, uint32_t dest_subresource, uint32_t dest_x, uint32_t dest_y,
                                      uint32_t dest_z, format format) = 0;  // 27
  virtual void clear_depth_stencil_view(resource_view dsv, const float* depth, const uint8_t* stencil,
                                        uint32_t rect_count = 0, const rect* rects = nullptr) = 0;  // 28
  // color points to four floats, red, green, blue and alpha. The pointer type does not say so, and
  // a shorter array would be read past its end.
  virtual void clear_render_target_view(resource_view rtv, const float* color, uint32_t rect_count = 0,
                                        const rect* rects = nullptr) = 0;  // 29
  // The uint and float clears have their own names, since one overloaded name would upset the slot
  // order. values points to four components in each, also for a view with fewer channels.
  virtual void clear_unordered_access_view_uint(resource_view uav, const uint32_t* values, uint32_t rect_count = 0,
                                                const rect* rects = nullptr) = 0;  // 30
  virtual void clear_unordered_access_view_float(resource_view uav, const float* values, uint32_t rect_count = 0,
                                                 const rect* rects = nullptr) = 0;  // 31
  virtual void generate_mipmaps(resource_view srv) = 0;                             // 32
  // begin_query and end_query must name the same heap, type and index. A timestamp is a point and
  // not a span, so in Direct3D 12 it uses the end call alone.
  virtual void begin_query(query_heap heap, query_type type, uint32_t index) = 0;   // 33
  virtual void end_query(query_heap heap, query_type type, uint32_t index) = 0;     // 34
  virtual void copy_query_heap_results(query_heap heap, query_type type, uint32_t first, uint32_t count, resource dest,
                                       uint64_t dest_offset, uint32_t stride) = 0;        // 35
  // Regions nest, so each begin needs its own end on the same list; insert_debug_marker is a
  // single point and needs none.
  virtual void begin_debug_event(const char* label, const float* color = nullptr) = 0;    // 36
  virtual void end_debug_event() = 0;                                                     // 37
  virtual void insert_debug_marker(const char* label, const float* color = nullptr) = 0;  // 38
  virtual void dispatch_mesh(uint32_t group_count_x, uint32_t group_count_y,
                             uint32_t group_count_z) = 0;  // 39
  // raygen has an offset and a size but no stride, because one ray generation record is used per
  // call; the miss, hit group and callable tables are indexed and need one. Of the eighteen
  // arguments, fifteen are handles or 64-bit numbers, so a slip in their order is easily missed.
  virtual void dispatch_rays(resource raygen, uint64_t raygen_offset, uint64_t raygen_size, resource miss,
                             uint64_t miss_offset, uint64_t miss_size, uint64_t miss_stride, resource hit_group,
                             uint64_t hit_group_offset, uint64_t hit_group_size, uint64_t hit_group_stride,
                             resource callable, uint64_t callable_offset, uint64_t callable_size,
                             uint64_t callable_stride, uint32_t width, uint32_t height, uint32_t depth) = 0;  // 40
  virtual void copy_acceleration_structure(resource_view source, resource_view dest,
                                           acceleration_structure_copy_mode mode) = 0;  // 41
  virtual void build_acceleration_structure(acceleration_structure_type type, acceleration_structure_build_flags flags,
                                            uint32_t input_count, const acceleration_structure_build_input* inputs,
                                            resource scratch, uint64_t scratch_offset, resource_view source,
                                            resource_view dest,
                                            acceleration_structure_build_mode mode) = 0;  // 42
  // The result for acceleration_structures[i] goes to query first + i of heap, so the heap needs
  // count entries from first on.
  virtual void query_acceleration_structures(uint32_t count, const resource_view* acceleration_structures,
                                             query_heap heap, query_type type, uint32_t first) = 0;  // 43
  virtual void update_buffer_region(const void* data, resource dest, uint64_t dest_offset,
                                    uint64_t size) = 0;  // 44
  virtual void update_texture_region(const subresource_data& data, resource dest, uint32_t dest_subresource,
                                     const subresource_box* dest_box = nullptr) = 0;  // 45

 protected:
  ~command_list() = default;
};

// ---- command_queue: slots 4-13 ---------------------------------------------------------
struct command_queue : device_object {
  virtual command_queue_type get_type() const = 0;         // 4
  virtual void wait_idle() const = 0;                      // 5
  virtual void flush_immediate_command_list() const = 0;   // 6
  virtual command_list* get_immediate_command_list() = 0;  // 7, null where the API has none
  // The three debug methods repeat those of command_list with the same parameters but sit at slots
  // 8 to 10 instead of 36 to 38, so a queue pointer cannot stand in for a list pointer.
  virtual void begin_debug_event(const char* label, const float* color = nullptr) = 0;    // 8
  virtual void end_debug_event() = 0;                                                     // 9
  virtual void insert_debug_marker(const char* label, const float* color = nullptr) = 0;  // 10
  // The queue does the waiting, not the calling thread, which is why there is no timeout as in the
  // device's wait.
  virtual bool wait(fence fence, uint64_t value) = 0;                                     // 11
  virtual bool signal(fence fence, uint64_t value) = 0;                                   // 12
  // Ticks per second, for turning timestamp query results into time: at 25,000,000 a difference of
  // 50,000 ticks is 2 ms.
  virtual uint64_t get_timestamp_frequency() const = 0;                                   // 13

 protected:
  ~command_queue() = default;
};

// ---- swap_chain (the host's swapchain): slots 4-9 -----------------------------------------
struct swap_chain : device_object {
  virtual void* get_hwnd() const = 0;                                         // 4
  virtual resource* get_back_buffer(resource* out, uint32_t index) = 0;       // 5
  virtual uint32_t get_back_buffer_count() const = 0;                         // 6
  virtual uint32_t get_current_back_buffer_index() const = 0;                 // 7
  virtual bool check_color_space_support(color_space color_space) const = 0;  // 8
  virtual color_space get_color_space() const = 0;                            // 9

  // Not const because the slot it calls is not. buffer starts as a zero handle for the case that
  // the host writes nothing.
  resource get_back_buffer(uint32_t index) {
    resource buffer{};
    get_back_buffer(&buffer, index);
    return buffer;
  }

 protected:
  ~swap_chain() = default;
};

// ---- effect_runtime: slots 4-79 --------------------------------------------------------
// Not a swap chain: it derives from device_object and repeats the first four
// swap-chain methods itself; it has no colour-space getter.
struct effect_runtime : device_object {
  // Slots 4 to 7 match those of swap_chain, but slot 8 is get_command_queue here and
  // check_color_space_support there. A cast between the two would seem to work for four methods
  // and then call a different one.
  virtual void* get_hwnd() const = 0;                                                                  // 4
  virtual resource* get_back_buffer(resource* out, uint32_t index) = 0;                                // 5
  virtual uint32_t get_back_buffer_count() const = 0;                                                  // 6
  virtual uint32_t get_current_back_buffer_index() const = 0;                                          // 7
  virtual command_queue* get_command_queue() = 0;                                                      // 8
  virtual void render_effects(command_list* cmd_list, resource_view rtv, resource_view rtv_srgb) = 0;  // 9
  // pixels has no size parameter, so the caller must first ask get_screenshot_width_and_height and
  // allocate for that many pixels. After false the buffer must not be taken for an image.
  virtual bool capture_screenshot(void* pixels) = 0;                                                   // 10
  virtual void get_screenshot_width_and_height(uint32_t* out_width, uint32_t* out_height) const = 0;   // 11
  // is_key_down is about the state, pressed and released about a change in it, so a held key can
  // be down without being pressed. The mouse methods below follow the same pattern.
  virtual bool is_key_down(uint32_t keycode) const = 0;                                                // 12
  virtual bool is_key_pressed(uint32_t keycode) const = 0;                                             // 13
  virtual bool is_key_released(uint32_t keycode) const = 0;                                            // 14
  virtual bool is_mouse_button_down(uint32_t button) const = 0;                                        // 15
  virtual bool is_mouse_button_pressed(uint32_t button) const = 0;                                     // 16
  virtual bool is_mouse_button_released(uint32_t button) const = 0;                                    // 17
  virtual void get_mouse_cursor_position(uint32_t* out_x, uint32_t* out_y,
                                         int16_t* out_wheel_delta = nullptr) const = 0;  // 18

  // A plain function pointer, so a lambda passed here must capture nothing; what it needs travels
  // through user_data, which comes back as the third argument.
  virtual void enumerate_uniform_variables(const char* effect_name,
                                           void (*callback)(effect_runtime* runtime, effect_uniform_variable variable,
                                                            void* user_data),
                                           void* user_data) = 0;  // 19
  virtual effect_uniform_variable* find_uniform_variable(effect_uniform_variable* out, const char* effect_name,
                                                         const char* variable_name) const = 0;  // 20
  // Callers that want the base type alone can stop after out_base_type, as the other outputs
  // default to null.
  virtual void get_uniform_variable_type(effect_uniform_variable variable, format* out_base_type,
                                         uint32_t* out_rows = nullptr, uint32_t* out_columns = nullptr,
                                         uint32_t* out_array_length = nullptr) const = 0;  // 21
  // name_size works both ways: on entry the room in name, on return the length of the string. It
  // must be set before each call, as the last one has overwritten it.
  virtual void get_uniform_variable_name(effect_uniform_variable variable, char* name,
                                         size_t* name_size) const = 0;  // 22
  // The type is part of the method name because overloads of one name would upset the slot order.
  // values needs room for count elements, and after false they are not to be relied on.
  virtual bool get_annotation_bool_from_uniform_variable(effect_uniform_variable variable, const char* name,
                                                         bool* values, size_t count,
                                                         size_t array_index = 0) const = 0;  // 23
  virtual bool get_annotation_float_from_uniform_variable(effect_uniform_variable variable, const char* name,
                                                          float* values, size_t count,
                                                          size_t array_index = 0) const = 0;  // 24
  virtual bool get_annotation_int_from_uniform_variable(effect_uniform_variable variable, const char* name,
                                                        int32_t* values, size_t count,
                                                        size_t array_index = 0) const = 0;  // 25
  virtual bool get_annotation_uint_from_uniform_variable(effect_uniform_variable variable, const char* name,
                                                         uint32_t* values, size_t count,
                                                         size_t array_index = 0) const = 0;  // 26
  virtual bool get_annotation_string_from_uniform_variable(effect_uniform_variable variable, const char* name,
                                                           char* value, size_t* value_size) const = 0;  // 27
  virtual void get_uniform_value_bool(effect_uniform_variable variable, bool* values, size_t count,
                                      size_t array_index = 0) const = 0;  // 28
  virtual void get_uniform_value_float(effect_uniform_variable variable, float* values, size_t count,
                                       size_t array_index = 0) const = 0;  // 29
  virtual void get_uniform_value_int(effect_uniform_variable variable, int32_t* values, size_t count,
                                     size_t array_index = 0) const = 0;  // 30
  virtual void get_uniform_value_uint(effect_uniform_variable variable, uint32_t* values, size_t count,
                                      size_t array_index = 0) const = 0;  // 31
  virtual void set_uniform_value_bool(effect_uniform_variable variable, const bool* values, size_t count,
                                      size_t array_index = 0) = 0;  // 32
  virtual void set_uniform_value_float(effect_uniform_variable variable, const float* values, size_t count,
                                       size_t array_index = 0) = 0;  // 33
  virtual void set_uniform_value_int(effect_uniform_variable variable, const int32_t* values, size_t count,
                                     size_t array_index = 0) = 0;  // 34
  virtual void set_uniform_value_uint(effect_uniform_variable variable, const uint32_t* values, size_t count,
                                      size_t array_index = 0) = 0;  // 35

  virtual void enumerate_texture_variables(const char* effect_name,
                                           void (*callback)(effect_runtime* runtime, effect_texture_variable variable,
                                                            void* user_data),
                                           void* user_data) = 0;  // 36
  virtual effect_texture_variable* find_texture_variable(effect_texture_variable* out, const char* effect_name,
                                                         const char* variable_name) const = 0;  // 37
  virtual void get_texture_variable_name(effect_texture_variable variable, char* name,
                                         size_t* name_size) const = 0;  // 38
  virtual bool get_annotation_bool_from_texture_variable(effect_texture_variable variable, const char* name,
                                                         bool* values, size_t count,
                                                         size_t array_index = 0) const = 0;  // 39
  virtual bool get_annotation_float_from_texture_variable(effect_texture_variable variable, const char* name,
                                                          float* values, size_t count,
                                                          size_t array_index = 0) const = 0;  // 40
  virtual bool get_annotation_int_from_texture_variable(effect_texture_variable variable, const char* name,
                                                        int32_t* values, size_t count,
                                                        size_t array_index = 0) const = 0;  // 41
  virtual bool get_annotation_uint_from_texture_variable(effect_texture_variable variable, const char* name,
                                                         uint32_t* values, size_t count,
                                                         size_t array_index = 0) const = 0;  // 42
  virtual bool get_annotation_string_from_texture_variable(effect_texture_variable variable, const char* name,
                                                           char* value, size_t* value_size) const = 0;  // 43
  // pixels comes without a size or row pitch, so the data must be tightly packed and complete for
  // width times height.
  virtual void update_texture(effect_texture_variable variable, const uint32_t width, const uint32_t height,
                              const void* pixels) = 0;  // 44
  virtual void get_texture_binding(effect_texture_variable variable, resource_view* out_srv,
                                   resource_view* out_srv_srgb) const = 0;                                    // 45
  virtual void update_texture_bindings(const char* semantic, resource_view srv, resource_view srv_srgb) = 0;  // 46

  virtual void enumerate_techniques(const char* effect_name,
                                    void (*callback)(effect_runtime* runtime, effect_technique technique,
                                                     void* user_data),
                                    void* user_data) = 0;  // 47
  // Not const, unlike the variable lookups, so a const effect_runtime cannot be asked for a
  // technique; the wrapper has the same limit.
  virtual effect_technique* find_technique(effect_technique* out, const char* effect_name,
                                           const char* technique_name) = 0;                              // 48
  virtual void get_technique_name(effect_technique technique, char* name, size_t* name_size) const = 0;  // 49
  virtual bool get_annotation_bool_from_technique(effect_technique technique, const char* name, bool* values,
                                                  size_t count, size_t array_index = 0) const = 0;  // 50
  virtual bool get_annotation_float_from_technique(effect_technique technique, const char* name, float* values,
                                                   size_t count, size_t array_index = 0) const = 0;  // 51
  virtual bool get_annotation_int_from_technique(effect_technique technique, const char* name, int32_t* values,
                                                 size_t count, size_t array_index = 0) const = 0;  // 52
  virtual bool get_annotation_uint_from_technique(effect_technique technique, const char* name, uint32_t* values,
                                                  size_t count,
                                                  size_t array_index = 0) const = 0;  // 53
  virtual bool get_annotation_string_from_technique(effect_technique technique, const char* name, char* value,
                                                    size_t* value_size) const = 0;  // 54
  virtual bool get_technique_state(effect_technique technique) const = 0;           // 55
  virtual void set_technique_state(effect_technique technique, bool enabled) = 0;   // 56

  virtual bool get_preprocessor_definition(const char* name, char* value, size_t* value_size) const = 0;  // 57
  virtual void set_preprocessor_definition(const char* name, const char* value) = 0;                      // 58
  // Renders the one technique given, where render_effects takes none. rtv_srgb may be left out
  // here, which passes a zero handle.
  virtual void render_technique(effect_technique technique, command_list* cmd_list, resource_view rtv,
                                resource_view rtv_srgb = {}) = 0;                         // 59
  // The switch for effects as a whole, separate from the per-technique state at slots 55 and 56.
  virtual bool get_effects_state() const = 0;                                             // 60
  virtual void set_effects_state(bool enabled) = 0;                                       // 61
  virtual void get_current_preset_path(char* path, size_t* path_size) const = 0;          // 62
  virtual void set_current_preset_path(const char* path) = 0;                             // 63
  virtual void reorder_techniques(size_t count, const effect_technique* techniques) = 0;  // 64
  // Covers one frame, so a caller that wants to keep the input has to repeat it each frame.
  virtual void block_input_next_frame() = 0;                                              // 65
  virtual uint32_t last_key_pressed() const = 0;                                          // 66
  virtual uint32_t last_key_released() const = 0;                                         // 67
  virtual void get_uniform_variable_effect_name(effect_uniform_variable variable, char* effect_name,
                                                size_t* effect_name_size) const = 0;  // 68
  virtual void get_texture_variable_effect_name(effect_texture_variable variable, char* effect_name,
                                                size_t* effect_name_size) const = 0;  // 69
  virtual void get_technique_effect_name(effect_technique technique, char* effect_name,
                                         size_t* effect_name_size) const = 0;  // 70
  virtual void save_current_preset() const = 0;                                // 71
  // Narrows slot 57 to one effect. It has a longer name instead of being an overload, again for
  // the slot order.
  virtual bool get_preprocessor_definition_for_effect(const char* effect_name, const char* name, char* value,
                                                      size_t* value_size) const = 0;  // 72
  virtual void set_preprocessor_definition_for_effect(const char* effect_name, const char* name,
                                                      const char* value) = 0;  // 73
  virtual bool open_overlay(bool open, input_source source) = 0;               // 74
  virtual void set_color_space(color_space color_space) = 0;                   // 75
  virtual void reset_uniform_value(effect_uniform_variable variable) = 0;      // 76
  virtual void reload_effect_next_frame(const char* effect_name) = 0;          // 77
  virtual void export_current_preset(const char* path) const = 0;              // 78
  // The last slot. A method the host appends belongs after this line, with the numbers above
  // unchanged.
  virtual void save_screenshot(const char* postfix = nullptr) = 0;             // 79

  resource get_back_buffer(uint32_t index) {
    resource buffer{};
    get_back_buffer(&buffer, index);
    return buffer;
  }
  // Three arguments select the slot and two this wrapper. A variable that is not found comes back
  // as a zero handle, either written by the host or left from the initialiser.
  effect_uniform_variable find_uniform_variable(const char* effect_name, const char* variable_name) const {
    effect_uniform_variable variable{};
    find_uniform_variable(&variable, effect_name, variable_name);
    return variable;
  }
  effect_texture_variable find_texture_variable(const char* effect_name, const char* variable_name) const {
    effect_texture_variable variable{};
    find_texture_variable(&variable, effect_name, variable_name);
    return variable;
  }
  // Test the result for zero before passing it on to render_technique or set_technique_state,
  // since a name that is not found raises no other sign.
  effect_technique find_technique(const char* effect_name, const char* technique_name) {
    effect_technique technique{};
    find_technique(&technique, effect_name, technique_name);
    return technique;
  }

 protected:
  ~effect_runtime() = default;
};

}  // namespace host
