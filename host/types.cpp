/*
 * Turns two of the interface's enumerations into fixed strings for logs. Both functions are plain
 * switches without a default label, so a value with no case leaves the switch and reaches the
 * final return. The results are string literals: never null, and not to be freed.
 */
#include "host/type_helpers.hpp"

namespace host {

const char* DeviceApiName(device_api api) {
  switch (api) {
    case device_api::d3d9: return "d3d9";
    case device_api::d3d10: return "d3d10";
    case device_api::d3d11: return "d3d11";
    case device_api::d3d12: return "d3d12";
    case device_api::opengl: return "opengl";
    case device_api::vulkan: return "vulkan";
  }
  return "unknown";
}

const char* DescriptorTypeName(descriptor_type type) {
  switch (type) {
    case descriptor_type::sampler: return "sampler";
    case descriptor_type::sampler_with_resource_view: return "sampler_with_resource_view";
    // Also the name printed for the plain shader_resource_view, which has the same value 2; a case
    // for it would be a duplicate label.
    case descriptor_type::texture_shader_resource_view: return "texture_shader_resource_view";
    case descriptor_type::texture_unordered_access_view: return "texture_unordered_access_view";
    case descriptor_type::buffer_shader_resource_view: return "buffer_shader_resource_view";
    case descriptor_type::buffer_unordered_access_view: return "buffer_unordered_access_view";
    case descriptor_type::constant_buffer: return "constant_buffer";
    case descriptor_type::shader_storage_buffer: return "shader_storage_buffer";
    case descriptor_type::acceleration_structure: return "acceleration_structure";
  }
  return "unknown";
}

}  // namespace host
