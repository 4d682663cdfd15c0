// A device of a chosen API and a command list that keep private data and
// write the calls an add-on makes on them into a list, as "draw 3 1 0 0" or
// "push_descriptors stages=0x1 binding=2 buffer=0x42".
#pragma once

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "host/objects.hpp"

namespace fake {

// Orders keys by their raw bytes. The order carries no meaning; the map needs it to be consistent
// and to treat identical bytes as one key.
struct guid_less {
  bool operator()(const host::guid& a, const host::guid& b) const { return std::memcmp(&a, &b, sizeof a) < 0; }
};

// Stores 64-bit values by GUID for both the device and the command list. Zero and absent are the
// same thing, so the map never holds a zero.
class PrivateData {
 public:
  // Looks up without inserting, which keeps it const; an unknown key reads as 0.
  std::uint64_t Get(const host::guid& key) const {
    const auto it = values_.find(key);
    return it == values_.end() ? 0 : it->second;
  }
  void Set(const host::guid& key, std::uint64_t value) {
    // Storing 0 is how a caller removes its value; erasing a key that is not there does nothing.
    if (value == 0) {
      values_.erase(key);
    } else {
      values_[key] = value;
    }
  }

 private:
  std::map<host::guid, std::uint64_t, guid_less> values_;
};

inline std::string Hex(std::uint64_t value) {
  // The longest text is 19 characters with its terminator: the prefix, 16 digits and the zero.
  // Digits are lower case and unpadded, so 66 becomes 0x42, and expected strings have to be
  // written that way.
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

// Only the API and the private data are real. Creation, mapping and allocation report failure, and
// queries return empty values, so code under test cannot obtain a working resource from this
// device.
class ApiDevice final : public host::device {
 public:
  explicit ApiDevice(host::device_api api) : api_(api) {}

  std::uint64_t get_native() const override { return 0; }
  std::uint64_t get_private_data(const host::guid& key) const override { return data_.Get(key); }
  void set_private_data(const host::guid& key, std::uint64_t value) override { data_.Set(key, value); }
  host::device_api get_api() const override { return api_; }

  // False is returned without touching the output handle, so a caller must look at the result
  // before using it. The other creating methods behave alike.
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

 private:
  host::device_api api_;
  PrivateData data_;
};

// Keeps the device pointer without owning it, so the device has to outlive the list. Calls that
// this class records are appended to calls in order; the remaining binding methods leave no trace
// there.
class CommandList final : public host::command_list {
 public:
  explicit CommandList(host::device* device, std::uint64_t native = 0) : device_(device), native_(native) {}

  // Grows until the test empties it, so a test that wants the effect of one step has to clear it
  // first.
  std::vector<std::string> calls;
  bool keep_private_data = true;  // false: the host drops every value it is given

  std::uint64_t get_native() const override { return native_; }
  std::uint64_t get_private_data(const host::guid& key) const override { return data_.Get(key); }
  void set_private_data(const host::guid& key, std::uint64_t value) override {
    // With the flag off, a value just set reads back as 0. Values stored before it was turned off
    // remain.
    if (keep_private_data) data_.Set(key, value);
  }
  host::device* get_device() override { return device_; }

  void bind_pipeline(std::uint32_t stages, host::pipeline handle) override {
    calls.push_back("bind_pipeline " + Hex(stages) + " " + Hex(handle.handle));
  }
  // Ignored without a record, so a test cannot tell from calls whether this was made.
  void bind_pipeline_states(std::uint32_t, const std::uint32_t*, const std::uint32_t*) override {}
  void bind_render_targets_and_depth_stencil(std::uint32_t, const host::resource_view*, host::resource_view) override {}
  void push_constants(std::uint32_t, host::pipeline_layout, std::uint32_t, std::uint32_t, std::uint32_t,
                      const void*) override {
    // Only the fact of the call is kept, not its stages, range or values.
    calls.push_back("push_constants");
  }
  void push_descriptors(std::uint32_t stages, host::pipeline_layout layout, std::uint32_t param,
                        const host::descriptor_table_update& update) override {
    std::string call = "push_descriptors stages=" + Hex(stages) + " layout=" + Hex(layout.handle) +
                       " param=" + std::to_string(param) + " binding=" + std::to_string(update.binding) +
                       " count=" + std::to_string(update.count) +
                       " type=" + std::to_string(static_cast<unsigned>(update.type));
    // The descriptors arrive as an untyped pointer whose element type depends on update.type, so
    // the cast holds for constant buffers alone. The text has room for one range, hence the count
    // of 1. A range of buffer 0x42, offset 256 and size 64 adds " buffer=0x42 offset=256 size=64";
    // other updates end after the type.
    if (update.type == host::descriptor_type::constant_buffer && update.count == 1) {
      const auto* range = static_cast<const host::buffer_range*>(update.descriptors);
      call += " buffer=" + Hex(range->buffer.handle) + " offset=" + std::to_string(range->offset) +
              " size=" + std::to_string(range->size);
    }
    calls.push_back(call);
  }
  void bind_descriptor_tables(std::uint32_t, host::pipeline_layout, std::uint32_t, std::uint32_t,
                              const host::descriptor_table*) override {}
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
    // The command type is written as its enumerator's number and the buffer in hex, the remaining
    // values in decimal.
    calls.push_back("indirect " + std::to_string(static_cast<unsigned>(type)) + " " + Hex(buffer.handle) + " " +
                    std::to_string(offset) + " " + std::to_string(count) + " " + std::to_string(stride));
  }
  void dispatch_mesh(std::uint32_t x, std::uint32_t y, std::uint32_t z) override {
    calls.push_back("dispatch_mesh " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z));
  }

 private:
  host::device* device_;
  std::uint64_t native_;
  PrivateData data_;
};

}  // namespace fake
