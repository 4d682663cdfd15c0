// How the host takes pushes and binds on Direct3D 9, 10, 11 and OpenGL, and
// what the API then holds in its fixed slots; what an add-on does there that
// the API does not take, or that spoils the game's own values, is a host
// ERROR.
//   Direct3D 10/11: a push binds one host-made buffer per slot and context
//     (the slot the parameter's register names, 0 for layout 0) for each
//     stage pushed, in place of the game's buffer; slots from 14 are ignored.
//   Direct3D 9: values go to float registers from first / 4, count / 4 of
//     them; the rest of a count that is no multiple of 4 is lost.
//   OpenGL: a layout an add-on made binds one uniform buffer at the
//     parameter's binding; the host's own layout (or 0) sets loose uniforms.
#include <array>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <set>

#include "host/type_helpers.hpp"
#include "tools/hostsim/fixed_backends.hpp"
#include "tools/hostsim/sim.hpp"
#include "tools/hostsim/sim_objects.hpp"

namespace hostsim {

namespace {

using host::device_api;
namespace ss = host::shader_stage;
constexpr std::uint32_t kD3D11Slots = 14;

// Direct3D 9: one float register of one stage.
struct Register {
  std::array<std::uint32_t, 4> game{};  // what the game last set
  bool game_set = false;
  bool for_draw = false;  // the game set it since its last draw
  bool addon = false;     // it holds an add-on's values now
};

struct Stage {
  std::uint32_t bit;
  const char* name;
};
constexpr Stage kD3D11Stages[] = {{ss::vertex, "vs"},   {ss::hull, "hs"},  {ss::domain, "ds"},
                                  {ss::geometry, "gs"}, {ss::pixel, "ps"}, {ss::compute, "cs"}};
constexpr Stage kD3D10Stages[] = {{ss::vertex, "vs"}, {ss::geometry, "gs"}, {ss::pixel, "ps"}};
constexpr Stage kD3D9Stages[] = {{ss::vertex, "vs"}, {ss::pixel, "ps"}};

template <std::size_t N>
std::string StageNames(const Stage (&stages)[N], std::uint32_t mask) {
  std::string s;
  for (const Stage& st : stages) {
    if ((mask & st.bit) != 0) s += (s.empty() ? "" : ",") + std::string(st.name);
  }
  return s.empty() ? "none" : s;
}

void Fail(const std::string& what) {
  Emit("host ERROR: " + what);
  std::lock_guard guard(State().lock);
  ++State().failures;
}

std::mutex g_lock;
std::set<std::uint64_t> g_addon_shaders;  // game pipelines carrying an add-on's shaders

// Runs the game's own shaders: a pipeline the scenario named (an add-on's
// have no name) that no add-on changed at creation.
bool RunsGameShaders(std::uint64_t pipeline) {
  {
    std::lock_guard guard(g_lock);
    if (g_addon_shaders.count(pipeline) != 0) return false;
  }
  std::lock_guard guard(State().lock);
  return State().handle_names.count(pipeline) != 0;
}

const host::pipeline_layout_param* ParamOf(const SimDevice& device, host::pipeline_layout layout, std::uint32_t param) {
  std::lock_guard guard(device.lock);
  const auto it = device.layouts.find(layout.handle);
  if (it == device.layouts.end() || param >= it->second.params.size()) return nullptr;
  return &it->second.params[param];
}

}  // namespace

struct FixedContext {
  // Direct3D 10/11: (stage bit, slot) -> the buffer bound there ("" for
  // the host's own, holding an add-on's values).
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::string> buffers;
  // Game buffers the host's displaced, by (stage, slot).
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::string> displaced;
  // Direct3D 9: (stage bit, register) -> its state.
  std::map<std::pair<std::uint32_t, std::uint32_t>, Register> registers;
  // OpenGL: uniform-buffer bindings where the game bound its own.
  std::set<std::uint32_t> game_uniform_buffers;
};

std::shared_ptr<FixedContext> NewFixedContext() { return std::make_shared<FixedContext>(); }

void NoteAddonShaders(std::uint64_t pipeline) {
  std::lock_guard guard(g_lock);
  g_addon_shaders.insert(pipeline);
}

namespace {

FixedContext& ContextOf(SimCommandList& cmd) {
  if (!cmd.fixed) cmd.fixed = NewFixedContext();
  return *cmd.fixed;
}

std::string D3D11Push(SimCommandList& cmd, std::uint32_t stages, host::pipeline_layout layout, std::uint32_t param,
                      std::uint32_t first, std::uint32_t count, bool by_game) {
  std::uint32_t slot = 0;
  if (layout) {
    const host::pipeline_layout_param* p = ParamOf(*cmd.owner, layout, param);
    if (p == nullptr || p->type != host::pipeline_layout_param_type::push_constants) {
      Fail(std::string(by_game ? "the game's" : "an add-on's") + " push to " + HandleName(layout.handle) + " param " +
           std::to_string(param) + ", which is no push-constant parameter of a layout the host knows");
      return "";
    }
    slot = p->push_constants.dx_register_index;
  }
  if (slot >= kD3D11Slots) {
    Fail("a push to constant-buffer slot " + std::to_string(slot) + ": the host ignores slots of 14 and more");
    return " -> ignored (slot " + std::to_string(slot) + ")";
  }
  FixedContext& context = ContextOf(cmd);
  const bool d3d10 = cmd.owner->api == device_api::d3d10;
  std::string replaced;
  std::uint32_t bound = 0;
  for (const Stage& st : kD3D11Stages) {
    if ((stages & st.bit) == 0 || (d3d10 && st.bit != ss::vertex && st.bit != ss::geometry && st.bit != ss::pixel)) {
      continue;
    }
    bound |= st.bit;
    std::string& there = context.buffers[{st.bit, slot}];
    if (!there.empty()) {
      context.displaced[{st.bit, slot}] = there;
      replaced += " " + std::string(st.name) + ":" + there;
    }
    there.clear();
  }
  std::string s = " -> cbuffer slot " + std::to_string(slot) + " values " + std::to_string(first) + ".." +
                  std::to_string(first + count - 1) + " for " +
                  (d3d10 ? StageNames(kD3D10Stages, bound) : StageNames(kD3D11Stages, bound));
  if (!replaced.empty()) s += " (in place of the game's" + replaced + ")";
  return s;
}

std::string D3D9Push(SimCommandList& cmd, std::uint32_t stages, host::pipeline_layout layout, std::uint32_t param,
                     std::uint32_t first, std::uint32_t count, const void* values, bool by_game) {
  FixedContext& context = ContextOf(cmd);
  if (by_game) {
    // The game's float constants arrive on the host's layout, per stage by parameter.
    const host::pipeline_layout_param* p = ParamOf(*cmd.owner, layout, param);
    if (p == nullptr || layout != HostLayout(*cmd.owner) || (param != 2 && param != 5)) return "";
    stages = p->push_constants.visibility;
  }
  if (first % 4 != 0 || count % 4 != 0) {
    Fail(std::string(by_game ? "the game's" : "an add-on's") + " push of " + std::to_string(count) +
         " values from value " + std::to_string(first) +
         ": Direct3D 9 takes whole float registers, so values are lost (first and count are multiples of 4)");
  }
  const std::uint32_t from = first / 4, registers = count / 4;
  const auto* words = static_cast<const std::uint32_t*>(values);
  std::string restored;
  for (const Stage& st : kD3D9Stages) {
    if ((stages & st.bit) == 0) continue;
    for (std::uint32_t r = 0; r < registers; ++r) {
      Register& reg = context.registers[{st.bit, from + r}];
      std::array<std::uint32_t, 4> v{};
      if (words != nullptr) std::memcpy(v.data(), words + r * 4, sizeof v);
      if (by_game) {
        reg = {v, true, true, false};
      } else if (reg.game_set && v == reg.game) {
        if (reg.addon) restored += " " + std::string(st.name) + ":c" + std::to_string(from + r);
        reg.addon = false;
      } else {
        reg.addon = true;
      }
    }
  }
  if (registers == 0) return " -> no float register";
  std::string s = " -> float registers c" + std::to_string(from) + "..c" + std::to_string(from + registers - 1) +
                  " for " + StageNames(kD3D9Stages, stages);
  if (!restored.empty()) s += " (the game's values back in" + restored + ")";
  return s;
}

std::string GlPush(SimCommandList& cmd, host::pipeline_layout layout, std::uint32_t param, std::uint32_t first,
                   bool by_game) {
  if (!layout || layout == HostLayout(*cmd.owner)) {
    return " -> uniforms from location " + std::to_string(first / 4);
  }
  const host::pipeline_layout_param* p = ParamOf(*cmd.owner, layout, param);
  if (p == nullptr || p->type != host::pipeline_layout_param_type::push_constants) {
    Fail(std::string(by_game ? "the game's" : "an add-on's") + " push to " + HandleName(layout.handle) + " param " +
         std::to_string(param) + ", which is no push-constant parameter of a layout the host knows");
    return "";
  }
  const std::uint32_t binding = p->push_constants.binding;
  if (!by_game && ContextOf(cmd).game_uniform_buffers.count(binding) != 0) {
    Fail("an add-on's push binds a uniform buffer at binding " + std::to_string(binding) +
         ", where the game has its own bound");
  }
  return " -> uniform buffer at binding " + std::to_string(binding);
}

}  // namespace

std::string FixedPush(SimCommandList& cmd, std::uint32_t stages, host::pipeline_layout layout, std::uint32_t param,
                      std::uint32_t first, std::uint32_t count, const void* values, bool by_game) {
  if (cmd.owner == nullptr || !HasHostLayout(cmd.owner->api)) return "";
  switch (cmd.owner->api) {
    case device_api::d3d10:
    case device_api::d3d11:
      // The game's own constant buffers arrive as descriptors, not as pushes.
      return by_game ? "" : D3D11Push(cmd, stages, layout, param, first, count, by_game);
    case device_api::d3d9: return D3D9Push(cmd, stages, layout, param, first, count, values, by_game);
    default: return GlPush(cmd, layout, param, first, by_game);
  }
}

std::string FixedDescriptors(SimCommandList& cmd, std::uint32_t stages, host::pipeline_layout layout,
                             std::uint32_t param, const host::descriptor_table_update& update, bool by_game) {
  if (cmd.owner == nullptr || !HasHostLayout(cmd.owner->api) ||
      update.type != host::descriptor_type::constant_buffer || update.descriptors == nullptr) {
    return "";
  }
  // Constant buffers: on the host's layout its parameter's slots from the
  // binding on; with layout 0 the binding is the slot.
  if (layout && layout == HostLayout(*cmd.owner)) {
    const host::pipeline_layout_param* p = ParamOf(*cmd.owner, layout, param);
    if (p == nullptr || p->type != host::pipeline_layout_param_type::push_descriptors ||
        p->push_descriptors.type != host::descriptor_type::constant_buffer) {
      return "";
    }
  }
  FixedContext& context = ContextOf(cmd);
  const auto* ranges = static_cast<const host::buffer_range*>(update.descriptors);
  if (cmd.owner->api == device_api::opengl) {
    for (std::uint32_t i = 0; i < update.count; ++i) {
      if (by_game) context.game_uniform_buffers.insert(update.binding + i);
    }
    return " -> uniform buffers at binding " + std::to_string(update.binding);
  }
  if (cmd.owner->api == device_api::d3d9) return "";
  std::string s;
  for (std::uint32_t i = 0; i < update.count; ++i) {
    const std::uint32_t slot = update.binding + i;
    const std::string buffer = HandleName(ranges[i].buffer.handle);
    for (const Stage& st : kD3D11Stages) {
      if ((stages & st.bit) == 0) continue;
      const auto key = std::make_pair(st.bit, slot);
      if (!by_game) {
        const auto was = context.displaced.find(key);
        if (was != context.displaced.end() && was->second == buffer && context.buffers[key].empty()) {
          s += " (the game's " + buffer + " back in slot " + std::to_string(slot) + " for " + st.name + ")";
        }
      }
      context.buffers[key] = buffer;
      context.displaced.erase(key);
    }
  }
  return s;
}

// "ps:c220..c223": runs of registers (or slots) of one stage, as text.
std::string Runs(const std::map<std::uint32_t, std::set<std::uint32_t>>& by_stage, const char* prefix) {
  std::string s;
  for (const auto& [bit, numbers] : by_stage) {
    for (auto it = numbers.begin(); it != numbers.end();) {
      std::uint32_t last = *it;
      auto next = std::next(it);
      while (next != numbers.end() && *next == last + 1) last = *next++;
      for (const Stage& st : kD3D11Stages) {
        if (st.bit == bit) s += " " + std::string(st.name) + ":" + prefix + std::to_string(*it);
      }
      if (last != *it) s += ".." + std::string(prefix) + std::to_string(last);
      it = next;
    }
  }
  return s;
}

std::string FixedDraw(SimCommandList& cmd) {
  if (cmd.owner == nullptr || !cmd.fixed) return "";
  FixedContext& context = *cmd.fixed;
  std::map<std::uint32_t, std::set<std::uint32_t>> held;  // stage -> slots or registers with an add-on's values
  if (cmd.owner->api == device_api::d3d10 || cmd.owner->api == device_api::d3d11) {
    for (const auto& [key, buffer] : context.buffers) {
      if (buffer.empty()) held[key.first].insert(key.second);
    }
    return held.empty() ? "" : " host's buffers:" + Runs(held, "cb");
  }
  if (cmd.owner->api != device_api::d3d9) return "";
  // Which stages run an add-on's shader (a replacement) at this draw.
  std::uint32_t addon_stages = 0;
  for (const auto& [mask, pipeline] : cmd.bound) {
    if (!RunsGameShaders(pipeline)) {
      if ((mask & host::pipeline_stage::vertex_shader) != 0) addon_stages |= ss::vertex;
      if ((mask & host::pipeline_stage::pixel_shader) != 0) addon_stages |= ss::pixel;
    }
  }
  for (auto& [key, reg] : context.registers) {
    const std::string where = std::string(key.first == ss::vertex ? "vertex" : "pixel") + " float register c" +
                              std::to_string(key.second);
    if (reg.addon && reg.game_set && reg.for_draw) {
      Fail("the draw runs with an add-on's values in " + where + ", which the game set for it");
    } else if (reg.addon && reg.game_set && (addon_stages & key.first) == 0) {
      Fail("the game's shader runs with an add-on's values in " + where + " (the game's were not put back)");
    }
    reg.for_draw = false;
    if (reg.addon) held[key.first].insert(key.second);
  }
  return held.empty() ? "" : " add-on's registers:" + Runs(held, "c");
}

void CheckGlSources(const SimDevice& device, std::uint32_t count, const host::pipeline_subobject* subobjects,
                    const std::string& who) {
  if (device.api != device_api::opengl || subobjects == nullptr) return;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (!host::IsShaderSubobject(subobjects[i].type) || subobjects[i].data == nullptr) continue;
    const auto* desc = static_cast<const host::shader_desc*>(subobjects[i].data);
    const auto* bytes = static_cast<const std::uint8_t*>(desc->code);
    if (bytes == nullptr || desc->code_size == 0 || bytes[desc->code_size - 1] != 0) continue;
    Fail(who + " glShaderSource of " + std::to_string(desc->code_size) +
         " bytes counts a NUL at its end (a terminator read back at link): no GLSL character, the compile fails");
  }
}

void ResetFixedConstants(SimCommandList& cmd) {
  if (cmd.fixed) cmd.fixed->registers.clear();
}

}  // namespace hostsim
