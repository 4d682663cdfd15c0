// Scenario commands for pipelines of every kind the host reports: graphics
// pipelines with several shader stages and state subobjects, compute, mesh
// and ray-tracing pipelines, and the one-shader pipelines of the older back
// ends (Direct3D 9 to 11, OpenGL), which the game binds per stage.
#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <vector>

#include "tools/hostsim/descriptions.hpp"
#include "tools/hostsim/fixed_backends.hpp"
#include "tools/hostsim/game_pipelines.hpp"
#include "tools/hostsim/named.hpp"
#include "tools/hostsim/scenario.hpp"
#include "tools/hostsim/sim.hpp"
#include "tools/hostsim/sim_objects.hpp"

namespace hostsim {
namespace {

using S = host::pipeline_subobject_type;

// The one list of words that mean a shader stage. Parse looks words up in it, and the pipeline
// command searches it by type to recognise shader subobjects, so a stage added here reaches both.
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

// State records given by name only: the host's defaults.
bool AddState(PipelineDescription& d, const std::string& word) {
  // A word this function does not know returns false without an error, which lets Parse try its
  // next alternative.
  if (word == "blend") d.Add(d.blends, S::blend_state, {host::blend_desc{}});
  else if (word == "rasterizer") d.Add(d.rasterizers, S::rasterizer_state, {host::rasterizer_desc{}});
  else if (word == "depth_stencil") d.Add(d.depth_stencils, S::depth_stencil_state, {host::depth_stencil_desc{}});
  else if (word == "stream_output") d.Add(d.stream_outputs, S::stream_output_state, {host::stream_output_desc{}});
  else return false;
  return true;
}

template <typename T>
std::vector<T> ValuesOf(const std::string& list) {
  std::vector<T> values;
  // The subobject is still added, with a count of zero, which is not the same as leaving the word
  // out.
  if (list == "none") return values;  // an array of no elements
  // The number is cast without a check against the enumerators, so a scenario can also hand over
  // values the enumeration does not name.
  for (const auto& v : Fields(list, ',')) values.push_back(static_cast<T>(Number(v)));
  return values;
}

// Subobjects of 32-bit values: KEY=V,V,... ("none" for no element).
bool AddValues(PipelineDescription& d, const std::string& key, const std::string& list) {
  // Storage is shared by element type: formats and ds_format both go into d.formats, sample_mask
  // and samples into d.numbers. The subobject type tells them apart.
  if (key == "topology") d.Add(d.topologies, S::primitive_topology, ValuesOf<host::primitive_topology>(list));
  else if (key == "formats") d.Add(d.formats, S::render_target_formats, ValuesOf<host::format>(list));
  else if (key == "ds_format") d.Add(d.formats, S::depth_stencil_format, ValuesOf<host::format>(list));
  else if (key == "sample_mask") d.Add(d.numbers, S::sample_mask, ValuesOf<std::uint32_t>(list));
  else if (key == "samples") d.Add(d.numbers, S::sample_count, ValuesOf<std::uint32_t>(list));
  else if (key == "dynamic") d.Add(d.dynamic_states, S::dynamic_pipeline_states, ValuesOf<host::dynamic_state>(list));
  else if (key == "flags") d.Add(d.flags, S::flags, ValuesOf<host::pipeline_flags>(list));
  else return false;
  return true;
}

void AddShader(PipelineDescription& d, S type, const std::string& written) {
  std::string source = written;
  host::shader_desc desc{};
  // Splits at the first @: crc:12@main gives the source crc:12 and the entry point main. Without
  // one the entry point keeps its default.
  if (const auto at = written.find('@'); at != std::string::npos) {
    source = written.substr(0, at);
    // The descriptor holds only a pointer, so the text has to be kept by the description; the
    // substring itself is gone after this statement.
    desc.entry_point = d.Text(written.substr(at + 1));
  }
  // The stage is added either way; with empty it has no code and a size of zero.
  if (source != "empty") {
    // The game's own copy of the bytes, gone with its description.
    const auto& bytes = ShaderBytes(source, State().scenario_dir);
    desc.code = d.Code(bytes.data(), bytes.size());
    desc.code_size = bytes.size();
  }
  d.Add(d.shaders, type, {desc});
}

// constants=ID:VALUE,...: the specialisation constants of the shader written last.
void AddSpecConstants(PipelineDescription& d, const std::string& list) {
  // The last subobject is a shader exactly when its data pointer is that of the last shader array.
  // With vs=..., topology=4, constants=... the last one is the topology, and the command is
  // refused.
  if (d.subobjects.empty() || d.shaders.empty() || d.subobjects.back().data != d.shaders.back().data()) {
    throw ScenarioError("constants= follows the shader it belongs to");
  }
  std::vector<std::uint32_t> ids, values;
  for (const auto& pair : Fields(list, ',')) {
    const auto parts = Fields(pair, ':');
    if (parts.size() != 2) throw ScenarioError("a specialisation constant is ID:VALUE, not '" + pair + "'");
    ids.push_back(static_cast<std::uint32_t>(Number(parts[0])));
    values.push_back(static_cast<std::uint32_t>(Number(parts[1])));
  }
  host::shader_desc& shader = d.shaders.back().front();
  // Counted before ids is moved from, since the move leaves it without its elements.
  shader.spec_constants = static_cast<std::uint32_t>(ids.size());
  // Moving a vector hands over its buffer, so the pointer refers to memory the description owns
  // and lasts as long as it does.
  shader.spec_constant_ids = d.spec_constants.emplace_back(std::move(ids)).data();
  shader.spec_constant_values = d.spec_constants.emplace_back(std::move(values)).data();
}

// input=ELEMENT,...: ELEMENT is SEMANTIC[INDEX][@LOCATION], each four 32-bit
// floats after the one before in vertex buffer 0, e.g. TEXCOORD1@2.
void AddInputLayout(PipelineDescription& d, const std::string& list) {
  std::vector<host::input_element> elements;
  // Taken by value because the name is cut down step by step. TEXCOORD1@2 first loses @2, which
  // gives location 2, then the 1, which gives semantic index 1, and leaves TEXCOORD.
  for (std::string name : Fields(list, ',')) {
    host::input_element e{};
    if (const auto at = name.find('@'); at != std::string::npos) {
      e.location = static_cast<std::uint32_t>(Number(name.substr(at + 1)));
      name.resize(at);
    }
    // Length of the name without its trailing digits, 8 for TEXCOORD1. If there is nothing but
    // digits, or nothing at all, the search returns npos and adding 1 wraps to 0, which is the
    // error case below.
    const std::size_t digits = name.find_last_not_of("0123456789") + 1;
    if (digits == 0) throw ScenarioError("an input element is SEMANTIC[INDEX][@LOCATION], not '" + name + "'");
    if (digits < name.size()) {
      e.semantic_index = static_cast<std::uint32_t>(Number(name.substr(digits)));
      name.resize(digits);
    }
    // Kept by the description, because name ends with this turn of the loop.
    e.semantic = d.Text(name);
    e.format = host::format::r32g32b32a32_float;
    // elements does not hold this one yet, so its size is the number of elements before it:
    // offsets run 0, 16, 32.
    e.offset = static_cast<std::uint32_t>(elements.size() * 4 * sizeof(float));
    elements.push_back(e);
  }
  d.Add(d.inputs, S::input_layout, std::move(elements));
}

// libraries=PIPELINE,...: pipeline handles, by name or number, the array
// ending at an inaccessible page (a copy of the wrong element size faults).
void AddLibraries(PipelineDescription& d, const std::string& list) {
  std::vector<host::pipeline> handles;
  // A pipeline must be known to LookupHandle by now, so name it in an earlier command.
  for (const auto& name : Fields(list, ',')) handles.push_back({LookupHandle(name)});
  d.AddGuardedLibraries(handles);
}

// The host's order of a Direct3D 12 graphics pipeline's subobjects.
constexpr S kD3D12Graphics[] = {
    S::vertex_shader, S::pixel_shader, S::domain_shader, S::hull_shader, S::geometry_shader,
    S::stream_output_state, S::blend_state, S::sample_mask, S::rasterizer_state, S::depth_stencil_state,
    S::input_layout, S::primitive_topology, S::render_target_formats, S::depth_stencil_format,
    S::sample_count, S::dynamic_pipeline_states,
};

// What the host hands over for a part of the Direct3D 12 description the
// scenario did not write: an empty shader, the state the description
// defaults to, one target, no depth, and the states a D3D12 command list sets
// itself (topology, blend factor, stencil reference).
void AddD3D12Default(PipelineDescription& d, S type) {
  // The default case treats whatever has no case of its own as a shader stage. An entry added to
  // kD3D12Graphics that is not a shader therefore needs a case here.
  switch (type) {
    case S::stream_output_state: AddState(d, "stream_output"); break;
    case S::blend_state: AddState(d, "blend"); break;
    case S::rasterizer_state: AddState(d, "rasterizer"); break;
    case S::depth_stencil_state: AddState(d, "depth_stencil"); break;
    case S::sample_mask: d.Add(d.numbers, type, {UINT32_MAX}); break;
    // Present with no elements, as opposed to missing from the array.
    case S::input_layout: d.Add(d.inputs, type, {}); break;
    case S::primitive_topology: d.Add(d.topologies, type, {host::primitive_topology::triangle_list}); break;
    case S::render_target_formats: d.Add(d.formats, type, {host::format::r8g8b8a8_unorm}); break;
    case S::depth_stencil_format: d.Add(d.formats, type, {host::format::unknown}); break;
    case S::sample_count: d.Add(d.numbers, type, {1u}); break;
    case S::dynamic_pipeline_states:
      d.Add(d.dynamic_states, type,
            {host::dynamic_state::primitive_topology, host::dynamic_state::blend_constant,
             host::dynamic_state::front_stencil_reference_value, host::dynamic_state::back_stencil_reference_value});
      break;
    default: d.Add(d.shaders, type, {host::shader_desc{}}); break;  // the five shader stages
  }
}

// d3d12-graphics: the subobjects written, in the host's order, with the rest
// filled as the host fills them.
void LayOutAsD3D12Graphics(PipelineDescription& d) {
  // Only the records are taken out and reordered. The data they point to stays in the
  // description's own storage, so the pointers remain good.
  std::vector<host::pipeline_subobject> written = std::move(d.subobjects);
  d.subobjects.clear();
  for (const auto& s : written) {
    const auto same = [&](const host::pipeline_subobject& o) { return o.type == s.type; };
    // Refuses a type outside the table, such as cs=, and a type written twice, such as two ps=
    // words. The count includes the subobject itself, hence the comparison with 1.
    if (std::find(std::begin(kD3D12Graphics), std::end(kD3D12Graphics), s.type) == std::end(kD3D12Graphics) ||
        std::count_if(written.begin(), written.end(), same) != 1) {
      throw ScenarioError("a d3d12-graphics pipeline holds the 16 subobjects of its kind, each at most once");
    }
  }
  // Walking the table and not the written list fixes both order and number: with ps= and topology=
  // written, the result is an empty vertex shader, the written pixel shader, further defaults, and
  // the written topology in its place, 16 in all.
  for (const S type : kD3D12Graphics) {
    const auto found = std::find_if(written.begin(), written.end(), [&](const auto& s) { return s.type == type; });
    if (found != written.end()) d.subobjects.push_back(*found);
    else AddD3D12Default(d, type);
  }
}

// Appends one subobject per describing word, in the order written. first is the index where those
// words begin: 4 for the pipeline command, 0 for DescribePipeline.
void Parse(const std::vector<std::string>& words, std::size_t first, PipelineDescription& d) {
  bool d3d12_graphics = false;
  for (std::size_t i = first; i < words.size(); ++i) {
    const std::string& w = words[i];
    const auto eq = w.find('=');
    const std::string key = w.substr(0, eq);
    // Splits at the first equals sign, so a value may contain more of them. Without one the key is
    // the whole word, because substr accepts npos as a length.
    const std::string value = eq == std::string::npos ? std::string() : w.substr(eq + 1);
    // Not a subobject; the command reads it itself through Option.
    if (key == "handle") continue;
    // Only noted here, so the word may stand anywhere among the subobjects.
    if (w == "d3d12-graphics") {
      d3d12_graphics = true;
    } else if (const auto shader = ShaderKeys().find(key); shader != ShaderKeys().end() && eq != std::string::npos) {
      AddShader(d, shader->second, value);
    } else if (eq == std::string::npos && AddState(d, w)) {
    } else if (key == "input" && eq != std::string::npos) {
      AddInputLayout(d, value);
    } else if (key == "constants" && eq != std::string::npos) {
      AddSpecConstants(d, value);
    } else if (key == "libraries" && eq != std::string::npos) {
      AddLibraries(d, value);
    } else if (eq != std::string::npos && AddValues(d, key, value)) {
    } else {
      // Known keys in the wrong form land here too: vs or topology without a value, or blend with
      // one.
      throw ScenarioError("not a pipeline subobject: '" + w + "'");
    }
  }
  // Runs after the loop because it has to know which subobjects were written, and because
  // constants= relies on the written order to find its shader.
  if (d3d12_graphics) LayOutAsD3D12Graphics(d);
}

}  // namespace

// Lets gl-shader use the same syntax as the pipeline command. The caller owns the result, and the
// pointers inside it last only as long as it does.
std::unique_ptr<PipelineDescription> DescribePipeline(const std::vector<std::string>& words) {
  auto d = std::make_unique<PipelineDescription>();
  Parse(words, 0, *d);
  return d;
}

HOSTSIM_COMMAND("pipeline",
                "pipeline NAME DEVICE LAYOUT|- SUBOBJECT... [handle=H]   create a pipeline (create_pipeline, "
                "init_pipeline); the game frees its description afterwards. SUBOBJECT: STAGE=SHADER[@ENTRY] with "
                "STAGE vs hs ds gs ps cs as ms rgen ahit chit miss isec call and SHADER as for layouts or 'empty' "
                "(no code), constants=ID:V,... after a shader; blend rasterizer depth_stencil stream_output; "
                "input=SEMANTIC[INDEX][@LOCATION],...; topology=N formats=F,...|none ds_format=F sample_mask=N "
                "samples=N dynamic=S,... flags=N libraries=PIPELINE,...; d3d12-graphics lays them out as the host "
                "hands over a Direct3D 12 graphics pipeline (16 subobjects, the rest filled)") {
  const std::string name = Word(line, 0);
  if (State().handles.count(name) != 0) throw ScenarioError("the name '" + name + "' is taken");
  SimDevice& device = Device(Word(line, 1));
  const std::string layout_word = Word(line, 2);
  // Back ends for which HasHostLayout is true take their layout from GamePipelineLayout. For the
  // others the word is a name or number to look up, and a dash gives the zero handle.
  const host::pipeline_layout layout = HasHostLayout(device.api) ? GamePipelineLayout(device, layout_word)
                                      : host::pipeline_layout{layout_word == "-" ? 0 : LookupHandle(layout_word)};
  auto d = std::make_unique<PipelineDescription>();
  // words[0] to words[3] are the command, the name, the device and the layout.
  Parse(line.words, 4, *d);
  // Checked on the parsed types, so it covers the stages of ShaderKeys in one test. An OpenGL
  // pipeline made of state subobjects alone is let through.
  if (device.api == host::device_api::opengl &&
      std::any_of(d->subobjects.begin(), d->subobjects.end(), [](const host::pipeline_subobject& s) {
        return ShaderKeys().end() != std::find_if(ShaderKeys().begin(), ShaderKeys().end(),
                                                  [&](const auto& k) { return k.second == s.type; });
      })) {
    throw ScenarioError("OpenGL shaders reach add-ons at glShaderSource and glLinkProgram: gl-shader, gl-link");
  }
  // Happens when nothing but handle= was written. The word d3d12-graphics alone does pass, since
  // it fills in all 16 subobjects.
  if (d->subobjects.empty()) throw ScenarioError("a pipeline needs at least one subobject");
  GameHandsOver(device, name, *d);
  const auto count = static_cast<std::uint32_t>(d->subobjects.size());
  // The same array goes to both events, so edits a listener makes in place during create_pipeline
  // are what init_pipeline hands out.
  const host::pipeline_subobject* subobjects = d->subobjects.data();
  // Written before the event, so this line shows the game's own description even when an add-on
  // changes it afterwards.
  Emit("game create_pipeline " + name + " on " + device.name + " layout=" + HandleName(layout.handle) + ": " +
       SubobjectsText(count, subobjects));
  {
    const RaisingInit raising(name);
    const bool changed =
        Raise<host::event::create_pipeline>(static_cast<host::device*>(&device), layout, count, subobjects);
    // The handle is chosen only after create_pipeline has been raised, so listeners first meet it
    // in init_pipeline.
    const auto given = Option(line, "handle");
    const std::uint64_t handle = given ? Number(*given) : NewHandle();
    NameHandle(name, handle);
    if (changed) NoteAddonShaders(handle);
    // The text is made anew after the event and so describes what the pipeline was created from,
    // which can differ from the game's line above. As text it outlasts the description.
    device.pipelines[handle] = SubobjectsText(count, subobjects);
    Emit("host created pipeline " + name + "=" + Hex(handle) + (changed ? " from the add-on's description: " : ": ") +
         device.pipelines[handle]);
    Raise<host::event::init_pipeline>(static_cast<host::device*>(&device), layout, count, subobjects,
                                      host::pipeline{handle});
  }
  // The last use of the description. subobjects points into it and must not be read below this
  // line.
  GameLetsGo(std::move(d));
}

HOSTSIM_COMMAND("bound", "bound CMD   print what is bound on a command list, per stage mask") {
  const SimCommandList& cmd = CommandList(Word(line, 0));
  // Only reads the command list, so it can be put between any two commands without changing what
  // is bound.
  Emit("bound " + cmd.name + " " + cmd.BoundText());
}

}  // namespace hostsim
