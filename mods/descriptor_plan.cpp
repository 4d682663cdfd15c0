#include "mods/descriptor_plan.hpp"

#include <algorithm>
#include <map>
#include <tuple>
#include <utility>

namespace mods::descriptor_plan {

namespace {

using Type = host::pipeline_layout_param_type;

// The register comes from the slot, the binding from the caller: BuildVulkan passes the slot,
// while BuildMerged passes 0 and numbers the ranges after sorting.
host::descriptor_range NewRange(const BindingKey& b, std::uint32_t binding) {
  host::descriptor_range r;
  r.binding = binding;
  r.dx_register_index = b.slot;
  r.dx_register_space = b.space;
  r.count = 1;
  r.visibility = host::shader_stage::all;
  r.array_size = 1;
  r.type = static_cast<host::descriptor_type>(b.type);
  return r;
}

std::optional<Conflict> BuildVulkan(std::span<const BindingKey> bindings, Description& out) {
  std::map<std::pair<std::uint32_t, std::uint32_t>, host::descriptor_range> by_place;  // (space, slot)
  for (const BindingKey& b : bindings) {
    // A repeated place with the same type adds nothing, since many shaders may share a binding;
    // only a different type is a conflict.
    const auto [it, inserted] = by_place.try_emplace({b.space, b.slot}, NewRange(b, b.slot));
    if (!inserted && it->second.type != static_cast<host::descriptor_type>(b.type)) {
      out.ranges.clear();
      out.params.clear();
      return Conflict{b.space, b.slot};
    }
  }
  if (by_place.empty()) return std::nullopt;
  // The map is sorted by space first, so its last key holds the largest one. Spaces 0 and 2 give
  // three lists, the middle one empty, which keeps a parameter's index equal to its set number.
  out.ranges.resize(by_place.rbegin()->first.first + 1);
  for (const auto& [place, range] : by_place) out.ranges[place.first].push_back(range);
  // Runs only after all lists are filled: a later push_back could move a list's storage and leave
  // a parameter with a stale address.
  for (const auto& list : out.ranges) {
    host::pipeline_layout_param p;
    p.type = Type::descriptor_table;
    p.descriptor_table.count = static_cast<std::uint32_t>(list.size());
    p.descriptor_table.ranges = list.empty() ? nullptr : list.data();
    out.params.push_back(p);
  }
  return std::nullopt;
}

void BuildMerged(std::span<const BindingKey> bindings, Description& out) {
  std::vector<host::descriptor_range> list;
  for (const BindingKey& b : bindings) {
    const auto type = static_cast<host::descriptor_type>(b.type);
    auto same = std::find_if(list.begin(), list.end(), [&](const host::descriptor_range& r) {
      return r.type == type && r.dx_register_space == b.space;
    });
    if (same == list.end()) {
      list.push_back(NewRange(b, 0));
      continue;
    }
    // Widens the range to take in the new slot. Slot 5 followed by slot 2 gives start 2, end 5 and
    // count 4, so registers 3 and 4 are covered although no binding asked for them.
    const std::uint32_t start = std::min(same->dx_register_index, b.slot);
    const std::uint32_t end = std::max(same->dx_register_index + same->count - 1, b.slot);
    same->dx_register_index = start;
    same->count = end - start + 1;
  }
  if (list.empty()) return;
  std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
    return std::tuple(a.type, a.dx_register_space, a.dx_register_index) <
           std::tuple(b.type, b.dx_register_space, b.dx_register_index);
  });
  // Bindings run on across the ranges: counts of 4 and 2 start at bindings 0 and 4.
  std::uint32_t binding = 0;
  for (auto& r : list) {
    r.binding = binding;
    binding += r.count;
  }
  // Moved into the description before its address is taken, because the parameter must point at
  // storage that outlives this function.
  out.ranges.push_back(std::move(list));
  const auto& ranges = out.ranges.front();
  host::pipeline_layout_param p;
  if (ranges.size() == 1) {
    p.type = Type::push_descriptors;
    p.push_descriptors = ranges.front();
    p.push_descriptors.binding = 0;
  } else {
    p.type = Type::push_descriptors_with_ranges;
    p.descriptor_table.count = static_cast<std::uint32_t>(ranges.size());
    p.descriptor_table.ranges = ranges.data();
  }
  out.params.push_back(p);
}

}  // namespace

std::optional<Conflict> Build(host::device_api api, std::span<const BindingKey> bindings, Description& out) {
  out.ranges.clear();
  out.params.clear();
  if (api == host::device_api::vulkan) return BuildVulkan(bindings, out);
  BuildMerged(bindings, out);
  return std::nullopt;
}

std::vector<Slot> LayOutSlots(std::span<const std::size_t> value_counts, std::uint64_t* total) {
  std::vector<Slot> slots;
  slots.reserve(value_counts.size());
  std::uint64_t offset = 0;
  for (const std::size_t n : value_counts) {
    Slot slot;
    if (n != 0) {
      slot.offset = offset;
      // Rounds up to whole alignment steps: 5 values are 20 bytes and take 256, 65 values are 260
      // bytes and take 512.
      slot.size = (std::uint64_t{n} * 4 + kConstantSlotAlignment - 1) / kConstantSlotAlignment * kConstantSlotAlignment;
      offset += slot.size;
    }
    // A count of 0 still gets an entry, of size 0, so that slots and value_counts share their
    // indices.
    slots.push_back(slot);
  }
  if (total != nullptr) *total = offset;
  return slots;
}

std::vector<Location> Locations(host::device_api api, const Description& d, std::int32_t descriptor_index) {
  std::vector<Location> out;
  auto add = [&out](const host::descriptor_range& r, std::uint32_t param) {
    // One entry per register: a range of 4 from register 2 at binding 0 yields registers 2 to 5 at
    // bindings 0 to 3.
    for (std::uint32_t j = 0; j < r.count; ++j) {
      out.push_back({static_cast<std::uint32_t>(r.type), r.dx_register_index + j, r.dx_register_space, param,
                     r.binding + j});
    }
  };
  if (api == host::device_api::vulkan) {
    for (std::size_t set = 0; set < d.ranges.size(); ++set) {
      for (const auto& r : d.ranges[set]) add(r, static_cast<std::uint32_t>(set));
    }
  } else if (descriptor_index != -1 && !d.ranges.empty()) {
    for (const auto& r : d.ranges.front()) add(r, static_cast<std::uint32_t>(descriptor_index));
  }
  return out;
}

void GroupWrites(std::vector<Write>& writes, std::vector<Group>& groups) {
  std::sort(writes.begin(), writes.end(), [](const Write& a, const Write& b) {
    return std::tuple(a.param_index, a.type, a.binding) < std::tuple(b.param_index, b.type, b.binding);
  });
  groups.clear();
  // Works on neighbours, hence the sort. Bindings 0, 1 and 3 of one parameter and type give the
  // groups {0, 2} and {2, 1}. A repeated binding does not follow itself and starts a new group.
  for (std::size_t i = 0; i < writes.size(); ++i) {
    if (!groups.empty()) {
      const Write& last = writes[i - 1];
      const Write& w = writes[i];
      if (w.param_index == last.param_index && w.type == last.type && w.binding == last.binding + 1) {
        ++groups.back().count;
        continue;
      }
    }
    groups.push_back({i, 1});
  }
}

}  // namespace mods::descriptor_plan
