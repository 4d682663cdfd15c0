// A game mod for the shader mod's scenarios: it configures mods::shader from
// the host's configuration (section "test-shader-mod", read at load), hands
// it a table of custom shaders whose callbacks log what they are asked, and
// a block of test values, as the game add-on does with its own.
//
//   shaders = SPEC;SPEC;...   SPEC is HASH[,OPTION...] (no '=': scenario
//   words with one are options):
//     bytes:N        replacement bytecode of N bytes (default 64; 0 none)
//     api:NAME       the bytecode for that back end only (d3d9 ... vulkan)
//     ordinal:N
//     replace:0|1, inject:0|1, draw:0|1   the three checks and their answers
//     after          an after_draw that logs
//     source:H       a pipeline_source answering pipeline H
//     view:TYPE/SLOT/SPACE/H     a view binding answering view H (0: null);
//                                for TYPE 6 a range of buffer H
//     data:SLOT/SPACE/N[/M]      a constant buffer supplying N values at
//                                device start and M (default N) later
//   unbuildable = N           after the mod, N more root constants on every layout
//                             (at unbuildable_binding, default 0)
//   block = N                 the injected block: N values 1, 2, 3, ... (0: none)
//   value_target = I          swap_chain_value_target at the block's value I
//   and every configuration value of mods::shader by its name, e.g.
//   clone_layouts = 1, injection_register = 13, layout_filter = 20 (at least
//   20 parameters), layout_init_filter = 3 (at least 3 parameters).
//
// HostsimProbe: "tables", "switches", "published", "device DEV", "range CMD
// HASH/INDEX" (the provider a binding has on the command list's device),
// "set DEV INDEX:VALUE" (a block value, as the overlay would), "layout DEV
// REGISTER:SPACE" (a layout of one push-constant parameter made on the
// device, as an add-on would) and "attach".
#include <windows.h>

#include <bit>
#include <cstdlib>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "host/binding.hpp"
#include "host/type_helpers.hpp"
#include "mods/device_data.hpp"
#include "mods/shader_mod.hpp"
#include "tests/support/test_addon_entry.hpp"
#include "utils/command_action/command_action.hpp"
#include "utils/log.hpp"
#include "utils/shader/shader.hpp"

extern "C" {
// C linkage keeps the exported symbol under its plain, undecorated name. The pointer itself is not
// const, so it also has external linkage, which an export needs.
__declspec(dllexport) const char* NAME = "Orvane shader mod test add-on";
__declspec(dllexport) const char* DESCRIPTION = "The shader mod under test";
}

namespace {

namespace sm = mods::shader;
using utils::log_text::Handle;
using utils::log_text::Hash;
using test_addon::Split;

// Binds the section name, so every key read below comes from "test-shader-mod".
std::string Config(const char* key) { return test_addon::Config("test-shader-mod", key); }

// Base 0 lets the text choose its radix: "0x1F" is 31, "31" is 31 and "010" is 8. Text with no
// leading number gives 0, which callers can't tell from a written 0.
std::uint64_t Number(const std::string& text) { return std::strtoull(text.c_str(), nullptr, 0); }

// Supplies the closing parenthesis, so callers pass text with one left open: "AfterDraw(" plus a
// hash becomes "test_shader_mod::AfterDraw(HASH)".
void Log(const std::string& text) { utils::log::Info("test_shader_mod::" + text + ")"); }

// Module memory, as the game's embedded shaders are.
const std::uint8_t kCode[256] = {'D', 'X', 'B', 'C'};

// Static storage, because sm::Attach and swap_chain_value_target are given addresses inside this
// array, and the "set" probe writes to it in place. It must not move or be replaced while the mod
// is attached.
float g_block[64];
// How many leading values of g_block are injected, at most 64. At 0, AttachMod passes a null block
// instead of the array.
std::uint32_t g_block_values = 0;
sm::ReplacementShaderMap g_shaders;

// Values handed out by constant-buffer providers; they must outlive the call.
std::deque<std::vector<std::uint32_t>>& ConstantData() {
  // A deque, because emplace_back on it leaves existing elements where they are; the spans given
  // out by earlier calls stay valid. Nothing is removed, so each provider call adds one vector for
  // the life of the module.
  static std::deque<std::vector<std::uint32_t>> data;
  return data;
}

// Builds a check that logs its question and gives a fixed answer, whatever the command list. The
// closure keeps the pointer in what, not a copy of the text, so pass a string literal or something
// that lives as long.
sm::CommandCheck Check(const char* what, std::uint32_t hash, bool answer) {
  return [what, hash, answer](host::command_list*) {
    Log(std::string("Check(") + what + " " + Hash(hash) + " -> " + (answer ? "true" : "false"));
    return answer;
  };
}

host::device_api ApiOf(const std::string& name) {
  static const std::map<std::string, host::device_api> apis = {
      {"d3d9", host::device_api::d3d9},     {"d3d10", host::device_api::d3d10},
      {"d3d11", host::device_api::d3d11},   {"d3d12", host::device_api::d3d12},
      {"opengl", host::device_api::opengl}, {"vulkan", host::device_api::vulkan}};
  const auto it = apis.find(name);
  // An unknown name falls back to d3d12 without a message, so a misspelt api: option shows up as a
  // d3d12 entry.
  return it != apis.end() ? it->second : host::device_api::d3d12;
}

// Parses TYPE/SLOT/SPACE/H and appends one binding to the shader. An entry with fewer than four
// fields is dropped without a log line.
void AddView(sm::ReplacementShader& shader, const std::string& entry) {
  const auto p = Split(entry, '/');
  if (p.size() < 4) return;
  sm::ViewBinding b;
  b.type = static_cast<std::uint32_t>(Number(p[0]));
  b.slot = static_cast<std::uint32_t>(Number(p[1]));
  b.space = static_cast<std::uint32_t>(Number(p[2]));
  const std::uint64_t handle = Number(p[3]);
  // Type 6 is a constant buffer, which is bound as a range rather than a view, so it fills a
  // different provider. For example, 6/3/0/0x41 answers with buffer 0x41, offset 0, size 256 for
  // slot 3, space 0.
  if (b.type == 6) {
    b.get_buffer_range = [handle](host::command_list*) {
      host::buffer_range r;
      r.buffer = {handle};
      r.offset = 0;
      r.size = 256;
      return r;
    };
  } else {
    // H is passed through unchanged, so 0 yields a null view from a provider that is itself set;
    // that differs from a binding without a provider.
    b.get_view = [handle](host::command_list*) { return host::resource_view{handle}; };
  }
  shader.view_bindings.push_back(std::move(b));
}

// Parses SLOT/SPACE/N[/M] and appends a constant-buffer binding that supplies values instead of a
// buffer handle. Fewer than three fields drop the entry.
void AddConstantData(sm::ReplacementShader& shader, const std::string& entry) {
  const auto p = Split(entry, '/');
  if (p.size() < 3) return;
  sm::ViewBinding b;
  b.type = 6;
  b.slot = static_cast<std::uint32_t>(Number(p[0]));
  b.space = static_cast<std::uint32_t>(Number(p[1]));
  const auto first = static_cast<std::size_t>(Number(p[2]));
  const auto later = p.size() > 3 ? static_cast<std::size_t>(Number(p[3])) : first;
  // The counter is shared so that copies of the provider made along with the shader count
  // together; a plain captured int would restart in each copy.
  auto calls = std::make_shared<int>(0);
  b.get_constant_data = [first, later, calls]() {
    // The post-increment makes exactly the first call use N. With 1/0/2/4, the first call returns
    // 100, 101 and the later ones return 100, 101, 102, 103.
    const std::size_t n = (*calls)++ == 0 ? first : later;
    // Each call fills a vector of its own, so a later call doesn't overwrite values that an
    // earlier span still points to.
    auto& values = ConstantData().emplace_back(n);
    // Float bits, so the host's transcript shows 100, 101, ...
    for (std::size_t i = 0; i < n; ++i) values[i] = std::bit_cast<std::uint32_t>(100.0f + static_cast<float>(i));
    return std::span<const std::uint32_t>(values);
  };
  shader.view_bindings.push_back(std::move(b));
}

// Turns the "shaders" text into g_shaders entries: specs are split at semicolons, fields at
// commas, with the hash first and the options after it. Unknown option names are ignored.
void ReadShaders() {
  for (const std::string& entry : Split(Config("shaders"), ';')) {
    const auto options = Split(entry, ',');
    if (options.empty()) continue;
    const auto hash = static_cast<std::uint32_t>(Number(options[0]));
    sm::ReplacementShader shader(hash, sm::Bytes(kCode, 64));
    std::string api;
    for (std::size_t i = 1; i < options.size(); ++i) {
      const std::string& o = options[i];
      // Splits at the first colon. An option without one, such as "after", becomes the whole key
      // with an empty value, since substr(0, npos) takes the full string.
      const auto eq = o.find(':');
      const std::string key = o.substr(0, eq);
      const std::string value = eq == std::string::npos ? std::string() : o.substr(eq + 1);
      // Options apply in the order written, so a repeated bytes: replaces the earlier one. For the
      // three checks just the exact text "1" means true; "true" would answer false.
      if (key == "bytes") shader.bytecode = sm::Bytes(kCode, static_cast<std::size_t>(Number(value)));
      else if (key == "api") api = value;
      else if (key == "ordinal") shader.ordinal = static_cast<std::int32_t>(std::strtol(value.c_str(), nullptr, 0));
      else if (key == "replace") shader.replace_check = Check("replace", hash, value == "1");
      else if (key == "inject") shader.inject_check = Check("inject", hash, value == "1");
      else if (key == "draw") shader.draw_check = Check("draw", hash, value == "1");
      else if (key == "after") shader.after_draw = [hash](host::command_list*) { Log("AfterDraw(" + Hash(hash)); };
      else if (key == "source") {
        const host::pipeline source{Number(value)};
        shader.pipeline_source = [source](host::command_list*) { return source; };
      } else if (key == "view") AddView(shader, value);
      else if (key == "data") AddConstantData(shader, value);
    }
    // Handled after the loop so that api: and bytes: may come in either order.
    if (!api.empty()) {
      shader.bytecode_by_api[ApiOf(api)] = shader.bytecode;
      // Clears the general bytecode once it sits under the back end. 0x1234,api:d3d11,bytes:32
      // thus leaves 32 bytes for d3d11 and nothing for the others.
      shader.bytecode = {};
    }
    g_shaders.emplace(hash, std::move(shader));
  }
}

// A missing or empty value gives the fallback, and any text other than exactly "0" is true, so
// "false" switches a flag on.
bool Flag(const char* key, bool fallback) {
  const std::string v = Config(key);
  return v.empty() ? fallback : v != "0";
}
// The fallback covers a missing or empty value; text that isn't a number reads as 0 instead.
std::uint64_t Value(const char* key, std::uint64_t fallback) {
  const std::string v = Config(key);
  return v.empty() ? fallback : Number(v);
}

// Read at load, before the mod attaches.
void Configure(unsigned long reason) {
  if (reason != DLL_PROCESS_ATTACH) return;
  // Signed, so it is parsed here rather than through Value, with -1 when the key is absent. The
  // temporary string behind c_str() lives until the end of this full expression, so strtol must
  // stay inside it.
  sm::injection_register = static_cast<std::int32_t>(std::strtol(
      Config("injection_register").empty() ? "-1" : Config("injection_register").c_str(), nullptr, 0));
  sm::injection_space = static_cast<std::uint32_t>(Value("injection_space", 0));
  sm::always_clone_pipelines = Flag("always_clone_pipelines", false);
  sm::inject_beside_push_constants = Flag("inject_beside_push_constants", false);
  sm::clone_layouts = Flag("clone_layouts", false);
  sm::skip_replacement_registration = Flag("skip_replacement_registration", false);
  sm::push_at_present = Flag("push_at_present", false);
  sm::restore_game_constant_buffer = Flag("restore_game_constant_buffer", false);
  sm::d3d12_buffer_injection = Flag("d3d12_buffer_injection", false);
  sm::allow_partial_injection = Flag("allow_partial_injection", true);
  sm::vulkan_push_constant_alignment = static_cast<std::uint32_t>(Value("vulkan_push_constant_alignment", 4));
  sm::vulkan_injection_stages = static_cast<std::uint32_t>(Value("vulkan_injection_stages", 0x30));
  sm::injection_offset_override = static_cast<std::uint32_t>(Value("injection_offset_override", 0));
  sm::vulkan_host_keeps_range_offsets = Flag("vulkan_host_keeps_range_offsets", false);
  // The filter is installed when the key has any text, even "0", which then accepts every layout.
  // Without the key, mods::shader keeps its own setting. With 20, a layout of 20 parameters passes
  // and one of 19 does not.
  if (!Config("layout_filter").empty()) {
    const std::size_t least = Value("layout_filter", 0);
    sm::layout_filter = [least](host::device*, std::span<const host::pipeline_layout_param> params) {
      return params.size() >= least;
    };
  }
  if (!Config("layout_init_filter").empty()) {
    const std::size_t least = Value("layout_init_filter", 0);
    sm::layout_init_filter = [least](host::device*, host::pipeline_layout,
                                     std::span<const host::pipeline_layout_param> params) {
      return params.size() >= least;
    };
  }
  g_block_values = static_cast<std::uint32_t>(Value("block", 13));
  // Clamped to the length of g_block, since this count goes to sm::Attach together with the array.
  if (g_block_values > 64) g_block_values = 64;
  // Fills all 64 values whatever the block size, so value_target may point past the injected part
  // and still find a known number: index 5 holds 6.
  for (std::uint32_t i = 0; i < 64; ++i) g_block[i] = static_cast<float>(i + 1);
  // An index of 64 or more leaves the target as it was. "-1" is rejected too, because strtoull
  // wraps it to a huge value.
  if (!Config("value_target").empty() && Value("value_target", 0) < 64) {
    sm::swap_chain_value_target = &g_block[Value("value_target", 0)];
  }
  ReadShaders();
}

// unbuildable = N: after the mod, every layout gets N more root constants
// (binding 0) at the end, a description the host may not be able to build.
std::deque<std::vector<host::pipeline_layout_param>> g_grown_layouts;
// Rewrites the caller's count and params to a longer copy and returns true; false means both were
// left as they came.
bool Unbuildable(host::device*, std::uint32_t& count, host::pipeline_layout_param*& params) {
  if (count == 0 || count == 0xffffffff || params == nullptr) return false;
  // The copy lives in the global deque because params still points to it after this function
  // returns. Layouts added later don't move it.
  auto& grown = g_grown_layouts.emplace_back(params, params + count);
  host::pipeline_layout_param extra;
  extra.type = host::pipeline_layout_param_type::push_constants;
  extra.push_constants = {};
  extra.push_constants.dx_register_index = 100;
  extra.push_constants.count = static_cast<std::uint32_t>(Value("unbuildable", 0));
  extra.push_constants.binding = static_cast<std::uint32_t>(Value("unbuildable_binding", 0));
  grown.push_back(extra);
  count = static_cast<std::uint32_t>(grown.size());
  // Taken after push_back, which may reallocate the vector and leave an earlier pointer dangling.
  // A layout of 3 parameters leaves here with 4.
  params = grown.data();
  return true;
}

// Serves both attaching and detaching, and is also run by the "attach" probe. Configure must have
// run first, as it fills g_shaders and the block count passed on here.
void AttachMod(unsigned long reason) {
  sm::Attach(reason, g_shaders, g_block_values != 0 ? g_block : nullptr, g_block_values);
  if (Value("unbuildable", 0) == 0) return;
  // Registered after sm::Attach so that the extra constants are added behind the mod's own changes
  // to the layout.
  if (reason == DLL_PROCESS_ATTACH) host::RegisterEvent<host::event::create_pipeline_layout>(Unbuildable);
  if (reason == DLL_PROCESS_DETACH) host::UnregisterEvent<host::event::create_pipeline_layout>(Unbuildable);
}

std::string TableText(const utils::shader::ReplacementTable& table) {
  // Copying into an ordered map makes the logged order depend on the hashes rather than on the
  // table's iteration order, so expected text stays stable.
  std::map<std::uint32_t, std::uint64_t> sorted;
  table.for_each([&](const utils::shader::ReplacementTable::entry& e) { sorted[e.key] = e.value.size; });
  std::string s;
  for (const auto& [hash, size] : sorted) s += " " + Hash(hash) + "/" + std::to_string(size);
  return s.empty() ? " none" : s;
}

std::string ApiTablesText(const utils::shader::ApiReplacementTables& tables) {
  std::string s;
  // A back end that is listed but has an empty table still appears, as in " d3d11: none"; the bare
  // " none" means no back end at all.
  for (const auto& [api, table] : tables) s += std::string(" ") + host::DeviceApiName(api) + ":" + TableText(table);
  return s.empty() ? " none" : s;
}

// Logs the mod's record for the device on one line, or "device: none" if it has none.
void ProbeDevice(host::device* device) {
  const sm::ShaderModDeviceData* data = sm::DeviceData(device);
  if (data == nullptr) {
    Log("Probe(device: none");
    return;
  }
  std::string ranges;
  for (const auto& list : data->descriptors.ranges) {
    ranges += " [";
    for (const auto& r : list) {
      // Each range reads type:register:space:count@binding, with one bracketed group per list.
      ranges += " " + std::string(host::DescriptorTypeName(r.type)) + ":" + std::to_string(r.dx_register_index) + ":" +
                std::to_string(r.dx_register_space) + ":" + std::to_string(r.count) + "@" + std::to_string(r.binding);
    }
    ranges += " ]";
  }
  std::string params;
  for (const auto& p : data->descriptors.params) params += " " + std::to_string(static_cast<unsigned>(p.type));
  Log("Probe(device: clone=" + std::to_string(data->clone_layouts) + " register=" +
      std::to_string(data->injection_register) + " space=" + std::to_string(data->injection_space) +
      " ranges=" + std::to_string(data->descriptors.ranges.size()) + ranges + " params=" +
      std::to_string(data->descriptors.params.size()) + params + " shared=" +
      Handle(data->shared_constants_buffer.handle) + " root=" + Handle(data->root_constants_buffer->buffer.handle) +
      "/" + std::to_string(data->root_constants_buffer->offset) + "/" +
      (data->root_constants_buffer->size == UINT64_MAX ? std::string("all")
                                                       : std::to_string(data->root_constants_buffer->size)));
}

// Logs the range that one binding's provider gives on this command list. A null list, a malformed
// argument, an unknown hash or an index past the end logs nothing.
void ProbeRange(host::command_list* cmd, const std::string& arg) {
  const auto words = Split(arg, '/');
  if (cmd == nullptr || words.size() != 2) return;
  const auto hash = static_cast<std::uint32_t>(Number(words[0]));
  const auto index = static_cast<std::size_t>(Number(words[1]));
  const sm::ReplacementShader* shader = sm::Shaders().find_stable(hash);
  if (shader == nullptr) return;
  std::size_t i = 0;
  sm::ForEachBinding(sm::DeviceData(cmd->get_device()), *shader,
                     [&](const sm::ViewBinding&, const sm::BufferRangeProvider& provider) {
                       // The walk visits every binding, so the others are skipped by counting. For
                       // index 2, the first two calls return here and the third logs. The index
                       // follows ForEachBinding's order.
                       if (i++ != index) return;
                       // An empty provider is reported as a default range instead of being called.
                       const host::buffer_range r = provider ? provider(cmd) : host::buffer_range{};
                       Log("Probe(range " + Hash(hash) + "/" + std::to_string(index) + ": " + Handle(r.buffer.handle) +
                           " offset=" + std::to_string(r.offset) + " size=" +
                           (r.size == UINT64_MAX ? std::string("all") : std::to_string(r.size)));
                     });
}

}  // namespace

// The probe's name decides what object is cast to: a device for "device" and "layout", a command
// list for "range". The cast is unchecked, so the caller must pass the matching type. Unknown
// names do nothing.
extern "C" __declspec(dllexport) void HostsimProbe(const char* what, void* object, std::uint64_t, const char* arg) {
  const std::string probe = what != nullptr ? what : "";
  const std::string argument = arg != nullptr ? arg : "";
  if (probe == "tables") {
    Log("Probe(compile-time:" + TableText(utils::shader::compile_time_replacements) +
        "; runtime:" + TableText(utils::shader::runtime_replacements) +
        "; api compile-time:" + ApiTablesText(utils::shader::api_compile_time_replacements) +
        "; api runtime:" + ApiTablesText(utils::shader::api_runtime_replacements));
  } else if (probe == "switches") {
    const utils::shader::ReplacementStore* store = utils::shader::Store();
    // Prints this module's own switch beside the one in the store, so a test can see whether the
    // two agree.
    Log("Probe(swap_at_bind: module " + std::to_string(utils::shader::swap_at_bind) + ", store " +
        (store != nullptr ? std::to_string(store->swap_at_bind) : std::string("none")));
  } else if (probe == "published") {
    std::string published;
    std::map<std::uint32_t, bool> hashes;
    sm::Shaders().for_each([&](const sm::ReplacementShaders::entry& e) { hashes[e.key] = true; });
    utils::command_action::CommandStore* store = utils::command_action::Store();
    for (const auto& [hash, unused] : hashes) {
      // "yes" means the command store has an entry under this hash; without a store, all hashes
      // read "no".
      const bool found = store != nullptr && store->listeners_by_hash.contains(hash);
      published += " " + Hash(hash) + (found ? "=yes" : "=no");
    }
    Log("Probe(table " + std::to_string(sm::Shaders().size()) + ":" + published);
  } else if (probe == "device") {
    ProbeDevice(static_cast<host::device*>(object));
  } else if (probe == "range") {
    ProbeRange(static_cast<host::command_list*>(object), argument);
  } else if (probe == "set") {
    const auto words = Split(argument, ':');
    if (words.size() == 2 && Number(words[0]) < 64) {
      // Writes straight into the array whose address the mod holds. "3:0.5" changes the fourth
      // value, which starts as 4.
      g_block[Number(words[0])] = static_cast<float>(std::strtod(words[1].c_str(), nullptr));
    }
  } else if (probe == "layout") {
    const auto words = Split(argument, ':');
    auto* device = static_cast<host::device*>(object);
    if (device == nullptr || words.size() != 2) return;
    host::pipeline_layout_param p;
    p.type = host::pipeline_layout_param_type::push_constants;
    p.push_constants = {};
    p.push_constants.dx_register_index = static_cast<std::uint32_t>(Number(words[0]));
    p.push_constants.dx_register_space = static_cast<std::uint32_t>(Number(words[1]));
    p.push_constants.count = 1;
    p.push_constants.visibility = host::shader_stage::all;
    host::pipeline_layout made = {};
    const bool ok = device->create_pipeline_layout(1, &p, &made);
    // Echoes the register and space as typed, not as parsed: "13:0" logs "b13,space0".
    Log("Probe(layout b" + std::string(words[0]) + ",space" + std::string(words[1]) + ": " +
        (ok ? "made " + Handle(made.handle) : std::string("refused")));
  } else if (probe == "attach") {
    // Attaches again with g_shaders and the block as they now stand; the configuration isn't read
    // again.
    AttachMod(DLL_PROCESS_ATTACH);
  }
}

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  // Configure stands before AttachMod because the latter hands over what the former read.
  // AttachMod is in both lists since it acts on either reason.
  return test_addon::Main(module, reason, {&Configure, &AttachMod}, {&test_addon::Unregister, &AttachMod});
}
