// A Vulkan device that does what the descriptor-table store asks of it:
// descriptor-table allocation (counted, optionally held until two threads
// have allocated) and heap offsets derived from table handles.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "tests/shared/spin_barrier.hpp"
#include "tests/support/fake_objects.hpp"

namespace fake {

class TableDevice final : public Device {
 public:
  // Table handles: heap in the high 32 bits, first slot in the low 32 bits.
  static host::descriptor_table Table(std::uint32_t heap, std::uint32_t first_slot) {
    return {(std::uint64_t{heap} << 32) | first_slot};
  }

  TableDevice() : Device(host::device_api::vulkan) {}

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
  // A table it did not hand out (0) is in no heap: nothing is written.
  void get_descriptor_heap_offset(host::descriptor_table table, std::uint32_t binding, std::uint32_t array_offset,
                                  host::descriptor_heap* out_heap, std::uint32_t* out_offset) const override {
    if (!table) return;
    *out_heap = {table.handle >> 32};
    *out_offset = static_cast<std::uint32_t>(table.handle) + binding * 10 + array_offset;
  }
};

}  // namespace fake
