// Helpers over the host's records and values that the interface itself does
// not have: names for logs, shader-subobject tests, handles as std::hash keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "host/types.hpp"

namespace host {

const char* DeviceApiName(device_api api);             // "d3d12", ...; "unknown" otherwise
const char* DescriptorTypeName(descriptor_type type);  // log names; "unknown" otherwise

// The subobjects whose data is a shader_desc that a draw or dispatch runs.
constexpr bool IsShaderSubobject(pipeline_subobject_type t) {
  using T = pipeline_subobject_type;
  switch (t) {
    case T::vertex_shader: case T::hull_shader: case T::domain_shader: case T::geometry_shader:
    case T::pixel_shader: case T::compute_shader: case T::amplification_shader: case T::mesh_shader:
      return true;
    default:
      return false;
  }
}

// Bytes of one descriptor of the type in an update's array (the host's
// record of that type: a sampler, a view, a sampler with its view, a buffer
// range); 0 for a type the host does not declare.
constexpr std::size_t DescriptorSize(descriptor_type type) {
  using T = descriptor_type;
  switch (type) {
    case T::sampler: return sizeof(host::sampler);
    case T::sampler_with_resource_view: return sizeof(host::sampler_with_resource_view);
    case T::texture_shader_resource_view:
    case T::texture_unordered_access_view:
    case T::buffer_shader_resource_view:
    case T::buffer_unordered_access_view:
    case T::acceleration_structure: return sizeof(host::resource_view);
    case T::constant_buffer:
    case T::shader_storage_buffer: return sizeof(host::buffer_range);
  }
  return 0;
}

}  // namespace host

// Handles as keys of the standard library's hash maps.
#define ORVANE_HOST_HANDLE_HASH(name)                                   \
  template <>                                                           \
  struct std::hash<host::name> {                                        \
    std::size_t operator()(host::name h) const noexcept {               \
      return std::hash<std::uint64_t>{}(h.handle);                      \
    }                                                                   \
  };
ORVANE_HOST_HANDLE_HASH(pipeline)
ORVANE_HOST_HANDLE_HASH(pipeline_layout)
ORVANE_HOST_HANDLE_HASH(resource)
ORVANE_HOST_HANDLE_HASH(resource_view)
ORVANE_HOST_HANDLE_HASH(descriptor_table)
#undef ORVANE_HOST_HANDLE_HASH
