// Host objects for the test programs that call the framework directly: a
// device, a command list, a swap chain and an effect runtime that keep
// private data as the host does and otherwise do the least the interface
// allows (host/null_objects.hpp: they create nothing and answer empty). The
// command list writes the calls an add-on makes on it into a list, as
// "draw 3 1 0 0" or "push_descriptors stages=0x1 binding=2 buffer=0x42". A
// suite that needs more derives from them and overrides only that.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "host/null_objects.hpp"
#include "host/objects.hpp"

namespace fake {

inline std::string Hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

// What every host object has: a native handle and private data under 16-byte keys.
template <typename Null>
class Object : public Null {
 public:
  std::uint64_t native = 0;
  bool keep_private_data = true;  // false: the host drops every value it is given

  std::uint64_t get_native() const override { return native; }
  void get_private_data(const std::uint8_t* key, std::uint64_t* value) const override {
    const auto it = private_data_.find(Key(key));
    *value = it == private_data_.end() ? 0 : it->second;
  }
  void set_private_data(const std::uint8_t* key, const std::uint64_t value) override {
    if (!keep_private_data) return;
    if (value == 0) {
      private_data_.erase(Key(key));
    } else {
      private_data_[Key(key)] = value;
    }
  }
  using Null::get_private_data;
  using Null::set_private_data;

 private:
  // The host's key: the bytes of a GUID.
  static std::array<std::uint8_t, sizeof(host::guid)> Key(const std::uint8_t* key) {
    std::array<std::uint8_t, sizeof(host::guid)> bytes;
    std::memcpy(bytes.data(), key, bytes.size());
    return bytes;
  }
  std::map<std::array<std::uint8_t, sizeof(host::guid)>, std::uint64_t> private_data_;
};

template <typename Null>
class Child : public Object<Null> {
 public:
  host::device* owner = nullptr;

  host::device* get_device() override { return owner; }
};

class Device : public Object<host::null::device> {
 public:
  explicit Device(host::device_api device_api = host::device_api::d3d12) : api(device_api) {}

  host::device_api api;

  host::device_api get_api() const override { return api; }
};

// Pipeline binds, pushes and commands are written down; state binds, render
// targets and descriptor tables are not.
class CommandList : public Child<host::null::command_list> {
 public:
  explicit CommandList(host::device* device = nullptr, std::uint64_t native_handle = 0) {
    owner = device;
    native = native_handle;
  }

  std::vector<std::string> calls;

  void bind_pipeline(std::uint32_t stages, host::pipeline handle) override {
    calls.push_back("bind_pipeline " + Hex(stages) + " " + Hex(handle.handle));
  }
  void push_constants(std::uint32_t, host::pipeline_layout, std::uint32_t, std::uint32_t, std::uint32_t,
                      const void*) override {
    calls.push_back("push_constants");
  }
  void push_descriptors(std::uint32_t stages, host::pipeline_layout layout, std::uint32_t param,
                        const host::descriptor_table_update& update) override {
    std::string call = "push_descriptors stages=" + Hex(stages) + " layout=" + Hex(layout.handle) +
                       " param=" + std::to_string(param) + " binding=" + std::to_string(update.binding) +
                       " count=" + std::to_string(update.count) +
                       " type=" + std::to_string(static_cast<unsigned>(update.type));
    if (update.type == host::descriptor_type::constant_buffer && update.count == 1) {
      const auto* range = static_cast<const host::buffer_range*>(update.descriptors);
      call += " buffer=" + Hex(range->buffer.handle) + " offset=" + std::to_string(range->offset) +
              " size=" + std::to_string(range->size);
    }
    calls.push_back(call);
  }
  void draw(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) override {
    calls.push_back("draw " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " " +
                    std::to_string(d));
  }
  void draw_indexed(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::int32_t d, std::uint32_t e) override {
    calls.push_back("draw_indexed " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " " +
                    std::to_string(d) + " " + std::to_string(e));
  }
  void dispatch(std::uint32_t x, std::uint32_t y, std::uint32_t z) override {
    calls.push_back("dispatch " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z));
  }
  void draw_or_dispatch_indirect(host::indirect_command type, host::resource buffer, std::uint64_t offset,
                                 std::uint32_t count, std::uint32_t stride) override {
    calls.push_back("indirect " + std::to_string(static_cast<unsigned>(type)) + " " + Hex(buffer.handle) + " " +
                    std::to_string(offset) + " " + std::to_string(count) + " " + std::to_string(stride));
  }
  void dispatch_mesh(std::uint32_t x, std::uint32_t y, std::uint32_t z) override {
    calls.push_back("dispatch_mesh " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z));
  }
};

// A swap chain over the back buffers it is given; the effect runtime is one too.
template <typename Null>
class BasicSwapChain : public Child<Null> {
 public:
  std::vector<host::resource> buffers;
  std::uint32_t current = 0;

  host::resource* get_back_buffer(host::resource* out, std::uint32_t index) override {
    *out = index < buffers.size() ? buffers[index] : host::resource{};
    return out;
  }
  std::uint32_t get_back_buffer_count() const override { return static_cast<std::uint32_t>(buffers.size()); }
  std::uint32_t get_current_back_buffer_index() const override { return current; }
  using Null::get_back_buffer;
};

class SwapChain : public BasicSwapChain<host::null::swap_chain> {
 public:
  explicit SwapChain(host::device* device = nullptr, std::uint64_t native_handle = 0) {
    owner = device;
    native = native_handle;
  }
};

// The host's runtime takes a colour space and answers none: what it was
// given is kept in space for the test to read.
class Runtime : public BasicSwapChain<host::null::effect_runtime> {
 public:
  host::color_space space = host::color_space::unknown;

  void set_color_space(host::color_space value) override { space = value; }
};

}  // namespace fake
