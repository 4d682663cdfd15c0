// Plain records and values of the host's interface: handles, enumerations and
// description records with the byte layouts the host and every add-on share.
// No Windows headers: pure logic (layout arithmetic, copies) builds natively too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace host {

// ---- Opaque 64-bit handles owned by the host ------------------------------

#define ORVANE_HOST_HANDLE(name)                                                   \
  struct name {                                                                    \
    std::uint64_t handle = 0;                                                      \
    friend constexpr bool operator==(name a, name b) { return a.handle == b.handle; } \
    explicit constexpr operator bool() const { return handle != 0; }               \
  };                                                                               \
  static_assert(sizeof(name) == 8);

ORVANE_HOST_HANDLE(pipeline)
ORVANE_HOST_HANDLE(pipeline_layout)
ORVANE_HOST_HANDLE(resource)
ORVANE_HOST_HANDLE(resource_view)
ORVANE_HOST_HANDLE(sampler)
ORVANE_HOST_HANDLE(descriptor_table)
ORVANE_HOST_HANDLE(descriptor_heap)
#undef ORVANE_HOST_HANDLE

// ---- Enumerations ----------------------------------------------------------

enum class device_api : std::uint32_t {
  d3d9 = 0x9000,
  d3d10 = 0xa000,
  d3d11 = 0xb000,
  d3d12 = 0xc000,
  opengl = 0x10000,
  vulkan = 0x20000,
};
const char* DeviceApiName(device_api api);  // "d3d12", ...; "unknown" otherwise

// Shader-stage mask: visibility of layout parameters and push targets.
namespace shader_stage {
constexpr std::uint32_t vertex = 0x1, hull = 0x2, domain = 0x4, geometry = 0x8, pixel = 0x10,
                        compute = 0x20, amplification = 0x40, mesh = 0x80, all_graphics = 0xdf,
                        all_compute_and_ray_tracing = 0x3f20, all = 0x7fffffff;
}

// Pipeline-stage mask: what bind_pipeline binds and where shaders are matched.
namespace pipeline_stage {
constexpr std::uint32_t input_assembler = 0x2, stream_output = 0x4, vertex_shader = 0x8,
                        hull_shader = 0x10, domain_shader = 0x20, geometry_shader = 0x40,
                        pixel_shader = 0x80, rasterizer = 0x100, depth_stencil = 0x200,
                        output_merger = 0x400, all_graphics = 0x7fe, compute_shader = 0x800,
                        all_shader_stages = 0x8f8, amplification_shader = 0x80000,
                        mesh_shader = 0x100000, all_ray_tracing = 0x200000, all = 0x7fffffff;
}

enum class descriptor_type : std::uint32_t {
  sampler = 0,
  sampler_with_resource_view = 1,
  texture_shader_resource_view = 2,
  texture_unordered_access_view = 3,
  buffer_shader_resource_view = 4,
  buffer_unordered_access_view = 5,
  constant_buffer = 6,
  shader_storage_buffer = 7,
  acceleration_structure = 10,
};
const char* DescriptorTypeName(descriptor_type type);  // log names; "unknown" otherwise

enum class pipeline_layout_param_type : std::uint32_t {
  descriptor_table = 0,
  push_constants = 1,
  push_descriptors = 2,
  push_descriptors_with_ranges = 3,
  descriptor_table_with_static_samplers = 4,
  push_descriptors_with_static_samplers = 5,
};

enum class pipeline_subobject_type : std::uint32_t {
  unknown = 0,
  vertex_shader = 1, hull_shader = 2, domain_shader = 3, geometry_shader = 4, pixel_shader = 5,
  compute_shader = 6, input_layout = 7, stream_output_state = 8, blend_state = 9,
  rasterizer_state = 10, depth_stencil_state = 11, primitive_topology = 12,
  depth_stencil_format = 13, render_target_formats = 14, sample_mask = 15, sample_count = 16,
  viewport_count = 17, dynamic_pipeline_states = 18, max_vertex_count = 19,
  amplification_shader = 20, mesh_shader = 21, raygen_shader = 22, any_hit_shader = 23,
  closest_hit_shader = 24, miss_shader = 25, intersection_shader = 26, callable_shader = 27,
  libraries = 28, shader_groups = 29, max_payload_size = 30, max_attribute_size = 31,
  max_recursion_depth = 32, flags = 33,
};

enum class indirect_command : std::uint32_t {
  unknown = 0, draw = 1, draw_indexed = 2, dispatch = 3, dispatch_mesh = 4, dispatch_rays = 5,
};

enum class color_space : std::uint32_t {
  unknown = 0, srgb_nonlinear = 1, extended_srgb_linear = 2, hdr10_st2084 = 3, hdr10_hlg = 4,
};

enum class resource_type : std::uint32_t {
  unknown = 0, buffer = 1, texture_1d = 2, texture_2d = 3, texture_3d = 4, surface = 5,
};

enum class resource_view_type : std::uint32_t {
  unknown = 0, buffer = 1, texture_1d = 2, texture_1d_array = 3, texture_2d = 4,
  texture_2d_array = 5, texture_2d_multisample = 6, texture_2d_multisample_array = 7,
  texture_3d = 8, texture_cube = 9, texture_cube_array = 10, acceleration_structure = 11,
};

enum class memory_heap : std::uint32_t { unknown = 0, gpu_only = 1, cpu_to_gpu = 2, gpu_to_cpu = 3, cpu_only = 4 };

namespace resource_usage {
constexpr std::uint32_t undefined = 0, unordered_access = 0x8, constant_buffer = 0x8000,
                        present = 0x80000000u;
}

namespace resource_flags {
constexpr std::uint32_t none = 0, cube_compatible = 0x4;
}

enum class map_access : std::uint32_t { read_only = 1, write_only = 2, read_write = 3, write_discard = 4 };

// ---- Layout description records -------------------------------------------

struct descriptor_range {
  std::uint32_t binding = 0;
  std::uint32_t dx_register_index = 0;
  std::uint32_t dx_register_space = 0;
  std::uint32_t count = 0;  // 0xffffffff: unbounded
  std::uint32_t visibility = 0;
  std::uint32_t array_size = 1;
  descriptor_type type = descriptor_type::sampler;
};
static_assert(sizeof(descriptor_range) == 28);

struct sampler_desc {
  std::uint32_t filter = 0;
  std::uint32_t address_u = 0, address_v = 0, address_w = 0;
  float mip_lod_bias = 0.0f;
  float max_anisotropy = 1.0f;
  std::uint32_t compare_op = 0;
  float border_color[4] = {};
  float min_lod = 0.0f, max_lod = 0.0f;
};
static_assert(sizeof(sampler_desc) == 52);

struct descriptor_range_with_static_samplers : descriptor_range {
  const sampler_desc* static_samplers = nullptr;  // count entries, or none
};
static_assert(sizeof(descriptor_range_with_static_samplers) == 40);

struct constant_range {
  std::uint32_t offset = 0;  // in 32-bit values (Vulkan)
  std::uint32_t binding = 0;
  std::uint32_t dx_register_index = 0;
  std::uint32_t dx_register_space = 0;
  std::uint32_t count = 0;  // in 32-bit values
  std::uint32_t visibility = 0;
};

struct descriptor_table_desc {
  std::uint32_t count = 0;
  const descriptor_range* ranges = nullptr;
};

struct descriptor_table_with_static_samplers_desc {
  std::uint32_t count = 0;
  const descriptor_range_with_static_samplers* ranges = nullptr;
};

struct pipeline_layout_param {
  pipeline_layout_param_type type = pipeline_layout_param_type::push_constants;
  union {
    constant_range push_constants;
    descriptor_range push_descriptors;
    descriptor_table_desc descriptor_table;  // types 0 and 3
    descriptor_table_with_static_samplers_desc descriptor_table_with_static_samplers;  // types 4 and 5
  };
  pipeline_layout_param() : push_constants() {}
};
static_assert(sizeof(pipeline_layout_param) == 40);
static_assert(offsetof(pipeline_layout_param, push_constants) == 8);

// ---- Pipeline description records -----------------------------------------

struct shader_desc {
  const void* code = nullptr;
  std::size_t code_size = 0;
  const char* entry_point = nullptr;
  std::uint32_t spec_constants = 0;
  const std::uint32_t* spec_constant_ids = nullptr;
  const std::uint32_t* spec_constant_values = nullptr;
};
static_assert(sizeof(shader_desc) == 48);

struct pipeline_subobject {
  pipeline_subobject_type type = pipeline_subobject_type::unknown;
  std::uint32_t count = 0;
  void* data = nullptr;
};
static_assert(sizeof(pipeline_subobject) == 16);

constexpr bool IsShaderSubobject(pipeline_subobject_type t) {
  const auto v = static_cast<std::uint32_t>(t);
  return (v >= 1 && v <= 6) || v == 20 || v == 21;
}

// ---- Resources and views ---------------------------------------------------

struct resource_desc {
  resource_type type = resource_type::unknown;
  union {
    struct {
      std::uint64_t size;
      std::uint32_t stride;
    } buffer;
    struct {
      std::uint32_t width;
      std::uint32_t height;
      std::uint16_t depth_or_layers;
      std::uint16_t levels;
      std::uint32_t format;
      std::uint16_t samples;
    } texture;
  };
  memory_heap heap = memory_heap::unknown;
  std::uint32_t usage = resource_usage::undefined;
  std::uint32_t flags = resource_flags::none;
  resource_desc() : texture{} {}
};
static_assert(sizeof(resource_desc) == 48);

struct resource_view_desc {
  resource_view_type type = resource_view_type::unknown;
  std::uint32_t format = 0;
  union {
    struct {
      std::uint64_t offset;
      std::uint64_t size;
    } buffer;
    struct {
      std::uint32_t first_level;
      std::uint32_t level_count;
      std::uint32_t first_layer;
      std::uint32_t layer_count;
    } texture;
  };
  resource_view_desc() : buffer{} {}
};
static_assert(sizeof(resource_view_desc) == 24);

struct buffer_range {
  resource buffer = {};
  std::uint64_t offset = 0;
  std::uint64_t size = UINT64_MAX;  // the whole buffer
};
static_assert(sizeof(buffer_range) == 24);

struct sampler_with_resource_view {
  sampler sampler_handle = {};
  resource_view view = {};
};

struct descriptor_table_update {
  descriptor_table table = {};
  std::uint32_t binding = 0;
  std::uint32_t array_offset = 0;
  std::uint32_t count = 0;
  descriptor_type type = descriptor_type::sampler;
  const void* descriptors = nullptr;  // views, sampler-view pairs or buffer ranges
};

struct descriptor_table_copy {
  descriptor_table source_table = {};
  std::uint32_t source_binding = 0;
  std::uint32_t source_array_offset = 0;
  descriptor_table dest_table = {};
  std::uint32_t dest_binding = 0;
  std::uint32_t dest_array_offset = 0;
  std::uint32_t count = 0;
};

struct subresource_data {
  const void* data = nullptr;
  std::uint32_t row_pitch = 0;
  std::uint32_t slice_pitch = 0;  // 0: computed from the row pitch
};

struct subresource_box {
  std::int32_t left = 0, top = 0, front = 0;
  std::int32_t right = 0, bottom = 0, back = 0;
};

struct render_pass_render_target_desc {
  resource_view view = {};
  std::uint32_t load_op = 0, store_op = 0;
  float clear_color[4] = {};
};

struct render_pass_depth_stencil_desc {
  resource_view view = {};
  std::uint32_t depth_load_op = 0, depth_store_op = 0, stencil_load_op = 0, stencil_store_op = 0;
  float clear_depth = 0.0f;
  std::uint8_t clear_stencil = 0;
};

struct viewport {
  float x = 0, y = 0, width = 0, height = 0, min_depth = 0, max_depth = 1;
};

struct rect {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// A GUID laid out as Windows lays it out, without the Windows headers.
struct guid {
  std::uint32_t data1;
  std::uint16_t data2;
  std::uint16_t data3;
  std::uint8_t data4[8];
  friend constexpr bool operator==(const guid& a, const guid& b) {
    if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3) return false;
    for (int i = 0; i < 8; ++i) {
      if (a.data4[i] != b.data4[i]) return false;
    }
    return true;
  }
};
static_assert(sizeof(guid) == 16);

}  // namespace host

// Handles as keys of hash maps.
#define ORVANE_HOST_HANDLE_HASH(name)                                                 \
  template <>                                                                         \
  struct std::hash<host::name> {                                                      \
    std::size_t operator()(host::name h) const noexcept { return std::hash<std::uint64_t>{}(h.handle); } \
  };
ORVANE_HOST_HANDLE_HASH(pipeline)
ORVANE_HOST_HANDLE_HASH(pipeline_layout)
ORVANE_HOST_HANDLE_HASH(resource)
ORVANE_HOST_HANDLE_HASH(resource_view)
ORVANE_HOST_HANDLE_HASH(descriptor_table)
#undef ORVANE_HOST_HANDLE_HASH
