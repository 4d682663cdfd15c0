// The arithmetic behind the extra views of custom shaders: the description
// of the descriptors the shader mod adds to every layout (built per device
// from all view bindings), the slots of the shared constants buffer, where
// each descriptor sits in an injected layout, and the grouping of one
// draw's view writes into as few host calls as possible. Pure, so it also
// builds natively.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "host/types.hpp"

namespace mods::descriptor_plan {

// One view binding of a custom shader, as far as the layout cares.
struct BindingKey {
  std::uint32_t type = 0;  // host::descriptor_type
  std::uint32_t slot = 0;
  std::uint32_t space = 0;
};

// The descriptors injected into layouts: range lists (one per descriptor set
// on Vulkan, at most one elsewhere) and the parameters that point into them
// (one descriptor table per set on Vulkan; one push-descriptors parameter,
// inline or with ranges, elsewhere). Built in place: the parameters hold
// addresses of the lists, so a description is never copied.
struct Description {
  std::vector<std::vector<host::descriptor_range>> ranges;
  std::vector<host::pipeline_layout_param> params;
  Description() = default;
  Description(const Description&) = delete;
  Description& operator=(const Description&) = delete;
};

struct Conflict {
  std::uint32_t space = 0;
  std::uint32_t slot = 0;
};

// Vulkan: one range per (space, slot), binding = slot, in sets 0 to the
// largest space; two bindings at one place with different types conflict
// (the description is then left empty). Other back ends: one range per
// (type, space) widened over its slots, sorted by type, space and register,
// with consecutive bindings.
std::optional<Conflict> Build(host::device_api api, std::span<const BindingKey> bindings, Description& out);

// ---- Shared constants buffer -----------------------------------------------------------

constexpr std::uint64_t kConstantSlotAlignment = 256;

struct Slot {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;  // 0: no slot (no values)
};
// Slots for bindings of the given value counts, back to back, each n * 4
// bytes aligned up to 256; total receives the buffer size.
std::vector<Slot> LayOutSlots(std::span<const std::size_t> value_counts, std::uint64_t* total);

// ---- Where descriptors sit -------------------------------------------------------------

struct Location {
  std::uint32_t type = 0;
  std::uint32_t dx_register_index = 0;
  std::uint32_t dx_register_space = 0;
  std::uint32_t param_index = 0;  // Vulkan: the set
  std::uint32_t binding_offset = 0;
};
// Every injected descriptor of the description: on Vulkan by set; elsewhere
// at descriptor_index (none when it is -1).
std::vector<Location> Locations(host::device_api api, const Description& description, std::int32_t descriptor_index);

// ---- One draw's writes ------------------------------------------------------------------

struct Write {
  std::uint32_t param_index = 0;
  std::uint32_t binding = 0;
  std::uint32_t type = 0;
  std::size_t source = 0;  // index of the caller's view or range
};
struct Group {
  std::size_t first = 0;  // into the sorted writes
  std::size_t count = 0;
};
// Sorts by parameter, type and binding, then groups consecutive writes of
// one parameter and type whose bindings follow each other. groups is reused.
void GroupWrites(std::vector<Write>& writes, std::vector<Group>& groups);

}  // namespace mods::descriptor_plan
