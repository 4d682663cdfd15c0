/*
 * Plays the graphics objects an add-on calls into, without a GPU, and records those calls as
 * transcript text. Device methods keep small records in maps keyed by handle, hand out fresh
 * handles, and return empty results for handles they don't know. On a command list, Bind keeps a
 * list of stage masks and pipelines, and draws and dispatches go through Execute, which writes
 * that list into an "exec" line after the "call" line. The text helpers turn parameters and
 * shaders into short strings, so transcript lines depend on their exact format. Faulted lets
 * selected calls fail, and a failed create still writes its line and clears the output handle.
 * Device methods that use the maps hold the device's lock; command list methods take none.
 */
#include "tools/hostsim/sim_objects.hpp"

#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "host/type_helpers.hpp"
#include "tools/hostsim/game_pipelines.hpp"
#include "tools/hostsim/modern_host.hpp"
#include "tools/hostsim/sim.hpp"

namespace hostsim {

namespace {

// Copies the raw bytes into an array, which has the ordering std::map needs. The pointer must have
// sizeof(host::guid) readable bytes behind it; it needs no alignment, since memcpy reads it.
std::array<std::uint8_t, sizeof(host::guid)> Key(const std::uint8_t* key) {
  std::array<std::uint8_t, sizeof(host::guid)> bytes;
  std::memcpy(bytes.data(), key, bytes.size());
  return bytes;
}

// %g keeps six significant digits, so 0.1f prints as 0.1 and floats that differ only beyond the
// sixth digit look the same. The longest results, such as -1.17549e-38, fit the 32 bytes easily.
std::string Float(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
  return text;
}

// The switch has no default, so a compiler can warn when an enumerator is left out; a value
// outside the list falls through to "unknown".
const char* ShortType(host::descriptor_type type) {
  switch (type) {
    case host::descriptor_type::sampler: return "sampler";
    case host::descriptor_type::sampler_with_resource_view: return "sampler_view";
    case host::descriptor_type::texture_shader_resource_view: return "srv";
    case host::descriptor_type::texture_unordered_access_view: return "uav";
    case host::descriptor_type::buffer_shader_resource_view: return "buffer_srv";
    case host::descriptor_type::buffer_unordered_access_view: return "buffer_uav";
    case host::descriptor_type::constant_buffer: return "cbv";
    case host::descriptor_type::shader_storage_buffer: return "ssbo";
    case host::descriptor_type::acceleration_structure: return "accel";
  }
  return "unknown";
}

// Writes type:register:space:count, then binding and array size only where they differ from 0 and
// 1. A texture view range at register 3, space 0, with count 0xffffffff and binding 2 gives
// "srv:3:0:unbounded,binding=2".
std::string RangeText(const host::descriptor_range& r) {
  std::string s = std::string(ShortType(r.type)) + ":" + std::to_string(r.dx_register_index) + ":" +
                  std::to_string(r.dx_register_space) + ":" +
                  (r.count == 0xffffffffu ? std::string("unbounded") : std::to_string(r.count));
  if (r.binding != 0) s += ",binding=" + std::to_string(r.binding);
  if (r.array_size != 1) s += ",array=" + std::to_string(r.array_size);
  return s;
}

// A null result marks a subobject that is not a shader. SubobjectsText relies on this to decide
// whether the data may be read as a shader_desc, so a type may be added here only if its data has
// that layout.
const char* SubobjectName(host::pipeline_subobject_type type) {
  switch (type) {
    case host::pipeline_subobject_type::vertex_shader: return "vs";
    case host::pipeline_subobject_type::hull_shader: return "hs";
    case host::pipeline_subobject_type::domain_shader: return "ds";
    case host::pipeline_subobject_type::geometry_shader: return "gs";
    case host::pipeline_subobject_type::pixel_shader: return "ps";
    case host::pipeline_subobject_type::compute_shader: return "cs";
    case host::pipeline_subobject_type::amplification_shader: return "as";
    case host::pipeline_subobject_type::mesh_shader: return "ms";
    default: return nullptr;
  }
}

}  // namespace

// Starts from 0, the initial value zlib defines for crc32. The length is passed as a uInt, so size
// has to fit that type.
std::uint32_t Crc32(const void* data, std::size_t size) {
  return static_cast<std::uint32_t>(
      crc32(0L, static_cast<const Bytef*>(data), static_cast<uInt>(size)));
}

// Joins the parameters with spaces, each led by its index: a pushed constant buffer followed by a
// table could read "0:push(cbv:0:0:1) 1:table(srv:0:0:4;sampler:0:0:1)". A null params gives an
// empty string, whatever the count.
std::string ParamsText(std::uint32_t count, const host::pipeline_layout_param* params) {
  // This count is a marker and not a length, so it has to be caught before the loop uses it as a
  // bound.
  if (count == 0xffffffffu) return "(count 0xffffffff)";
  std::string s;
  for (std::uint32_t i = 0; i < count && params != nullptr; ++i) {
    const auto& p = params[i];
    if (i != 0) s += " ";
    s += std::to_string(i) + ":";
    using T = host::pipeline_layout_param_type;
    switch (p.type) {
      case T::push_constants:
        s += "constants(reg=" + std::to_string(p.push_constants.dx_register_index) +
             ",space=" + std::to_string(p.push_constants.dx_register_space) +
             ",count=" + std::to_string(p.push_constants.count) +
             // On Vulkan the binding is where the range starts, in 32-bit values.
             ",binding=" + std::to_string(p.push_constants.binding) +
             ",vis=" + Hex(p.push_constants.visibility) + ")";
        break;
      case T::push_descriptors:
        s += "push(" + RangeText(p.push_descriptors) + ")";
        break;
      case T::descriptor_table:
      // Both kinds are read through the descriptor_table member and differ only in the word before
      // the bracket. A null ranges pointer gives empty brackets even when the count is not zero.
      case T::push_descriptors_with_ranges: {
        s += p.type == T::descriptor_table ? "table(" : "pushranges(";
        for (std::uint32_t r = 0; r < p.descriptor_table.count && p.descriptor_table.ranges; ++r) {
          if (r != 0) s += ";";
          s += RangeText(p.descriptor_table.ranges[r]);
        }
        s += ")";
        break;
      }
      case T::descriptor_table_with_static_samplers:
      case T::push_descriptors_with_static_samplers: {
        s += p.type == T::descriptor_table_with_static_samplers ? "stable(" : "spush(";
        const auto& t = p.descriptor_table_with_static_samplers;
        for (std::uint32_t r = 0; r < t.count && t.ranges; ++r) {
          if (r != 0) s += ";";
          s += RangeText(t.ranges[r]);
          // Shows only that the range carries static samplers; their settings do not reach the
          // text.
          if (t.ranges[r].static_samplers != nullptr) s += ",samplers";
        }
        s += ")";
        break;
      }
      default:
        s += "type" + std::to_string(static_cast<unsigned>(p.type));
    }
  }
  return s;
}

// Lists shaders in the order they were given, separated by spaces, and leaves out the other
// subobjects. Two pipelines with the same shader bytes, sizes and entry points in the same order
// therefore get the same text.
std::string SubobjectsText(std::uint32_t count, const host::pipeline_subobject* subobjects) {
  std::string s;
  for (std::uint32_t i = 0; i < count && subobjects != nullptr; ++i) {
    const char* name = SubobjectName(subobjects[i].type);
    // The name test has to come before the cast below, because the data of other subobject types
    // is not a shader_desc.
    if (name == nullptr || subobjects[i].data == nullptr || subobjects[i].count == 0) continue;
    const auto* desc = static_cast<const host::shader_desc*>(subobjects[i].data);
    // Tests the text and not the index, since skipped subobjects would otherwise leave a leading
    // space.
    if (!s.empty()) s += " ";
    s += std::string(name) + "=";
    // A shader without code is still listed, as in "ps=none", so the stage can be seen to have
    // been given.
    s += desc->code != nullptr ? "crc:" + Hex8(Crc32(desc->code, desc->code_size)) + "/" +
                                     std::to_string(desc->code_size)
                               : std::string("none");
    if (desc->entry_point != nullptr) s += std::string("@") + desc->entry_point;
  }
  return s;
}

// The output is zeroed before the fault check, so a faulted read looks to the caller just like a
// key with no value. A null value pointer makes the call do nothing.
void PrivateData::Get(const std::uint8_t* key, std::uint64_t* value) const {
  if (value == nullptr) return;
  *value = 0;
  if (Faulted("private_data")) return;
  std::lock_guard guard(lock);
  const auto it = values.find(Key(key));
  if (it != values.end()) *value = it->second;
}

// Storing 0 erases the key. Get answers 0 for a missing key anyway, so callers see no difference
// and the map holds no zero entries. A faulted write is dropped and leaves the old value in place.
void PrivateData::Set(const std::uint8_t* key, std::uint64_t value) {
  if (Faulted("private_data")) return;
  std::lock_guard guard(lock);
  if (value == 0) values.erase(Key(key));
  else values[Key(key)] = value;
}

// ---- Device ------------------------------------------------------------------

bool SimDevice::create_pipeline_layout(std::uint32_t count, const host::pipeline_layout_param* params,
                                       host::pipeline_layout* out) {
  // Held to the end, so that no other create or destroy on this device comes between the map
  // change and its transcript line. The mutex is recursive, so a helper given *this may lock it
  // again on the same thread.
  std::lock_guard guard(lock);
  // Built before the fault check because the failure line shows the parameters too.
  const std::string text = ParamsText(count, params);
  if (Faulted("create_pipeline_layout")) {
    if (out != nullptr) *out = {};
    Emit("call " + name + ".create_pipeline_layout " + text + " -> failed");
    return false;
  }
  // For these APIs the helper takes over the whole call, including the result and out; none of the
  // bookkeeping below runs.
  if (HasHostLayout(api)) return CreateAddonLayout(*this, count, params, out);
  // Taken before the build because BuildAddonLayout is given the handle. A refused layout uses up
  // its handle, and no entry is added to layouts for it here.
  const std::uint64_t handle = NewHandle();
  if (modern::Plays(api) && !modern::BuildAddonLayout(*this, count, params, handle, "an add-on's " + text)) {
    if (out != nullptr) *out = {};
    Emit("call " + name + ".create_pipeline_layout " + text + " -> failed");
    return false;
  }
  // The marker count 0xffffffff becomes an empty vector. Range pointers inside the copied
  // parameters still point at the caller's memory, whereas text is a full copy and stays readable
  // after the call.
  layouts[handle] = {std::vector<host::pipeline_layout_param>(params, params + (count == 0xffffffffu ? 0 : count)), text};
  if (out != nullptr) *out = {handle};
  Emit("call " + name + ".create_pipeline_layout " + text + " -> " + HandleName(handle));
  return true;
}

// Erasing an unknown handle does nothing, and the line is written all the same, so a second
// destroy of one layout shows up in the transcript.
void SimDevice::destroy_pipeline_layout(host::pipeline_layout layout) {
  std::lock_guard guard(lock);
  layouts.erase(layout.handle);
  Emit("call " + name + ".destroy_pipeline_layout " + HandleName(layout.handle));
}

// Keeps only the shader text under the new handle; the layout handle is written to the transcript
// but neither looked up nor stored.
bool SimDevice::create_pipeline(host::pipeline_layout layout, std::uint32_t count,
                                const host::pipeline_subobject* subobjects, host::pipeline* out) {
  std::lock_guard guard(lock);
  const std::string text = SubobjectsText(count, subobjects);
  if (Faulted("create_pipeline")) {
    if (out != nullptr) *out = {};
    Emit("call " + name + ".create_pipeline layout=" + HandleName(layout.handle) + " " + text + " -> failed");
    // The subobjects are checked even when creation is made to fail; the GL source check is left
    // to the successful path.
    CheckAddonPipeline(*this, count, subobjects);
    return false;
  }
  const std::uint64_t handle = NewHandle();
  pipelines[handle] = text;
  if (out != nullptr) *out = {handle};
  Emit("call " + name + ".create_pipeline layout=" + HandleName(layout.handle) + " " + text + " -> " +
       HandleName(handle));
  // Both checks come after the call line, so anything they write follows the call it belongs to.
  // Their outcome does not change the return value.
  CheckGlSources(*this, count, subobjects, "an add-on's pipeline:");
  CheckAddonPipeline(*this, count, subobjects);
  return true;
}

void SimDevice::destroy_pipeline(host::pipeline handle) {
  std::lock_guard guard(lock);
  pipelines.erase(handle.handle);
  Emit("call " + name + ".destroy_pipeline " + HandleName(handle.handle));
}

// Buffers get real memory that can be mapped, while textures keep only their description. The
// state is written to the transcript and not tracked.
bool SimDevice::create_resource(const host::resource_desc& desc, const host::subresource_data* initial,
                                std::uint32_t initial_state, host::resource* out, void** shared_handle) {
  if (shared_handle != nullptr) *shared_handle = nullptr;  // nothing is shared
  std::lock_guard guard(lock);
  const bool buffer = desc.type == host::resource_type::buffer;
  const std::string what = buffer ? "buffer size=" + std::to_string(desc.buffer.size)
                                  : "texture " + std::to_string(desc.texture.width) + "x" +
                                        std::to_string(desc.texture.height);
  if (Faulted("create_resource")) {
    if (out != nullptr) *out = {};
    Emit("call " + name + ".create_resource " + what + " -> failed");
    return false;
  }
  const std::uint64_t handle = NewHandle();
  ResourceRecord record{desc, {}};
  // resize fills with zeros, so a 256-byte buffer created without initial data reads back as 256
  // zero bytes.
  if (buffer) record.bytes.resize(desc.buffer.size);
  // Initial data is used for buffers only. It must hold at least desc.buffer.size bytes, because
  // the copy takes its length from the buffer.
  if (buffer && initial != nullptr && initial->data != nullptr) {
    std::memcpy(record.bytes.data(), initial->data, record.bytes.size());
  }
  resources[handle] = std::move(record);
  if (out != nullptr) *out = {handle};
  Emit("call " + name + ".create_resource " + what + " heap=" + std::to_string(static_cast<unsigned>(desc.heap)) +
       " usage=" + Hex(desc.usage) + " state=" + Hex(initial_state) + " -> " + HandleName(handle));
  return true;
}

// Frees the buffer's bytes, so a pointer from map_buffer_region must not be used after this.
// Entries in views that name the resource are left as they are.
void SimDevice::destroy_resource(host::resource handle) {
  std::lock_guard guard(lock);
  resources.erase(handle.handle);
  Emit("call " + name + ".destroy_resource " + HandleName(handle.handle));
}

// Copies the description out under the lock, so the caller's copy outlives the resource. An
// unknown handle gives a default description, and out must not be null.
host::resource_desc* SimDevice::get_resource_desc(host::resource_desc* out, host::resource handle) const {
  std::lock_guard guard(lock);
  const auto it = resources.find(handle.handle);
  *out = it == resources.end() ? host::resource_desc{} : it->second.desc;
  return out;
}

// Answers from the view's own record without checking that the resource still exists. An unknown
// view gives an empty resource.
host::resource* SimDevice::get_resource_from_view(host::resource* out, host::resource_view view) const {
  std::lock_guard guard(lock);
  const auto it = views.find(view.handle);
  *out = it == views.end() ? host::resource{} : it->second.resource;
  return out;
}

host::resource_view_desc* SimDevice::get_resource_view_desc(host::resource_view_desc* out,
                                                            host::resource_view view) const {
  std::lock_guard guard(lock);
  const auto it = views.find(view.handle);
  *out = it == views.end() ? host::resource_view_desc{} : it->second.desc;
  return out;
}

// A made-up address computed from the handle alone, so it needs no lock and is the same on each
// call: view 5 gives 0xd0000005. The null view gives 0.
std::uint64_t SimDevice::get_resource_view_gpu_address(host::resource_view view) const {
  return view.handle != 0 ? 0xd0000000ull + view.handle : 0;
}

bool SimDevice::map_buffer_region(host::resource buffer, std::uint64_t offset, std::uint64_t size,
                                  host::map_access, void** out) {
  std::lock_guard guard(lock);
  auto it = resources.find(buffer.handle);
  // Faulted is asked first, so an injected failure applies even to a handle that doesn't exist. An
  // offset equal to the buffer's size is accepted and gives a pointer one past the end.
  if (Faulted("map_buffer_region") || it == resources.end() || offset > it->second.bytes.size()) {
    if (out != nullptr) *out = nullptr;
    Emit("call " + name + ".map_buffer_region " + HandleName(buffer.handle) + " -> failed");
    return false;
  }
  // Points straight into the stored bytes, so what the add-on writes is there for
  // unmap_buffer_region to read. Map nodes don't move, so creating other resources leaves the
  // pointer valid.
  if (out != nullptr) *out = it->second.bytes.data() + offset;
  Emit("call " + name + ".map_buffer_region " + HandleName(buffer.handle) + " offset=" + std::to_string(offset) +
       " size=" + (size == UINT64_MAX ? std::string("all") : std::to_string(size)));
  return true;
}

// Shows the buffer's contents as floats from its start, whatever offset was mapped. No mapped
// state is kept, so this also works on a buffer that was never mapped.
void SimDevice::unmap_buffer_region(host::resource buffer) {
  std::lock_guard guard(lock);
  std::string values;
  const auto it = resources.find(buffer.handle);
  if (it != resources.end()) {
    // Caps the line at 16 values and drops a trailing partial float: 256 bytes hold 64 floats and
    // show 16, while 10 bytes show 2. With fewer than 4 bytes there is no "values=" part at all.
    const std::size_t floats = std::min<std::size_t>(it->second.bytes.size() / sizeof(float), 16);
    for (std::size_t i = 0; i < floats; ++i) {
      float v;
      // memcpy reads the float out of a byte array without breaking the aliasing rules.
      std::memcpy(&v, it->second.bytes.data() + i * sizeof v, sizeof v);
      values += (i ? "," : " values=") + Float(v);
    }
  }
  Emit("call " + name + ".unmap_buffer_region " + HandleName(buffer.handle) + values);
}

// Tables exist only as handles, with no contents stored behind them, and no device map is touched.
// The caller must give room for count entries in out.
bool SimDevice::allocate_descriptor_tables(std::uint32_t count, host::pipeline_layout layout,
                                           std::uint32_t param, host::descriptor_table* out) {
  std::string handles;
  for (std::uint32_t i = 0; i < count; ++i) {
    out[i] = {NewHandle()};
    handles += " " + HandleName(out[i].handle);
  }
  Emit("call " + name + ".allocate_descriptor_tables layout=" + HandleName(layout.handle) + " param=" +
       std::to_string(param) + " ->" + handles);
  return true;
}

void SimDevice::free_descriptor_tables(std::uint32_t count, const host::descriptor_table* tables) {
  std::string handles;
  for (std::uint32_t i = 0; i < count; ++i) handles += " " + HandleName(tables[i].handle);
  Emit("call " + name + ".free_descriptor_tables" + handles);
}

// Writes one line per update, so a count of 0 leaves no trace. The descriptors themselves are
// neither stored nor shown.
void SimDevice::update_descriptor_tables(std::uint32_t count, const host::descriptor_table_update* updates) {
  for (std::uint32_t i = 0; i < count; ++i) {
    Emit("call " + name + ".update_descriptor_tables table=" + HandleName(updates[i].table.handle) +
         " binding=" + std::to_string(updates[i].binding) + " count=" + std::to_string(updates[i].count) +
         " type=" + host::DescriptorTypeName(updates[i].type));
  }
}

void SimDevice::copy_descriptor_tables(std::uint32_t count, const host::descriptor_table_copy*) {
  Emit("call " + name + ".copy_descriptor_tables count=" + std::to_string(count));
}

// Computes a position from the table handle instead of looking one up. Handle 0x10005 with binding
// 2 and array offset 1 gives 5 + 2 + 1 = 8. The heap is the same for all tables, and either output
// may be null.
void SimDevice::get_descriptor_heap_offset(host::descriptor_table table, std::uint32_t binding,
                                           std::uint32_t array_offset, host::descriptor_heap* heap,
                                           std::uint32_t* offset) const {
  if (heap != nullptr) *heap = {0xbeef0000ull};
  if (offset != nullptr) *offset = static_cast<std::uint32_t>(table.handle & 0xffff) + binding + array_offset;
}

// ---- Command list -----------------------------------------------------------

void SimCommandList::Bind(std::uint32_t stages, std::uint64_t pipeline) {
  // Takes the stages away from earlier entries, so a stage bit belongs to at most one entry. With
  // A bound to 0x3, binding B to 0x2 leaves A on 0x1 and B on 0x2.
  for (auto& entry : bound) entry.first &= ~stages;
  // Entries that lost their last stage must go, or BoundText would list pipelines that are no
  // longer bound anywhere.
  std::erase_if(bound, [](const auto& e) { return e.first == 0; });
  // Pipeline 0 only unbinds: its stages were cleared above and nothing takes their place.
  if (pipeline != 0) bound.emplace_back(stages, pipeline);
}

// Lists all entries in bind order, with no filter by the kind of command, so a draw's line also
// shows a bound compute pipeline.
std::string SimCommandList::BoundText() const {
  if (bound.empty()) return "[nothing bound]";
  std::string s = "[";
  for (std::size_t i = 0; i < bound.size(); ++i) {
    s += (i ? " " : "") + Hex(bound[i].first) + "=" + HandleName(bound[i].second);
  }
  return s + "]";
}

// Reads the bindings at the moment of the command, so a bind has to come before the draw it is
// meant for. What FixedDraw returns ends the line.
void SimCommandList::Execute(const std::string& what) {
  Emit("exec " + name + " " + what + " " + BoundText() + FixedDraw(*this));
}

void SimCommandList::bind_pipeline(std::uint32_t stages, host::pipeline handle) {
  Bind(stages, handle.handle);
  Emit("call " + name + ".bind_pipeline stages=" + Hex(stages) + " " + HandleName(handle.handle));
}

// Only the count is recorded. The states do not enter the bound list and so do not appear in
// "exec" lines through it.
void SimCommandList::bind_pipeline_states(std::uint32_t count, const std::uint32_t*, const std::uint32_t*) {
  Emit("call " + name + ".bind_pipeline_states count=" + std::to_string(count));
}

void SimCommandList::bind_render_targets_and_depth_stencil(std::uint32_t count, const host::resource_view* rtvs,
                                                           host::resource_view dsv) {
  std::string s;
  for (std::uint32_t i = 0; i < count; ++i) s += " " + HandleName(rtvs[i].handle);
  Emit("call " + name + ".bind_render_targets_and_depth_stencil" + s + " dsv=" + HandleName(dsv.handle));
}

void SimCommandList::push_constants(std::uint32_t stages, host::pipeline_layout layout, std::uint32_t param,
                                    std::uint32_t first, std::uint32_t count, const void* values) {
  // The observer replaces everything below, so pushes it receives also skip modern::Push and
  // FixedPush.
  if (push_observer) {
    push_observer(stages, layout, param, first, count, values);
    return;
  }
  std::string s;
  // The values are shown as floats whatever type the shader reads: an integer 1 appears as
  // 1.4013e-45. Indexing starts at 0, so values[0] belongs to the constant numbered first. Null
  // values leave the list empty.
  const auto* floats = static_cast<const float*>(values);
  for (std::uint32_t i = 0; i < count && floats != nullptr; ++i) s += (i ? "," : "") + Float(floats[i]);
  // The two helpers take the push itself as arguments and add their text to the same line, which
  // keeps their remarks next to the call they concern.
  Emit("call " + name + ".push_constants stages=" + Hex(stages) + " layout=" + HandleName(layout.handle) +
       " param=" + std::to_string(param) + " first=" + std::to_string(first) + " count=" + std::to_string(count) +
       " values=" + s + modern::Push(*this, stages, layout, param, first, count, false) +
       FixedPush(*this, stages, layout, param, first, count, values, false));
}

// Shows the shape of the update, meaning its binding, count and type, and not the descriptors in
// it.
void SimCommandList::push_descriptors(std::uint32_t stages, host::pipeline_layout layout, std::uint32_t param,
                                      const host::descriptor_table_update& update) {
  Emit("call " + name + ".push_descriptors stages=" + Hex(stages) + " layout=" + HandleName(layout.handle) +
       " param=" + std::to_string(param) + " binding=" + std::to_string(update.binding) + " count=" +
       std::to_string(update.count) + " type=" + host::DescriptorTypeName(update.type) +
       FixedDescriptors(*this, stages, layout, param, update, false));
}

void SimCommandList::bind_descriptor_tables(std::uint32_t stages, host::pipeline_layout layout, std::uint32_t first,
                                            std::uint32_t count, const host::descriptor_table* tables) {
  std::string s;
  for (std::uint32_t i = 0; i < count; ++i) s += " " + HandleName(tables[i].handle);
  Emit("call " + name + ".bind_descriptor_tables stages=" + Hex(stages) + " layout=" + HandleName(layout.handle) +
       " first=" + std::to_string(first) + s);
}

// Writes the "call" line first and the "exec" line second, the order the other draws and
// dispatches follow too. A plain triangle ends in "draw 3 1 0 0" and the bindings.
void SimCommandList::draw(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  Emit("call " + name + ".draw");
  Execute("draw " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " " + std::to_string(d));
}

void SimCommandList::draw_indexed(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::int32_t d, std::uint32_t e) {
  Emit("call " + name + ".draw_indexed");
  Execute("draw_indexed " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " " +
          std::to_string(d) + " " + std::to_string(e));
}

void SimCommandList::dispatch(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
  Emit("call " + name + ".dispatch");
  Execute("dispatch " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z));
}

// The argument buffer is named but not read, so the result is one "exec" line however many
// commands count asks for.
void SimCommandList::draw_or_dispatch_indirect(host::indirect_command type, host::resource buffer,
                                               std::uint64_t offset, std::uint32_t count, std::uint32_t stride) {
  Emit("call " + name + ".draw_or_dispatch_indirect");
  Execute("indirect type=" + std::to_string(static_cast<unsigned>(type)) + " buffer=" + HandleName(buffer.handle) +
          " offset=" + std::to_string(offset) + " count=" + std::to_string(count) + " stride=" + std::to_string(stride));
}

void SimCommandList::dispatch_mesh(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
  Emit("call " + name + ".dispatch_mesh");
  Execute("dispatch_mesh " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z));
}

// ---- Swap chain and effect runtime -----------------------------------------

host::resource* SimSwapChain::get_back_buffer(host::resource* out, std::uint32_t index) {
  *out = index < back_buffers.size() ? back_buffers[index] : host::resource{};
  // An index past the end has put an empty resource in out by now; the pointer returned is the
  // caller's own.
  return out;
}

// The one-argument call on the chain reaches the base class overload, which SimSwapChain makes
// visible with its using declaration; its own override would hide it otherwise.
host::resource* SimEffectRuntime::get_back_buffer(host::resource* out, std::uint32_t index) {
  *out = chain != nullptr ? chain->get_back_buffer(index) : host::resource{};
  return out;
}
// Without a swap chain the count is 0 and the current index is 0 as well, so index 0 names a real
// buffer only when the count is above 0.
std::uint32_t SimEffectRuntime::get_back_buffer_count() const {
  return chain != nullptr ? chain->get_back_buffer_count() : 0;
}
std::uint32_t SimEffectRuntime::get_current_back_buffer_index() const {
  return chain != nullptr ? chain->get_current_back_buffer_index() : 0;
}

// Accepts whatever value it is given and writes a line even when the space does not change.
void SimEffectRuntime::set_color_space(host::color_space value) {
  space = value;
  Emit("call " + name + ".set_color_space " + std::to_string(static_cast<unsigned>(value)));
}

}  // namespace hostsim
