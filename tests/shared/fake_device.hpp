// A device that does only what the stores under test ask of it: private
// data, descriptor-table allocation (counted, optionally held until two
// threads have allocated) and heap offsets derived from table handles.
#pragma once

#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "tests/shared/spin_barrier.hpp"
#include "host/objects.hpp"

namespace fake {

struct guid_less {
  bool operator()(const host::guid& a, const host::guid& b) const {
    return std::memcmp(&a, &b, sizeof a) < 0;
  }
};

class Device final : public host::device {
 public:
  // Table handles: heap in the high 32 bits, first slot in the low 32 bits.
  static host::descriptor_table Table(std::uint32_t heap, std::uint32_t first_slot) {
    return {(std::uint64_t{heap} << 32) | first_slot};
  }

  std::atomic<std::uint64_t> next_table{Table(9, 0).handle};
  std::atomic<int> allocations{0};
  bool fail_allocation = false;
  test_support::SpinBarrier* allocation_barrier = nullptr;  // each allocation waits on it
  std::mutex freed_mutex;
  std::vector<std::vector<host::descriptor_table>> free_calls;

  std::vector<host::descriptor_table> Freed() {
    std::lock_guard lock(freed_mutex);
    std::vector<host::descriptor_table> all;
    for (const auto& call : free_calls) all.insert(all.end(), call.begin(), call.end());
    return all;
  }

  std::uint64_t get_native() const override { return 0; }
  std::uint64_t get_private_data(const host::guid& key) const override {
    const auto it = private_data_.find(key);
    return it == private_data_.end() ? 0 : it->second;
  }
  void set_private_data(const host::guid& key, std::uint64_t value) override {
    if (value == 0) {
      private_data_.erase(key);
    } else {
      private_data_[key] = value;
    }
  }
  host::device_api get_api() const override { return host::device_api::vulkan; }

  bool create_pipeline_layout(std::uint32_t, const host::pipeline_layout_param*, host::pipeline_layout*) override {
    return false;
  }
  void destroy_pipeline_layout(host::pipeline_layout) override {}
  bool create_pipeline(host::pipeline_layout, std::uint32_t, const host::pipeline_subobject*, host::pipeline*) override {
    return false;
  }
  void destroy_pipeline(host::pipeline) override {}
  bool create_resource(const host::resource_desc&, const host::subresource_data*, std::uint32_t,
                       host::resource*) override {
    return false;
  }
  void destroy_resource(host::resource) override {}
  host::resource_desc get_resource_desc(host::resource) const override { return {}; }
  host::resource get_resource_from_view(host::resource_view) const override { return {}; }
  host::resource_view_desc get_resource_view_desc(host::resource_view) const override { return {}; }
  std::uint64_t get_resource_view_gpu_address(host::resource_view) const override { return 0; }
  bool map_buffer_region(host::resource, std::uint64_t, std::uint64_t, host::map_access, void**) override {
    return false;
  }
  void unmap_buffer_region(host::resource) override {}

  bool allocate_descriptor_tables(std::uint32_t count, host::pipeline_layout, std::uint32_t,
                                  host::descriptor_table* out) override {
    if (allocation_barrier != nullptr) allocation_barrier->ArriveAndWait();
    if (fail_allocation) return false;
    for (std::uint32_t i = 0; i < count; ++i) out[i] = {next_table++};
    allocations += static_cast<int>(count);
    return true;
  }
  void free_descriptor_tables(std::uint32_t count, const host::descriptor_table* tables) override {
    std::lock_guard lock(freed_mutex);
    free_calls.emplace_back(tables, tables + count);
  }
  void update_descriptor_tables(std::uint32_t, const host::descriptor_table_update*) override {}
  void copy_descriptor_tables(std::uint32_t, const host::descriptor_table_copy*) override {}
  bool get_descriptor_heap_offset(host::descriptor_table table, std::uint32_t binding, std::uint32_t array_offset,
                                  host::descriptor_heap* out_heap, std::uint32_t* out_offset) const override {
    if (!table) return false;
    *out_heap = {table.handle >> 32};
    *out_offset = static_cast<std::uint32_t>(table.handle) + binding * 10 + array_offset;
    return true;
  }

 private:
  std::map<host::guid, std::uint64_t, guid_less> private_data_;
};

}  // namespace fake
