// Plain records and values of the host's interface: handles, enumerations and
// description records, laid out byte for byte as the host (built with MSVC)
// lays them out. Sizes and the offsets we rely on are checked below.
//
// Freestanding on purpose: only <cstdint>, <cstddef> and <cfloat>, so that the
// interface compiles for the host's own target without a C++ library (whose
// stand-ins give the C names: hence uint32_t, not std::uint32_t, in the four
// interface headers) and pure logic builds natively too. Helpers that need
// the library (hashing, names for logs) live in host/type_helpers.hpp.
//
// Default member values are the host's, except where our code has always
// started from its own: resource_desc and resource_view_desc start all zero,
// constant_range and descriptor_range with visibility 0, pipeline_layout_param
// as push constants. Defaults never cross the boundary; every field does.
#pragma once

#include <cfloat>
#include <cstddef>
#include <cstdint>

namespace host {

// ---- Opaque 64-bit handles owned by the host ------------------------------
// One uint64_t and no constructor, as the host's; 0 means none. They travel in
// one register either way; none of our declarations returns one by value
// across the boundary (see objects.hpp), so the zero default is harmless.

#define ORVANE_HOST_HANDLE(name)                                                      \
  struct name {                                                                       \
    uint64_t handle = 0;                                                              \
    friend constexpr bool operator==(name a, name b) { return a.handle == b.handle; } \
    explicit constexpr operator bool() const { return handle != 0; }                  \
  };                                                                                  \
  static_assert(sizeof(name) == 8 && alignof(name) == 8);

// Each line makes a distinct type with the same shape, so a pipeline can't be passed where a
// resource is expected although both are one 64-bit number. The test for "none" works in an if,
// but being explicit it never turns a handle into an integer. Equality compares the numbers alone
// and says nothing about whether the host object still exists.
ORVANE_HOST_HANDLE(effect_technique)
ORVANE_HOST_HANDLE(effect_texture_variable)
ORVANE_HOST_HANDLE(effect_uniform_variable)
ORVANE_HOST_HANDLE(pipeline_layout)
ORVANE_HOST_HANDLE(pipeline)
ORVANE_HOST_HANDLE(descriptor_table)
ORVANE_HOST_HANDLE(descriptor_heap)
ORVANE_HOST_HANDLE(query_heap)
ORVANE_HOST_HANDLE(fence)
ORVANE_HOST_HANDLE(sampler)
ORVANE_HOST_HANDLE(resource)
ORVANE_HOST_HANDLE(resource_view)
#undef ORVANE_HOST_HANDLE

// A GUID laid out as Windows lays it out, without the Windows headers: the key
// of private data, which the host takes as a pointer to its 16 bytes.
struct guid {
  // These four fields add up to 4 + 2 + 2 + 8 = 16 bytes with no padding, which lets bytes() hand
  // out the whole object.
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
  // This is a view of the object itself, not a copy, so the pointer is good only while the guid
  // lives. The bytes are in memory order: on little-endian x64 a data1 of 0x12345678 starts with
  // 0x78.
  const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(this); }
  // Compares member by member because a constant expression can't go through the reinterpret_cast
  // in bytes(). The loop does the array by hand, since comparing two arrays with == would not
  // compare their elements.
  friend constexpr bool operator==(const guid& a, const guid& b) {
    if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3) return false;
    for (int i = 0; i < 8; ++i) {
      if (a.data4[i] != b.data4[i]) return false;
    }
    return true;
  }
};
// A 16-byte size also rules out padding, whose contents would otherwise become part of the key.
static_assert(sizeof(guid) == 16);

// ---- Enumerations ----------------------------------------------------------
// Every enumeration is 4 bytes in both compilers. The masks our code combines
// with bit operations (shader_stage, pipeline_stage, resource_usage,
// resource_flags) are namespaces of uint32_t constants standing in for the
// host's enumerations, with the host's names and values; fields and
// parameters of those types are uint32_t.

enum class device_api {
  d3d9 = 0x9000,
  d3d10 = 0xa000,
  d3d11 = 0xb000,
  d3d12 = 0xc000,
  opengl = 0x10000,
  vulkan = 0x20000,
};

// These are ordinal numbers, not bits: 3 is hull_and_domain_shader, not compute_shader (1)
// together with geometry_shader (2). Ask about one capability at a time.
enum class device_caps {
  compute_shader = 1, geometry_shader = 2, hull_and_domain_shader = 3, logic_op = 4,
  dual_source_blend = 5, independent_blend = 6, fill_mode_non_solid = 7,
  conservative_rasterization = 8, bind_render_targets_and_depth_stencil = 9, multi_viewport = 10,
  partial_push_constant_updates = 11, partial_push_descriptor_updates = 12, draw_instanced = 13,
  draw_or_dispatch_indirect = 14, copy_buffer_region = 15, copy_buffer_to_texture = 16, blit = 17,
  resolve_region = 18, copy_query_heap_results = 19, sampler_compare = 20,
  sampler_anisotropic = 21, sampler_with_resource_view = 22, shared_resource = 23,
  shared_resource_nt_handle = 24, resolve_depth_stencil = 25, shared_fence = 26,
  shared_fence_nt_handle = 27, amplification_and_mesh_shader = 28, ray_tracing = 29,
  update_buffer_region_command = 30, update_texture_region_command = 31, gpu_upload_heap = 32,
};

// Also ordinals, one property per query. The values don't share a type: description is text by its
// name, while vendor_id is a number, so the property decides what a reader must provide room for.
enum class device_properties {
  api_version = 1, driver_version = 2, vendor_id = 3, device_id = 4, description = 5,
  shader_group_handle_size = 6, shader_group_alignment = 7, shader_group_handle_alignment = 8,
  adapter_luid = 9,
};

enum class input_source { none = 0, mouse = 1, keyboard = 2, gamepad = 3, clipboard = 4 };

enum class indirect_command {
  unknown = 0, draw = 1, draw_indexed = 2, dispatch = 3, dispatch_mesh = 4, dispatch_rays = 5,
};

// The values are separate bits, but a scoped enum has no | operator, so combining queue types
// takes casts to an integer and back.
enum class command_queue_type { graphics = 0x1, compute = 0x2, copy = 0x4 };

// The numbers are sparse, from 0 to beyond 0x5a000000, so they can't index a table. Don't derive
// one variant from another by arithmetic either: r8g8b8a8 goes typeless 27, unorm 28, srgb 29, but
// b8g8r8a8 has typeless 90, unorm 87, srgb 91. Use a switch by name.
enum class format : uint32_t {
  unknown = 0,
  r1_unorm = 66,
  r8_typeless = 60, r8_unorm = 61, r8_uint = 62, r8_snorm = 63, r8_sint = 64,
  l8_unorm = 0x3030384c, a8_unorm = 65,
  r8g8_typeless = 48, r8g8_unorm = 49, r8g8_uint = 50, r8g8_snorm = 51, r8g8_sint = 52,
  l8a8_unorm = 0x3038414c,
  r8g8b8_typeless = 0x42475230, r8g8b8_unorm = 0x42475231, r8g8b8_unorm_srgb = 0x42475235,
  r8g8b8_uint = 0x42475232, r8g8b8_snorm = 0x42475233, r8g8b8_sint = 0x42475234,
  b8g8r8_typeless = 0x52474230, b8g8r8_unorm = 0x52474231, b8g8r8_unorm_srgb = 0x52474235,
  r8g8b8a8_typeless = 27, r8g8b8a8_unorm = 28, r8g8b8a8_unorm_srgb = 29, r8g8b8a8_uint = 30,
  r8g8b8a8_snorm = 31, r8g8b8a8_sint = 32,
  r8g8b8x8_unorm = 0x424757b9, r8g8b8x8_unorm_srgb = 0x424757ba,
  b8g8r8a8_typeless = 90, b8g8r8a8_unorm = 87, b8g8r8a8_unorm_srgb = 91,
  b8g8r8x8_typeless = 92, b8g8r8x8_unorm = 88, b8g8r8x8_unorm_srgb = 93,
  r10g10b10a2_typeless = 23, r10g10b10a2_unorm = 24, r10g10b10a2_uint = 25,
  r10g10b10a2_xr_bias = 89,
  b10g10r10a2_typeless = 0x42475330, b10g10r10a2_unorm = 0x42475331, b10g10r10a2_uint = 0x42475332,
  r16_typeless = 53, r16_float = 54, r16_unorm = 56, r16_uint = 57, r16_snorm = 58, r16_sint = 59,
  l16_unorm = 0x3036314c, l16a16_unorm = 0x3631414c,
  r16g16_typeless = 33, r16g16_float = 34, r16g16_unorm = 35, r16g16_uint = 36, r16g16_snorm = 37,
  r16g16_sint = 38,
  r16g16b16_typeless = 0x42475430, r16g16b16_float = 0x42475435, r16g16b16_unorm = 0x42475431,
  r16g16b16_uint = 0x42475432, r16g16b16_snorm = 0x42475433, r16g16b16_sint = 0x42475434,
  r16g16b16a16_typeless = 9, r16g16b16a16_float = 10, r16g16b16a16_unorm = 11,
  r16g16b16a16_uint = 12, r16g16b16a16_snorm = 13, r16g16b16a16_sint = 14,
  r32_typeless = 39, r32_float = 41, r32_uint = 42, r32_sint = 43,
  r32g32_typeless = 15, r32g32_float = 16, r32g32_uint = 17, r32g32_sint = 18,
  r32g32b32_typeless = 5, r32g32b32_float = 6, r32g32b32_uint = 7, r32g32b32_sint = 8,
  r32g32b32a32_typeless = 1, r32g32b32a32_float = 2, r32g32b32a32_uint = 3, r32g32b32a32_sint = 4,
  r9g9b9e5 = 67, r11g11b10_float = 26,
  b5g6r5_unorm = 85, b5g5r5a1_unorm = 86, b5g5r5x1_unorm = 0x424757b5, b4g4r4a4_unorm = 115,
  a4b4g4r4_unorm = 191,
  s8_uint = 0x30303853, d16_unorm = 55, d16_unorm_s8_uint = 0x38363144,
  d24_unorm_x8_uint = 0x38343244, d24_unorm_s8_uint = 45, d32_float = 40, d32_float_s8_uint = 20,
  r24_g8_typeless = 44, r24_unorm_x8_uint = 46, x24_unorm_g8_uint = 47,
  r32_g8_typeless = 19, r32_float_x8_uint = 21, x32_float_g8_uint = 22,
  bc1_typeless = 70, bc1_unorm = 71, bc1_unorm_srgb = 72,
  bc2_typeless = 73, bc2_unorm = 74, bc2_unorm_srgb = 75,
  bc3_typeless = 76, bc3_unorm = 77, bc3_unorm_srgb = 78,
  bc4_typeless = 79, bc4_unorm = 80, bc4_snorm = 81,
  bc5_typeless = 82, bc5_unorm = 83, bc5_snorm = 84,
  bc6h_typeless = 94, bc6h_ufloat = 95, bc6h_sfloat = 96,
  bc7_typeless = 97, bc7_unorm = 98, bc7_unorm_srgb = 99,
  r8g8_b8g8_unorm = 68, g8r8_g8b8_unorm = 69,
  intz = 0x5a544e49,
};

// The last three names are aliases with the values of the first ones, so a switch can't list both
// srgb and srgb_nonlinear: the compiler rejects the duplicate case.
enum class color_space : uint32_t {
  unknown = 0,
  srgb = 1,
  scrgb = 2,
  hdr10_pq = 3,
  hdr10_hlg = 4,
  srgb_nonlinear = srgb,
  extended_srgb_linear = scrgb,
  hdr10_st2084 = hdr10_pq,
};

// Shader-stage mask: visibility of layout parameters and push targets.
namespace shader_stage {
// all_graphics is 0xdf, the bits 0x1 to 0x10 plus 0x40 and 0x80, leaving out compute (0x20);
// all_ray_tracing is 0x100 to 0x2000 together. The value of all has more bits than the named
// stages add up to, so test a stage with & rather than comparing sums for equality.
constexpr uint32_t vertex = 0x1, hull = 0x2, domain = 0x4, geometry = 0x8, pixel = 0x10,
                        compute = 0x20, amplification = 0x40, mesh = 0x80, raygen = 0x100,
                        any_hit = 0x200, closest_hit = 0x400, miss = 0x800, intersection = 0x1000,
                        callable = 0x2000, all = 0x7fffffff, all_compute = 0x20,
                        all_graphics = 0xdf, all_ray_tracing = 0x3f00;
}  // namespace shader_stage

// Pipeline-stage mask: what bind_pipeline binds and where shaders are matched.
namespace pipeline_stage {
// These bits differ from shader_stage although both are plain uint32_t and the compiler accepts
// either: 0x10 is pixel there but hull_shader here, where pixel_shader is 0x80. The groups are
// narrower than they sound. all_graphics (0x7fe) and all_shader_stages (0x8f8) both lack
// amplification_shader and mesh_shader, so code that must cover those has to add their bits.
constexpr uint32_t vertex_shader = 0x8, hull_shader = 0x10, domain_shader = 0x20,
                        geometry_shader = 0x40, pixel_shader = 0x80, compute_shader = 0x800,
                        amplification_shader = 0x80000, mesh_shader = 0x100000,
                        ray_tracing_shader = 0x200000, input_assembler = 0x2, stream_output = 0x4,
                        rasterizer = 0x100, depth_stencil = 0x200, output_merger = 0x400,
                        all = 0x7fffffff, all_compute = 0x800, all_graphics = 0x7fe,
                        all_ray_tracing = 0x200000, all_shader_stages = 0x8f8;
}  // namespace pipeline_stage

// The type fixes the record behind each descriptor, and with it the step through an update's
// array; DescriptorSize gives 8 bytes for a sampler or a view, 16 for a pair and 24 for a buffer
// range. A new value here needs a case there, or its size comes out as 0.
enum class descriptor_type : uint32_t {
  sampler = 0,
  sampler_with_resource_view = 1,
  shader_resource_view = 2,
  unordered_access_view = 3,
  buffer_shader_resource_view = 4,
  buffer_unordered_access_view = 5,
  // Aliases of 2 and 3: a case for the texture name also catches the shorter name, and writing
  // both in one switch does not compile.
  texture_shader_resource_view = shader_resource_view,
  texture_unordered_access_view = unordered_access_view,
  constant_buffer = 6,
  shader_storage_buffer = 7,
  acceleration_structure = 10,
};

// Selects the union member of pipeline_layout_param. Zero is descriptor_table, not push_constants,
// so a parameter whose memory was merely zeroed reads as a table with no ranges.
enum class pipeline_layout_param_type : uint32_t {
  push_constants = 1,
  descriptor_table = 0,
  descriptor_table_with_static_samplers = 4,
  push_descriptors = 2,
  push_descriptors_with_ranges = 3,
  push_descriptors_with_static_samplers = 5,
};

enum class fill_mode : uint32_t { solid = 0, wireframe = 1, point = 2 };

enum class cull_mode : uint32_t { none = 0, front = 1, back = 2, front_and_back = 3 };

// Zero is clear, a real operation, not "do nothing"; that is noop, 5. Hence blend_desc has to
// spell out its default instead of leaving the array empty.
enum class logic_op : uint32_t {
  clear = 0, bitwise_and = 1, bitwise_and_reverse = 2, copy = 3, bitwise_and_inverted = 4,
  noop = 5, bitwise_xor = 6, bitwise_or = 7, bitwise_nor = 8, equivalent = 9, invert = 10,
  bitwise_or_reverse = 11, copy_inverted = 12, bitwise_or_inverted = 13, bitwise_nand = 14,
  set = 15,
};

// Zero is add, which blend_desc relies on when it initializes its operation arrays with empty
// braces.
enum class blend_op : uint32_t { add = 0, subtract = 1, reverse_subtract = 2, min = 3, max = 4 };

// Zero is the factor zero, so empty braces give a valid factor that drops the term it multiplies.
enum class blend_factor : uint32_t {
  zero = 0, one = 1, source_color = 2, one_minus_source_color = 3, dest_color = 4,
  one_minus_dest_color = 5, source_alpha = 6, one_minus_source_alpha = 7, dest_alpha = 8,
  one_minus_dest_alpha = 9, constant_color = 10, one_minus_constant_color = 11,
  constant_alpha = 12, one_minus_constant_alpha = 13, source_alpha_saturate = 14,
  source1_color = 15, one_minus_source1_color = 16, source1_alpha = 17,
  one_minus_source1_alpha = 18,
};

enum class stencil_op : uint32_t {
  keep = 0, zero = 1, replace = 2, increment_saturate = 3, decrement_saturate = 4, invert = 5,
  increment = 6, decrement = 7,
};

// A patch list of N control points is 32 + N: 3 points give 35, and 32 points give 64. Subtracting
// 32 gets the count back, but only for values from 33 to 64; the lower values are ordinary
// topologies.
enum class primitive_topology : uint32_t {
  undefined = 0, point_list = 1, line_list = 2, line_strip = 3, triangle_list = 4,
  triangle_strip = 5, triangle_fan = 6, quad_list = 8, quad_strip = 9, line_list_adj = 10,
  line_strip_adj = 11, triangle_list_adj = 12, triangle_strip_adj = 13,
  patch_list_01_cp = 33, patch_list_02_cp = 34, patch_list_03_cp = 35, patch_list_04_cp = 36,
  patch_list_05_cp = 37, patch_list_06_cp = 38, patch_list_07_cp = 39, patch_list_08_cp = 40,
  patch_list_09_cp = 41, patch_list_10_cp = 42, patch_list_11_cp = 43, patch_list_12_cp = 44,
  patch_list_13_cp = 45, patch_list_14_cp = 46, patch_list_15_cp = 47, patch_list_16_cp = 48,
  patch_list_17_cp = 49, patch_list_18_cp = 50, patch_list_19_cp = 51, patch_list_20_cp = 52,
  patch_list_21_cp = 53, patch_list_22_cp = 54, patch_list_23_cp = 55, patch_list_24_cp = 56,
  patch_list_25_cp = 57, patch_list_26_cp = 58, patch_list_27_cp = 59, patch_list_28_cp = 60,
  patch_list_29_cp = 61, patch_list_30_cp = 62, patch_list_31_cp = 63, patch_list_32_cp = 64,
};

// Two values, 1 and 2, share the hit_group member of shader_group. The list is not in numeric
// order: miss is 3.
enum class shader_group_type { raygen = 0, miss = 3, hit_group_triangles = 1, hit_group_aabbs = 2, callable = 4 };

enum class pipeline_flags : uint32_t { none = 0, library = 0x1, skip_triangles = 0x2, skip_aabbs = 0x4 };

// The shader types are not one range: 1 to 6, then 20 to 27, with state types between them.
// IsShaderSubobject accepts 1 to 6, 20 and 21, and answers false for the ray tracing shaders 22 to
// 27, so a loop relying on it passes over those.
enum class pipeline_subobject_type : uint32_t {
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

// Statistics for stream N are 4 + N, with N from 0 to 3.
enum class query_type {
  occlusion = 0, binary_occlusion = 1, timestamp = 2, pipeline_statistics = 3,
  stream_output_statistics_0 = 4, stream_output_statistics_1 = 5, stream_output_statistics_2 = 6,
  stream_output_statistics_3 = 7, acceleration_structure_size = 100,
  acceleration_structure_compacted_size = 101, acceleration_structure_serialization_size = 102,
  acceleration_structure_bottom_level_acceleration_structure_pointers = 103,
};

// The numbers follow no usable order and related states lie far apart: front_stencil_func is 56
// while back_stencil_func is 189. Match states by name, never by range.
enum class dynamic_state {
  unknown = 0,
  alpha_test_enable = 15, alpha_reference_value = 24, alpha_func = 25, srgb_write_enable = 194,
  primitive_topology = 1000, sample_mask = 162, alpha_to_coverage_enable = 1003,
  blend_enable = 27, logic_op_enable = 1004, source_color_blend_factor = 19,
  dest_color_blend_factor = 20, color_blend_op = 171, source_alpha_blend_factor = 207,
  dest_alpha_blend_factor = 208, alpha_blend_op = 209, blend_constant = 193, logic_op = 1005,
  render_target_write_mask = 168, fill_mode = 8, cull_mode = 22, front_counter_clockwise = 1001,
  depth_bias = 195, depth_bias_clamp = 1002, depth_bias_slope_scaled = 175,
  depth_clip_enable = 136, scissor_enable = 174, multisample_enable = 161,
  antialiased_line_enable = 176, depth_enable = 7, depth_write_mask = 14, depth_func = 23,
  stencil_enable = 52, front_stencil_read_mask = 58, front_stencil_write_mask = 59,
  front_stencil_reference_value = 57, front_stencil_func = 56, front_stencil_pass_op = 55,
  front_stencil_fail_op = 53, front_stencil_depth_fail_op = 54, back_stencil_read_mask = 1006,
  back_stencil_write_mask = 1007, back_stencil_reference_value = 1008, back_stencil_func = 189,
  back_stencil_pass_op = 188, back_stencil_fail_op = 186, back_stencil_depth_fail_op = 187,
  ray_tracing_pipeline_stack_size = 2000,
};

// The two sharing flags have the same values as in resource_flags (0x2 and 0x800), but this is a
// scoped enum while those are plain uint32_t, so passing one as the other needs a cast.
enum class fence_flags : uint32_t { none = 0, shared = 0x2, shared_nt_handle = 0x800, non_monitored = 0x8 };

// The values are built from three bits: less 1, equal 2, greater 4. So less_equal is 1 + 2 = 3,
// not_equal is 1 + 4 = 5, and always is all three, 7. Zero is never, which makes a zero-filled
// depth or stencil test reject everything.
enum class compare_op : uint32_t {
  never = 0, less = 1, equal = 2, less_equal = 3, greater = 4, not_equal = 5, greater_equal = 6,
  always = 7,
};

// Each value is a sum of bits: 0x1 for a linear mip filter, 0x4 for linear magnification, 0x10 for
// linear minification, 0x40 for anisotropic and 0x80 for comparison. min_mag_mip_linear is 0x1 +
// 0x4 + 0x10 = 0x15, and its comparing form is 0x95.
enum class filter_mode : uint32_t {
  min_mag_mip_point = 0x0, min_mag_point_mip_linear = 0x1, min_point_mag_linear_mip_point = 0x4,
  min_point_mag_mip_linear = 0x5, min_linear_mag_mip_point = 0x10,
  min_linear_mag_point_mip_linear = 0x11, min_mag_linear_mip_point = 0x14,
  min_mag_mip_linear = 0x15, min_mag_anisotropic_mip_point = 0x54, anisotropic = 0x55,
  compare_min_mag_mip_point = 0x80, compare_min_mag_point_mip_linear = 0x81,
  compare_min_point_mag_linear_mip_point = 0x84, compare_min_point_mag_mip_linear = 0x85,
  compare_min_linear_mag_mip_point = 0x90, compare_min_linear_mag_point_mip_linear = 0x91,
  compare_min_mag_linear_mip_point = 0x94, compare_min_mag_mip_linear = 0x95,
  compare_min_mag_anisotropic_mip_point = 0xd4, compare_anisotropic = 0xd5,
};

// Numbering starts at 1, so a zero-filled sampler_desc holds no listed address mode; start from
// the record's own defaults instead.
enum class texture_address_mode : uint32_t { wrap = 1, mirror = 2, clamp = 3, border = 4, mirror_once = 5 };

enum class map_access { read_only = 1, write_only = 2, read_write = 3, write_discard = 4 };

// The last four names are aliases, so a switch can list only one name of each pair. default_
// carries its underscore because default is a C++ keyword. Note also that custom is 5 and scratch
// is 4, against the order of the list.
enum class memory_heap : uint32_t {
  unknown = 0,
  default_ = 1,
  upload = 2,
  readback = 3,
  custom = 5,
  scratch = 4,
  gpu_upload = 6,
  gpu_only = default_,
  cpu_to_gpu = upload,
  gpu_to_cpu = readback,
  cpu_only = scratch,
};

enum class resource_type : uint32_t {
  unknown = 0, buffer = 1, texture_1d = 2, texture_2d = 3, texture_3d = 4, surface = 5,
};

namespace resource_flags {
constexpr uint32_t none = 0x0, dynamic = 0x8, immutable = 0x10, cube_compatible = 0x4,
                        generate_mipmaps = 0x1, shared = 0x2, shared_nt_handle = 0x800,
                        sparse_binding = 0x40000;
}  // namespace resource_flags

namespace resource_usage {
// Some names are several bits: depth_stencil is 0x20 + 0x10, and shader_resource is 0x80 + 0x40.
// For these a nonzero & means "at least one", so compare the result with the full value to ask for
// all. present is general + copy_source + render_target, so testing it for render_target succeeds.
// undefined is 0 and can be found only by equality, not by &.
constexpr uint32_t undefined = 0x0, index_buffer = 0x2, vertex_buffer = 0x1,
                        constant_buffer = 0x8000, stream_output = 0x100, indirect_argument = 0x200,
                        depth_stencil = 0x30, depth_stencil_read = 0x20, depth_stencil_write = 0x10,
                        render_target = 0x4, shader_resource = 0xc0, shader_resource_pixel = 0x80,
                        shader_resource_non_pixel = 0x40, unordered_access = 0x8,
                        copy_dest = 0x400, copy_source = 0x800, resolve_dest = 0x1000,
                        resolve_source = 0x2000, acceleration_structure = 0x400000,
                        general = 0x80000000u, present = 0x80000804u, cpu_access = 0xac3;
}  // namespace resource_usage

enum class resource_view_type : uint32_t {
  unknown = 0, buffer = 1, texture_1d = 2, texture_1d_array = 3, texture_2d = 4,
  texture_2d_array = 5, texture_2d_multisample = 6, texture_2d_multisample_array = 7,
  texture_3d = 8, texture_cube = 9, texture_cube_array = 10, acceleration_structure = 11,
};

// Zero is load, and zero in the store enum is store, so a record left at its defaults keeps the
// existing contents on both ends of a pass.
enum class render_pass_load_op : uint32_t { load = 0, clear = 1, discard = 2, no_access = 3 };

enum class render_pass_store_op : uint32_t { store = 0, discard = 1, no_access = 2 };

enum class acceleration_structure_type { top_level = 0, bottom_level = 1, generic = 2 };

enum class acceleration_structure_copy_mode { clone = 0, compact = 1, serialize = 2, deserialize = 3 };

enum class acceleration_structure_build_mode { build = 0, update = 1 };

// Bits meant to be combined, but a scoped enum has no | of its own: convert to uint32_t, combine
// and convert back.
enum class acceleration_structure_build_flags : uint32_t {
  none = 0x0, allow_update = 0x1, allow_compaction = 0x2, prefer_fast_trace = 0x4,
  prefer_fast_build = 0x8, minimize_memory_usage = 0x10,
};

enum class acceleration_structure_build_input_type : uint32_t { triangles = 0, aabbs = 1, instances = 2 };

enum class acceleration_structure_build_input_flags : uint32_t {
  none = 0x0, opaque = 0x1, no_duplicate_any_hit_invocation = 0x2,
};

// ---- Samplers ----------------------------------------------------------------

struct sampler_desc {
  // Unlike resource_desc, this record starts out usable: linear filtering, clamped coordinates, no
  // comparison and no limit on the mip level.
  filter_mode filter = filter_mode::min_mag_mip_linear;
  texture_address_mode address_u = texture_address_mode::clamp;
  texture_address_mode address_v = texture_address_mode::clamp;
  texture_address_mode address_w = texture_address_mode::clamp;
  float mip_lod_bias = 0.0f;
  float max_anisotropy = 1.0f;
  // The type is written host::compare_op because the member has the same name and hides it inside
  // the record. The same applies to the qualified types in the records further down.
  host::compare_op compare_op = host::compare_op::never;
  float border_color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  // The lowest finite float is -FLT_MAX; FLT_MIN is the smallest positive normal number and would
  // cut off negative levels. With max_lod at +FLT_MAX the range clamps nothing.
  float min_lod = -FLT_MAX;
  float max_lod = +FLT_MAX;
};
// Thirteen 4-byte values, 13 x 4 = 52, leave no room for padding; a member of another size or a
// changed enum width would break this line before it could shift data at the boundary.
static_assert(sizeof(sampler_desc) == 52 && alignof(sampler_desc) == 4);
static_assert(offsetof(sampler_desc, mip_lod_bias) == 16 && offsetof(sampler_desc, border_color) == 28);
static_assert(offsetof(sampler_desc, max_lod) == 48);

// ---- Resources and views ---------------------------------------------------

struct resource_desc {
  // Tells which union member counts: buffer for buffer, texture for the texture types. Set it
  // together with the member, since nothing else records which one was filled.
  resource_type type = resource_type::unknown;
  // The two members share storage: size lies over width and height, and stride over
  // depth_or_layers and levels. Writing one therefore destroys the other.
  union {
    struct {
      uint64_t size;
      uint32_t stride;
    } buffer;
    struct {
      uint32_t width;
      uint32_t height;
      // One field for two meanings: the depth of a 3D texture, the number of layers of the others.
      // Being 16 bits wide, it and levels silently lose higher bits when a larger number is
      // assigned.
      uint16_t depth_or_layers;
      uint16_t levels;
      // Held as a plain number, so a host::format must be converted with static_cast on the way in
      // and out; the compiler will not notice an unrelated integer put here.
      uint32_t format;  // host::format
      uint16_t samples;
    } texture;
  };
  memory_heap heap = memory_heap::unknown;
  uint32_t usage = resource_usage::undefined;  // resource_usage mask
  uint32_t flags = resource_flags::none;       // resource_flags mask
  // Clears through texture because it is the larger member: 20 bytes against 16 for buffer, so no
  // buffer field is left with stray contents. The result is blank, not valid: dimensions, levels
  // and samples are all 0 until filled in.
  resource_desc() : texture{} {}
};
static_assert(sizeof(resource_desc) == 48 && alignof(resource_desc) == 8);
static_assert(offsetof(resource_desc, buffer) == 8 && offsetof(resource_desc, texture) == 8);
// The mix of 32-bit and 16-bit fields is where a changed type would go unnoticed: 8 + 4 + 4 + 2 +
// 2 puts format at 20 and samples at 24.
static_assert(offsetof(resource_desc, texture.format) == 20 && offsetof(resource_desc, texture.samples) == 24);
// The union starts at 8 and is rounded up to 24 bytes by its 64-bit size field, which puts heap at
// 32.
static_assert(offsetof(resource_desc, heap) == 32 && offsetof(resource_desc, usage) == 36);
static_assert(offsetof(resource_desc, flags) == 40);

// Says which part of a resource a view covers. As in resource_desc, the type picks the union
// member, but here both members are 16 bytes, so clearing buffer clears texture as well. The
// counts and the size then start at 0, so a caller has to set them.
struct resource_view_desc {
  resource_view_type type = resource_view_type::unknown;
  uint32_t format = 0;  // host::format
  union {
    struct {
      uint64_t offset;
      uint64_t size;
    } buffer;
    struct {
      uint32_t first_level;
      uint32_t level_count;
      uint32_t first_layer;
      uint32_t layer_count;
    } texture;
  };
  resource_view_desc() : buffer{} {}
};
static_assert(sizeof(resource_view_desc) == 24 && alignof(resource_view_desc) == 8);
static_assert(offsetof(resource_view_desc, format) == 4 && offsetof(resource_view_desc, buffer) == 8);
static_assert(offsetof(resource_view_desc, texture.layer_count) == 20);

// Two corners rather than a corner and a size: a box from left 16 to right 48 is 32 wide. The
// default has both corners at the origin and is empty.
struct subresource_box {
  uint32_t left = 0, top = 0, front = 0;
  uint32_t right = 0, bottom = 0, back = 0;
};
static_assert(sizeof(subresource_box) == 24 && alignof(subresource_box) == 4);

// Describes memory without owning it: whoever fills in data must keep it alive while the record is
// in use. The pointer is not const, so the same record can serve for reading and for writing.
struct subresource_data {
  void* data = nullptr;
  uint32_t row_pitch = 0;
  uint32_t slice_pitch = 0;  // 0: computed from the row pitch
};
static_assert(sizeof(subresource_data) == 16 && offsetof(subresource_data, row_pitch) == 8);

// ---- Render passes, viewports, rectangles ----------------------------------------

struct render_pass_depth_stencil_desc {
  // A view of 0 means no depth-stencil attachment. Depth and stencil have separate operations
  // because one view can carry both, and one may be cleared while the other is kept.
  resource_view view = {};
  render_pass_load_op depth_load_op = render_pass_load_op::load;
  render_pass_store_op depth_store_op = render_pass_store_op::store;
  render_pass_load_op stencil_load_op = render_pass_load_op::load;
  render_pass_store_op stencil_store_op = render_pass_store_op::store;
  // Used when depth_load_op is clear. Mind the default: after a clear to 0, the less comparison
  // that depth_stencil_desc starts with passes nothing in the 0 to 1 range, so such a pass needs 1
  // here.
  float clear_depth = 0.0f;
  uint8_t clear_stencil = 0;
};
static_assert(sizeof(render_pass_depth_stencil_desc) == 32);
static_assert(offsetof(render_pass_depth_stencil_desc, clear_depth) == 24);
static_assert(offsetof(render_pass_depth_stencil_desc, clear_stencil) == 28);

// One record per render target. clear_color matters only with load_op set to clear, and its
// default is transparent black.
struct render_pass_render_target_desc {
  resource_view view = {};
  render_pass_load_op load_op = render_pass_load_op::load;
  render_pass_store_op store_op = render_pass_store_op::store;
  float clear_color[4] = {};
};
static_assert(sizeof(render_pass_render_target_desc) == 32);
static_assert(offsetof(render_pass_render_target_desc, clear_color) == 16);

// Holds edges, where viewport holds a corner and a size: a viewport with x 10 and width 100
// matches left 10 and right 110. Copying the four numbers across unchanged gives the wrong area.
struct rect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};
static_assert(sizeof(rect) == 16);

// The depth range defaults to the full 0 to 1; with max_depth also at 0, all geometry would land
// on one depth.
struct viewport {
  float x = 0, y = 0, width = 0, height = 0, min_depth = 0, max_depth = 1;
};
static_assert(sizeof(viewport) == 24);

// ---- Acceleration structures ---------------------------------------------------------

struct acceleration_structure_instance {
  // Three rows of four, 48 bytes: a 3x3 matrix with the translation in the fourth column. No
  // member of this record has a default, so create it with empty braces or set every field.
  float transform[3][4];
  // Each pair of bit-fields fills one 32-bit word, 24 + 8. An index above 16777215 loses its high
  // bits without an error.
  uint32_t custom_index : 24;
  // A ray sees the instance only if its own mask shares a bit with this one, so 0 hides the
  // instance from every ray.
  uint32_t mask : 8;
  uint32_t shader_binding_table_offset : 24;
  uint32_t flags : 8;
  uint64_t acceleration_structure_gpu_address;
};
// 48 bytes of matrix, two packed words and an 8-byte address make 64, the instance size that
// Direct3D 12 and Vulkan both use.
static_assert(sizeof(acceleration_structure_instance) == 64);
static_assert(offsetof(acceleration_structure_instance, acceleration_structure_gpu_address) == 56);

struct acceleration_structure_build_input {
  // Chooses between the three layouts in the union, which overlap from byte 8 on; only the chosen
  // one may be read.
  acceleration_structure_build_input_type type = acceleration_structure_build_input_type::triangles;
  union {
    struct {
      resource vertex_buffer;
      uint64_t vertex_offset;
      uint32_t vertex_count;
      uint64_t vertex_stride;
      format vertex_format;
      resource index_buffer;
      uint64_t index_offset;
      uint32_t index_count;
      format index_format;
      resource transform_buffer;
      uint64_t transform_offset;
    } triangles;
    struct {
      resource buffer;
      uint64_t offset;
      uint32_t count;
      uint64_t stride;
    } aabbs;
    struct {
      resource buffer;
      uint64_t offset;
      uint32_t count;
      // Set this explicitly for instance input. It sits at byte 28, in the gap between
      // triangles.vertex_count (24 to 27) and vertex_stride (from 32), and the constructor's
      // clearing of triangles need not write that gap.
      bool array_of_pointers;
    } instances;
  };
  acceleration_structure_build_input_flags flags = acceleration_structure_build_input_flags::none;
  // The constructor is needed because a handle has a default value, which leaves the union unable
  // to pick a member by itself. triangles is the largest of the three layouts.
  acceleration_structure_build_input() : triangles{} {}
};
static_assert(sizeof(acceleration_structure_build_input) == 96);
static_assert(offsetof(acceleration_structure_build_input, triangles) == 8);
// The 4-byte vertex_count is followed by 4 bytes of padding before the 64-bit stride, hence 40
// here and not 36.
static_assert(offsetof(acceleration_structure_build_input, triangles.vertex_format) == 40);
static_assert(offsetof(acceleration_structure_build_input, triangles.transform_offset) == 80);
static_assert(offsetof(acceleration_structure_build_input, instances.array_of_pointers) == 28);
static_assert(offsetof(acceleration_structure_build_input, flags) == 88);

// ---- Pipeline layouts ------------------------------------------------------------

// On Vulkan a range's binding is where it starts in the push-constant space.
struct constant_range {
  uint32_t binding = 0;  // OpenGL: uniform buffer binding; Vulkan: first value (in 32-bit values)
  uint32_t dx_register_index = 0;
  uint32_t dx_register_space = 0;
  // A 4x4 float matrix is 64 bytes and so counts as 16, not 64.
  uint32_t count = 0;       // in 32-bit values
  // The default 0 names no stage, so a caller has to choose one or more.
  uint32_t visibility = 0;  // shader_stage mask
};
static_assert(sizeof(constant_range) == 20 && alignof(constant_range) == 4);
static_assert(offsetof(constant_range, count) == 12 && offsetof(constant_range, visibility) == 16);

struct descriptor_range {
  uint32_t binding = 0;
  uint32_t dx_register_index = 0;
  uint32_t dx_register_space = 0;
  // Check for the unbounded value before adding: binding 3 plus 0xffffffff wraps around to 2 in 32
  // bits, which would make the range seem to end before it begins.
  uint32_t count = 0;       // 0xffffffff: unbounded
  uint32_t visibility = 0;  // shader_stage mask
  uint32_t array_size = 1;
  descriptor_type type = descriptor_type::sampler;
};
static_assert(sizeof(descriptor_range) == 28 && alignof(descriptor_range) == 4);
static_assert(offsetof(descriptor_range, visibility) == 16 && offsetof(descriptor_range, type) == 24);

// An array of these must not be walked through a descriptor_range pointer. An element here is 40
// bytes and the base is 28, so the second step would land inside the first element.
struct descriptor_range_with_static_samplers : descriptor_range {
  const sampler_desc* static_samplers = nullptr;  // count entries, or none
};
// The pointer follows the 28-byte base at 32 (offsetof does not apply to a
// derived record).
static_assert(sizeof(descriptor_range_with_static_samplers) == 40);

// Borrows its ranges: the array has to outlive every use of this record, and copying the record
// copies the pointer, not the ranges.
struct descriptor_table_desc {
  uint32_t count = 0;
  const descriptor_range* ranges = nullptr;
};

// Same shape as descriptor_table_desc, but its elements are 40 bytes instead of 28, so the
// parameter type must be checked before choosing which of the two to read.
struct descriptor_table_with_static_samplers_desc {
  uint32_t count = 0;
  const descriptor_range_with_static_samplers* ranges = nullptr;
};

struct pipeline_layout_param {
  // Read this before touching the union: 1 uses push_constants and 2 uses push_descriptors, a
  // single range stored in place, while the other types point to an array of ranges.
  pipeline_layout_param_type type = pipeline_layout_param_type::push_constants;
  union {
    constant_range push_constants;
    descriptor_range push_descriptors;
    descriptor_table_desc descriptor_table;  // types 0 and 3
    descriptor_table_with_static_samplers_desc descriptor_table_with_static_samplers;  // types 4 and 5
  };
  // Clears the 20 bytes of push_constants, enough to leave both table forms with a count of 0 and
  // a null pointer. It does not reach array_size and type of push_descriptors, so assign that
  // member as a whole descriptor_range rather than field by field.
  pipeline_layout_param() : push_constants() {}
};
// The largest member has 28 bytes, but the pointers align the union to 8, so it takes 32 and the
// record 8 + 32 = 40.
static_assert(sizeof(pipeline_layout_param) == 40 && alignof(pipeline_layout_param) == 8);
static_assert(offsetof(pipeline_layout_param, push_constants) == 8);
static_assert(offsetof(pipeline_layout_param, descriptor_table.ranges) == 16);
static_assert(offsetof(pipeline_layout_param, descriptor_table_with_static_samplers.ranges) == 16);

// ---- Pipelines -------------------------------------------------------------------

struct shader_desc {
  // Code and its length travel together, and the record owns neither this memory nor the other
  // arrays it points to; a copy shares them with the original.
  const void* code = nullptr;
  size_t code_size = 0;
  const char* entry_point = nullptr;
  // Vulkan specialization constants.
  uint32_t spec_constants = 0;
  // Runs parallel to spec_constant_values: entry i here names the constant that gets value i
  // there, and both need spec_constants entries.
  const uint32_t* spec_constant_ids = nullptr;
  const uint32_t* spec_constant_values = nullptr;
};
// The sizes assume 8-byte pointers and size_t, so a 32-bit build stops here.
static_assert(sizeof(shader_desc) == 48 && offsetof(shader_desc, spec_constant_ids) == 32);

struct shader_group {
  shader_group_type type = shader_group_type::raygen;
  union {
    struct {
      uint32_t shader_index;
    } raygen;
    struct {
      uint32_t shader_index;
    } miss;
    struct {
      // Used by both hit group types. A group for triangles leaves intersection_shader_index
      // unset, because the intersection test for triangles is built in.
      uint32_t closest_hit_shader_index;
      uint32_t any_hit_shader_index;
      uint32_t intersection_shader_index;
    } hit_group;
    struct {
      uint32_t shader_index;
    } callable;
  };
  // UINT32_MAX marks "no shader", since 0 is a real index, that of the first shader. Filling the
  // three-part member also covers the single index of the other kinds, which shares its first four
  // bytes.
  shader_group() : hit_group{UINT32_MAX, UINT32_MAX, UINT32_MAX} {}
};
static_assert(sizeof(shader_group) == 16 && alignof(shader_group) == 4);
static_assert(offsetof(shader_group, hit_group.intersection_shader_index) == 12);

// One vertex attribute. Direct3D matches it to a shader input by semantic and semantic_index,
// Vulkan and OpenGL by location, so filling only one of them ties the layout to that side. The
// semantic string is borrowed, and null by default.
struct input_element {
  uint32_t location = 0;
  const char* semantic = nullptr;
  uint32_t semantic_index = 0;
  host::format format = host::format::unknown;
  uint32_t buffer_binding = 0;
  uint32_t offset = 0;
  uint32_t stride = 0;
  uint32_t instance_step_rate = 0;
};
static_assert(sizeof(input_element) == 40 && offsetof(input_element, semantic) == 8);
static_assert(offsetof(input_element, format) == 20 && offsetof(input_element, instance_step_rate) == 36);

struct stream_output_desc {
  uint32_t rasterized_stream = 0;
};
static_assert(sizeof(stream_output_desc) == 4);

// Every array has one entry for each of up to eight render targets. With the defaults blending is
// off, and the factors are one and zero with add, so even when enabled the result is source x 1 +
// destination x 0, the plain source colour.
struct blend_desc {
  bool alpha_to_coverage_enable = false;
  bool blend_enable[8] = {};
  bool logic_op_enable[8] = {};
  // All eight values are written out because a shorter list would set only the first and leave the
  // rest at 0, which is blend_factor::zero.
  blend_factor source_color_blend_factor[8] = {blend_factor::one, blend_factor::one, blend_factor::one, blend_factor::one,
                                               blend_factor::one, blend_factor::one, blend_factor::one, blend_factor::one};
  blend_factor dest_color_blend_factor[8] = {};
  blend_op color_blend_op[8] = {};
  blend_factor source_alpha_blend_factor[8] = {blend_factor::one, blend_factor::one, blend_factor::one, blend_factor::one,
                                               blend_factor::one, blend_factor::one, blend_factor::one, blend_factor::one};
  blend_factor dest_alpha_blend_factor[8] = {};
  blend_op alpha_blend_op[8] = {};
  float blend_constant[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  host::logic_op logic_op[8] = {host::logic_op::noop, host::logic_op::noop, host::logic_op::noop, host::logic_op::noop,
                                host::logic_op::noop, host::logic_op::noop, host::logic_op::noop, host::logic_op::noop};
  // One bit per colour channel: 0xf writes all four and 0 writes nothing to that target.
  uint8_t render_target_write_mask[8] = {0xf, 0xf, 0xf, 0xf, 0xf, 0xf, 0xf, 0xf};
};
// 1 + 8 + 8 bools end at byte 17, and the 4-byte factors begin at the next multiple of four, 20.
static_assert(sizeof(blend_desc) == 268 && offsetof(blend_desc, source_color_blend_factor) == 20);
static_assert(offsetof(blend_desc, blend_constant) == 212 && offsetof(blend_desc, render_target_write_mask) == 260);

struct rasterizer_desc {
  // Defaults draw solid triangles and cull back faces, with clockwise triangles as the front.
  // Geometry wound the other way vanishes until front_counter_clockwise or cull_mode is changed.
  host::fill_mode fill_mode = host::fill_mode::solid;
  host::cull_mode cull_mode = host::cull_mode::back;
  bool front_counter_clockwise = false;
  float depth_bias = 0.0f;
  float depth_bias_clamp = 0.0f;
  float slope_scaled_depth_bias = 0.0f;
  bool depth_clip_enable = true;
  bool scissor_enable = false;
  bool multisample_enable = false;
  bool antialiased_line_enable = false;
  uint32_t conservative_rasterization = 0;
};
// The lone bool at 8 is padded up to 12, while the four bools from 24 to 27 fill a word exactly;
// moving a bool between the two groups would shift the fields after it.
static_assert(sizeof(rasterizer_desc) == 32 && offsetof(rasterizer_desc, depth_bias) == 12);
static_assert(offsetof(rasterizer_desc, depth_clip_enable) == 24 && offsetof(rasterizer_desc, conservative_rasterization) == 28);

struct depth_stencil_desc {
  bool depth_enable = true;
  // A bool despite its name: depth is either written or not, unlike the stencil masks, which work
  // bit by bit.
  bool depth_write_mask = true;
  compare_op depth_func = compare_op::less;
  bool stencil_enable = false;
  // Front and back faces have their own masks, reference value, comparison and operations.
  // Changing only the front half leaves back faces at always and keep, so they pass the test and
  // write nothing.
  uint8_t front_stencil_read_mask = 0xff;
  uint8_t front_stencil_write_mask = 0xff;
  uint8_t front_stencil_reference_value = 0;
  compare_op front_stencil_func = compare_op::always;
  stencil_op front_stencil_pass_op = stencil_op::keep;
  stencil_op front_stencil_fail_op = stencil_op::keep;
  stencil_op front_stencil_depth_fail_op = stencil_op::keep;
  uint8_t back_stencil_read_mask = 0xff;
  uint8_t back_stencil_write_mask = 0xff;
  uint8_t back_stencil_reference_value = 0;
  compare_op back_stencil_func = compare_op::always;
  stencil_op back_stencil_pass_op = stencil_op::keep;
  stencil_op back_stencil_fail_op = stencil_op::keep;
  stencil_op back_stencil_depth_fail_op = stencil_op::keep;
};
// stencil_enable and the three front bytes pack into 8 to 11. The three back bytes at 28 to 30
// have no such neighbour and are followed by one byte of padding before 32.
static_assert(sizeof(depth_stencil_desc) == 48 && offsetof(depth_stencil_desc, front_stencil_func) == 12);
static_assert(offsetof(depth_stencil_desc, back_stencil_read_mask) == 28 && offsetof(depth_stencil_desc, back_stencil_func) == 32);

// One tagged piece of a pipeline description. The compiler can't check the pointer against the
// tag, so cast data only after testing type, and change the two together.
struct pipeline_subobject {
  pipeline_subobject_type type = pipeline_subobject_type::unknown;
  uint32_t count = 0;
  void* data = nullptr;  // what it points to depends on the type (shader_desc for shaders)
};
static_assert(sizeof(pipeline_subobject) == 16 && offsetof(pipeline_subobject, data) == 8);

// ---- Descriptors ----------------------------------------------------------------

struct buffer_range {
  resource buffer = {};
  uint64_t offset = 0;
  // A marker, not a length: test for it before computing an end. An offset of 256 plus UINT64_MAX
  // wraps around to 255.
  uint64_t size = UINT64_MAX;  // the whole buffer
};
static_assert(sizeof(buffer_range) == 24 && offsetof(buffer_range, size) == 16);

// Two handles side by side, 16 bytes, so an array of pairs can't be passed where an array of plain
// views is expected.
struct sampler_with_resource_view {
  host::sampler sampler = {};
  resource_view view = {};
};
static_assert(sizeof(sampler_with_resource_view) == 16 && offsetof(sampler_with_resource_view, view) == 8);

// Source and destination each have a table, a binding and an offset into that binding's array;
// count applies to both. The default count is 0, so the record copies nothing until it is set.
struct descriptor_table_copy {
  descriptor_table source_table = {};
  uint32_t source_binding = 0;
  uint32_t source_array_offset = 0;
  descriptor_table dest_table = {};
  uint32_t dest_binding = 0;
  uint32_t dest_array_offset = 0;
  uint32_t count = 0;
};
static_assert(sizeof(descriptor_table_copy) == 40 && offsetof(descriptor_table_copy, dest_table) == 16);
static_assert(offsetof(descriptor_table_copy, count) == 32);

struct descriptor_table_update {
  descriptor_table table = {};
  uint32_t binding = 0;
  uint32_t array_offset = 0;
  uint32_t count = 0;
  // Decides how descriptors is read. With constant_buffer and a count of 3, the array holds three
  // 24-byte buffer ranges, 72 bytes, and the last starts at 48. The default is sampler, so leaving
  // it unset makes a reader step 8 bytes at a time.
  descriptor_type type = descriptor_type::sampler;
  const void* descriptors = nullptr;  // views, sampler-view pairs or buffer ranges
};
static_assert(sizeof(descriptor_table_update) == 32 && offsetof(descriptor_table_update, type) == 20);
static_assert(offsetof(descriptor_table_update, descriptors) == 24);

// ---- Swap chains ------------------------------------------------------------------

struct swapchain_desc {
  // Starts as resource_desc does, with type unknown and a size of 0.
  resource_desc back_buffer;
  uint32_t back_buffer_count = 0;
  uint32_t present_mode = 0;
  uint32_t present_flags = 0;
  bool fullscreen_state = false;
  float fullscreen_refresh_rate = 0;
  // UINT32_MAX rather than 0, because 0 is a real interval: present without waiting for vertical
  // sync.
  uint32_t sync_interval = UINT32_MAX;
};
// The first member takes the full 48 bytes of resource_desc, so a change of that record's size
// would move every field here.
static_assert(sizeof(swapchain_desc) == 72 && offsetof(swapchain_desc, back_buffer_count) == 48);
static_assert(offsetof(swapchain_desc, fullscreen_state) == 60 && offsetof(swapchain_desc, sync_interval) == 68);

}  // namespace host
