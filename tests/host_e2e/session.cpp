// One Cindral session on Direct3D 12, played by a host built as the real host
// is (MSVC's binary interface) against the real add-on, which is built with
// GCC: the host loads it, raises the game's events in the order the host
// raises them, draws the add-on's panel and unloads it, checking at each step
// what the add-on did through the host's objects and exports.
//
//   host_e2e.exe PATH-TO-orvane-cindral.addon64
//
// Exit code 0 when every check held, 1 otherwise, 2 for a bad command line,
// 3 when the run could not go on.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "host/events.hpp"
#include "tests/host_e2e/dxgi.hpp"
#include "tests/host_e2e/e2e_objects.hpp"
#include "tests/host_e2e/game.hpp"
#include "tests/host_e2e/imgui.hpp"
#include "tests/host_e2e/registry.hpp"
#include "tests/host_e2e/replacement_check.hpp"
#include "tests/host_e2e/slots.hpp"
#include "tests/host_e2e/text.hpp"
#include "tests/host_e2e/win.hpp"

namespace e2e {

namespace {

using host::event;

// The configuration file holds one value of preset 1 when the game starts;
// every other setting starts at its default. The setting values in the order
// of the add-on's injected block: the peak, stored nowhere, follows the
// display's once the swap chain is known, before the first draw.
constexpr const char* kStoredKey = "ToneMapUINits";
// The same number stands as entry 2 of kStartValues, so the two have to change together.
constexpr const char* kStoredValue = "250";
// Goes into the native swap chain and is entry 0 of the expected block. CheckStatusLines spells it
// out as the text "peak 800 nits", which has to follow a change here.
constexpr float kDisplayPeak = 800;
// Entry 1 is the value that Frames later moves from 203 to 260 by dragging a slider; entry 2 comes
// from the configuration.
constexpr float kStartValues[13] = {kDisplayPeak, 203, 250, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1};
// rs20 has the game's parameters 0 to 19, so the one the add-on appends has index 20.
constexpr uint32_t kInjectedParam = 20;

// The state of the whole run. The objects hold each other's addresses once MakeObjects has linked
// them, so a Session must stay where it is from then on.
struct Session {
  Device device;
  CommandList cmd;
  CommandQueue queue;
  SwapChain chain;
  EffectRuntime runtime;
  // The module handle from LoadLibraryW, given back by FreeLibrary in Stop.
  void* addon = nullptr;
  uint64_t rs19 = 0, rs20 = 0;
  // What the game handed over for each pipeline, kept by the host (the
  // game's own descriptions are gone once each pipeline exists).
  const game::Pipeline *output = nullptr, *composite = nullptr, *streamed = nullptr;
  uint64_t output_pipeline = 0, composite_pipeline = 0, streamed_pipeline = 0, other_pipeline = 0,
           compute_pipeline = 0;
  // 0 stands for a pipeline for which the add-on built no replacement.
  uint64_t output_replacement = 0, composite_replacement = 0, streamed_replacement = 0;
};

// True when the values differ by less than 0.001 either way; a NaN fails both comparisons and is
// near nothing.
bool Near(float a, float b) { return a - b < 1e-3f && b - a < 1e-3f; }

// The path after the program's own name on the command line.
const wchar_t* AddonPath() {
  const wchar_t* p = GetCommandLineW();
  // The command line starts with the program's name. A quoted name ends at its closing quote, so
  // spaces inside it do not count; an unquoted one ends at the first space or tab.
  if (*p == L'"') {
    for (++p; *p != 0 && *p != L'"'; ++p) {
    }
    // Steps over the closing quote, but stays on the terminator when the line ended without one.
    if (*p == L'"') ++p;
  } else {
    while (*p != 0 && *p != L' ' && *p != L'\t') ++p;
  }
  while (*p == L' ' || *p == L'\t') ++p;
  // Nothing after the program's name: HostMain prints the usage and returns 2.
  if (*p == 0) return nullptr;
  // Static, so that the returned pointer outlives the call; another call would overwrite it.
  static wchar_t path[1024];
  size_t n = 0;
  // The whole rest of the line is taken as one path, so spaces inside it are kept while quotes are
  // dropped: "my host.exe" "a b.addon64" gives a b.addon64. At most 1023 characters are copied,
  // which leaves room for the terminator.
  for (; *p != 0 && n + 1 < 1024; ++p) {
    if (*p != L'"') path[n++] = *p;
  }
  while (n > 0 && (path[n - 1] == L' ' || path[n - 1] == L'\t')) --n;
  path[n] = 0;
  return path;
}

// ---- The host's objects ---------------------------------------------------------------

void MakeObjects(Session& s) {
  // The device answers get_native with its own address.
  s.device.native = reinterpret_cast<uint64_t>(&s.device);
  s.cmd.owner = &s.device;
  s.cmd.native = 0;  // no native command list behind it
  s.queue.owner = &s.device;
  s.chain.owner = &s.device;
  // The host holds a reference to this native swap chain until Stop releases it, just before it
  // counts the DXGI objects still alive.
  s.chain.native = reinterpret_cast<uint64_t>(dxgi::NewSwapChain({dxgi::kHdr10ColorSpace, kDisplayPeak}));
  // Copies the handle made on the line above, so the runtime and the swap chain answer get_native
  // alike; the order of the two lines matters.
  s.runtime.native = s.chain.native;
  s.runtime.owner = &s.device;
  s.runtime.chain = &s.chain;
  s.runtime.queue = &s.queue;
  // One description serves all three back buffers.
  resource_desc& desc = s.device.back_buffer_desc;
  desc.type = resource_type::texture_2d;
  desc.texture.width = 3840;
  desc.texture.height = 2160;
  desc.texture.depth_or_layers = 1;
  desc.texture.levels = 1;
  desc.texture.format = static_cast<uint32_t>(format::r10g10b10a2_unorm);
  desc.texture.samples = 1;
  desc.heap = memory_heap::default_;
  desc.usage = resource_usage::render_target | resource_usage::present;
  static const char* const kBufferNames[3] = {"buffer0", "buffer1", "buffer2"};
  for (int i = 0; i < 3; ++i) {
    // The swap chain and the device get the same three handles, so a buffer that get_back_buffer
    // returned can be recognised when the device is asked about it.
    s.chain.buffers[i] = {NewHandle()};
    s.device.back_buffers[i] = s.chain.buffers[i];
    NameHandle(s.chain.buffers[i].handle, kBufferNames[i]);
  }
}

// ---- Loading ------------------------------------------------------------------------------

bool Load(Session& s, const wchar_t* path) {
  Print(Text("# the host loads the add-on; its configuration holds [orvane-preset1] ") << kStoredKey << "="
                                                                                        << kStoredValue);
  // The entry has to be there before LoadLibraryW, because the add-on already runs its
  // registration while it is being loaded.
  Host().config.push({"orvane-preset1", kStoredKey, kStoredValue});
  s.addon = LoadLibraryW(path);
  // A failed load counts as a failed check and ends the session here; HostMain then skips the
  // remaining steps and returns 1.
  if (s.addon == nullptr) {
    Check(false, Text("LoadLibrary of the add-on (error ") << static_cast<uint64_t>(GetLastError()) << ")");
    return false;
  }
  Check(true, Text("LoadLibrary of the add-on"));
  Registry& host = Host();
  // The host has raised no event yet, so whatever is counted here happened inside LoadLibraryW.
  Check(host.addon_registrations == 1 && host.addon_module == s.addon && host.addon_version == 18,
        Text("ReShadeRegisterAddon once, with the add-on's module and interface 18"));
  Check(host.imgui_version_asked == host::imgui::kVersion, Text("ReShadeGetImGuiFunctionTable(19250)"));
  // GetProcAddress gives the address of the exported variable, which is itself a pointer to the
  // text, hence the second level of indirection. The check below tests that address for null
  // before it reads through it.
  const auto* name = static_cast<const char* const*>(GetProcAddress(s.addon, "NAME"));
  const auto* description = static_cast<const char* const*>(GetProcAddress(s.addon, "DESCRIPTION"));
  Check(name != nullptr && Equal(*name, "Orvane") && description != nullptr &&
            Equal(*description, "Orvane for Cindral"),
        Text("exports NAME \"Orvane\" and DESCRIPTION \"Orvane for Cindral\""));
  Check(host.overlays.size() == 1 && Equal(host.overlays[0].title, "Orvane"),
        Text("one overlay registered, \"Orvane\""));
  Print(Text("host ") << static_cast<uint64_t>(host.RegisteredCallbacks()) << " event callbacks registered");
  // Raise simply does nothing for an event without callbacks, so a missing registration is caught
  // here rather than as a puzzling failure further on.
  Check(host.RegisteredCallbacks() > 0 && host.callbacks[static_cast<uint32_t>(event::draw)].size() > 0 &&
            host.callbacks[static_cast<uint32_t>(event::create_pipeline_layout)].size() > 0,
        Text("callbacks registered for create_pipeline_layout and draw, among others"));
  return true;
}

// ---- Device, queue, command list, swap chain, effect runtime ------------------------------

void Start(Session& s) {
  Print("# a Direct3D 12 device, its queue and command list, a swap chain of 3 buffers, an effect runtime");
  // The device comes first because the other objects are owned by it; Stop raises the matching
  // destroy events in exactly the reverse order.
  Raise<event::init_device>(static_cast<host::device*>(&s.device));
  Raise<event::init_command_queue>(static_cast<host::command_queue*>(&s.queue));
  Raise<event::init_command_list>(static_cast<host::command_list*>(&s.cmd));
  Raise<event::init_swapchain>(static_cast<host::swap_chain*>(&s.chain), false);
  Raise<event::init_effect_runtime>(static_cast<host::effect_runtime*>(&s.runtime));

  // Our back buffers reach the add-on only as get_back_buffer's class
  // result; any handle it passes on must have come back right.
  bool asked_ours = !s.device.resource_desc_asked.empty();
  for (uint64_t handle : s.device.resource_desc_asked) {
    asked_ours = asked_ours && (handle == s.chain.buffers[0].handle || handle == s.chain.buffers[1].handle ||
                                handle == s.chain.buffers[2].handle);
  }
  Text asked;
  for (uint64_t handle : s.device.resource_desc_asked) asked << " " << HandleName(handle);
  Check(!s.chain.buffer_asked.empty() && asked_ours,
        Text("swapchain::get_back_buffer answered the add-on, which then asked device::get_resource_desc about") << asked);
}

// ---- Root signatures ------------------------------------------------------------------------

bool SameRange(const descriptor_range& a, const descriptor_range& b) {
  return a.binding == b.binding && a.dx_register_index == b.dx_register_index &&
         a.dx_register_space == b.dx_register_space && a.count == b.count && a.visibility == b.visibility &&
         a.array_size == b.array_size && a.type == b.type;
}

// The game's parameter, kept or moved, as the host will read it.
bool SameParam(const pipeline_layout_param& a, const pipeline_layout_param& b) {
  // Anything but a descriptor table counts as different. That suits rs20, whose 20 parameters are
  // all tables.
  if (a.type != b.type || a.type != pipeline_layout_param_type::descriptor_table) return false;
  if (a.descriptor_table.count != b.descriptor_table.count) return false;
  // The ranges are compared by content, since the new parameters may point at a copy of them.
  for (uint32_t i = 0; i < a.descriptor_table.count; ++i) {
    if (!SameRange(a.descriptor_table.ranges[i], b.descriptor_table.ranges[i])) return false;
  }
  return true;
}

// Plays the host's full handling of one root signature: the create event, the creation, the init
// event. What the callbacks left in count and params goes back through the out parameters, so the
// array the caller then reads may be the add-on's and not the game's.
uint64_t CreateLayout(Session& s, const game::Layout& game, const char* name, bool* replaced, uint32_t* count_out,
                      const pipeline_layout_param** params_out) {
  Print(Text("game create_pipeline_layout ") << name << " with " << game.count << " parameters");
  // Raise forwards this local and params as lvalues, so a callback that takes them by reference
  // can put another count and another array in their place.
  uint32_t count = game.count;
  auto* params = const_cast<pipeline_layout_param*>(game.params);
  *replaced = Raise<event::create_pipeline_layout>(static_cast<host::device*>(&s.device), count, params);
  // The host creates the layout from what the callbacks left.
  const uint64_t handle = s.device.AddLayout(count, params, false);
  NameHandle(handle, name);
  Print(Text("host created layout ") << name << "=" << Hex{handle} << (*replaced ? " from the add-on's description" : "")
                                     << " params=" << count);
  // The init event describes the layout as it was created, with the add-on's parameter when there
  // is one, not as the game asked for it.
  Raise<event::init_pipeline_layout>(static_cast<host::device*>(&s.device), count,
                                     static_cast<const pipeline_layout_param*>(params), pipeline_layout{handle});
  *count_out = count;
  *params_out = params;
  return handle;
}

void Layouts(Session& s) {
  Print("# root signatures: one of 19 parameters, left as it is, and one of 20, extended by the add-on");
  bool replaced = false;
  uint32_t count = 0;
  const pipeline_layout_param* params = nullptr;
  const game::Layout& rs19 = game::Layout19();
  s.rs19 = CreateLayout(s, rs19, "rs19", &replaced, &count, &params);
  // Comparing the address as well as the count shows that the callback put no other array in
  // place, not even an equal one.
  Check(!replaced && count == 19 && params == rs19.params,
        Text("rs19: create_pipeline_layout answers false and leaves the 19 parameters as they were"));

  const game::Layout& rs20 = game::Layout20();
  s.rs20 = CreateLayout(s, rs20, "rs20", &replaced, &count, &params);
  // The game's 20 parameters and the added one make 21, in an array other than the game's.
  Check(replaced && count == 21 && params != rs20.params,
        Text("rs20: create_pipeline_layout answers true with a new array of ") << count << " parameters");
  // With another count, index 20 might not exist, so the checks that read it are skipped.
  if (count != 21) return;
  bool kept = true;
  // One parameter that differs or has moved to another index turns kept false and keeps it so.
  for (uint32_t i = 0; i < 20; ++i) kept = kept && SameParam(params[i], rs20.params[i]);
  Check(kept, Text("rs20: parameters 0-19 are the game's, in the game's order"));
  const pipeline_layout_param& added = params[kInjectedParam];
  const constant_range& c = added.push_constants;
  Check(added.type == pipeline_layout_param_type::push_constants && c.dx_register_index == 13 &&
            c.dx_register_space == 50 && c.count == 13 && c.visibility == shader_stage::all && c.binding == 0,
        Text("rs20: parameter 20 is push constants b") << c.dx_register_index << " space " << c.dx_register_space
                                                     << ", " << c.count << " values, stages " << Hex{c.visibility, 8});
  // Logged looks for a part of a line, so the add-on may write more after this text, but its
  // wording up to here is tied to the check.
  Check(Host().Logged(3, "mods::shader::OnCreatePipelineLayout(will insert cbuffer 13 at root_index 20 with slot count 13"),
        Text("the add-on logged the insertion through ReShadeLogMessage"));
}

// The root values the host's rebuild of a description takes: each root
// parameter's cost, and one for each parameter that makes none (static
// samplers, an empty table) below a later one.
uint32_t RebuiltRootValues(uint32_t count, const pipeline_layout_param* params) {
  uint32_t values = 0, gaps = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const pipeline_layout_param& p = params[i];
    uint32_t cost = 0;
    bool root = true;
    switch (p.type) {
      case pipeline_layout_param_type::push_constants: cost = p.push_constants.count; break;
      case pipeline_layout_param_type::push_descriptors:
        cost = p.push_descriptors.type == descriptor_type::constant_buffer ? 2 : 1;
        break;
      case pipeline_layout_param_type::descriptor_table: cost = 1; break;
      default: root = false;  // the static samplers here
    }
    if (!root) {
      ++gaps;
      continue;
    }
    // Gaps are charged to the next root parameter and then forgotten, so a sampler parameter in
    // last place costs nothing. For rs_full that gives 40 + 19 + 5 = 64; with the samplers ahead
    // of the block it would be 40 + 19 + 1 + 5 = 65, one too many.
    values += cost + gaps;
    gaps = 0;
  }
  return values;
}

// Root signatures with static samplers: the block goes before their
// parameter, and near the budget it is cut to what the rebuild leaves.
void SamplerLayouts(Session& s) {
  Print("# root signatures with static samplers: a scene pass's, and one near the 64-value budget");
  struct Case {
    const char* name;
    const game::Layout* layout;
    uint32_t block;  // values of the block that fit
  };
  // The block sizes follow from the 64 values. rs_sampled uses 2 + 4 + 18 = 24, which leaves room
  // for all 13; rs_full uses 40 + 19 = 59, which leaves 5.
  const Case cases[] = {{"rs_sampled", &game::LayoutWithStaticSamplers(), 13},
                        {"rs_full", &game::LayoutNearBudget(), 5}};
  for (const Case& c : cases) {
    bool replaced = false;
    uint32_t count = 0;
    const pipeline_layout_param* params = nullptr;
    // The returned handle is dropped, as no pipeline of this session is made on these two layouts.
    CreateLayout(s, *c.layout, c.name, &replaced, &count, &params);
    Print(Text("host rebuilds ") << c.name << ": " << RebuiltRootValues(count, params) << " root values");
    // Parameters 20 and 21 are read below, so a case with another count goes no further.
    if (!Check(replaced && count == 22, Text(c.name) << ": the add-on answers true with 22 parameters")) continue;
    const pipeline_layout_param& block = params[20];
    const auto& samplers = params[21].descriptor_table_with_static_samplers;
    Check(block.type == pipeline_layout_param_type::push_constants && block.push_constants.count == c.block &&
              block.push_constants.dx_register_index == 13 && block.push_constants.dx_register_space == 50 &&
              block.push_constants.binding == 0,
          Text(c.name) << ": parameter 20 is the block, b13 space 50, binding 0, " << block.push_constants.count
                       << " values");
    // The game had its samplers at index 20; the block takes that place and moves them to 21.
    // Their number has to be the same as before.
    Check(params[21].type == pipeline_layout_param_type::push_descriptors_with_static_samplers &&
              samplers.count == c.layout->params[20].descriptor_table_with_static_samplers.count &&
              samplers.ranges != nullptr && samplers.ranges[0].static_samplers != nullptr,
          Text(c.name) << ": the static samplers stay the last parameter, after the block");
    Check(RebuiltRootValues(count, params) <= 64, Text(c.name) << ": the rebuilt root signature fits 64 values");
  }
  // The 59 is what the game's own parameters take: 40 constants and 19 tables.
  Check(Host().Logged(2, "mods::shader::OnCreatePipelineLayout(shader injection oversized: 13/5, root_dwords: 59"),
        Text("rs_full: the add-on logged the block cut to 5 values"));
}

// ---- Pipelines --------------------------------------------------------------------------------

// The game creates a pipeline; the host raises create_pipeline, creates it
// and raises init_pipeline, and the game lets go of its description. Answers
// the game's pipeline, the one the add-on created meanwhile (0 for none) and
// the host's copy of what the game handed over.
struct Created {
  uint64_t pipeline = 0, replacement = 0;
  const game::Pipeline* kept = nullptr;
};
Created CreatePipeline(Session& s, game::Pipeline* p, uint64_t layout, const char* name) {
  // Copied before any event is raised, so that it shows what the game handed over even if a
  // callback writes to the description, and outlives LetGo.
  const game::Pipeline* kept = game::Copy(*p);
  Print(Text("game create_pipeline ") << name << " on " << HandleName(layout) << ", " << p->count << " subobjects");
  const bool changed = Raise<event::create_pipeline>(static_cast<host::device*>(&s.device), pipeline_layout{layout},
                                                    p->count, static_cast<const pipeline_subobject*>(p->subobjects));
  // The copy points into itself, so pointers would differ even in an untouched description; types,
  // counts, sizes and shader bytes are compared instead.
  bool untouched = true;
  for (uint32_t i = 0; i < p->count; ++i) {
    untouched = untouched && p->subobjects[i].type == kept->subobjects[i].type &&
                p->subobjects[i].count == kept->subobjects[i].count;
  }
  // Covers all five shader slots. Equal sizes are required first, and an empty slot ends there
  // without a look at its code.
  for (int i = 0; i < 5; ++i) {
    untouched = untouched && p->shaders[i].code_size == kept->shaders[i].code_size &&
                (p->shaders[i].code_size == 0 ||
                 memcmp(p->shaders[i].code, kept->shaders[i].code, p->shaders[i].code_size) == 0);
  }
  Check(!changed && untouched, Text(name) << ": create_pipeline leaves the game's own description");
  Created created;
  created.kept = kept;
  // The false marks the pipeline as the host's own, so it is not taken for a replacement below.
  created.pipeline = s.device.AddPipeline(layout, p->count, p->subobjects, false).handle;
  NameHandle(created.pipeline, name);
  // Taken after the game's pipeline was added, so the records from this index on are those made
  // while init_pipeline is raised.
  const size_t before = s.device.pipelines.size();
  // Has to enclose the event: a replacement built outside these two calls finds no description to
  // be compared with and fails its check.
  RaisingInit(name, kept);
  Raise<event::init_pipeline>(static_cast<host::device*>(&s.device), pipeline_layout{layout}, p->count,
                              static_cast<const pipeline_subobject*>(p->subobjects), pipeline{created.pipeline});
  InitRaised();
  // Comes after the last event that is given p. From here on its contents are overwritten, so
  // everything later reads kept.
  game::LetGo(p);
  int count = 0;
  for (size_t i = before; i < s.device.pipelines.size(); ++i) {
    if (s.device.pipelines[i].by_addon) {
      // With several replacements the last one is kept, and the check below reports their number.
      created.replacement = s.device.pipelines[i].handle;
      ++count;
    }
  }
  // Only the failing case is recorded. Having no replacement is legitimate for some pipelines, so
  // the caller judges that.
  if (count > 1) Check(false, Text(name) << ": one replacement pipeline, not " << count);
  return created;
}

const shader_desc* GameShader(const game::Pipeline& game, pipeline_subobject_type type) {
  for (uint32_t i = 0; i < game.count; ++i) {
    if (game.subobjects[i].type == type) return static_cast<const shader_desc*>(game.subobjects[i].data);
  }
  // Null when the description has no such subobject. CheckReplacement reads the result directly,
  // and it is called for the three pipelines that have both a pixel and a vertex shader.
  return nullptr;
}

void CheckReplacement(Session& s, uint64_t replacement, const game::Pipeline& game, const char* name,
                      const char* replacement_name) {
  const PipelineRecord* record = s.device.FindPipeline(replacement);
  // Without a record there is nothing to inspect, so the other checks are skipped for this
  // pipeline.
  if (!Check(record != nullptr, Text(name) << ": the add-on built a replacement through device::create_pipeline")) {
    return;
  }
  NameHandle(replacement, replacement_name);
  const ShaderSeen* ps = record->Find(pipeline_subobject_type::pixel_shader);
  const ShaderSeen* vs = record->Find(pipeline_subobject_type::vertex_shader);
  // These point into the host's copy, because the game's own shader code is already overwritten.
  const shader_desc* game_ps = GameShader(game, pipeline_subobject_type::pixel_shader);
  const shader_desc* game_vs = GameShader(game, pipeline_subobject_type::vertex_shader);
  // The settings are pushed to parameter 20, which exists in rs20 through the add-on's extension,
  // so a replacement on another layout could not receive them.
  Check(record->layout == s.rs20, Text(name) << ": the replacement is on rs20, the extended layout");
  // The new shader is told from the game's by its CRC-32, which is computed over the kept code.
  Check(ps != nullptr && ps->dxil && ps->crc != Crc32(game_ps->code, game_ps->code_size),
        Text(name) << ": its pixel shader is our DXIL (" << static_cast<uint64_t>(ps ? ps->size : 0) << " bytes)");
  Check(vs != nullptr && vs->size == game_vs->code_size && vs->crc == Crc32(game_vs->code, game_vs->code_size),
        Text(name) << ": its vertex shader is the game's");
}

void Pipelines(Session& s) {
  Print("# the game's pipelines, as the host hands over Direct3D 12 pipelines: the output and composite passes");
  Print("# on rs20 (16 subobjects; inputs at location 0, and at locations 0-3; 1 and 8 render targets), the");
  Print("# output pass again from a pipeline-state stream, one more graphics pipeline without render targets on");
  Print("# rs19 and a compute pipeline; the game frees each description once its pipeline exists");
  static const char* const kThreeInputs[] = {"POSITION", "TEXCOORD0", "TEXCOORD1"};
  static const char* const kFourInputs[] = {"POSITION", "NORMAL", "TEXCOORD0", "TEXCOORD1"};
  const game::Shape output{0x11111111, 2048, game::kOutputShader, 4096, kThreeInputs, 3, false, 1, 4};
  const game::Shape composite{0x11111111, 2048, game::kCompositeShader, 8192, kFourInputs, 4, true, 8, 6};
  // Carries neither kOutputShader nor kCompositeShader, so the add-on has to leave it alone.
  const game::Shape other{0x22222222, 2048, 0x33333333, 2048, kThreeInputs, 3, false, 0, 4};
  const Created o = CreatePipeline(s, game::NewGraphics(output), s.rs20, "output");
  const Created c = CreatePipeline(s, game::NewGraphics(composite), s.rs20, "composite");
  // The same shape as the output pass, hence the same pixel shader, but with fewer subobjects and
  // in another order.
  const Created st = CreatePipeline(s, game::NewStream(output), s.rs20, "streamed");
  const Created other_created = CreatePipeline(s, game::NewGraphics(other), s.rs19, "other");
  // Made on rs20 as well, so the extended layout alone must not lead to a replacement.
  const Created compute = CreatePipeline(s, game::NewCompute(0x44444444, 2048), s.rs20, "compute");
  s.output = o.kept;
  s.composite = c.kept;
  s.streamed = st.kept;
  s.output_pipeline = o.pipeline;
  s.output_replacement = o.replacement;
  s.composite_pipeline = c.pipeline;
  s.composite_replacement = c.replacement;
  s.streamed_pipeline = st.pipeline;
  s.streamed_replacement = st.replacement;
  s.other_pipeline = other_created.pipeline;
  s.compute_pipeline = compute.pipeline;
  Check(other_created.replacement == 0 && compute.replacement == 0,
        Text("other, compute: no replacement for pipelines without the game's two shaders"));
  CheckReplacement(s, s.output_replacement, *s.output, "output", "output.replacement");
  CheckReplacement(s, s.composite_replacement, *s.composite, "composite", "composite.replacement");
  CheckReplacement(s, s.streamed_replacement, *s.streamed, "streamed", "streamed.replacement");
  // Passes when either replacement is missing: CheckReplacement has already recorded that failure,
  // and the lookups below need both records.
  Check(s.output_replacement == 0 || s.composite_replacement == 0 ||
            s.device.FindPipeline(s.output_replacement)->Find(pipeline_subobject_type::pixel_shader)->crc !=
                s.device.FindPipeline(s.composite_replacement)->Find(pipeline_subobject_type::pixel_shader)->crc,
        Text("the two replacements carry different shaders"));
}

// ---- Recording ---------------------------------------------------------------------------------

struct DrawSeen {
  int executed = 0;          // the draw ran once, by the host or by the add-on
  uint64_t ran_with = 0;     // what was bound when it ran
  bool bound_replacement = false;
  // The index in cmd.pushes of the first push this draw added, and how many it added.
  size_t first_push = 0, pushes = 0;
};

// The game binds a pipeline and draws with it: the host binds first and then
// raises bind_pipeline, and runs the draw unless a draw callback skips it.
DrawSeen BindAndDraw(Session& s, uint64_t game_pipeline, uint32_t vertices, uint64_t replacement) {
  DrawSeen seen;
  // The session's records only grow, so the lengths at the start separate what this draw adds from
  // what earlier draws left.
  const size_t binds = s.cmd.binds.size(), executed = s.cmd.executed.size();
  seen.first_push = s.cmd.pushes.size();
  Print(Text("game bind_pipeline ") << HandleName(game_pipeline) << ", draw " << vertices);
  // Were this set after the event, it would overwrite a replacement that the add-on binds from its
  // callback.
  s.cmd.bound = game_pipeline;
  Raise<event::bind_pipeline>(static_cast<host::command_list*>(&s.cmd), pipeline_stage::all, pipeline{game_pipeline});
  const bool skipped = Raise<event::draw>(static_cast<host::command_list*>(&s.cmd), vertices, 1u, 0u, 0u);
  if (!skipped) {
    Print(Text("host ran the draw with ") << HandleName(s.cmd.bound));
    s.cmd.executed.push({"draw", s.cmd.bound});
  } else {
    Print("host dropped the game's draw (the add-on answered true)");
  }
  // One is the right number whoever ran the draw. 0 means the add-on skipped it without drawing
  // itself, and 2 that both it and the host drew.
  seen.executed = static_cast<int>(s.cmd.executed.size() - executed);
  if (seen.executed > 0) seen.ran_with = s.cmd.executed.back().pipeline;
  for (size_t i = binds; i < s.cmd.binds.size(); ++i) {
    // A replacement of 0 matches no bind, so a draw that expects none reports false here.
    seen.bound_replacement = seen.bound_replacement || (replacement != 0 && s.cmd.binds[i].pipeline == replacement);
  }
  seen.pushes = s.cmd.pushes.size() - seen.first_push;
  return seen;
}

void CheckReplacedDraw(Session& s, const DrawSeen& seen, uint64_t replacement, const char* name,
                       const float (&values)[13]) {
  Check(seen.executed == 1 && seen.ran_with == replacement && seen.bound_replacement,
        Text(name) << ": the draw ran once with the replacement, bound through command_list::bind_pipeline");
  // The record at first_push exists only if something was pushed, so any count but one ends the
  // checks here.
  if (!Check(seen.pushes == 1, Text(name) << ": one push_constants before the draw (" << static_cast<uint64_t>(seen.pushes)
                                          << ")")) {
    return;
  }
  const Push& push = s.cmd.pushes[seen.first_push];
  // Starting from the count keeps the loop from comparing values when some other number of them
  // was pushed.
  bool same = push.count == 13;
  for (int i = 0; same && i < 13; ++i) same = Near(push.values[i], values[i]);
  Check(push.stages == shader_stage::all_graphics && push.layout == s.rs20 && push.param == kInjectedParam &&
            push.first == 0 && push.count == 13,
        Text(name) << ": pushed to stages 0xdf, rs20, parameter 20, first 0, 13 values");
  Text expected;
  for (int i = 0; i < 13; ++i) expected << (i ? "," : "") << values[i];
  // The remark about the UI brightness is added when entry 2 holds the 250 from the configuration.
  Check(same, Text(name) << ": the values are the setting block " << expected
                          << (values[2] == 250 ? " (UI brightness as ReShadeGetConfigValue gave it)" : ""));
}

void Present(Session& s, bool with_overlay) {
  Print("game present");
  Raise<event::present>(static_cast<host::command_queue*>(&s.queue), static_cast<host::swap_chain*>(&s.chain),
                        static_cast<const rect*>(nullptr), static_cast<const rect*>(nullptr), 0u,
                        static_cast<const rect*>(nullptr));
  if (with_overlay) {
    // The host draws its overlay during the runtime's present: every panel.
    ui::BeginFrame();
    Print("host overlay frame");
    for (const Overlay& overlay : Host().overlays) overlay.callback(static_cast<host::effect_runtime*>(&s.runtime));
  }
  Raise<event::reshade_present>(static_cast<host::effect_runtime*>(&s.runtime));
  Raise<event::finish_present>(static_cast<host::command_queue*>(&s.queue), static_cast<host::swap_chain*>(&s.chain));
  // Moves on to the next of the three buffers once the present is finished: 0, 1, 2, then 0 again.
  s.chain.current = (s.chain.current + 1) % 3;
}

void CheckPanelFrame(const char* which) {
  const ui::FrameSeen& f = ui::Frame();
  Text shown;
  for (const char* text : f.texts) {
    if (StartsWith(text, "Output pass") || StartsWith(text, "Scene pass") || StartsWith(text, "Settings reach")) {
      shown << " \"" << text << "\"";
    }
  }
  Print(Text("  panel: ") << static_cast<uint64_t>(f.headers.size()) << " sections, "
                          << static_cast<uint64_t>(f.sliders.size()) << " sliders and choices, "
                          << static_cast<uint64_t>(f.buttons.size()) << " buttons, "
                          << static_cast<uint64_t>(f.texts.size()) << " texts, " << f.tooltips << " tooltips");
  Check(f.sliders.size() >= 13 && f.headers.size() > 0 && f.texts.size() > 0,
        Text(which) << ": the panel drew its sections, sliders and texts through the table");
  // Each counter rises with a push and falls with its pop, so any that is not zero after the frame
  // means the two did not pair up.
  Check(f.colors == 0 && f.vars == 0 && f.fonts == 0 && f.ids == 0 && f.disabled == 0 && f.trees == 0 &&
            f.indent == 0,
        Text(which) << ": every push, indent, disable and tree node of the frame was undone");
}

// The present handler logs each line of the panel's Status section when it
// changes; after the first frame the panel draws the same lines, through
// TextWrappedV's va_list. One of them tells the display's peak, which the
// add-on read from the native swap chain's output.
void CheckStatusLines() {
  const char* const prefix = "addon::status::OnPresent(";
  const ui::FrameSeen& f = ui::Frame();
  int lines = 0, drawn = 0;
  bool peak = false;
  Text missing;
  for (const auto& line : Host().log) {
    if (line.level != 3 || !StartsWith(line.text, prefix)) continue;
    char text[512];
    // Cuts a line down to what stands between the parentheses: from
    // "addon::status::OnPresent(abc)" it takes 3 characters, "abc". This relies on the closing
    // parenthesis being the line's last character.
    const size_t n = strlen(line.text) - strlen(prefix) - 1;  // without the closing parenthesis
    // A text that would not fit with its terminator is left out of both counts.
    if (n >= sizeof text) continue;
    memcpy(text, line.text + strlen(prefix), n);
    text[n] = 0;
    ++lines;
    peak = peak || Contains(text, "peak 800 nits");
    if (f.Drew(text)) {
      ++drawn;
    } else {
      missing << " \"" << text << "\"";
    }
  }
  // The minimum of three matters, because drawn == lines would also hold when no status line was
  // logged.
  Check(lines >= 3 && drawn == lines, Text("the panel drew each of the ") << lines
                                          << " status lines the present handler logged" << missing);
  Check(peak, Text("a status line tells the display's peak, 800 nits"));
}

void Frames(Session& s) {
  Print("# frame 1: the composite pass, one other draw, the output pass twice (the second from the stream)");
  const DrawSeen composite = BindAndDraw(s, s.composite_pipeline, 3, s.composite_replacement);
  CheckReplacedDraw(s, composite, s.composite_replacement, "composite draw", kStartValues);
  // Comes between two replaced draws, so settings or a replacement carried over from the composite
  // pass would show up here.
  const DrawSeen other = BindAndDraw(s, s.other_pipeline, 36, 0);
  Check(other.executed == 1 && other.ran_with == s.other_pipeline && other.pushes == 0,
        Text("other draw: ran with the game's pipeline, nothing pushed"));
  const DrawSeen output = BindAndDraw(s, s.output_pipeline, 3, s.output_replacement);
  CheckReplacedDraw(s, output, s.output_replacement, "output draw", kStartValues);
  const DrawSeen streamed = BindAndDraw(s, s.streamed_pipeline, 3, s.streamed_replacement);
  CheckReplacedDraw(s, streamed, s.streamed_replacement, "streamed output draw", kStartValues);
  Present(s, true);
  CheckPanelFrame("overlay frame 1");
  // Has to follow the first frame directly: the log keeps each line it was given, and once a
  // status line changes the panel no longer draws the old one.
  CheckStatusLines();
  const ui::FrameSeen& f = ui::Frame();
  Check(f.cursor_reads > 0 && f.cursor_moves > 0 && f.cursor_sane,
        Text("GetCursorPos, whose ImVec2 comes back through a hidden result pointer: read ")
            << f.cursor_reads << " times, and every SetCursorPos after it kept to the window");
  bool has_slider = false;
  for (const char* label : f.sliders) has_slider = has_slider || Equal(label, "Game Brightness");
  Check(has_slider, Text("the panel drew the \"Game Brightness\" slider"));

  Print("# frame 2: the player drags \"Game Brightness\" to 260");
  // Set before the present, because the panel calls SliderFloat during the overlay frame and takes
  // the new value there.
  ui::MoveSlider("Game Brightness", 260);
  Present(s, true);
  CheckPanelFrame("overlay frame 2");
  const char* stored = Host().ConfigValue("orvane-preset1", "ToneMapGameNits");
  // The value is stored as text, and comparing its start accepts any number of decimals, such as
  // 260.000000.
  Check(ui::SliderMoveTaken() && stored != nullptr && StartsWith(stored, "260"),
        Text("ReShadeSetConfigValue stored [orvane-preset1] ToneMapGameNits=") << stored);

  Print("# frame 3: the composite pass carries the new value");
  float moved[13];
  memcpy(moved, kStartValues, sizeof moved);
  // Entry 1 goes from 203 to 260; the other twelve have to arrive unchanged.
  moved[1] = 260;
  const DrawSeen again = BindAndDraw(s, s.composite_pipeline, 3, s.composite_replacement);
  CheckReplacedDraw(s, again, s.composite_replacement, "composite draw", moved);
  Present(s, false);

  Text members;
  for (int index : ui::MembersCalled()) members << " " << index;
  Print(Text("  ImGui table members the panel called:") << members);
}

// ---- Teardown ----------------------------------------------------------------------------------

void Stop(Session& s) {
  Print("# the game ends: pipelines, layouts and objects go, then the host unloads the add-on");
  const uint64_t pipelines[5] = {s.output_pipeline, s.composite_pipeline, s.streamed_pipeline, s.other_pipeline,
                                 s.compute_pipeline};
  // Pipelines go before the layouts they were made on.
  for (uint64_t handle : pipelines) {
    Print(Text("game destroy_pipeline ") << HandleName(handle));
    Raise<event::destroy_pipeline>(static_cast<host::device*>(&s.device), pipeline{handle});
  }
  // Checked before any layout or object goes, so replacements the add-on frees later than its
  // destroy_pipeline callback count as a failure.
  Check(s.device.LivePipelinesByAddon() == 0,
        Text("the add-on destroyed its replacements with the game's pipelines"));
  const uint64_t layouts[2] = {s.rs19, s.rs20};
  for (uint64_t handle : layouts) {
    Print(Text("game destroy_pipeline_layout ") << HandleName(handle));
    Raise<event::destroy_pipeline_layout>(static_cast<host::device*>(&s.device), pipeline_layout{handle});
  }
  Raise<event::destroy_effect_runtime>(static_cast<host::effect_runtime*>(&s.runtime));
  Raise<event::destroy_swapchain>(static_cast<host::swap_chain*>(&s.chain), false);
  Raise<event::destroy_command_list>(static_cast<host::command_list*>(&s.cmd));
  Raise<event::destroy_command_queue>(static_cast<host::command_queue*>(&s.queue));
  Raise<event::destroy_device>(static_cast<host::device*>(&s.device));

  const Registry& host = Host();
  // host is a reference and shows what the unloading below changes; this is a copy of the number
  // from before it.
  const int registrations = host.event_registrations;
  // Unloading runs the add-on's own clean-up, which makes the unregistrations counted below. The
  // registry belongs to the host and outlives the module.
  Check(FreeLibrary(s.addon) != 0, Text("FreeLibrary of the add-on"));
  Check(host.addon_unregistrations == 1, Text("ReShadeUnregisterAddon once"));
  Check(host.RegisteredCallbacks() == 0,
        Text("every one of the ") << registrations << " event registrations was undone by one ReShadeUnregisterEvent");
  // Printed for information and not counted as a failure.
  if (host.stray_unregistrations > 0) {
    Print(Text("  (the add-on also unregistered ") << host.stray_unregistrations
                                                 << " callbacks it never registered, which a host ignores)");
  }
  Check(host.overlays.empty() && host.overlay_registrations == 1 && host.overlay_unregistrations == 1,
        Text("the overlay was unregistered"));
  bool layouts_left = false;
  // Counts layouts the add-on made itself; those the host created, even from the add-on's
  // description, are not marked as its own.
  for (const auto& record : s.device.layouts) layouts_left = layouts_left || (record.by_addon && !record.destroyed);
  Check(!layouts_left && s.device.LivePipelinesByAddon() == 0, Text("nothing the add-on created is left"));
  // The host's own reference has to go first, or the count below would not reach zero even with an
  // add-on that released all of its own.
  dxgi::Release(reinterpret_cast<void*>(s.chain.native));
  Check(dxgi::LiveObjects() == 0, Text("the add-on released every DXGI reference it took"));
  int errors = 0;
  // Adds one for each line at level 1.
  for (const auto& line : host.log) errors += line.level == 1;
  Check(errors == 0, Text("the add-on logged no error"));
}

}  // namespace

}  // namespace e2e

int HostMain() {
  using namespace e2e;
  // Tested before any object exists, so a bad command line returns 2 without a session.
  const wchar_t* path = AddonPath();
  if (path == nullptr) {
    Print("usage: host_e2e PATH-TO-ADDON");
    return 2;
  }
  Print("host_e2e: a host built with MSVC's binary interface plays one Cindral session with the add-on");
  // Static, so the objects keep their addresses until the process ends.
  static Session s;
  MakeObjects(s);
  // Runs before the add-on is loaded, so the method slots are checked before it calls through
  // them.
  CheckObjectSlots(s.device, s.cmd, s.queue, s.chain, s.runtime);
  // The steps depend on each other: Layouts sets the handles that Pipelines builds on, Pipelines
  // sets those that Frames draws with, and Stop destroys them all.
  if (Load(s, path)) {
    Start(s);
    Layouts(s);
    SamplerLayouts(s);
    Pipelines(s);
    Frames(s);
    Stop(s);
  }
  Print(Text("host_e2e: ") << Checks() << " checks, " << Failures() << " failed");
  // A load that failed has recorded a failed check, so it ends with 1 too.
  return Failures() == 0 ? 0 : 1;
}
