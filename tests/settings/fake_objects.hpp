// Host device and swap-chain objects with just what the display-peak query
// asks of them: the device's API and the swap chain's native object.
#pragma once

#include <cstdint>

#include "host/objects.hpp"

namespace fake {

// A device that knows only its API, fixed at construction. Everything else is inert: lookups
// return zero or empty values, creation returns false, and setters and destroyers do nothing.
// Private data is not kept, so a value set here reads back as 0 and code relying on stored
// per-device data needs a fuller fake.
class Device final : public host::device {
 public:
  explicit Device(host::device_api api) : api_(api) {}
  host::device_api get_api() const override { return api_; }

  std::uint64_t get_native() const override { return 0; }
  std::uint64_t get_private_data(const host::guid&) const override { return 0; }
  void set_private_data(const host::guid&, std::uint64_t) override {}
  // Like the other creating calls below, this fails without writing the output handle, so a caller
  // must check the result before reading it.
  bool create_pipeline_layout(std::uint32_t, const host::pipeline_layout_param*,
                              host::pipeline_layout*) override { return false; }
  void destroy_pipeline_layout(host::pipeline_layout) override {}
  bool create_pipeline(host::pipeline_layout, std::uint32_t, const host::pipeline_subobject*,
                       host::pipeline*) override { return false; }
  void destroy_pipeline(host::pipeline) override {}
  bool create_resource(const host::resource_desc&, const host::subresource_data*, std::uint32_t,
                       host::resource*) override { return false; }
  void destroy_resource(host::resource) override {}
  // Value-initialised, so the description has no meaningful size or format to work with.
  host::resource_desc get_resource_desc(host::resource) const override { return {}; }
  host::resource get_resource_from_view(host::resource_view) const override { return {}; }
  host::resource_view_desc get_resource_view_desc(host::resource_view) const override { return {}; }
  std::uint64_t get_resource_view_gpu_address(host::resource_view) const override { return 0; }
  // The data pointer is left as the caller had it; only the false result says that nothing was
  // mapped.
  bool map_buffer_region(host::resource, std::uint64_t, std::uint64_t, host::map_access,
                         void**) override { return false; }
  void unmap_buffer_region(host::resource) override {}
  bool allocate_descriptor_tables(std::uint32_t, host::pipeline_layout, std::uint32_t,
                                  host::descriptor_table*) override { return false; }
  void free_descriptor_tables(std::uint32_t, const host::descriptor_table*) override {}
  void update_descriptor_tables(std::uint32_t, const host::descriptor_table_update*) override {}
  void copy_descriptor_tables(std::uint32_t, const host::descriptor_table_copy*) override {}
  bool get_descriptor_heap_offset(host::descriptor_table, std::uint32_t, std::uint32_t,
                                  host::descriptor_heap*, std::uint32_t*) const override {
    return false;
  }

 private:
  host::device_api api_;
};

// Pairs a device with a native handle and returns both unchanged, so a test decides what the code
// under test sees as the native swap chain.
class SwapChain final : public host::swap_chain {
 public:
  SwapChain(Device* device, std::uint64_t native) : device_(device), native_(native) {}
  host::device* get_device() override { return device_; }
  std::uint64_t get_native() const override { return native_; }

  std::uint64_t get_private_data(const host::guid&) const override { return 0; }
  void set_private_data(const host::guid&, std::uint64_t) override {}
  host::resource get_back_buffer(std::uint32_t) override { return {}; }
  // The count is fixed at two, but the current index stays 0 and each buffer is an empty handle,
  // so nothing here models presenting.
  std::uint32_t get_back_buffer_count() const override { return 2; }
  std::uint32_t get_current_back_buffer_index() const override { return 0; }

 private:
  // Borrowed, never deleted here: the device must outlive the swap chain.
  Device* device_;
  std::uint64_t native_;
};

}  // namespace fake
