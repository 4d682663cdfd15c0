// Host objects that do only what the resource and swap-chain utilities ask
// of them, with a hook on the calls whose lock state the tests check.
#pragma once

#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "host/objects.hpp"

namespace fake {

struct guid_less {
  bool operator()(const host::guid& a, const host::guid& b) const { return std::memcmp(&a, &b, sizeof a) < 0; }
};

struct PrivateData {
  std::map<host::guid, std::uint64_t, guid_less> values;
  std::uint64_t Get(const host::guid& key) const {
    const auto it = values.find(key);
    return it == values.end() ? 0 : it->second;
  }
  void Set(const host::guid& key, std::uint64_t value) {
    if (value == 0) values.erase(key);
    else values[key] = value;
  }
};

class Device final : public host::device {
 public:
  host::device_api api = host::device_api::d3d12;
  std::map<std::uint64_t, host::resource_desc> descs;
  std::function<void()> on_get_resource_desc;  // runs inside get_resource_desc
  PrivateData data;

  std::uint64_t get_native() const override { return 0; }
  std::uint64_t get_private_data(const host::guid& key) const override { return data.Get(key); }
  void set_private_data(const host::guid& key, std::uint64_t value) override { data.Set(key, value); }
  host::device_api get_api() const override { return api; }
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
  host::resource_desc get_resource_desc(host::resource handle) const override {
    if (on_get_resource_desc) on_get_resource_desc();
    const auto it = descs.find(handle.handle);
    return it == descs.end() ? host::resource_desc{} : it->second;
  }
  host::resource get_resource_from_view(host::resource_view) const override { return {}; }
  host::resource_view_desc get_resource_view_desc(host::resource_view) const override { return {}; }
  std::uint64_t get_resource_view_gpu_address(host::resource_view) const override { return 0; }
  bool map_buffer_region(host::resource, std::uint64_t, std::uint64_t, host::map_access, void**) override {
    return false;
  }
  void unmap_buffer_region(host::resource) override {}
  bool allocate_descriptor_tables(std::uint32_t, host::pipeline_layout, std::uint32_t,
                                  host::descriptor_table*) override {
    return false;
  }
  void free_descriptor_tables(std::uint32_t, const host::descriptor_table*) override {}
  void update_descriptor_tables(std::uint32_t, const host::descriptor_table_update*) override {}
  void copy_descriptor_tables(std::uint32_t, const host::descriptor_table_copy*) override {}
  bool get_descriptor_heap_offset(host::descriptor_table, std::uint32_t, std::uint32_t, host::descriptor_heap*,
                                  std::uint32_t*) const override {
    return false;
  }
};

class SwapChain : public host::swap_chain {
 public:
  Device* owner = nullptr;
  std::vector<host::resource> buffers;
  std::uint32_t current = 0;
  std::function<void()> on_query;  // runs inside get_current_back_buffer_index and get_back_buffer
  PrivateData data;

  std::uint64_t get_native() const override { return 0; }
  std::uint64_t get_private_data(const host::guid& key) const override { return data.Get(key); }
  void set_private_data(const host::guid& key, std::uint64_t value) override { data.Set(key, value); }
  host::device* get_device() override { return owner; }
  host::resource get_back_buffer(std::uint32_t index) override {
    if (on_query) on_query();
    return index < buffers.size() ? buffers[index] : host::resource{};
  }
  std::uint32_t get_back_buffer_count() const override { return static_cast<std::uint32_t>(buffers.size()); }
  std::uint32_t get_current_back_buffer_index() const override {
    if (on_query) on_query();
    return current;
  }
};

class Runtime final : public host::effect_runtime {
 public:
  Device* owner = nullptr;
  host::color_space space = host::color_space::unknown;
  int set_calls = 0;
  std::function<void()> on_set_color_space;  // runs inside set_color_space
  PrivateData data;

  std::uint64_t get_native() const override { return 0; }
  std::uint64_t get_private_data(const host::guid& key) const override { return data.Get(key); }
  void set_private_data(const host::guid& key, std::uint64_t value) override { data.Set(key, value); }
  host::device* get_device() override { return owner; }
  host::resource get_back_buffer(std::uint32_t) override { return {}; }
  std::uint32_t get_back_buffer_count() const override { return 0; }
  std::uint32_t get_current_back_buffer_index() const override { return 0; }
  void set_color_space(host::color_space value) override {
    if (on_set_color_space) on_set_color_space();
    space = value;
    ++set_calls;
  }
  host::color_space get_color_space() const override { return space; }
};

}  // namespace fake
