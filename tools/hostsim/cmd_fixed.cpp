// Scenario commands of the back ends without layouts: a Direct3D 9 device
// reset, and OpenGL shaders and programs as the host reports them
// (glShaderSource raises create_pipeline alone; glLinkProgram raises
// init_pipeline of the program, each attached shader's source read back from
// the driver with its terminating NUL counted).
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "tools/hostsim/fixed_backends.hpp"
#include "tools/hostsim/game_pipelines.hpp"
#include "tools/hostsim/named.hpp"
#include "tools/hostsim/scenario.hpp"
#include "tools/hostsim/sim.hpp"
#include "tools/hostsim/sim_objects.hpp"

namespace hostsim {
namespace {

// A shader object: its stage and the source the driver compiled (the one
// the listeners left in the description).
struct GlShader {
  host::pipeline_subobject_type type;
  std::vector<std::uint8_t> source;
  // Whether create_pipeline was reported as changed by a listener; gl-link passes it on to the
  // program the shader is linked into.
  bool addon_source = false;
};
std::map<std::string, GlShader>& GlShaders() {
  // One table for the shaders of all OpenGL devices, keyed by scenario name. Entries are not
  // removed, so a name serves once per run.
  static std::map<std::string, GlShader> shaders;
  return shaders;
}

}  // namespace

// Works through the device's swap chains first and its command lists after them. Objects of other
// devices are passed over by comparing the owner.
HOSTSIM_COMMAND("reset-device", "reset-device NAME   a Direct3D 9 device reset: every swap chain of it resized "
                                "(destroy_swapchain, init_swapchain); its constants are lost, the host's layout "
                                "stays") {
  SimDevice& device = Device(Word(line, 0));
  if (device.api != host::device_api::d3d9) throw ScenarioError("only a Direct3D 9 device is reset");
  Emit("game reset device " + device.name + " (the host keeps its layout " + HandleName(HostLayout(device).handle) +
       ")");
  for (auto& [name, chain] : State().swap_chains) {
    if (chain->owner != &device) continue;
    // The same swap chain object goes into both events, with true to mark a resize rather than a
    // real end and beginning.
    Raise<host::event::destroy_swapchain>(static_cast<host::swap_chain*>(chain.get()), true);
    Raise<host::event::init_swapchain>(static_cast<host::swap_chain*>(chain.get()), true);
  }
  for (auto& [name, cmd] : State().command_lists) {
    if (cmd->owner == &device) ResetFixedConstants(*cmd);
  }
}

HOSTSIM_COMMAND("gl-shader", "gl-shader NAME DEVICE STAGE=SOURCE   OpenGL glShaderSource: create_pipeline alone, "
                             "one shader of the source's bytes (no terminating NUL); STAGE vs hs ds gs ps cs, "
                             "SOURCE as for pipelines") {
  const std::string name = Word(line, 0);
  SimDevice& device = Device(Word(line, 1));
  if (device.api != host::device_api::opengl) throw ScenarioError("gl-shader is for OpenGL devices");
  if (GlShaders().count(name) != 0) throw ScenarioError("shader '" + name + "' exists");
  // STAGE=SOURCE reads as an option: the third word as written.
  if (line.words.size() != 4) throw ScenarioError("gl-shader NAME DEVICE STAGE=SOURCE");
  // words[0] is the command, so words[3] is STAGE=SOURCE. It goes through the parser of the
  // pipeline command, which accepts more than shaders.
  auto d = DescribePipeline({line.words[3]});
  // For example topology=4 parses into one subobject but leaves shaders empty, and is refused
  // here.
  if (d->subobjects.size() != 1 || d->shaders.empty()) throw ScenarioError("gl-shader takes one STAGE=SOURCE");
  const host::pipeline_layout layout = HostLayout(device);
  // From here to GameLetsGo the description belongs to the game and listeners may edit it in
  // place, so what follows the event reads it again through subobjects instead of reusing earlier
  // values.
  GameHandsOver(device, name, *d);
  const host::pipeline_subobject* subobjects = d->subobjects.data();
  Emit("game glShaderSource " + name + " on " + device.name + ": " + SubobjectsText(1, subobjects));
  bool changed = false;
  {
    // The inner block ends raising as soon as the event is over.
    const RaisingInit raising(name);
    changed = Raise<host::event::create_pipeline>(static_cast<host::device*>(&device), layout, 1u, subobjects);
  }
  // The driver compiles what the description holds now.
  const auto* desc = static_cast<const host::shader_desc*>(subobjects[0].data);
  GlShader shader{subobjects[0].type, {}, changed};
  // A subobject without data or code leaves the source empty instead of being an error.
  if (desc != nullptr && desc->code != nullptr) {
    const auto* bytes = static_cast<const std::uint8_t*>(desc->code);
    // Copied out because gl-link needs the bytes later, when GameLetsGo has already taken the
    // description they sit in.
    shader.source.assign(bytes, bytes + desc->code_size);
  }
  Emit("host compiled shader " + name + (changed ? " from the add-on's source: " : ": ") +
       SubobjectsText(1, subobjects));
  if (changed) CheckGlSources(device, 1, subobjects, "shader " + name + ": the add-on's");
  GlShaders()[name] = std::move(shader);
  GameLetsGo(std::move(d));
}

// Builds a new description out of the stored sources, one subobject per listed shader in the order
// listed, and raises init_pipeline on it. No create_pipeline comes first, so there is no result
// that could change the program.
HOSTSIM_COMMAND("gl-link", "gl-link PROGRAM DEVICE SHADER,SHADER,... [handle=H]   OpenGL glLinkProgram: "
                           "init_pipeline of the program, one shader per attached shader, each source read back "
                           "with its terminating NUL counted") {
  const std::string name = Word(line, 0);
  if (State().handles.count(name) != 0) throw ScenarioError("the name '" + name + "' is taken");
  SimDevice& device = Device(Word(line, 1));
  if (device.api != host::device_api::opengl) throw ScenarioError("gl-link is for OpenGL devices");
  auto d = std::make_unique<PipelineDescription>();
  bool addon_source = false;
  for (const std::string& shader_name : Fields(Word(line, 2), ',')) {
    const auto found = GlShaders().find(shader_name);
    if (found == GlShaders().end()) throw ScenarioError("no shader named '" + shader_name + "'");
    // One shader with an add-on's source is enough to mark the whole program.
    addon_source = addon_source || found->second.addon_source;
    std::vector<std::uint8_t> read_back = found->second.source;
    // A stored source of 120 bytes is therefore reported with a code_size of 121. The zero goes on
    // a copy, so linking the shader again does not add a second one.
    read_back.push_back(0);
    host::shader_desc desc{};
    // read_back ends with this turn of the loop, so the descriptor must point at the copy the
    // description keeps.
    desc.code = d->Code(read_back.data(), read_back.size());
    desc.code_size = read_back.size();
    d->Add(d->shaders, found->second.type, {desc});
  }
  const host::pipeline_layout layout = HostLayout(device);
  GameHandsOver(device, name, *d);
  const auto count = static_cast<std::uint32_t>(d->subobjects.size());
  const host::pipeline_subobject* subobjects = d->subobjects.data();
  const auto given = Option(line, "handle");
  const std::uint64_t handle = given ? Number(*given) : NewHandle();
  // The name, the add-on note and the pipelines entry are all in place before init_pipeline is
  // raised, so code that looks the handle up during the event finds them.
  NameHandle(name, handle);
  if (addon_source) NoteAddonShaders(handle);
  {
    // Held for the table entry alone and released before listeners run.
    std::lock_guard guard(device.lock);
    device.pipelines[handle] = SubobjectsText(count, subobjects);
  }
  Emit("game glLinkProgram " + name + "=" + Hex(handle) + " on " + device.name + ": " +
       SubobjectsText(count, subobjects));
  {
    const RaisingInit raising(name);
    Raise<host::event::init_pipeline>(static_cast<host::device*>(&device), layout, count, subobjects,
                                      host::pipeline{handle});
  }
  // Ownership moves away here, so subobjects must not be used after this.
  GameLetsGo(std::move(d));
}

}  // namespace hostsim

namespace hostsim {

HOSTSIM_COMMAND("expect-host-error", "expect-host-error TEXT   since the last mark, host ERROR lines containing TEXT "
                                     "(at least one): a fault the scenario provokes on purpose, so they count as "
                                     "no failure") {
  const std::string text = Rest(line);
  if (text.empty()) throw ScenarioError("expect-host-error needs a text");
  static std::set<std::size_t> forgiven;  // transcript lines, each forgiven once
  std::lock_guard guard(State().lock);
  int found = 0;
  const auto& t = State().transcript;
  for (std::size_t i = State().mark; i < t.size(); ++i) {
    // rfind with position 0 tests that the line starts with the prefix. The text is then searched
    // in the whole line, prefix included.
    if (t[i].rfind("host ERROR: ", 0) != 0 || t[i].find(text) == std::string::npos) continue;
    if (forgiven.insert(i).second) ++found;
  }
  if (found == 0) {
    Emit("FAIL " + line.file + ":" + std::to_string(line.number) + ": expected a host ERROR containing: " + text);
    ++State().failures;
    return;
  }
  // Takes back one failure per newly forgiven line, which relies on each host ERROR line having
  // been counted once when it was written.
  State().failures -= found;
}

}  // namespace hostsim
