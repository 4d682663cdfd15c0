// mods::shader: the part of the framework a game mod drives with a table of
// custom shaders (each naming one of the game's shaders by the CRC-32 of its
// bytecode, with the bytecode that replaces it) and the address of the
// game's injected constant block. Attach hands the table to the shader
// utility and publishes it to the command-action dispatch; the handlers
// extend the game's pipeline layouts with the block (and the views custom
// shaders read), record where the additions sit, keep per-device buffers,
// and push the block before every draw that uses a custom shader.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <vector>

#include "host/objects.hpp"
#include "host/types.hpp"
#include "mods/activity.hpp"
#include "mods/shader_config.hpp"
#include "utils/command_action/command_action.hpp"
#include "utils/sharded_map.hpp"

namespace mods::shader {

// ---- Records ------------------------------------------------------------------------

using Bytes = std::span<const std::uint8_t>;
using CommandCheck = std::function<bool(host::command_list*)>;  // empty: true
using CommandCallback = std::function<void(host::command_list*)>;

// One extra resource a custom shader reads, bound before its draws.
struct ViewBinding {
  std::uint32_t type = 0;  // host::descriptor_type; 6 constant buffer
  std::uint32_t slot = 0;  // shader register
  std::uint32_t space = 0;  // register space (Vulkan: descriptor set)
  // Every type but constant buffers: the view to bind (null is an error).
  std::function<host::resource_view(host::command_list*)> get_view;
  // Constant buffers only: values the mod keeps in its shared constants
  // buffer, read at device start and again at each bind. The span must stay
  // valid until the next call.
  std::function<std::span<const std::uint32_t>()> get_constant_data;
  // Constant buffers: the range to bind. Bindings with get_constant_data and
  // no range of their own are served from the device's shared buffer.
  std::function<host::buffer_range(host::command_list*)> get_buffer_range;
};

// One custom shader. A record built from a hash and a span has every other
// field at its default.
struct ReplacementShader {
  std::uint32_t hash = 0;  // CRC-32 of the game shader's bytecode
  Bytes bytecode;          // replacement on every back end; may be empty
  std::int32_t ordinal = -1;  // not -1: never replaced at creation, and the present handler runs
  CommandCheck replace_check;  // false: leave that draw alone
  CommandCheck inject_check;   // false: do not push the block for that draw
  CommandCheck draw_check;     // asked first; false cancels the draw
  CommandCallback after_draw;  // run after the draw
  std::map<host::device_api, Bytes> bytecode_by_api;  // bytecode for one back end only
  std::vector<ViewBinding> view_bindings;
  // A non-zero pipeline it returns is bound instead of the built replacement.
  std::function<host::pipeline(host::command_list*)> pipeline_source;
  // Noted by the draw-time binding in the table's record, read by a status display.
  ShaderActivity activity;

  ReplacementShader() = default;
  ReplacementShader(std::uint32_t hash_value, Bytes code) : hash(hash_value), bytecode(code) {}
};

// What a game mod hands to Attach: records keyed by hash.
using ReplacementShaderMap = std::map<std::uint32_t, ReplacementShader>;

// The mod's table: filled at attach and only read afterwards, so its 16
// sub-maps take no locks; records keep their addresses for the life of the
// table (the dispatch and the draw-time handlers hold pointers to them).
using ReplacementShaders = utils::module_sharded_map<std::uint32_t, ReplacementShader>;
ReplacementShaders& Shaders();

// ---- Attach -------------------------------------------------------------------------

// 1: attach the utilities the mod needs, fill the table (first record of a
// hash wins), hand the bytecode to the shader utility, publish the records
// to the command-action dispatch and register the mod's handlers; a second
// attach only repeats the utility attach calls. 0: withdraw and unregister.
// Other codes only reach the utilities. block points at block_values 32-bit
// values that are pushed before each draw (null: no injection).
void Attach(unsigned long reason, const std::vector<ReplacementShader>& shaders, const void* block,
            std::uint32_t block_values);
// The map form: its records copied into a list in the map's order.
void Attach(unsigned long reason, const ReplacementShaderMap& shaders, const void* block, std::uint32_t block_values);
template <typename Block>
void Attach(unsigned long reason, const ReplacementShaderMap& shaders, Block* block) {
  static_assert(sizeof(Block) % 4 == 0, "the injected block is made of 32-bit values");
  Attach(reason, shaders, static_cast<const void*>(block), static_cast<std::uint32_t>(sizeof(Block) / 4));
}

// ---- Handlers ------------------------------------------------------------------------

// Device records and buffers (device_data.cpp).
void OnInitDevice(host::device* device);
void OnDestroyDevice(host::device* device);

// Layout injection (layout_injection.cpp).
bool OnCreatePipelineLayout(host::device* device, std::uint32_t& param_count, host::pipeline_layout_param*& params);
void OnInitPipelineLayout(host::device* device, std::uint32_t param_count, const host::pipeline_layout_param* params,
                          host::pipeline_layout layout);
void OnDestroyPipelineLayout(host::device* device, host::pipeline_layout layout);

// Draw-time binding (draw_binding.cpp).
struct CommandOutcome;
// value: the per-command value for swap_chain_value_target (-1.0 none).
CommandOutcome OnCommandAction(utils::command_action::CommandContext& context, std::uint32_t matched_stage,
                               const ReplacementShader& shader, float value = -1.0f);
// The listeners published per command kind (kind bit order).
const utils::command_action::KindCallbacks& CommandListeners();
void OnPresent(host::command_queue* queue, host::swap_chain* swap_chain, const host::rect* source,
               const host::rect* dest, std::uint32_t dirty_rect_count, const host::rect* dirty_rects);
// With clone_layouts: the game's bindings repeated on the injection clones.
void OnPushConstants(host::command_list* cmd, std::uint32_t stages, host::pipeline_layout layout,
                     std::uint32_t param, std::uint32_t first, std::uint32_t count, const void* values);
void OnPushDescriptors(host::command_list* cmd, std::uint32_t stages, host::pipeline_layout layout,
                       std::uint32_t param, const host::descriptor_table_update& update);
void OnBindDescriptorTables(host::command_list* cmd, std::uint32_t stages, host::pipeline_layout layout,
                            std::uint32_t first, std::uint32_t count, const host::descriptor_table* tables);

}  // namespace mods::shader
