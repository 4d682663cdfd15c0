// Layout parameters for the tests, owning what they point at.
#pragma once

#include <deque>
#include <utility>
#include <vector>

#include "host/types.hpp"

namespace test_params {

using host::descriptor_type;
using Type = host::pipeline_layout_param_type;

inline host::descriptor_range Range(descriptor_type type, std::uint32_t reg, std::uint32_t space, std::uint32_t count,
                                    std::uint32_t binding = 0, std::uint32_t visibility = host::shader_stage::all) {
  host::descriptor_range r;
  r.type = type;
  r.dx_register_index = reg;
  r.dx_register_space = space;
  r.count = count;
  r.binding = binding;
  r.visibility = visibility;
  return r;
}

// One static sampler every range with samplers points at.
inline const host::sampler_desc kSampler{};

// Parameters and the ranges they own. Copies are safe: Params() points the
// parameters at this object's own ranges each time it is called.
struct Layout {
  // The type argument only labels the parameter: Params() fills descriptor_table.ranges for
  // whatever is added here, so pass only types that are read through that member.
  Layout& Table(std::vector<host::descriptor_range> list, Type type = Type::descriptor_table) {
    host::pipeline_layout_param p;
    p.type = type;
    p.descriptor_table.count = static_cast<std::uint32_t>(list.size());
    // The index is taken before the push, so it is the slot the list is about to get: 0 for the
    // first table, 1 for the second. The count above likewise has to be read before the list is
    // moved from.
    Add(p, static_cast<int>(ranges.size()), -1);
    ranges.push_back(std::move(list));
    return *this;
  }
  Layout& Tables(int n, descriptor_type type = descriptor_type::texture_shader_resource_view) {
    // Tables(3) adds three one-descriptor tables at registers 0, 1 and 2 of space 0. Numbering
    // restarts at 0 on each call, and n of 0 or less adds nothing.
    for (int i = 0; i < n; ++i) Table({Range(type, static_cast<std::uint32_t>(i), 0, 1)});
    return *this;
  }
  // A push-constant range; on Vulkan binding is its first value.
  Layout& Constants(std::uint32_t reg, std::uint32_t space, std::uint32_t count,
                    std::uint32_t visibility = host::shader_stage::all, std::uint32_t binding = 0) {
    host::pipeline_layout_param p;
    p.type = Type::push_constants;
    p.push_constants.binding = binding;
    p.push_constants.dx_register_index = reg;
    p.push_constants.dx_register_space = space;
    p.push_constants.count = count;
    p.push_constants.visibility = visibility;
    // With -1 in both slots, Params() leaves the parameter as it was stored.
    Add(p, -1, -1);
    return *this;
  }
  Layout& Push(host::descriptor_range range) {
    host::pipeline_layout_param p;
    p.type = Type::push_descriptors;
    p.push_descriptors = range;
    Add(p, -1, -1);
    return *this;
  }
  // Ranges with static samplers: with_samplers gives each range its samplers.
  Layout& SamplerTable(Type type, std::vector<host::descriptor_range> list, bool with_samplers) {
    std::vector<host::descriptor_range_with_static_samplers> converted;
    for (const auto& r : list) {
      host::descriptor_range_with_static_samplers s;
      // Assigns just the base part, so static_samplers is set separately below.
      static_cast<host::descriptor_range&>(s) = r;
      if (with_samplers) s.static_samplers = &kSampler;
      converted.push_back(s);
    }
    host::pipeline_layout_param p;
    p.type = type;
    p.descriptor_table_with_static_samplers.count = static_cast<std::uint32_t>(converted.size());
    // This index counts in sampler_ranges, apart from ranges: one Table() followed by one
    // SamplerTable() records {0, -1} and {-1, 0}.
    Add(p, -1, static_cast<int>(sampler_ranges.size()));
    sampler_ranges.push_back(std::move(converted));
    return *this;
  }

  // Call this again after copying the Layout or adding to it: new parameters have no range pointer
  // set yet, and growth can move the array behind the returned reference.
  std::vector<host::pipeline_layout_param>& Params() {
    for (std::size_t i = 0; i < params_.size(); ++i) {
      if (owner_[i].first >= 0) {
        auto& list = ranges[static_cast<std::size_t>(owner_[i].first)];
        // data() of an empty vector need not be null, so an empty list is given null explicitly.
        params_[i].descriptor_table.ranges = list.empty() ? nullptr : list.data();
      } else if (owner_[i].second >= 0) {
        auto& list = sampler_ranges[static_cast<std::size_t>(owner_[i].second)];
        params_[i].descriptor_table_with_static_samplers.ranges = list.empty() ? nullptr : list.data();
      }
    }
    return params_;
  }

  // Params() refreshes the pointers but not the counts, which stay as they were when the list was
  // added.
  std::deque<std::vector<host::descriptor_range>> ranges;
  std::deque<std::vector<host::descriptor_range_with_static_samplers>> sampler_ranges;

 private:
  void Add(const host::pipeline_layout_param& p, int range_owner, int sampler_owner) {
    params_.push_back(p);
    owner_.emplace_back(range_owner, sampler_owner);
  }
  std::vector<host::pipeline_layout_param> params_;
  // Runs parallel to params_, holding {index in ranges, index in sampler_ranges} with -1 for none.
  // Indices keep their meaning in a copy, where pointers would still refer to the source object.
  std::vector<std::pair<int, int>> owner_;
};

}  // namespace test_params
