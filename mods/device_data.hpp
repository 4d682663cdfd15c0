// ShaderModDeviceData: the shader mod's record of one device, attached as
// private data at init_device. It carries what the layout injection reads
// (register, space, clone flag, the description of the injected
// descriptors) and the device's buffers: the shared constants buffer for
// constant-buffer bindings that supply their own data, and, on Direct3D 12
// with d3d12_buffer_injection, a copy of the injected block bound as a
// constant-buffer view. Private to this module, allocated by its own
// allocator and freed by its OnDestroyDevice.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "host/objects.hpp"
#include "host/types.hpp"
#include "mods/descriptor_plan.hpp"
#include "mods/shader_mod.hpp"
#include "utils/srw_lock.hpp"

namespace mods::shader {

constexpr host::guid kDeviceDataKey{0x018e7b9c, 0x23fd, 0x7863, {0xba, 0xf8, 0xa8, 0xda, 0xd2, 0xa6, 0xdb, 0x9d}};
// The key this module keeps its record under: kDeviceDataKey with its last
// eight bytes mixed with the module's identity. The record is the module's
// own (its configuration, its allocator), and every add-on of the framework
// in the process keeps one on the same device: under one shared key they
// would overwrite, read and free each other's.
host::guid DeviceDataKey();
// A key of this module's own: base with its last eight bytes mixed with the
// module's identity, as DeviceDataKey.
host::guid ModuleKey(const host::guid& base);

using BufferRangeProvider = std::function<host::buffer_range(host::command_list*)>;

// A custom shader's bindings as one device serves them. The process-wide
// records are shared by every device, so a device never writes its buffers
// into them: it keeps its own providers beside them.
struct DeviceBindings {
  // Indexed like the record's view_bindings: a provider naming this device's
  // shared constants slot, standing in for the binding's get_buffer_range;
  // empty where the binding keeps its own.
  std::vector<BufferRangeProvider> buffer_ranges;
  // Bindings this device adds after the record's own (the root-signature
  // constants buffer).
  std::vector<ViewBinding> appended;
};

struct ShaderModDeviceData {
  bool clone_layouts = false;  // Direct3D 12 and Vulkan only
  std::int32_t injection_register = -1;
  std::uint32_t injection_space = 0;  // Direct3D 12 and Vulkan only
  // The descriptor-injection ranges and parameters (empty: no descriptor injection).
  mods::descriptor_plan::Description descriptors;
  host::resource shared_constants_buffer = {};
  // The copy of the block; shared with the providers that bind it, which may
  // outlive the record.
  std::shared_ptr<host::buffer_range> root_constants_buffer = std::make_shared<host::buffer_range>();
  // Guards root_constants_buffer's content between the present-time rewrite
  // and the bindings that read its range.
  std::shared_ptr<utils::srw_lock> buffer_lock = std::make_shared<utils::srw_lock>();
  std::map<const ReplacementShader*, DeviceBindings> bindings;
  // Direct3D 9: the host's layout, its pixel float parameter and the block's
  // registers in it (set at the layout's init): the game's pushes there are
  // what a replaced draw's push overwrites.
  host::pipeline_layout d3d9_host_layout = {};
  std::int32_t d3d9_pixel_param = -1;
  std::uint32_t d3d9_block_register = 0;
  std::uint32_t d3d9_block_registers = 0;
};

// The device's record, or null.
ShaderModDeviceData* DeviceData(const host::device* device);

// Advanced whenever this module attaches or frees a device record (after
// the attach, before the free): a record read with the count at some value
// is still the device's while the count keeps it, so the draw path need not
// ask the host for private data on every draw. Starts at 1: a held copy
// that was never filled has 0.
inline std::atomic<std::uint64_t> device_records_changed{1};

// A thread's copy of one device's record, with the count it was read at.
struct HeldDeviceData {
  const host::device* device = nullptr;
  std::uint64_t changed = 0;
  ShaderModDeviceData* data = nullptr;
};

// The device's record through the thread's copy: read again only for
// another device, or once a record came or went.
ShaderModDeviceData* RereadDeviceData(const host::device* device, std::uint64_t changed, HeldDeviceData& held);
inline ShaderModDeviceData* DeviceData(const host::device* device, HeldDeviceData& held) {
  const std::uint64_t changed = device_records_changed.load(std::memory_order_acquire);
  if (device != nullptr && held.device == device && held.changed == changed) return held.data;
  return RereadDeviceData(device, changed, held);
}

// The bindings of a custom shader on a device (null data: the record's own),
// in order, each with the provider of its range.
template <typename Fn>
void ForEachBinding(const ShaderModDeviceData* data, const ReplacementShader& shader, Fn&& fn) {
  const DeviceBindings* own = nullptr;
  if (data != nullptr) {
    const auto it = data->bindings.find(&shader);
    if (it != data->bindings.end()) own = &it->second;
  }
  for (std::size_t i = 0; i < shader.view_bindings.size(); ++i) {
    const ViewBinding& b = shader.view_bindings[i];
    const bool replaced = own != nullptr && i < own->buffer_ranges.size() && own->buffer_ranges[i];
    fn(b, replaced ? own->buffer_ranges[i] : b.get_buffer_range);
  }
  if (own != nullptr) {
    for (const ViewBinding& b : own->appended) fn(b, b.get_buffer_range);
  }
}

// Whether the shader has any binding on the device.
bool HasBindings(const ShaderModDeviceData* data, const ReplacementShader& shader);

}  // namespace mods::shader
