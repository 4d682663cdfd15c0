// The self-contained copy of a pipeline layout's description that the
// layout registry keeps per layout: the parameters, and the ranges and static
// samplers they point at, re-pointed into lists the copy owns. Templated on
// the lists' allocator (the registry's records use the process heap, native
// tests and fuzzing the default allocator) and free of Windows headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/types.hpp"

namespace utils::layout_description {

template <template <typename> class Alloc>
struct Description {
  template <typename T>
  using list = std::vector<T, Alloc<T>>;

  list<host::pipeline_layout_param> params;
  list<list<host::descriptor_range>> table_ranges;  // types 0 and 3
  list<list<host::sampler_desc>> static_samplers;  // types 4 and 5
  list<list<host::descriptor_range_with_static_samplers>> ranges_with_samplers;  // types 4 and 5
};

namespace detail {

constexpr std::uint32_t kUnbounded = 0xffffffff;

template <typename D>
void CopyRanges(D& d, std::size_t i) {
  auto& table = d.params[i].descriptor_table;
  if (table.count == 0) {
    // Nothing to own; the game's pointer would dangle once it frees it.
    table.ranges = nullptr;
    return;
  }
  auto& ranges = d.table_ranges[i];
  ranges.assign(table.ranges, table.ranges + table.count);
  table.ranges = ranges.data();
}

template <typename D>
void CopyRangesWithSamplers(D& d, std::size_t i) {
  auto& table = d.params[i].descriptor_table_with_static_samplers;
  if (table.count == 0) {
    table.ranges = nullptr;
    return;
  }
  auto& ranges = d.ranges_with_samplers[i];
  ranges.assign(table.ranges, table.ranges + table.count);
  auto has_samplers = [](const host::descriptor_range_with_static_samplers& r) {
    return r.static_samplers != nullptr && r.count != kUnbounded && r.count != 0;
  };
  std::size_t total = 0;
  for (const auto& r : ranges) {
    if (has_samplers(r)) total += r.count;
  }
  // Reserved up front: the ranges point into this list, which must not move.
  auto& samplers = d.static_samplers[i];
  samplers.reserve(total);
  for (auto& r : ranges) {
    if (!has_samplers(r)) {
      r.static_samplers = nullptr;
      continue;
    }
    const host::sampler_desc* first = samplers.data() + samplers.size();
    samplers.insert(samplers.end(), r.static_samplers, r.static_samplers + r.count);
    r.static_samplers = first;
  }
  table.ranges = ranges.data();
}

}  // namespace detail

// Deep copy of count parameters (none when params is null or the count is
// 0xFFFFFFFF): every list has count entries, and each copied parameter points
// into the copy's own lists. A parameter with ranges must point at as many as
// its count says. Allocation failure throws std::bad_alloc and leaves nothing
// behind.
template <template <typename> class Alloc>
Description<Alloc> Copy(std::uint32_t count, const host::pipeline_layout_param* params) {
  using host::pipeline_layout_param_type;
  // A count without an array, or the count the host reports when a layout's
  // description could not be read: nothing to copy.
  if (params == nullptr || count == detail::kUnbounded) count = 0;
  Description<Alloc> d;
  if (count != 0) d.params.assign(params, params + count);
  d.table_ranges.resize(count);
  d.static_samplers.resize(count);
  d.ranges_with_samplers.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    switch (d.params[i].type) {
      case pipeline_layout_param_type::descriptor_table:
      case pipeline_layout_param_type::push_descriptors_with_ranges:
        detail::CopyRanges(d, i);
        break;
      case pipeline_layout_param_type::descriptor_table_with_static_samplers:
      case pipeline_layout_param_type::push_descriptors_with_static_samplers:
        detail::CopyRangesWithSamplers(d, i);
        break;
      default:
        break;  // no pointers
    }
  }
  return d;
}

}  // namespace utils::layout_description
