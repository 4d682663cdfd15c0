// mods::shader::Attach: the custom shader table, the utilities the mod needs,
// and the mod's own host handlers.
#include <set>
#include <string>
#include <vector>

#include "mods/draw_binding.hpp"
#include "mods/game_registers.hpp"
#include "mods/host_event_row.hpp"
#include "mods/layout_injection.hpp"
#include "mods/shader_mod.hpp"
#include "utils/boundary.hpp"
#include "utils/command_action/command_action.hpp"
#include "utils/descriptor_table/descriptor_table.hpp"
#include "utils/log.hpp"
#include "utils/pipeline_layout/pipeline_layout.hpp"
#include "utils/resource/resource.hpp"
#include "utils/shader/shader.hpp"
#include "utils/shared/cross_addon.hpp"
#include "utils/state/state.hpp"

namespace mods::shader {

namespace {

using host::event;
using utils::boundary::Guarded;
using utils::log_text::Address;
using utils::log_text::Line;

// Set by the first Attach with reason 1 and cleared by Detach. It keeps a second attach from
// registering the handlers twice and makes a Detach without an attach do nothing.
bool g_attached = false;
// Whether a shader of the attached list has an ordinal other than -1. WantsPresent reads it, so
// Attach must set it before it asks.
bool g_any_ordinal = false;

// create_pipeline_layout goes through the host's own register and unregister
// functions, each looked up once.
void RegisterCreateLayout() {
  static const auto fn = reinterpret_cast<host::exports::RegisterEvent>(host::FindHostFunction("ReShadeRegisterEvent"));
  // Never a callback the host could not drop again (see host::RegisterEventRaw).
  static const bool can_unregister = host::FindHostFunction("ReShadeUnregisterEvent") != nullptr;
  if (fn != nullptr && can_unregister) {
    fn(event::create_pipeline_layout, reinterpret_cast<void*>(Guarded<&OnCreatePipelineLayout>));
  }
}
void UnregisterCreateLayout() {
  static const auto fn =
      reinterpret_cast<host::exports::UnregisterEvent>(host::FindHostFunction("ReShadeUnregisterEvent"));
  // The same Guarded instantiation as in RegisterCreateLayout, so both calls hand the host one and
  // the same address.
  if (fn != nullptr) {
    fn(event::create_pipeline_layout, reinterpret_cast<void*>(Guarded<&OnCreatePipelineLayout>));
  }
}

// The mod's own host events, each named once: attach registers the rows its
// switches want, in table order, and detach unregisters every row.
struct Switches {
  bool clone_layouts;
};
using HostEvent = HostEventRow<Switches>;

bool Cloning(const Switches& s) { return s.clone_layouts; }

constexpr HostEvent kDeviceEvents[] = {
    HostEvent::Of<event::init_device, &OnInitDevice>(),
    HostEvent::Of<event::destroy_device, &OnDestroyDevice>(),
};
// Layouts are changed at creation unless they are cloned; clones are
// mirrored at the layout-reading events.
constexpr HostEvent kLayoutEvents[] = {
    {&RegisterCreateLayout, &UnregisterCreateLayout, [](const Switches& s) { return !s.clone_layouts; }},
    HostEvent::Of<event::init_pipeline_layout, &OnInitPipelineLayout>(),
    HostEvent::Of<event::destroy_pipeline_layout, &OnDestroyPipelineLayout>(),
    HostEvent::Of<event::push_constants, &OnPushConstants>(&Cloning),
    HostEvent::Of<event::push_descriptors, &OnPushDescriptors>(&Cloning),
    HostEvent::Of<event::bind_descriptor_tables, &OnBindDescriptorTables>(&Cloning),
};

template <std::size_t N>
void RegisterAll(const HostEvent (&rows)[N]) {
  // The switches are read once for all rows. With clone_layouts false, kLayoutEvents registers
  // layout creation, init and destroy; with it true, init, destroy and the three mirrored events,
  // but not creation.
  const Switches on{clone_layouts};
  for (const HostEvent& row : rows) {
    if (row.wanted == nullptr || row.wanted(on)) row.register_fn();
  }
}
template <std::size_t N>
void UnregisterAll(const HostEvent (&rows)[N]) {
  // The wanted test is left out on purpose: every row is dropped whatever the switches say by now,
  // including rows that were not registered.
  for (const HostEvent& row : rows) row.unregister_fn();
}

bool WantsPresent() { return g_any_ordinal || push_at_present || d3d12_buffer_injection; }

utils::shader::Bytecode SpanOf(Bytes bytes) { return {bytes.data(), bytes.size()}; }

// The utilities every reason reaches, in this order.
void AttachUtilities(unsigned long reason) {
  utils::shader::Attach(reason);
  if (swap_chain_value_target != nullptr) utils::resource::Attach(reason);
  utils::pipeline_layout::Attach(reason);
  utils::descriptor_table::Attach(reason);
}

// Compile-time tables put the bytecode into the game's own pipeline; the
// runtime tables build a replacement pipeline beside it.
void RegisterReplacements() {
  // A pipeline changed at creation carries the replacement for every draw that uses it. A shader
  // with a replace_check or an ordinal has to be decided per draw, so it goes only into the
  // runtime table, as does every shader when pipelines or layouts are cloned.
  const bool may_replace_at_creation = !always_clone_pipelines && !clone_layouts;
  Shaders().for_each([&](const ReplacementShaders::entry& e) {
    const ReplacementShader& shader = e.value;
    const bool compile_time = may_replace_at_creation && !shader.replace_check && shader.ordinal == -1;
    for (const auto& [api, bytes] : shader.bytecode_by_api) {
      utils::shader::AddReplacements({{shader.hash, SpanOf(bytes)}}, compile_time, /*runtime=*/true, {api});
    }
    // Leaves only this shader's lambda call. A shader with nothing but per-API bytecode has
    // already been registered by the loop above.
    if (shader.bytecode.empty()) return;
    utils::shader::SetReplacement(utils::shader::runtime_replacements, shader.hash, SpanOf(shader.bytecode));
    if (compile_time) {
      utils::shader::SetReplacement(utils::shader::compile_time_replacements, shader.hash, SpanOf(shader.bytecode));
    }
  });
}

void PublishShaders() {
  // Without a store there is nowhere to publish to, and the custom shaders get no listeners.
  if (utils::command_action::Store() == nullptr) return;
  Shaders().for_each([](const ReplacementShaders::entry& e) {
    if (e.value.hash == 0) return;
    // Each listener carries the address of the record in the table, not a copy. The table must
    // therefore stay as it is until Detach withdraws the listeners, which it does by the same
    // module identity.
    utils::command_action::PublishListeners(e.value.hash, utils::command_action::kind::all,
                                            utils::cross_addon::ModuleIdentity(),
                                            const_cast<ReplacementShader*>(&e.value), CommandListeners());
  });
}

void Detach() {
  if (!g_attached) return;
  g_attached = false;
  UnregisterAll(kDeviceEvents);
  host::UnregisterEvent<event::present>(Guarded<&OnPresent>);
  utils::command_action::WithdrawListeners(utils::cross_addon::ModuleIdentity());
  utils::command_action::Attach(0);
  utils::state::Attach(0);
  UnregisterAll(kLayoutEvents);
  UnwatchGameRegisters();
  CloseDrawStorage();
  CloseLayoutStorage();
}

}  // namespace

// Built on first use and kept for the module's life. The addresses of its records serve as
// listener data and as keys of the per-device bindings.
ReplacementShaders& Shaders() {
  static ReplacementShaders table;
  return table;
}

// Flattens the map into a list and passes it on. The map's key is dropped: the table is filled by
// each record's own hash. The list may end with this call because the other overload copies the
// records.
void Attach(unsigned long reason, const ReplacementShaderMap& shaders, const void* block, std::uint32_t block_values) {
  std::vector<ReplacementShader> list;
  list.reserve(shaders.size());
  for (const auto& [hash, shader] : shaders) list.push_back(shader);
  Attach(reason, list, block, block_values);
}

void Attach(unsigned long reason, const std::vector<ReplacementShader>& shaders, const void* block,
            std::uint32_t block_values) {
  // Only reason 1 attaches. Every other reason is just passed to the utilities, and reason 0 then
  // also detaches the mod itself.
  if (reason != 1) {
    AttachUtilities(reason);
    if (reason == 0) Detach();
    return;
  }

  bool any_replace_check = false;
  bool any_inject_check = false;
  bool any_ordinal = false;
  for (const ReplacementShader& s : shaders) {
    any_replace_check = any_replace_check || static_cast<bool>(s.replace_check);
    any_inject_check = any_inject_check || static_cast<bool>(s.inject_check);
    any_ordinal = any_ordinal || s.ordinal != -1;
  }
  // Swapping at bind would put the replacement in place for draws the
  // checks leave alone.
  utils::shader::swap_at_bind = !any_replace_check && !any_inject_check;
  // The switches are set before utils::state::Attach runs, so that it starts with them in place.
  utils::state::switches.pipelines = true;
  if (restore_game_constant_buffer) utils::state::switches.everything = true;
  utils::state::Attach(1);
  AttachUtilities(1);

  // A repeated attach ends here: the utilities have seen the call, but the table and the handlers
  // stay as the first attach left them.
  if (g_attached) return;
  g_attached = true;
  g_any_ordinal = any_ordinal;
  utils::log::Info("mods::shader attached.");
  RegisterAll(kDeviceEvents);

  // The table is filled before anything below reads it: the replacements are registered from it,
  // and the listeners point into it.
  ReplacementShaders& table = Shaders();
  table.clear();
  for (const ReplacementShader& s : shaders) table.try_emplace(s.hash, s);

  if (WantsPresent()) host::RegisterEvent<event::present>(Guarded<&OnPresent>);
  if (!skip_replacement_registration) RegisterReplacements();
  OpenDrawStorage();
  PublishShaders();
  utils::command_action::Attach(1);
  utils::log::Info(Line("mods::shader", "Attached Custom Shaders: ", table.size(), " from ", Address(&shaders), " to ",
                        Address(&table)));

  if (block != nullptr) {
    injection_count = block_values;
    // Only the address is kept. AddRootConstants reads the values later, at device init, so the
    // block has to outlive this call.
    injection_data = block;
    // The custom shaders read the block: they go only onto layouts that
    // carry it.
    utils::shader::replacements_need_injected_layout = block_values != 0;
  } else if (!clone_layouts) {
    return;
  }
  // Reached with a block, or without one when layouts are cloned. The storage is opened before the
  // layout handlers that follow it can be called.
  OpenLayoutStorage();
  RegisterAll(kLayoutEvents);
  utils::log::Info(Line("mods::shader", "Attached Injections: ", injection_count, " at ", Address(injection_data)));
}

}  // namespace mods::shader
