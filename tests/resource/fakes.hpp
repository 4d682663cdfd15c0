// The shared fake host objects with a hook on the calls whose lock state the
// tests check, and a device that answers the descriptions it is given.
#pragma once

#include <functional>
#include <map>

#include "tests/support/fake_objects.hpp"

namespace fake {

class HookedDevice final : public Device {
 public:
  std::map<std::uint64_t, host::resource_desc> descs;
  std::function<void()> on_get_resource_desc;  // runs inside get_resource_desc

  host::resource_desc* get_resource_desc(host::resource_desc* out, host::resource handle) const override {
    if (on_get_resource_desc) on_get_resource_desc();
    const auto it = descs.find(handle.handle);
    *out = it == descs.end() ? host::resource_desc{} : it->second;
    return out;
  }
  using Device::get_resource_desc;
};

class HookedSwapChain final : public SwapChain {
 public:
  std::function<void()> on_query;  // runs inside get_current_back_buffer_index and get_back_buffer

  host::resource* get_back_buffer(host::resource* out, std::uint32_t index) override {
    if (on_query) on_query();
    return SwapChain::get_back_buffer(out, index);
  }
  using SwapChain::get_back_buffer;
  std::uint32_t get_current_back_buffer_index() const override {
    if (on_query) on_query();
    return SwapChain::get_current_back_buffer_index();
  }
};

class HookedRuntime final : public Runtime {
 public:
  int set_calls = 0;
  std::function<void()> on_set_color_space;  // runs inside set_color_space

  void set_color_space(host::color_space value) override {
    if (on_set_color_space) on_set_color_space();
    Runtime::set_color_space(value);
    ++set_calls;
  }
};

}  // namespace fake
