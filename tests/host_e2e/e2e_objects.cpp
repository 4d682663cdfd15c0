/*
 * Plays the host's graphics objects towards the add-on: each interface method prints or records
 * what was asked, then answers from plain fields and record lists. Layouts and pipelines, whether
 * made by the game or by the add-on, go through the same two Add functions, and a flag tells whose
 * they are. Destroying marks a record and never removes it, so later lookups still find it. Each
 * interface method first asks the global probe whether it is only being identified; if so, it
 * leaves its name and returns before it has any effect.
 */
#include "tests/host_e2e/e2e_objects.hpp"

#include <cstring>

#include "tests/host_e2e/replacement_check.hpp"
#include "tests/host_e2e/text.hpp"

namespace e2e {

namespace {

// While on is set, answer holds the name of the last method that asked Probing; it is null if none
// did.
struct ProbeState {
  bool on = false;
  const char* answer = nullptr;
};
ProbeState g_probe;

// Keeps the name pointer and not the text, so a name has to outlive every later lookup.
struct HandleNameEntry {
  uint64_t handle;
  const char* name;
};
Vec<HandleNameEntry>& HandleNames() {
  static Vec<HandleNameEntry> names;
  return names;
}

// Records a shader subobject as it is at this moment. The bytes are hashed now, so crc stays valid
// even if the creator changes or frees them later; code remains the creator's own pointer. With no
// description, a count of 0 or no code, crc stays 0 and dxil false.
ShaderSeen See(const pipeline_subobject& subobject) {
  ShaderSeen seen;
  seen.type = subobject.type;
  const auto* desc = static_cast<const shader_desc*>(subobject.data);
  if (desc == nullptr || subobject.count == 0) return seen;
  seen.code = desc->code;
  seen.size = desc->code_size;
  if (seen.code == nullptr) return seen;
  seen.crc = Crc32(seen.code, seen.size);
  // A signed DXIL container: "DXBC", then a 16-byte hash the validator filled.
  const auto* bytes = static_cast<const uint8_t*>(seen.code);
  bool signed_hash = false;
  // Bytes 4 to 19 hold the hash. The second bound keeps a blob shorter than 20 bytes from being
  // read past its end.
  for (size_t i = 4; i < 20 && i < seen.size; ++i) signed_hash = signed_hash || bytes[i] != 0;
  // The size test comes first, so memcmp never reads four bytes from a smaller blob.
  seen.dxil = seen.size > 32 && memcmp(bytes, "DXBC", 4) == 0 && signed_hash;
  return seen;
}

}  // namespace

// ---- Shared by every object ----------------------------------------------------------

bool IsShader(pipeline_subobject_type type) {
  using T = pipeline_subobject_type;
  // AddPipeline relies on this answer before it reads a subobject's data as a shader_desc, so a
  // type may be listed here only if its data has that form.
  switch (type) {
    case T::vertex_shader: case T::hull_shader: case T::domain_shader: case T::geometry_shader:
    case T::pixel_shader: case T::compute_shader:
      return true;
    default:
      return false;
  }
}

const char* KindName(ObjectKind kind) {
  switch (kind) {
    case ObjectKind::device: return "device";
    case ObjectKind::command_list: return "command_list";
    case ObjectKind::command_queue: return "command_queue";
    case ObjectKind::swap_chain: return "swapchain";
    case ObjectKind::effect_runtime: return "effect_runtime";
  }
  return "?";
}

// Has to be the first call in a method: on true the caller returns at once with a neutral value,
// touching neither its arguments nor its records. The kind is ignored, so get_hwnd leaves the same
// answer for a swap chain and an effect runtime.
bool Probing(ObjectKind, const char* method) {
  if (!g_probe.on) return false;
  g_probe.answer = method;
  return true;
}

// slots.cpp turns the probe on around each raw slot call.
void BeginProbe() {
  g_probe.on = true;
  // Clears the previous answer, so that a slot which reaches no Probing call cannot pass under the
  // name of the one before it.
  g_probe.answer = nullptr;
}
const char* EndProbe() {
  g_probe.on = false;
  return g_probe.answer;
}

void Unplayed(ObjectKind kind, const char* method) {
  Check(false, Text("the add-on called ") << KindName(kind) << "::" << method << ", which this session does not expect");
}

// An absent key gives 0, the same as a key whose stored value is 0.
uint64_t PrivateData::Get(const uint8_t* key) const {
  for (int i = 0; i < count; ++i) {
    if (memcmp(entries[i].key, key, sizeof entries[i].key) == 0) return entries[i].value;
  }
  return 0;
}

void PrivateData::Set(const uint8_t* key, uint64_t value) {
  for (int i = 0; i < count; ++i) {
    if (memcmp(entries[i].key, key, sizeof entries[i].key) == 0) {
      entries[i].value = value;
      return;
    }
  }
  // Tested only after the search, so a full object can still change the value of a key it already
  // has.
  if (count == static_cast<int>(sizeof entries / sizeof entries[0])) Fatal("too many private data keys on one object");
  memcpy(entries[count].key, key, sizeof entries[count].key);
  entries[count].value = value;
  ++count;
}

// The first handle is 0x1010, the next 0x1020. Layouts and pipelines draw from this one counter,
// so a handle names one object whatever its kind, and 0 is not given out.
uint64_t NewHandle() {
  static uint64_t next = 0x1000;
  return next += 0x10;
}

uint32_t Crc32(const void* data, size_t size) {
  static uint32_t table[256];
  // Entry 1 serves as the "not built yet" mark, because it is non-zero in a finished table. Entry
  // 0 could not, as it is 0 in the finished table too.
  if (table[1] == 0) {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
  }
  // Starts from all ones and inverts at the end; empty input therefore gives 0.
  uint32_t crc = 0xffffffffu;
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) crc = (crc >> 8) ^ table[(crc ^ bytes[i]) & 0xff];
  return crc ^ 0xffffffffu;
}

// Names are appended and the search takes the first match, so naming a handle a second time does
// not change what is shown.
void NameHandle(uint64_t handle, const char* name) { HandleNames().push({handle, name}); }

const char* HandleName(uint64_t handle) {
  for (const auto& entry : HandleNames()) {
    if (entry.handle == handle) return entry.name;
  }
  // Unnamed handles take turns in eight buffers, so one line can show several of them. The ninth
  // such call overwrites the text returned by the first, so the result is for immediate use only.
  static char text[8][24];
  static int next = 0;
  char* slot = text[next++ % 8];
  const Text hex = Text() << Hex{handle};
  memcpy(slot, hex.c_str(), hex.size() + 1);
  return slot;
}

// ---- device ---------------------------------------------------------------------------

const ShaderSeen* PipelineRecord::Find(pipeline_subobject_type type) const {
  for (int i = 0; i < shader_count; ++i) {
    if (shaders[i].type == type) return &shaders[i];
  }
  return nullptr;
}

uint64_t Device::AddLayout(uint32_t count, const pipeline_layout_param* params, bool by_addon) {
  LayoutRecord record;
  record.handle = NewHandle();
  record.count = count;
  record.params = params;
  record.by_addon = by_addon;
  layouts.push(record);
  return record.handle;
}

// Keeps the shader subobjects in the order given, up to kMaxShaders; later ones are left out of
// the record, though the pipeline is still created.
PipelineRecord& Device::AddPipeline(uint64_t layout, uint32_t count, const pipeline_subobject* subobjects,
                                    bool by_addon) {
  PipelineRecord record;
  record.handle = NewHandle();
  record.layout = layout;
  record.by_addon = by_addon;
  for (uint32_t i = 0; i < count; ++i) {
    // The type is tested before See runs, since See casts the data to shader_desc and other
    // subobjects hold other structures.
    if (IsShader(subobjects[i].type) && record.shader_count < PipelineRecord::kMaxShaders) {
      record.shaders[record.shader_count++] = See(subobjects[i]);
    }
  }
  return pipelines.push(record);
}

// Finds destroyed records as well, which is how destroy_pipeline can tell a second destroy from an
// unknown handle.
PipelineRecord* Device::FindPipeline(uint64_t handle) {
  for (auto& record : pipelines) {
    if (record.handle == handle) return &record;
  }
  return nullptr;
}

int Device::LivePipelinesByAddon() const {
  int live = 0;
  for (const auto& record : pipelines) live += record.by_addon && !record.destroyed;
  return live;
}

device_api Device::get_api() const {
  if (Probing(kKind, "get_api")) return {};
  return device_api::d3d12;
}

resource_desc* Device::get_resource_desc(resource_desc* out, resource resource) const {
  if (Probing(kKind, "get_resource_desc")) return out;
  // The interface declares this method const, so noting the question needs the cast.
  const_cast<Device*>(this)->resource_desc_asked.push(resource.handle);
  *out = resource_desc();
  // A resource that is not one of the back buffers gets a default description.
  for (const auto& buffer : back_buffers) {
    if (buffer == resource) *out = back_buffer_desc;
  }
  return out;
}

bool Device::create_pipeline(pipeline_layout layout, uint32_t subobject_count, const pipeline_subobject* subobjects,
                             pipeline* out_pipeline) {
  if (Probing(kKind, "create_pipeline")) return false;
  PipelineRecord& record = AddPipeline(layout.handle, subobject_count, subobjects, true);
  Text line("call device.create_pipeline layout=");
  line << HandleName(layout.handle) << " subobjects=" << subobject_count;
  for (int i = 0; i < record.shader_count; ++i) {
    const ShaderSeen& s = record.shaders[i];
    // Only a pixel shader is labelled ps=; every other stage is printed as shader=. The size after
    // the slash is in bytes.
    line << (s.type == pipeline_subobject_type::pixel_shader ? " ps=" : " shader=") << Hex{s.crc, 8} << "/"
         << static_cast<uint64_t>(s.size) << (s.dxil ? " (DXIL)" : "");
  }
  Print(line << " -> " << Hex{record.handle});
  *out_pipeline = {record.handle};
  CheckReplacementDescription(subobject_count, subobjects);
  return true;
}

void Device::destroy_pipeline(pipeline pipeline) {
  if (Probing(kKind, "destroy_pipeline")) return;
  PipelineRecord* record = FindPipeline(pipeline.handle);
  Print(Text("call device.destroy_pipeline ") << HandleName(pipeline.handle));
  // Has to come before the flag is set below, or every first destroy would look like a second one.
  Check(record != nullptr && record->by_addon && !record->destroyed,
        Text("the add-on destroys only live pipelines it created (") << HandleName(pipeline.handle) << ")");
  if (record != nullptr) record->destroyed = true;
}

bool Device::create_pipeline_layout(uint32_t param_count, const pipeline_layout_param* params,
                                    pipeline_layout* out_layout) {
  if (Probing(kKind, "create_pipeline_layout")) return false;
  *out_layout = {AddLayout(param_count, params, true)};
  Print(Text("call device.create_pipeline_layout params=") << param_count << " -> " << Hex{out_layout->handle});
  return true;
}

// Unlike destroy_pipeline this checks nothing: a handle that is unknown or belongs to the game is
// printed and no record changes.
void Device::destroy_pipeline_layout(pipeline_layout layout) {
  if (Probing(kKind, "destroy_pipeline_layout")) return;
  Print(Text("call device.destroy_pipeline_layout ") << HandleName(layout.handle));
  for (auto& record : layouts) {
    if (record.handle == layout.handle && record.by_addon) record.destroyed = true;
  }
}

// ---- command_list ---------------------------------------------------------------------

void CommandList::bind_pipeline(uint32_t stages, pipeline pipeline) {
  if (Probing(kKind, "bind_pipeline")) return;
  Print(Text("call cmdlist.bind_pipeline stages=") << Hex{stages, 8} << " " << HandleName(pipeline.handle));
  binds.push({stages, pipeline.handle});
  // The stages are recorded in binds but do not matter here: the latest bind replaces the whole
  // pipeline, and draws report this handle.
  bound = pipeline.handle;
}

void CommandList::push_constants(uint32_t stages, pipeline_layout layout, uint32_t param, uint32_t first,
                                 uint32_t count, const void* values) {
  if (Probing(kKind, "push_constants")) return;
  Push push{stages, param, first, count, layout.handle, {}};
  // At most 64 values are kept, while push.count holds the count as asked. A push of 80 copies 64
  // floats, or 256 bytes; a push of 12 leaves the other 52 at zero.
  memcpy(push.values, values, (count < 64 ? count : 64) * sizeof(float));
  Text line("call cmdlist.push_constants stages=");
  line << Hex{stages, 2} << " layout=" << HandleName(layout.handle) << " param=" << param << " first=" << first
       << " count=" << count << " values=";
  // Values are shown as floats, so an integer constant appears as the float that has its bits.
  for (uint32_t i = 0; i < count && i < 64; ++i) line << (i ? "," : "") << push.values[i];
  Print(line);
  pushes.push(push);
}

void CommandList::draw(uint32_t vertex_count, uint32_t, uint32_t, uint32_t) {
  if (Probing(kKind, "draw")) return;
  Print(Text("call cmdlist.draw ") << vertex_count << " with " << HandleName(bound));
  // Pairs the draw with the pipeline bound at this moment; a later bind does not alter the entry.
  executed.push({"draw", bound});
}

void CommandList::draw_indexed(uint32_t index_count, uint32_t, uint32_t, int32_t, uint32_t) {
  if (Probing(kKind, "draw_indexed")) return;
  Print(Text("call cmdlist.draw_indexed ") << index_count << " with " << HandleName(bound));
  executed.push({"draw_indexed", bound});
}

// ---- command_queue ----------------------------------------------------------------------

command_queue_type CommandQueue::get_type() const {
  if (Probing(kKind, "get_type")) return {};
  // A Direct3D 12 direct queue takes every kind of work.
  return static_cast<command_queue_type>(static_cast<uint32_t>(command_queue_type::graphics) |
                                         static_cast<uint32_t>(command_queue_type::compute) |
                                         static_cast<uint32_t>(command_queue_type::copy));
}

command_list* CommandQueue::get_immediate_command_list() {
  // The result is null either way; the call is needed so that a probe of this slot finds a name.
  if (Probing(kKind, "get_immediate_command_list")) return nullptr;
  return nullptr;
}

// ---- swapchain -------------------------------------------------------------------------

void* SwapChain::get_hwnd() const {
  if (Probing(kKind, "get_hwnd")) return nullptr;
  return nullptr;
}

resource* SwapChain::get_back_buffer(resource* out, uint32_t index) {
  if (Probing(kKind, "get_back_buffer")) return out;
  // Noted before the range test, so a request for index 3 or above is recorded too, although it
  // gets an empty resource.
  buffer_asked.push(index);
  *out = index < 3 ? buffers[index] : resource{};
  return out;
}

uint32_t SwapChain::get_back_buffer_count() const {
  if (Probing(kKind, "get_back_buffer_count")) return 0;
  // Has to agree with the size of buffers and with the bound in get_back_buffer.
  return 3;
}

uint32_t SwapChain::get_current_back_buffer_index() const {
  if (Probing(kKind, "get_current_back_buffer_index")) return 0;
  return current;
}

bool SwapChain::check_color_space_support(color_space color_space) const {
  if (Probing(kKind, "check_color_space_support")) return false;
  // Any colour space besides these two is refused.
  return color_space == color_space::srgb || color_space == color_space::hdr10_st2084;
}

color_space SwapChain::get_color_space() const {
  if (Probing(kKind, "get_color_space")) return {};
  return color_space::hdr10_st2084;
}

// ---- effect_runtime ----------------------------------------------------------------------

void* EffectRuntime::get_hwnd() const {
  if (Probing(kKind, "get_hwnd")) return nullptr;
  return nullptr;
}

resource* EffectRuntime::get_back_buffer(resource* out, uint32_t index) {
  if (Probing(kKind, "get_back_buffer")) return out;
  // Reached only outside a probe, so probing needs no chain, but a real call does. The request
  // also lands in the chain's buffer_asked, as if the swap chain had been asked directly.
  return chain->get_back_buffer(out, index);
}

uint32_t EffectRuntime::get_back_buffer_count() const {
  if (Probing(kKind, "get_back_buffer_count")) return 0;
  return chain->get_back_buffer_count();
}

uint32_t EffectRuntime::get_current_back_buffer_index() const {
  if (Probing(kKind, "get_current_back_buffer_index")) return 0;
  return chain->get_current_back_buffer_index();
}

command_queue* EffectRuntime::get_command_queue() {
  if (Probing(kKind, "get_command_queue")) return nullptr;
  return queue;
}

}  // namespace e2e
