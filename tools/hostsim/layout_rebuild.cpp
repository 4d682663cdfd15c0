/*
 * Works out, without a graphics device, what a list of layout parameters becomes: root parameters
 * with their DWORD cost for D3D12, or push-constant ranges and a set count for Vulkan. Each build
 * fills a Built, whose errors, warnings and summary tell the outcome. HandOver models how a kind
 * of Vulkan host passes a game's layout on, and RebuildVulkan how that kind turns parameters into
 * ranges again. Both depend on the kind because units and offsets differ between them.
 */
#include "tools/hostsim/layout_rebuild.hpp"

#include <algorithm>
#include <cstdio>

namespace hostsim::rebuild {

namespace {

using Type = host::pipeline_layout_param_type;
using Kind = RootParameter::Kind;

std::string HexText(std::uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", v);
  return text;
}

// Kinds that a root parameter can point to by a plain GPU address; textures and samplers need a
// table.
bool IsRootDescriptorType(host::descriptor_type type) {
  return type == host::descriptor_type::buffer_shader_resource_view ||
         type == host::descriptor_type::buffer_unordered_access_view ||
         type == host::descriptor_type::constant_buffer || type == host::descriptor_type::acceleration_structure;
}

// One descriptor of a buffer kind at the start is a root descriptor (its
// 64-bit address); anything else with descriptors is a table.
RootParameter Descriptors(std::uint32_t ranges, const host::descriptor_range* first, bool* none) {
  *none = ranges == 0 || first == nullptr || first->count == 0;
  // Must come before the reads of first below. The empty value returned here only holds the
  // parameter's place until BuildRootSignature drops or fills it.
  if (*none) return {};
  // One constant_buffer range with count 1 at binding 0 costs 2 DWORDs; with count 2 it becomes a
  // table and costs 1.
  if (ranges == 1 && first->count == 1 && first->binding == 0 && IsRootDescriptorType(first->type)) {
    return {Kind::descriptor, 0, 2};
  }
  return {Kind::table, 0, 1};
}

// The root parameter a layout parameter becomes; none for the static-sampler
// parameter and empty tables. Sets *error for one the rebuild refuses.
RootParameter RootOf(const host::pipeline_layout_param& p, bool* none, std::string* error) {
  *none = false;
  switch (p.type) {
    case Type::push_constants:
      // The cost is still returned, so the DWORD total stays meaningful; the error text is what
      // makes BuildRootSignature clear created.
      if (p.push_constants.binding != 0) {
        *error = "push_constants with binding " + std::to_string(p.push_constants.binding) + " (must be 0)";
      }
      return {Kind::constants, p.push_constants.count, p.push_constants.count};
    case Type::push_descriptors:
      return Descriptors(1, &p.push_descriptors, none);
    case Type::descriptor_table:
    case Type::push_descriptors_with_ranges:
      return Descriptors(p.descriptor_table.count, p.descriptor_table.ranges, none);
    case Type::descriptor_table_with_static_samplers:
    case Type::push_descriptors_with_static_samplers: {
      const auto& t = p.descriptor_table_with_static_samplers;
      // Ranges of static samplers go into the root signature's sampler list.
      std::uint32_t rest = 0;
      const host::descriptor_range* first = nullptr;
      // A null ranges pointer ends the loop at once, leaving rest at 0, which Descriptors reports
      // as none. Of three ranges where only the first has static samplers, rest is 2 and first is
      // the second range, so the result is a table.
      for (std::uint32_t r = 0; r < t.count && t.ranges != nullptr; ++r) {
        if (t.ranges[r].static_samplers != nullptr || t.ranges[r].count == 0) continue;
        if (first == nullptr) first = &t.ranges[r];
        ++rest;
      }
      return Descriptors(rest, first, none);
    }
  }
  *error = "unknown parameter type " + std::to_string(static_cast<unsigned>(p.type));
  *none = true;
  return {};
}

std::string StagesText(std::uint32_t stages) { return HexText(stages); }

// The end printed is exclusive: offset 16 with size 32 reads "bytes 16..48".
std::string RangesText(const Built& built) {
  std::string s;
  for (const PushRange& r : built.ranges) {
    s += (s.empty() ? "" : ", ") + std::string("bytes ") + std::to_string(r.offset) + ".." +
         std::to_string(r.offset + r.size) + " stages=" + StagesText(r.stages);
  }
  if (s.empty()) s = "no push constants";
  return s + ", " + std::to_string(built.sets) + " set layouts";
}

// Vulkan's rules for push-constant ranges, and what not every device has.
void CheckVulkan(Built& built) {
  std::uint32_t end = 0;
  for (std::size_t i = 0; i < built.ranges.size(); ++i) {
    const PushRange& r = built.ranges[i];
    // The furthest end counts, not the sum of sizes, since ranges may overlap: 0..64 and 16..32
    // need 64 bytes.
    end = std::max(end, r.offset + r.size);
    if (r.size == 0 || r.stages == 0) {
      built.created = false;
      built.errors.push_back("push-constant range " + std::to_string(i) + " has " +
                             (r.size == 0 ? "size 0" : "no stages") + " (vkCreatePipelineLayout fails)");
    }
    // Comparing only with earlier ranges reports each pair once. A shared stage adds an error but
    // leaves created as it is, unlike an empty range.
    for (std::size_t j = 0; j < i; ++j) {
      const std::uint32_t shared = built.ranges[j].stages & r.stages;
      if (shared != 0) {
        built.errors.push_back("push-constant ranges " + std::to_string(j) + " and " + std::to_string(i) +
                               " share stages " + StagesText(shared) + " (Vulkan allows one range per stage)");
      }
    }
  }
  if (end > kVulkanGuaranteedBytes) {
    built.warnings.push_back(std::to_string(end) + " bytes of push constants, above the " +
                             std::to_string(kVulkanGuaranteedBytes) + " every device has");
  }
  // Uses built.sets, so the caller must have counted the sets before this check.
  built.summary = RangesText(built);
}

}  // namespace

const char* VulkanHostName(VulkanHost kind) {
  switch (kind) {
    case VulkanHost::newest: return "newest (from 2026-01-17)";
    case VulkanHost::interim: return "interim (2025-12-01 to 2026-01-17)";
    case VulkanHost::oldest: return "oldest (before 2025-12-01)";
  }
  return "?";
}

// An unknown word returns false and leaves *kind untouched; the comparison is case-sensitive.
bool ParseVulkanHost(const std::string& word, VulkanHost* kind) {
  if (word == "newest") *kind = VulkanHost::newest;
  else if (word == "interim") *kind = VulkanHost::interim;
  else if (word == "oldest") *kind = VulkanHost::oldest;
  else return false;
  return true;
}

// Each range points into out.samplers, so that vector gets its full size before the loop. Resizing
// it later would leave the pointers dangling, and the ranges of a copied StaticSamplers still
// point into the source.
void DescribeStaticSamplers(std::uint32_t count, std::uint32_t first_register, StaticSamplers& out) {
  out.samplers.assign(count, host::sampler_desc{});
  out.ranges.assign(count, host::descriptor_range_with_static_samplers{});
  for (std::uint32_t i = 0; i < count; ++i) {
    auto& r = out.ranges[i];
    r.binding = 0;
    // Consecutive registers: first_register 3 with count 2 gives 3 and 4.
    r.dx_register_index = first_register + i;
    r.dx_register_space = 0;
    r.count = 1;
    r.visibility = host::shader_stage::all;
    r.array_size = 1;
    r.type = host::descriptor_type::sampler;
    r.static_samplers = &out.samplers[i];
  }
}

// The parameter borrows the ranges array, so samplers must outlive it and stay unchanged. RootOf
// finds no other descriptors in it and reports none.
host::pipeline_layout_param StaticSamplerParam(const StaticSamplers& samplers) {
  host::pipeline_layout_param p;
  p.type = Type::push_descriptors_with_static_samplers;
  p.descriptor_table_with_static_samplers.count = static_cast<std::uint32_t>(samplers.ranges.size());
  p.descriptor_table_with_static_samplers.ranges = samplers.ranges.data();
  return p;
}

Built BuildRootSignature(std::span<const host::pipeline_layout_param> params) {
  Built built;
  built.api = host::device_api::d3d12;
  std::vector<bool> gaps;
  for (std::size_t i = 0; i < params.size(); ++i) {
    bool none = false;
    std::string error;
    const RootParameter root = RootOf(params[i], &none, &error);
    if (!error.empty()) {
      built.created = false;
      built.errors.push_back("parameter " + std::to_string(i) + ": " + error);
    }
    // Both lists get an entry for every parameter, even a refused or empty one, so that index i
    // stays the parameter's index.
    built.root.push_back(root);
    gaps.push_back(none);
  }
  // Gaps after the last root parameter are dropped; the others hold a root
  // constant of one value (register = the index, space 255).
  while (!gaps.empty() && gaps.back()) {
    gaps.pop_back();
    built.root.pop_back();
  }
  std::uint32_t filled = 0;
  // For an empty table, 4 constants and another empty table, the last is already dropped, the
  // first becomes a filler of 1 DWORD, and the total is 5.
  for (std::size_t i = 0; i < built.root.size(); ++i) {
    if (gaps[i]) {
      built.root[i] = {Kind::filled_gap, 1, 1};
      ++filled;
    }
    built.dwords += built.root[i].dwords;
  }
  built.summary = std::to_string(built.root.size()) + " root parameters" +
                  (filled != 0 ? " (" + std::to_string(filled) + " gaps filled)" : std::string()) + ", " +
                  std::to_string(built.dwords) + " of " + std::to_string(kRootDwords) + " DWORDs";
  // A total equal to the limit still passes.
  if (built.dwords > kRootDwords) {
    built.created = false;
    built.errors.push_back(std::to_string(built.dwords) + " DWORDs, above the " + std::to_string(kRootDwords) +
                           " of a root signature");
  }
  return built;
}

// Sets come first and push constants after them, each group in the game's order, so any
// interleaving of the two is lost.
std::vector<host::pipeline_layout_param> HandOver(VulkanHost kind, std::span<const host::pipeline_layout_param> game) {
  std::vector<host::pipeline_layout_param> sets, ranges;
  for (const auto& p : game) (p.type == Type::push_constants ? ranges : sets).push_back(p);
  std::vector<host::pipeline_layout_param> out = sets;
  for (std::size_t k = 0; k < ranges.size(); ++k) {
    host::pipeline_layout_param p;
    p.type = Type::push_constants;
    // The zeros matter: the kinds other than newest never set binding, and a read past the end
    // sets no count either.
    p.push_constants = {};
    // The oldest kind reads range (sets + k) for its k-th range, past the
    // game's array when that is shorter: nothing is there.
    const std::size_t read = kind == VulkanHost::oldest ? sets.size() + k : k;
    // With 1 set and 2 ranges, the oldest kind reads index 1 for k = 0, and index 2 for k = 1,
    // which is past the end. That second parameter keeps count 0 and no stages, and CheckVulkan
    // reports such a range as not created.
    if (read < ranges.size()) {
      const host::constant_range& c = ranges[read].push_constants;
      p.push_constants.visibility = c.visibility;
      if (kind == VulkanHost::newest) {
        p.push_constants.binding = c.binding;
        p.push_constants.count = c.count;
      } else {
        // Binding 4 and count 8 give 48 here, while binding stays 0.
        p.push_constants.count = (c.binding + c.count) * 4;  // offset + size, in bytes
      }
    } else {
      p.push_constants.visibility = 0;
    }
    out.push_back(p);
  }
  return out;
}

// Describes the game's own layout without running CheckVulkan, so errors and warnings stay empty.
Built BuildGameVulkan(std::span<const host::pipeline_layout_param> game) {
  Built built;
  built.api = host::device_api::vulkan;
  for (const auto& p : game) {
    if (p.type != Type::push_constants) {
      ++built.sets;
      continue;
    }
    // Binding and count are in 32-bit values, Vulkan's ranges in bytes: binding 4 and count 8
    // become offset 16 and size 32.
    built.ranges.push_back({p.push_constants.binding * 4, p.push_constants.count * 4, p.push_constants.visibility});
  }
  built.summary = RangesText(built);
  return built;
}

Built RebuildVulkan(VulkanHost kind, std::span<const host::pipeline_layout_param> params) {
  Built built;
  built.api = host::device_api::vulkan;
  std::uint32_t next = 0;  // interim: the ranges one after another
  for (const auto& p : params) {
    if (p.type != Type::push_constants) {
      ++built.sets;
      continue;
    }
    const host::constant_range& c = p.push_constants;
    // Count is taken as 32-bit values for every kind. A 48 that HandOver gave in bytes becomes 192
    // if it is passed back unconverted.
    const std::uint32_t size = c.count * 4;
    std::uint32_t offset = c.binding * 4;
    // The parameter's binding is ignored here: sizes 16 and 32 land at offsets 0 and 16. For the
    // oldest kind every range starts at 0 instead.
    if (kind == VulkanHost::interim) offset = next;
    if (kind == VulkanHost::oldest) offset = 0;
    next = offset + size;
    built.ranges.push_back({offset, size, c.visibility});
  }
  // Runs after the loop because it compares ranges with one another and prints the final set
  // count.
  CheckVulkan(built);
  return built;
}

}  // namespace hostsim::rebuild
