// Scenario commands for pipelines of every kind the host reports: graphics
// pipelines with several shader stages and state subobjects, compute, mesh
// and ray-tracing pipelines, and the one-shader pipelines of the older back
// ends (Direct3D 9 to 11, OpenGL), which the game binds per stage.
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "tools/hostsim/descriptions.hpp"
#include "tools/hostsim/named.hpp"
#include "tools/hostsim/objects.hpp"
#include "tools/hostsim/scenario.hpp"
#include "tools/hostsim/sim.hpp"

namespace hostsim {
namespace {

using S = host::pipeline_subobject_type;

// The map is built on first use and returned by reference. Parse compares the result of find()
// with end() from a second call, which only works because both calls reach the same map.
const std::map<std::string, S>& ShaderKeys() {
  static const std::map<std::string, S> keys = {
      {"vs", S::vertex_shader},     {"hs", S::hull_shader},        {"ds", S::domain_shader},
      {"gs", S::geometry_shader},   {"ps", S::pixel_shader},       {"cs", S::compute_shader},
      {"as", S::amplification_shader}, {"ms", S::mesh_shader},     {"rgen", S::raygen_shader},
      {"ahit", S::any_hit_shader},  {"chit", S::closest_hit_shader}, {"miss", S::miss_shader},
      {"isec", S::intersection_shader}, {"call", S::callable_shader},
  };
  return keys;
}

// State blocks given by name only: zero-filled, of the host's sizes.
struct StateBlock {
  S type;
  // In bytes; Parse allocates a block of this size for the subobject's data.
  std::size_t size;
};
const std::map<std::string, StateBlock>& StateKeys() {
  static const std::map<std::string, StateBlock> keys = {
      {"blend", {S::blend_state, 268}},
      {"rasterizer", {S::rasterizer_state, 32}},
      {"depth_stencil", {S::depth_stencil_state, 48}},
  };
  return keys;
}

// Subobjects whose data is a list of 32-bit values: KEY=V,V,...
const std::map<std::string, S>& ValueKeys() {
  static const std::map<std::string, S> keys = {
      {"topology", S::primitive_topology}, {"formats", S::render_target_formats},
      {"sample_mask", S::sample_mask},     {"dynamic", S::dynamic_pipeline_states},
  };
  return keys;
}

// What one description points at; lives until init_pipeline returned.
struct Description {
  // These lists are deques because the subobjects and shader_descs keep pointers to their
  // elements, and a deque's emplace_back leaves existing elements where they are. In a vector,
  // growth would move them and leave those pointers dangling.
  std::deque<host::shader_desc> shaders;
  std::deque<std::string> texts;  // entry points and semantics
  std::deque<std::vector<std::uint8_t>> blocks;
  std::deque<std::vector<std::uint32_t>> values;
  // Contiguous, because the events take the subobjects as one array with a count.
  std::vector<host::pipeline_subobject> subobjects;
};

// An input-layout element as the host lays it out (40 bytes, semantic first).
struct InputElement {
  const char* semantic;
  std::uint32_t semantic_index, buffer_binding, offset, format, stride, input_slot_class, instance_step_rate;
  std::uint32_t zero;
};
// With 8-byte pointers: 8 for the semantic, 7 * 4 = 28 for the numbers and 4 for the zero make 40.
// AddInputLayout copies elements at this stride.
static_assert(sizeof(InputElement) == 40);

// Splits SHADER[@ENTRY] at the first '@': "blur@main" gives the source "blur" and the entry point
// "main". Without an '@' the entry point stays null.
void AddShader(Description& d, S type, const std::string& written) {
  std::string source = written;
  const char* entry = nullptr;
  if (const auto at = written.find('@'); at != std::string::npos) {
    source = written.substr(0, at);
    // The text is stored in the description first, since the shader_desc only holds a pointer to
    // its characters.
    entry = d.texts.emplace_back(written.substr(at + 1)).c_str();
  }
  host::shader_desc& desc = d.shaders.emplace_back();
  desc.entry_point = entry;
  // "empty" skips the lookup, so the code fields keep what a new shader_desc starts with; an entry
  // point can still be given, as in "empty@main".
  if (source != "empty") {
    const auto& bytes = ShaderBytes(source, State().scenario_dir);
    desc.code = bytes.data();
    desc.code_size = bytes.size();
  }
  d.subobjects.push_back({type, 1, &desc});
}

void AddInputLayout(Description& d, const std::string& list) {
  const auto names = Fields(list, ',');
  // One zeroed block for all elements: three semantics take 3 * 40 = 120 bytes.
  auto& block = d.blocks.emplace_back(names.size() * sizeof(InputElement));
  for (std::size_t i = 0; i < names.size(); ++i) {
    InputElement element{};
    element.semantic = d.texts.emplace_back(names[i]).c_str();
    // Elements are spaced 16 bytes apart, so the third one (i = 2) has offset 32. The fields not
    // set here stay 0.
    element.offset = static_cast<std::uint32_t>(i * 16);
    std::memcpy(block.data() + i * sizeof(InputElement), &element, sizeof element);
  }
  // The count is in elements, not bytes.
  d.subobjects.push_back({S::input_layout, static_cast<std::uint32_t>(names.size()), block.data()});
}

void Parse(const Line& line, Description& d) {
  // words[0] is the command itself, followed by NAME, DEVICE and LAYOUT, so the subobjects begin
  // at index 4.
  for (std::size_t i = 4; i < line.words.size(); ++i) {
    const std::string& w = line.words[i];
    const auto eq = w.find('=');
    // Without a '=' eq is npos and the key is the whole word.
    const std::string key = w.substr(0, eq);
    const std::string value = eq == std::string::npos ? std::string() : w.substr(eq + 1);
    // handle= is read by the pipeline command and is no subobject.
    if (key == "handle") continue;
    if (const auto shader = ShaderKeys().find(key); shader != ShaderKeys().end() && eq != std::string::npos) {
      AddShader(d, shader->second, value);
    } else if (const auto state = StateKeys().find(w); state != StateKeys().end()) {
      auto& block = d.blocks.emplace_back(state->second.size);
      d.subobjects.push_back({state->second.type, 1, block.data()});
    } else if (key == "input" && eq != std::string::npos) {
      AddInputLayout(d, value);
    } else if (const auto values = ValueKeys().find(key); values != ValueKeys().end() && eq != std::string::npos) {
      auto& list = d.values.emplace_back();
      for (const auto& v : Fields(value, ',')) list.push_back(static_cast<std::uint32_t>(Number(v)));
      // data() is taken after the loop, because each push_back may move the list's storage.
      d.subobjects.push_back({values->second, static_cast<std::uint32_t>(list.size()), list.data()});
    } else {
      throw ScenarioError("not a pipeline subobject: '" + w + "'");
    }
  }
}

}  // namespace

HOSTSIM_COMMAND("pipeline",
                "pipeline NAME DEVICE LAYOUT|- SUBOBJECT... [handle=H]   create a pipeline (create_pipeline, "
                "init_pipeline). SUBOBJECT: STAGE=SHADER[@ENTRY] with STAGE vs hs ds gs ps cs as ms rgen ahit chit "
                "miss isec call and SHADER as for layouts or 'empty' (no code); blend rasterizer depth_stencil; "
                "input=SEMANTIC,...; topology=N formats=F,... sample_mask=N dynamic=S,...") {
  const std::string name = Word(line, 0);
  // Checked before any event is raised, so a duplicate name leaves no trace with the add-ons.
  if (State().handles.count(name) != 0) throw ScenarioError("the name '" + name + "' is taken");
  SimDevice& device = Device(Word(line, 1));
  const std::string layout_word = Word(line, 2);
  const host::pipeline_layout layout{layout_word == "-" ? 0 : LookupHandle(layout_word)};
  // Both events pass pointers into this description, so it must live until init_pipeline has
  // returned.
  Description d;
  Parse(line, d);
  if (d.subobjects.empty()) throw ScenarioError("a pipeline needs at least one subobject");
  // Count and pointer are taken only after Parse, as adding a subobject may move the array.
  const auto count = static_cast<std::uint32_t>(d.subobjects.size());
  const host::pipeline_subobject* subobjects = d.subobjects.data();
  Emit("game create_pipeline " + name + " on " + device.name + " layout=" + HandleName(layout.handle) + ": " +
       SubobjectsText(count, subobjects));
  const bool changed = Raise<host::event::create_pipeline>(static_cast<host::device*>(&device), layout, count, subobjects);
  const auto given = Option(line, "handle");
  const std::uint64_t handle = given ? Number(*given) : NewHandle();
  NameHandle(name, handle);
  // The text is made again after create_pipeline, so it shows the subobjects as they stand once
  // the add-ons have run. It is recorded before init_pipeline is raised.
  device.pipelines[handle] = SubobjectsText(count, subobjects);
  Emit("host created pipeline " + name + "=" + Hex(handle) + (changed ? " from the add-on's description: " : ": ") +
       device.pipelines[handle]);
  Raise<host::event::init_pipeline>(static_cast<host::device*>(&device), layout, count, subobjects,
                                    host::pipeline{handle});
}

HOSTSIM_COMMAND("bound", "bound CMD   print what is bound on a command list, per stage mask") {
  const SimCommandList& cmd = CommandList(Word(line, 0));
  Emit("bound " + cmd.name + " " + cmd.BoundText());
}

}  // namespace hostsim
