// Two checks of this host's objects that do not rely on our declarations
// being right:
//  - each vftable slot holds the method the real host has there: the slot is
//    called raw while the methods only note their names, and the names are
//    compared with the host's order written out below;
//  - a caller built as the host's own code is, which takes a class result by
//    value, gets the same answer from our result-pointer declaration.
// Both sides of the session are built from our declarations, so without the
// first check a slot moved in them would move in the add-on and in this host
// alike and go unnoticed.
#include "tests/host_e2e/slots.hpp"

#include <cstring>

#include "tests/host_e2e/text.hpp"

extern "C" char __ImageBase;  // the linker's name for this program's image

namespace e2e {

void BeginProbe();        // e2e_objects.cpp
const char* EndProbe();   // e2e_objects.cpp

namespace {

// ---- The host's vftables, slot by slot ----------------------------------------------

#define E2E_API_OBJECT "get_native", "get_private_data", "set_private_data"
#define E2E_DEVICE_OBJECT E2E_API_OBJECT, "get_device"

const char* const kDeviceSlots[] = {
    E2E_API_OBJECT, "get_api", "check_capability", "check_format_support", "create_sampler", "destroy_sampler",
    "create_resource", "destroy_resource", "get_resource_desc", "create_resource_view", "destroy_resource_view",
    "get_resource_from_view", "get_resource_view_desc", "map_buffer_region", "unmap_buffer_region",
    "map_texture_region", "unmap_texture_region", "update_buffer_region", "update_texture_region",
    "create_pipeline", "destroy_pipeline", "create_pipeline_layout", "destroy_pipeline_layout",
    "allocate_descriptor_tables", "free_descriptor_tables", "get_descriptor_heap_offset", "copy_descriptor_tables",
    "update_descriptor_tables", "create_query_heap", "destroy_query_heap", "get_query_heap_results",
    "set_resource_name", "set_resource_view_name", "create_fence", "destroy_fence", "get_completed_fence_value",
    "wait", "signal", "get_property", "get_resource_view_gpu_address", "get_acceleration_structure_size",
    "get_pipeline_shader_group_handles"};

const char* const kCommandListSlots[] = {
    E2E_DEVICE_OBJECT, "barrier", "begin_render_pass", "end_render_pass", "bind_render_targets_and_depth_stencil",
    "bind_pipeline", "bind_pipeline_states", "bind_viewports", "bind_scissor_rects", "push_constants",
    "push_descriptors", "bind_descriptor_tables", "bind_index_buffer", "bind_vertex_buffers",
    "bind_stream_output_buffers", "draw", "draw_indexed", "dispatch", "draw_or_dispatch_indirect", "copy_resource",
    "copy_buffer_region", "copy_buffer_to_texture", "copy_texture_region", "copy_texture_to_buffer",
    "resolve_texture_region", "clear_depth_stencil_view", "clear_render_target_view",
    "clear_unordered_access_view_uint", "clear_unordered_access_view_float", "generate_mipmaps", "begin_query",
    "end_query", "copy_query_heap_results", "begin_debug_event", "end_debug_event", "insert_debug_marker",
    "dispatch_mesh", "dispatch_rays", "copy_acceleration_structure", "build_acceleration_structure",
    "query_acceleration_structures", "update_buffer_region", "update_texture_region"};

const char* const kCommandQueueSlots[] = {
    E2E_DEVICE_OBJECT, "get_type", "wait_idle", "flush_immediate_command_list", "get_immediate_command_list",
    "begin_debug_event", "end_debug_event", "insert_debug_marker", "wait", "signal", "get_timestamp_frequency"};

const char* const kSwapChainSlots[] = {
    E2E_DEVICE_OBJECT, "get_hwnd", "get_back_buffer", "get_back_buffer_count", "get_current_back_buffer_index",
    "check_color_space_support", "get_color_space"};

const char* const kEffectRuntimeSlots[] = {
    E2E_DEVICE_OBJECT, "get_hwnd", "get_back_buffer", "get_back_buffer_count", "get_current_back_buffer_index",
    "get_command_queue", "render_effects", "capture_screenshot", "get_screenshot_width_and_height", "is_key_down",
    "is_key_pressed", "is_key_released", "is_mouse_button_down", "is_mouse_button_pressed",
    "is_mouse_button_released", "get_mouse_cursor_position", "enumerate_uniform_variables", "find_uniform_variable",
    "get_uniform_variable_type", "get_uniform_variable_name", "get_annotation_bool_from_uniform_variable",
    "get_annotation_float_from_uniform_variable", "get_annotation_int_from_uniform_variable",
    "get_annotation_uint_from_uniform_variable", "get_annotation_string_from_uniform_variable",
    "get_uniform_value_bool", "get_uniform_value_float", "get_uniform_value_int", "get_uniform_value_uint",
    "set_uniform_value_bool", "set_uniform_value_float", "set_uniform_value_int", "set_uniform_value_uint",
    "enumerate_texture_variables", "find_texture_variable", "get_texture_variable_name",
    "get_annotation_bool_from_texture_variable", "get_annotation_float_from_texture_variable",
    "get_annotation_int_from_texture_variable", "get_annotation_uint_from_texture_variable",
    "get_annotation_string_from_texture_variable", "update_texture", "get_texture_binding",
    "update_texture_bindings", "enumerate_techniques", "find_technique", "get_technique_name",
    "get_annotation_bool_from_technique", "get_annotation_float_from_technique",
    "get_annotation_int_from_technique", "get_annotation_uint_from_technique",
    "get_annotation_string_from_technique", "get_technique_state", "set_technique_state",
    "get_preprocessor_definition", "set_preprocessor_definition", "render_technique", "get_effects_state",
    "set_effects_state", "get_current_preset_path", "set_current_preset_path", "reorder_techniques",
    "block_input_next_frame", "last_key_pressed", "last_key_released", "get_uniform_variable_effect_name",
    "get_texture_variable_effect_name", "get_technique_effect_name", "save_current_preset",
    "get_preprocessor_definition_for_effect", "set_preprocessor_definition_for_effect", "open_overlay",
    "set_color_space", "reset_uniform_value", "reload_effect_next_frame", "export_current_preset",
    "save_screenshot"};

#undef E2E_DEVICE_OBJECT
#undef E2E_API_OBJECT

template <size_t N>
constexpr size_t Count(const char* const (&)[N]) {
  return N;
}
static_assert(Count(kDeviceSlots) == 44 && Count(kCommandListSlots) == 46 && Count(kCommandQueueSlots) == 14);
static_assert(Count(kSwapChainSlots) == 10 && Count(kEffectRuntimeSlots) == 80);

// This program's code section: a slot that points elsewhere is not one of our
// methods (our declarations have fewer slots than the host).
bool InCode(const void* address) {
  const char* base = &__ImageBase;
  uint32_t nt = 0;
  memcpy(&nt, base + 0x3c, 4);
  uint16_t sections = 0, optional_size = 0;
  memcpy(&sections, base + nt + 6, 2);
  memcpy(&optional_size, base + nt + 20, 2);
  const char* table = base + nt + 24 + optional_size;
  for (uint16_t i = 0; i < sections; ++i, table += 40) {
    uint32_t size = 0, rva = 0, characteristics = 0;
    memcpy(&size, table + 8, 4);
    memcpy(&rva, table + 12, 4);
    memcpy(&characteristics, table + 36, 4);
    const bool code = (characteristics & 0x20000000u) != 0;  // IMAGE_SCN_MEM_EXECUTE
    const char* start = base + rva;
    if (code && address >= start && address < start + size) return true;
  }
  return false;
}

// Any slot may be called this way while the probe is on: the method returns
// before it reads a parameter, and x64 callers own the stack arguments.
using RawSlot = void (*)(void* self, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t,
                         uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t,
                         uint64_t, uint64_t, uint64_t);

template <size_t N>
void CheckSlots(const char* interface, void* object, const char* const (&host_slots)[N]) {
  void* const* vftable = *static_cast<void* const* const*>(object);
  Text wrong;
  int mismatches = 0;
  for (size_t slot = 0; slot < N; ++slot) {
    const char* answer = nullptr;
    if (InCode(vftable[slot])) {
      BeginProbe();
      reinterpret_cast<RawSlot>(vftable[slot])(object, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
      answer = EndProbe();
    }
    if (Equal(answer, host_slots[slot])) continue;
    if (++mismatches <= 4) {
      wrong << "; slot " << static_cast<uint64_t>(slot) << " holds " << (answer ? answer : "no method of ours")
            << ", the host has " << host_slots[slot];
    }
  }
  Check(mismatches == 0, Text(interface) << ": each of the " << static_cast<uint64_t>(N)
                                         << " vftable slots holds the host's method" << wrong);
}

// How code built as the host is declares the methods that return a class: by
// value. Slots before them only need to exist.
struct HostShapeDevice {
  virtual void s0() = 0;
  virtual void s1() = 0;
  virtual void s2() = 0;
  virtual void s3() = 0;
  virtual void s4() = 0;
  virtual void s5() = 0;
  virtual void s6() = 0;
  virtual void s7() = 0;
  virtual void s8() = 0;
  virtual void s9() = 0;
  virtual resource_desc get_resource_desc(resource resource) const = 0;  // 10
};

struct HostShapeBackBuffers {  // swapchain and effect_runtime alike
  virtual void s0() = 0;
  virtual void s1() = 0;
  virtual void s2() = 0;
  virtual void s3() = 0;
  virtual void s4() = 0;
  virtual resource get_back_buffer(uint32_t index) = 0;  // 5
};

}  // namespace

void CheckObjectSlots(Device& device, CommandList& cmd, CommandQueue& queue, SwapChain& chain,
                      EffectRuntime& runtime) {
  Print("# each object's vftable against the host's slot order");
  CheckSlots("device", static_cast<host::device*>(&device), kDeviceSlots);
  CheckSlots("command_list", static_cast<host::command_list*>(&cmd), kCommandListSlots);
  CheckSlots("command_queue", static_cast<host::command_queue*>(&queue), kCommandQueueSlots);
  CheckSlots("swapchain", static_cast<host::swap_chain*>(&chain), kSwapChainSlots);
  CheckSlots("effect_runtime", static_cast<host::effect_runtime*>(&runtime), kEffectRuntimeSlots);

  Print("# class results taken by value, as the host's own code takes them");
  auto* shape_device = reinterpret_cast<HostShapeDevice*>(static_cast<host::device*>(&device));
  const resource_desc desc = shape_device->get_resource_desc(chain.buffers[1]);
  Check(desc.type == device.back_buffer_desc.type && desc.texture.width == device.back_buffer_desc.texture.width &&
            desc.texture.height == device.back_buffer_desc.texture.height &&
            desc.texture.format == device.back_buffer_desc.texture.format,
        Text("device::get_resource_desc by value: ") << desc.texture.width << "x" << desc.texture.height);
  auto* shape_chain = reinterpret_cast<HostShapeBackBuffers*>(static_cast<host::swap_chain*>(&chain));
  Check(shape_chain->get_back_buffer(2) == chain.buffers[2], Text("swapchain::get_back_buffer(2) by value"));
  auto* shape_runtime = reinterpret_cast<HostShapeBackBuffers*>(static_cast<host::effect_runtime*>(&runtime));
  Check(shape_runtime->get_back_buffer(1) == chain.buffers[1], Text("effect_runtime::get_back_buffer(1) by value"));
  // These calls were ours, not the add-on's.
  device.resource_desc_asked.clear();
  chain.buffer_asked.clear();
}

}  // namespace e2e
