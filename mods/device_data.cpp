// The shader mod's device record and the device's constant buffers.
#include "mods/device_data.hpp"

#include <cstring>
#include <new>
#include <span>
#include <string>
#include <utility>

#include "mods/game_registers.hpp"
#include "utils/log.hpp"
#include "utils/shared/cross_addon.hpp"

namespace mods::shader {

namespace {

namespace dp = mods::descriptor_plan;
using utils::log_text::Address;
using utils::log_text::Line;

constexpr std::uint32_t kConstantBuffer = static_cast<std::uint32_t>(host::descriptor_type::constant_buffer);

// The two APIs for which OnInitDevice passes on the layout cloning setting.
bool IsLayoutApi(host::device_api api) { return api == host::device_api::d3d12 || api == host::device_api::vulkan; }

host::resource_desc ConstantBufferDesc(std::uint64_t size) {
  host::resource_desc desc;
  desc.type = host::resource_type::buffer;
  desc.buffer.size = size;
  desc.buffer.stride = 0;
  // This heap can be written by the CPU, which the map calls below depend on.
  desc.heap = host::memory_heap::cpu_to_gpu;
  desc.usage = host::resource_usage::constant_buffer;
  desc.flags = host::resource_flags::none;
  return desc;
}

bool CreateConstantBuffer(host::device* device, std::uint64_t size, host::resource* out) {
  *out = {};
  // Success needs both the host's yes and a non-null handle, so callers can use the buffer without
  // testing it again.
  return device->create_resource(ConstantBufferDesc(size), nullptr, host::resource_usage::constant_buffer, out) &&
         static_cast<bool>(*out);
}

// Maps, copies and unmaps; false when the region could not be mapped.
bool Write(host::device* device, host::resource buffer, std::uint64_t offset, const void* data, std::uint64_t bytes) {
  void* mapped = nullptr;
  if (!device->map_buffer_region(buffer, offset, bytes, host::map_access::write_only, &mapped)) return false;
  // A mapping may be reported as made yet give no pointer. Nothing is copied then, but the region
  // is still unmapped before false is returned.
  if (mapped != nullptr) std::memcpy(mapped, data, bytes);
  device->unmap_buffer_region(buffer);
  return mapped != nullptr;
}

// A self-supplied constant-buffer binding served from one slot of its
// device's shared constants buffer: the values are rewritten at each bind.
struct SharedConstantsSlot {
  std::function<std::span<const std::uint32_t>()> get_constant_data;
  host::resource buffer;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  // Shared by pointer because a std::function must be copyable and a lock is not; copies of this
  // provider then use the same lock for their common slot.
  std::shared_ptr<utils::srw_lock> lock;

  host::buffer_range operator()(host::command_list* cmd) const {
    // Held over both the provider call and the write, so two threads binding the same slot cannot
    // mix their values.
    utils::exclusive_guard guard(*lock);
    const std::span<const std::uint32_t> values = get_constant_data();
    const std::uint64_t bytes = values.size() * sizeof(std::uint32_t);
    host::device* device = cmd != nullptr ? cmd->get_device() : nullptr;
    // The slot was sized from the values seen at device creation. A provider that later returns
    // more gets the null range, as writing them would run into the next slot.
    if (values.empty() || bytes > size || device == nullptr) return {};
    if (!Write(device, buffer, offset, values.data(), bytes)) return {};
    // The range covers the whole slot, not just the bytes written.
    return {buffer, offset, size};
  }
};

// The root-signature constants buffer's range, read under the device's
// buffer lock. Shares the range and the lock, so it stays safe after the
// record is gone (it then answers the null range).
struct RootConstantsRange {
  // Points at the record's own range object rather than holding a copy, so the reset in
  // OnDestroyDevice is seen here.
  std::shared_ptr<host::buffer_range> range;
  std::shared_ptr<utils::srw_lock> lock;

  host::buffer_range operator()(host::command_list*) const {
    // Readers share the lock; OnDestroyDevice takes it exclusively while it destroys the buffer
    // and clears the range.
    utils::shared_guard guard(*lock);
    return *range;
  }
};

DeviceBindings& BindingsFor(ShaderModDeviceData& data, const ReplacementShader& shader) {
  // Entries are keyed by the shader's address, the same key HasBindings looks up, so a shader must
  // not move while a record refers to it. buffer_ranges runs parallel to view_bindings, with an
  // empty provider where nothing is assigned; calling again for the same shader keeps what is
  // there.
  DeviceBindings& own = data.bindings[&shader];
  own.buffer_ranges.resize(shader.view_bindings.size());
  return own;
}

// Slots for every constant-buffer binding that supplies its own data and has
// no range of its own, in one buffer of this device.
void AssignSharedConstants(host::device* device, ShaderModDeviceData& data) {
  struct Candidate {
    const ReplacementShader* shader;
    std::size_t index;
    std::span<const std::uint32_t> values;
  };
  std::vector<Candidate> candidates;
  // Runs parallel to candidates: counts[k] and later slots[k] belong to candidates[k], so a
  // binding without values is still pushed to keep the indexes in step.
  std::vector<std::size_t> counts;
  Shaders().for_each([&](const ReplacementShaders::entry& e) {
    const ReplacementShader& shader = e.value;
    for (std::size_t i = 0; i < shader.view_bindings.size(); ++i) {
      const ViewBinding& b = shader.view_bindings[i];
      if (b.type != kConstantBuffer || !b.get_constant_data || b.get_buffer_range) continue;
      const std::span<const std::uint32_t> values = b.get_constant_data();
      // The span is kept, not its contents, and is read again at the copy below. The provider's
      // storage must therefore stay valid until this function ends.
      candidates.push_back({&shader, i, values});
      counts.push_back(values.size());
    }
  });
  std::uint64_t total = 0;
  const std::vector<dp::Slot> slots = dp::LayOutSlots(counts, &total);
  if (total == 0) return;

  host::resource buffer;
  if (!CreateConstantBuffer(device, total, &buffer)) {
    utils::log::Error("mods::shader::OnInitDevice(failed to create shared constants buffer)");
    return;
  }
  void* mapped = nullptr;
  if (!device->map_buffer_region(buffer, 0, total, host::map_access::write_only, &mapped) || mapped == nullptr) {
    utils::log::Error("mods::shader::OnInitDevice(failed to map shared constants buffer)");
    if (mapped != nullptr) device->unmap_buffer_region(buffer);
    // The record does not hold the buffer yet, so it has to be destroyed here; OnDestroyDevice
    // would not find it.
    device->destroy_resource(buffer);
    return;
  }
  // From here the record owns the buffer and OnDestroyDevice destroys it.
  data.shared_constants_buffer = buffer;
  for (std::size_t k = 0; k < candidates.size(); ++k) {
    if (slots[k].size == 0) continue;  // no values: the binding keeps its own provider
    const Candidate& c = candidates[k];
    // Fills the slot with the first values, so the buffer has content before any bind rewrites it.
    std::memcpy(static_cast<std::uint8_t*>(mapped) + slots[k].offset, c.values.data(),
                c.values.size() * sizeof(std::uint32_t));
    BindingsFor(data, *c.shader).buffer_ranges[c.index] =
        SharedConstantsSlot{c.shader->view_bindings[c.index].get_constant_data, buffer, slots[k].offset,
                            slots[k].size, std::make_shared<utils::srw_lock>()};
  }
  device->unmap_buffer_region(buffer);
}

// Direct3D 12 with d3d12_buffer_injection: the block as a constant-buffer
// view, one more binding for every custom shader that lacks one there.
void AddRootConstants(host::device* device, ShaderModDeviceData& data) {
  const std::uint64_t bytes = std::uint64_t{injection_count} * 4;
  // Rounds up to whole alignment steps. If a step is 256 bytes, 10 constants take 40 bytes and
  // give 256, while 65 take 260 and give 512.
  const std::uint64_t size = (bytes + dp::kConstantSlotAlignment - 1) / dp::kConstantSlotAlignment *
                             dp::kConstantSlotAlignment;
  host::resource buffer;
  if (!CreateConstantBuffer(device, size, &buffer)) {
    utils::log::Error("mods::shader::OnInitDevice(failed to create root-signature constants buffer)");
  } else if (!Write(device, buffer, 0, injection_data, bytes)) {
    utils::log::Error("mods::shader::OnInitDevice(failed to map root-signature constants buffer)");
    // After either failure the record's range stays null. The bindings below are still added, and
    // their provider then answers the null range.
    device->destroy_resource(buffer);
  } else {
    *data.root_constants_buffer = {buffer, 0, size};
  }
  const auto slot = static_cast<std::uint32_t>(injection_register);
  Shaders().for_each([&](const ReplacementShaders::entry& e) {
    const ReplacementShader& shader = e.value;
    for (const ViewBinding& b : shader.view_bindings) {
      // Leaves the lambda for this shader alone: its own binding at that slot and space takes
      // precedence, and the walk goes on with the next shader.
      if (b.type == kConstantBuffer && b.slot == slot && b.space == injection_space) return;
    }
    ViewBinding binding;
    binding.type = kConstantBuffer;
    binding.slot = slot;
    binding.space = injection_space;
    binding.get_buffer_range = RootConstantsRange{data.root_constants_buffer, data.buffer_lock};
    BindingsFor(data, shader).appended.push_back(std::move(binding));
  });
}

// False after a Vulkan conflict (logged).
bool BuildDescription(host::device_api api, ShaderModDeviceData& data) {
  std::vector<dp::BindingKey> keys;
  Shaders().for_each([&](const ReplacementShaders::entry& e) {
    // The record is passed along with the shader, so this must run after the steps that add
    // bindings to the record.
    ForEachBinding(&data, e.value, [&](const ViewBinding& b, const BufferRangeProvider&) {
      keys.push_back({b.type, b.slot, b.space});
    });
  });
  const auto conflict = dp::Build(api, keys, data.descriptors);
  if (!conflict) return true;
  utils::log::Error(Line("mods::shader::OnInitDevice", "Conflicting Vulkan descriptor types at set ", conflict->space,
                         ", binding ", conflict->slot));
  return false;
}

}  // namespace

// Mixes the module's identity into the last eight bytes of the key, so two modules starting from
// the same base can keep separate records on one device.
host::guid ModuleKey(const host::guid& base) {
  host::guid mixed = base;
  const auto identity = reinterpret_cast<std::uintptr_t>(utils::cross_addon::ModuleIdentity());
  for (int i = 0; i < 8; ++i) mixed.data4[i] ^= static_cast<std::uint8_t>(identity >> (8 * i));
  return mixed;
}

host::guid DeviceDataKey() {
  // Worked out once; storing, reading and clearing the record must all use this same key.
  static const host::guid key = ModuleKey(kDeviceDataKey);
  return key;
}

ShaderModDeviceData* DeviceData(const host::device* device) {
  if (device == nullptr) return nullptr;
  return reinterpret_cast<ShaderModDeviceData*>(device->get_private_data(DeviceDataKey()));
}

ShaderModDeviceData* RereadDeviceData(const host::device* device, std::uint64_t changed, HeldDeviceData& held) {
  // The count was read before the record: a change in between moves it
  // again, and the next draw reads once more.
  held = {device, changed, DeviceData(device)};
  return held.data;
}

bool HasBindings(const ShaderModDeviceData* data, const ReplacementShader& shader) {
  // A shader with bindings of its own needs no device record for the answer. Otherwise only
  // bindings appended for this device count.
  if (!shader.view_bindings.empty()) return true;
  if (data == nullptr) return false;
  const auto it = data->bindings.find(&shader);
  return it != data->bindings.end() && !it->second.appended.empty();
}

void OnInitDevice(host::device* device) {
  if (device == nullptr) return;
  utils::log::Info(Line("mods::shader::OnInitDevice", Address(device)));
  try {
    // Owned here until release() below, so an exception on the way frees the record.
    auto data = std::make_unique<ShaderModDeviceData>();
    data->injection_register = injection_register;
    const host::device_api api = device->get_api();
    if (api == host::device_api::d3d9 && injection_count != 0) WatchGameRegisters();
    AssignSharedConstants(device, *data);
    if (api == host::device_api::d3d12 && d3d12_buffer_injection && injection_data != nullptr && injection_count != 0) {
      AddRootConstants(device, *data);
    }
    // After a conflict the record is still stored, but its layout settings keep their defaults.
    // The same holds for APIs other than Direct3D 12 and Vulkan.
    if (BuildDescription(api, *data) && IsLayoutApi(api)) {
      data->clone_layouts = clone_layouts;
      data->injection_space = injection_space;
    }
    // Ownership passes to the device's private data as a plain integer; OnDestroyDevice turns it
    // back into a pointer and deletes it.
    device->set_private_data(DeviceDataKey(), reinterpret_cast<std::uintptr_t>(data.release()));
    // Raised after the record is stored, so a reader that sees the new count also finds the new
    // record.
    device_records_changed.fetch_add(1, std::memory_order_acq_rel);
  } catch (const std::bad_alloc&) {
    utils::log::Error("mods::shader::OnInitDevice(out of memory)");
  } catch (...) {
    // A custom shader's data provider threw: the device goes without a record.
    utils::log::Error("mods::shader::OnInitDevice(constant data provider failed)");
  }
}

void OnDestroyDevice(host::device* device) {
  if (device == nullptr) return;
  utils::log::Info(Line("mods::shader::OnDestroyDevice", Address(device)));
  ShaderModDeviceData* data = DeviceData(device);
  if (data == nullptr) return;
  if (data->shared_constants_buffer) device->destroy_resource(data->shared_constants_buffer);
  {
    // Waits for providers that are reading the range. Later readers find it cleared instead of a
    // destroyed buffer.
    utils::exclusive_guard guard(*data->buffer_lock);
    if (data->root_constants_buffer->buffer) device->destroy_resource(data->root_constants_buffer->buffer);
    *data->root_constants_buffer = {};
  }
  // The record is unhooked and the count raised before the delete, so users that compare the count
  // look the record up again and get null rather than a stale pointer.
  device->set_private_data(DeviceDataKey(), 0);
  device_records_changed.fetch_add(1, std::memory_order_acq_rel);
  delete data;
}

}  // namespace mods::shader
