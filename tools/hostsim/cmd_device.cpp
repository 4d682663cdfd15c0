// Scenario commands that play the game: devices, command lists, layouts,
// pipelines, binds, draws, swap chains, presents and overlay frames. Each
// raises the host events the real host would, in the same order.
#include <cstring>
#include <map>
#include <memory>
#include <new>

#include "tools/hostsim/descriptions.hpp"
#include "tools/hostsim/fixed_backends.hpp"
#include "tools/hostsim/modern_host.hpp"
#include "tools/hostsim/named.hpp"
#include "tools/hostsim/scenario.hpp"
#include "tools/hostsim/sim.hpp"
#include "tools/hostsim/sim_objects.hpp"

namespace hostsim {
namespace {

// The static map is built on the first call and shared by later ones. The match is exact, so
// "D3D11" is refused like any other unknown word, with the accepted spellings in the error.
host::device_api ParseApi(const std::string& word) {
  static const std::map<std::string, host::device_api> apis = {
      {"d3d9", host::device_api::d3d9},     {"d3d10", host::device_api::d3d10},
      {"d3d11", host::device_api::d3d11},   {"d3d12", host::device_api::d3d12},
      {"opengl", host::device_api::opengl}, {"vulkan", host::device_api::vulkan},
  };
  const auto it = apis.find(word);
  if (it == apis.end()) throw ScenarioError("unknown device API '" + word + "' (d3d9 d3d10 d3d11 d3d12 opengl vulkan)");
  return it->second;
}

// Throws if a handle already goes by this name. It reserves nothing: the name is taken once
// NameHandle runs, so a caller checks here first, before it raises events or stores anything.
void CheckFree(const std::string& name) {
  if (State().handles.count(name) != 0) throw ScenarioError("the name '" + name + "' is taken");
}

// An explicit handle=H lets a scenario choose the value, for instance to give the same number
// twice; without it NewHandle supplies one. The given value is used as is, with no check against
// handles already in use.
std::uint64_t HandleFor(const Line& line) {
  const auto given = Option(line, "handle");
  return given ? Number(*given) : NewHandle();
}

// Collects the words from index `from` to the end of the line. If the line has no word at that
// index the result is empty, which the layout command turns into a count of 0 and a null parameter
// pointer.
std::vector<std::string> ParamWords(const Line& line, std::size_t from) {
  std::vector<std::string> words;
  for (std::size_t i = from; i < WordCount(line); ++i) words.push_back(Word(line, i));
  return words;
}

// Layout storage by name, so that the parameters outlive the layout.
std::map<std::string, std::unique_ptr<ParsedLayout>>& Layouts() {
  // Each ParsedLayout sits behind a unique_ptr, so storing it here moves ownership and not the
  // object: pointers into its parameters that were handed out during the events stay valid. The
  // destroy-layout command leaves the entry in place.
  static std::map<std::string, std::unique_ptr<ParsedLayout>> layouts;
  return layouts;
}

// Push constants travel as raw 32-bit words, so the number is read as a float and its bits are
// copied unchanged: "1" becomes 0x3F800000, not the integer 1. memcpy does this without breaking
// the aliasing rules.
std::uint32_t ParseValue(const std::string& text) {
  float f = FloatNumber(text);
  std::uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// Last step of a draw or dispatch. `dropped` is the result of Raise: true means that the event's
// callbacks took the call away, so the list executes nothing and the log says so. The caller
// evaluates Raise while building the arguments, so the callbacks have finished before anything
// executes here.
void GameCommand(SimCommandList& cmd, const std::string& text, bool dropped) {
  if (dropped) Emit("host dropped the game's " + text + " on " + cmd.name);
  else cmd.Execute(text);
}

}  // namespace

HOSTSIM_COMMAND("device", "device NAME API [level=11_1] [textures=8] [vs_constants=256]   create a device "
                          "(init_device; on d3d9 d3d10 d3d11 opengl then the host's own layout NAME.layout: "
                          "level is Direct3D 11's feature level, textures and vs_constants Direct3D 9's caps)") {
  const std::string name = Word(line, 0);
  if (State().devices.count(name)) throw ScenarioError("device '" + name + "' exists");
  auto device = std::make_unique<SimDevice>();
  device->name = name;
  // An unknown API throws here, before the device is stored, so a misspelt line leaves no device
  // behind and the name stays free.
  device->api = ParseApi(Word(line, 1));
  SimDevice* raw = device.get();
  // The device is registered before init_device is raised, so a callback that leads back to
  // State() finds it. `raw` remains valid after the move because the map now owns the same object.
  State().devices[name] = std::move(device);
  Emit("game device " + name + " " + Word(line, 1));
  Raise<host::event::init_device>(static_cast<host::device*>(raw));
  // Runs after init_device, so the add-on already knows the device when the host's own layout
  // appears on it. The whole line is passed on because the level, textures and vs_constants
  // options are read from it.
  CreateHostLayout(*raw, line);
}

HOSTSIM_COMMAND("destroy-device", "destroy-device NAME   (destroy_device)") {
  SimDevice& device = Device(Word(line, 0));
  Emit("game destroy device " + device.name);
  // Mirrors creation in reverse: the host's own layout goes first, then destroy_device is raised
  // while the object still exists, and the erase that frees it comes last. Erasing earlier would
  // hand callbacks a dangling pointer.
  DestroyHostLayout(device);
  Raise<host::event::destroy_device>(static_cast<host::device*>(&device));
  State().devices.erase(device.name);
}

HOSTSIM_COMMAND("cmdlist", "cmdlist NAME DEVICE [reuse=OLD]   create a command list (init_command_list); "
                           "reuse: at the address of the destroyed list OLD") {
  const std::string name = Word(line, 0);
  if (State().command_lists.count(name)) throw ScenarioError("command list '" + name + "' exists");
  std::unique_ptr<SimCommandList> cmd;
  // With reuse=, the new list takes the very address of a destroyed one, so anything an add-on
  // still keeps under the old pointer would now match the new list. Without the option the address
  // is whatever the allocator returns.
  if (const auto old = Option(line, "reuse")) {
    auto& destroyed = State().destroyed_command_lists;
    const auto it = destroyed.find(*old);
    if (it == destroyed.end()) throw ScenarioError("no destroyed command list '" + *old + "'");
    cmd = std::move(it->second);
    destroyed.erase(it);
    // Ends the old object and constructs a fresh one in the same storage, so no state of the old
    // list carries over while the address stays the same. The unique_ptr owns that allocation
    // throughout and needs no reset.
    cmd->~SimCommandList();
    ::new (cmd.get()) SimCommandList();
  } else {
    cmd = std::make_unique<SimCommandList>();
  }
  cmd->name = name;
  cmd->owner = &Device(Word(line, 1));
  SimCommandList* raw = cmd.get();
  State().command_lists[name] = std::move(cmd);
  Emit("game command list " + name + " on " + raw->owner->name);
  Raise<host::event::init_command_list>(static_cast<host::command_list*>(raw));
}

HOSTSIM_COMMAND("destroy-cmdlist", "destroy-cmdlist NAME   (destroy_command_list)") {
  SimCommandList& cmd = CommandList(Word(line, 0));
  Emit("game destroy command list " + cmd.name);
  Raise<host::event::destroy_command_list>(static_cast<host::command_list*>(&cmd));
  // Its memory stays for a list made with reuse= (nothing reaches it by name).
  auto& lists = State().command_lists;
  // The entry is looked up after the event, and the object is moved rather than freed. Destroying
  // another list of the same name later replaces the one kept here, so reuse= gets the latest.
  const auto it = lists.find(cmd.name);
  State().destroyed_command_lists[it->first] = std::move(it->second);
  lists.erase(it);
}

HOSTSIM_COMMAND("reset-cmdlist", "reset-cmdlist NAME   (reset_command_list)") {
  SimCommandList& cmd = CommandList(Word(line, 0));
  // Binds, pushed values and root state are cleared before the event, so callbacks of
  // reset_command_list see the list already empty. The list itself, with its name and owner, lives
  // on.
  cmd.bound.clear();
  cmd.game_push_values.clear();
  cmd.root = {};
  Emit("game reset command list " + cmd.name);
  Raise<host::event::reset_command_list>(static_cast<host::command_list*>(&cmd));
}

HOSTSIM_COMMAND("queue", "queue NAME DEVICE [immediate=CMDLIST]   a command queue") {
  const std::string name = Word(line, 0);
  auto queue = std::make_unique<SimCommandQueue>();
  queue->name = name;
  queue->owner = &Device(Word(line, 1));
  // Optional link to an existing command list, held as a plain pointer; without immediate= the
  // queue keeps its default. The list must be created on an earlier line, as CommandList looks it
  // up by name.
  if (const auto imm = Option(line, "immediate")) queue->immediate = &CommandList(*imm);
  State().queues[name] = std::move(queue);
  Emit("game queue " + name + " on " + Word(line, 1));
}

HOSTSIM_COMMAND("layout", "layout NAME DEVICE PARAM... [handle=H]   create a pipeline layout "
                          "(create_pipeline_layout, init_pipeline_layout); see descriptions.hpp") {
  const std::string name = Word(line, 0);
  CheckFree(name);
  SimDevice& device = Device(Word(line, 1));
  // Devices whose layout the host makes itself are refused, because an event raised for them here
  // would be one that the real host never sends.
  if (HasHostLayout(device.api)) {
    throw ScenarioError("the host raises no layout event on " + device.name +
                        "'s back end: its own layout is " + device.name + ".layout");
  }
  auto parsed = std::make_unique<ParsedLayout>();
  const auto words = ParamWords(line, 2);
  if (words.size() == 1 && words[0] == "count=0xffffffff") throw ScenarioError("use the word 'badcount'");
  // Back ends that the modern host plays take their own path, which is given the handle up front
  // and finishes the command. The word badcount is kept out of it and goes through the general
  // path below, whatever the device.
  if (modern::Plays(device.api) && !(words.size() == 1 && words[0] == "badcount")) {
    ParseParams(words, *parsed);
    modern::GameCreatesLayout(line, device, name, *parsed, HandleFor(line));
    Layouts()[name] = std::move(parsed);
    return;
  }
  std::uint32_t count = 0;
  host::pipeline_layout_param* params = nullptr;
  // badcount describes a layout whose count is 0xffffffff with no parameters behind it. The
  // pointer stays null, and later steps must test it before they use the count as a length.
  if (words.size() == 1 && words[0] == "badcount") {
    count = 0xffffffffu;
  } else {
    ParseParams(words, *parsed);
    count = static_cast<std::uint32_t>(parsed->params.size());
    params = parsed->params.empty() ? nullptr : parsed->params.data();
  }
  Emit("game create_pipeline_layout " + name + " on " + device.name + ": " + ParamsText(count, params));
  // count and params are passed as variables that the callbacks may replace. That is why the
  // description is logged before this call and the text is built again after it: from here on both
  // may describe the add-on's layout and not the game's.
  const bool replaced = Raise<host::event::create_pipeline_layout>(static_cast<host::device*>(&device), count, params);
  // The handle is drawn after create_pipeline_layout, as a layout has none until it is created. It
  // is named before init_pipeline_layout so that messages logged during that event can show the
  // name.
  const std::uint64_t handle = HandleFor(line);
  NameHandle(name, handle);
  const std::string text = ParamsText(count, params);
  // The parameters the layout was created from, for the host's reading of pushes.
  device.layouts[handle] = {std::vector<host::pipeline_layout_param>(params, params + (params != nullptr ? count : 0)), text};
  Emit("host created layout " + name + "=" + Hex(handle) + (replaced ? " from the add-on's description" : "") +
       " params=" + (count == 0xffffffffu ? std::string("?") : std::to_string(count)) + (replaced ? ": " + text : ""));
  Raise<host::event::init_pipeline_layout>(static_cast<host::device*>(&device), count,
                                           static_cast<const host::pipeline_layout_param*>(params),
                                           host::pipeline_layout{handle});
  Layouts()[name] = std::move(parsed);
}

HOSTSIM_COMMAND("destroy-layout", "destroy-layout NAME DEVICE   (destroy_pipeline_layout)") {
  const std::uint64_t handle = LookupHandle(Word(line, 0));
  SimDevice& device = Device(Word(line, 1));
  Emit("game destroy layout " + Word(line, 0));
  // The event comes before the erase, so the device can still look up the layout's parameters
  // while callbacks run.
  Raise<host::event::destroy_pipeline_layout>(static_cast<host::device*>(&device), host::pipeline_layout{handle});
  device.layouts.erase(handle);
}

HOSTSIM_COMMAND("destroy-pipeline", "destroy-pipeline NAME DEVICE   (destroy_pipeline)") {
  const std::uint64_t handle = LookupHandle(Word(line, 0));
  SimDevice& device = Device(Word(line, 1));
  Emit("game destroy pipeline " + Word(line, 0));
  Raise<host::event::destroy_pipeline>(static_cast<host::device*>(&device), host::pipeline{handle});
  device.pipelines.erase(handle);
}

HOSTSIM_COMMAND("bind", "bind CMD PIPELINE [stages=MASK]   the game binds a pipeline (bind_pipeline)") {
  SimCommandList& cmd = CommandList(Word(line, 0));
  // The word 0 binds the null pipeline and skips the name lookup, so it needs no named handle.
  const std::uint64_t pipeline = Word(line, 1) == "0" ? 0 : LookupHandle(Word(line, 1));
  const auto stages = StagesOr(line, host::pipeline_stage::all);
  Emit("game " + cmd.name + ".bind_pipeline stages=" + Hex(stages) + " " + HandleName(pipeline));
  // The list records the bind before the event is raised, so a bind that a callback makes in
  // response comes after the game's own and is not overwritten by it.
  cmd.Bind(stages, pipeline);
  Raise<host::event::bind_pipeline>(static_cast<host::command_list*>(&cmd), stages, host::pipeline{pipeline});
}

HOSTSIM_COMMAND("push-constants", "push-constants CMD LAYOUT PARAM FIRST V,V,... [stages=MASK]   (push_constants)") {
  SimCommandList& cmd = CommandList(Word(line, 0));
  const host::pipeline_layout layout{LookupHandle(Word(line, 1))};
  const auto param = static_cast<std::uint32_t>(Number(Word(line, 2)));
  const auto first = static_cast<std::uint32_t>(Number(Word(line, 3)));
  std::vector<std::uint32_t> values;
  std::string list = Word(line, 4);
  // Splits at commas. For "1,2.5" the first pass takes "1" and moves start to 2; the second finds
  // no comma, takes the rest, "2.5", and leaves. As start may equal the size, a trailing comma
  // hands an empty string to ParseValue.
  for (std::size_t start = 0; start <= list.size();) {
    const auto comma = list.find(',', start);
    values.push_back(ParseValue(list.substr(start, comma - start)));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  const auto stages = StagesOr(line, host::shader_stage::all_graphics);
  const auto count = static_cast<std::uint32_t>(values.size());
  // modern::Push and FixedPush are called while the message is being built, so both have run
  // before the event below. Taking them out of the log line means calling them elsewhere, still
  // ahead of the event.
  Emit("game " + cmd.name + ".push_constants layout=" + HandleName(layout.handle) + " param=" + std::to_string(param) +
       " count=" + std::to_string(values.size()) + modern::Push(cmd, stages, layout, param, first, count, true) +
       FixedPush(cmd, stages, layout, param, first, count, values.data(), true));
  Raise<host::event::push_constants>(static_cast<host::command_list*>(&cmd), stages, layout, param, first,
                                     static_cast<std::uint32_t>(values.size()), static_cast<const void*>(values.data()));
}

HOSTSIM_COMMAND("draw", "draw CMD [VERTICES INSTANCES FIRST_VERTEX FIRST_INSTANCE]   (draw)") {
  SimCommandList& cmd = CommandList(Word(line, 0));
  std::uint32_t a[4] = {3, 1, 0, 0};
  // Word 0 is the command list, so argument i is word i + 1. Missing arguments keep their
  // defaults: "draw cmd 6" gives 6 1 0 0, one instance of six vertices. Words past the fourth
  // argument are ignored.
  for (std::size_t i = 0; i < 4 && i + 1 < WordCount(line); ++i) a[i] = static_cast<std::uint32_t>(Number(Word(line, i + 1)));
  const std::string text = "draw " + std::to_string(a[0]) + " " + std::to_string(a[1]) + " " + std::to_string(a[2]) +
                           " " + std::to_string(a[3]);
  Emit("game " + cmd.name + "." + text);
  GameCommand(cmd, text, Raise<host::event::draw>(static_cast<host::command_list*>(&cmd), a[0], a[1], a[2], a[3]));
}

HOSTSIM_COMMAND("draw-indexed", "draw-indexed CMD [INDICES INSTANCES FIRST_INDEX VERTEX_OFFSET FIRST_INSTANCE]") {
  SimCommandList& cmd = CommandList(Word(line, 0));
  std::uint32_t a[5] = {3, 1, 0, 0, 0};
  for (std::size_t i = 0; i < 5 && i + 1 < WordCount(line); ++i) a[i] = static_cast<std::uint32_t>(Number(Word(line, i + 1)));
  const std::string text = "draw_indexed " + std::to_string(a[0]) + " " + std::to_string(a[1]) + " " +
                           std::to_string(a[2]) + " " + std::to_string(a[3]) + " " + std::to_string(a[4]);
  Emit("game " + cmd.name + "." + text);
  // The vertex offset is signed in the event but held unsigned here: 4294967295 reaches callbacks
  // as -1, while the logged and executed text keeps the unsigned number.
  GameCommand(cmd, text, Raise<host::event::draw_indexed>(static_cast<host::command_list*>(&cmd), a[0], a[1], a[2],
                                                          static_cast<std::int32_t>(a[3]), a[4]));
}

HOSTSIM_COMMAND("dispatch", "dispatch CMD [X Y Z]   (dispatch)") {
  SimCommandList& cmd = CommandList(Word(line, 0));
  std::uint32_t a[3] = {1, 1, 1};
  // Sizes left out stay 1, so "dispatch cmd 8" runs 8 1 1 groups and a bare "dispatch cmd" runs a
  // single one.
  for (std::size_t i = 0; i < 3 && i + 1 < WordCount(line); ++i) a[i] = static_cast<std::uint32_t>(Number(Word(line, i + 1)));
  const std::string text = "dispatch " + std::to_string(a[0]) + " " + std::to_string(a[1]) + " " + std::to_string(a[2]);
  Emit("game " + cmd.name + "." + text);
  GameCommand(cmd, text, Raise<host::event::dispatch>(static_cast<host::command_list*>(&cmd), a[0], a[1], a[2]));
}

HOSTSIM_COMMAND("dispatch-mesh", "dispatch-mesh CMD [X Y Z]   (dispatch_mesh)") {
  SimCommandList& cmd = CommandList(Word(line, 0));
  std::uint32_t a[3] = {1, 1, 1};
  for (std::size_t i = 0; i < 3 && i + 1 < WordCount(line); ++i) a[i] = static_cast<std::uint32_t>(Number(Word(line, i + 1)));
  const std::string text = "dispatch_mesh " + std::to_string(a[0]) + " " + std::to_string(a[1]) + " " + std::to_string(a[2]);
  Emit("game " + cmd.name + "." + text);
  GameCommand(cmd, text, Raise<host::event::dispatch_mesh>(static_cast<host::command_list*>(&cmd), a[0], a[1], a[2]));
}

HOSTSIM_COMMAND("indirect", "indirect CMD TYPE [buffer=H] [offset=N] [count=N] [stride=N]   (draw_or_dispatch_indirect; "
                            "TYPE 0 unknown 1 draw 2 draw_indexed 3 dispatch 4 dispatch_mesh 5 dispatch_rays)") {
  SimCommandList& cmd = CommandList(Word(line, 0));
  const auto type = static_cast<host::indirect_command>(Number(Word(line, 1)));
  // Without buffer= the handle is 0, the null resource. A given buffer goes through LookupHandle,
  // as other handles on these lines do.
  const host::resource buffer{Option(line, "buffer") ? LookupHandle(*Option(line, "buffer")) : 0};
  const std::uint64_t offset = Number(OptionOr(line, "offset", "0"));
  const auto count = static_cast<std::uint32_t>(Number(OptionOr(line, "count", "1")));
  const auto stride = static_cast<std::uint32_t>(Number(OptionOr(line, "stride", "0")));
  const std::string text = "indirect type=" + Word(line, 1) + " buffer=" + HandleName(buffer.handle) +
                           " offset=" + std::to_string(offset) + " count=" + std::to_string(count) +
                           " stride=" + std::to_string(stride);
  Emit("game " + cmd.name + "." + text);
  GameCommand(cmd, text, Raise<host::event::draw_or_dispatch_indirect>(static_cast<host::command_list*>(&cmd), type,
                                                                       buffer, offset, count, stride));
}

HOSTSIM_COMMAND("swapchain", "swapchain NAME DEVICE [buffers=N] [width=W height=H format=F]   create a swap chain "
                             "with back buffers named NAME.bufferI (init_swapchain)") {
  const std::string name = Word(line, 0);
  SimDevice& device = Device(Word(line, 1));
  auto chain = std::make_unique<SimSwapChain>();
  chain->name = name;
  chain->owner = &device;
  const auto buffers = Number(OptionOr(line, "buffers", "2"));
  for (std::uint64_t i = 0; i < buffers; ++i) {
    host::resource_desc desc;
    desc.type = host::resource_type::texture_2d;
    desc.texture.width = static_cast<std::uint32_t>(Number(OptionOr(line, "width", "1920")));
    desc.texture.height = static_cast<std::uint32_t>(Number(OptionOr(line, "height", "1080")));
    desc.texture.depth_or_layers = 1;
    desc.texture.levels = 1;
    desc.texture.format = static_cast<std::uint32_t>(Number(OptionOr(line, "format", "24")));
    desc.texture.samples = 1;
    desc.heap = host::memory_heap::gpu_only;
    desc.usage = host::resource_usage::present;
    const std::uint64_t handle = NewHandle();
    // Back buffers get ordinary named handles, so with the default of two a chain called main can
    // be addressed as main.buffer0 and main.buffer1 on later lines.
    NameHandle(name + ".buffer" + std::to_string(i), handle);
    device.resources[handle] = {desc, {}};
    // The host reports back buffers through init_swapchain only, not as resources.
    chain->back_buffers.push_back({handle});
  }
  // Decorators are hooks that other command files register, such as the one that gives the chain
  // its native display object. They must run before init_swapchain, whose callbacks may ask for
  // what they add.
  for (auto decorate : SwapChainDecorators()) decorate(line, *chain);
  SimSwapChain* raw = chain.get();
  State().swap_chains[name] = std::move(chain);
  Emit("game swap chain " + name + " on " + device.name + " with " + std::to_string(buffers) + " back buffers");
  Raise<host::event::init_swapchain>(static_cast<host::swap_chain*>(raw), false);
}

HOSTSIM_COMMAND("runtime", "runtime NAME SWAPCHAIN   an effect runtime on a swap chain (init_effect_runtime)") {
  const std::string name = Word(line, 0);
  SimSwapChain& chain = SwapChain(Word(line, 1));
  auto runtime = std::make_unique<SimEffectRuntime>();
  runtime->name = name;
  // The runtime takes its device from the chain, so the two cannot disagree when it is made. It
  // keeps a plain pointer to the chain and does not own it.
  runtime->owner = chain.owner;
  runtime->chain = &chain;
  SimEffectRuntime* raw = runtime.get();
  State().runtimes[name] = std::move(runtime);
  Emit("game effect runtime " + name + " on " + chain.name);
  Raise<host::event::init_effect_runtime>(static_cast<host::effect_runtime*>(raw));
}

HOSTSIM_COMMAND("present", "present QUEUE SWAPCHAIN   (present)") {
  SimCommandQueue& queue = Named(State().queues, Word(line, 0), "queue");
  SimSwapChain& chain = SwapChain(Word(line, 1));
  Emit("game present " + chain.name + " on " + queue.name);
  Raise<host::event::present>(static_cast<host::command_queue*>(&queue), static_cast<host::swap_chain*>(&chain),
                              static_cast<const host::rect*>(nullptr), static_cast<const host::rect*>(nullptr), 0u,
                              static_cast<const host::rect*>(nullptr));
  // Moves on after the event, so during present callbacks still see the presented buffer as
  // current. With two buffers the index goes 0, 1, 0. The test for an empty chain (buffers=0)
  // prevents a remainder by zero.
  if (!chain.back_buffers.empty()) chain.current = (chain.current + 1) % chain.back_buffers.size();
}

HOSTSIM_COMMAND("overlay-frame", "overlay-frame [RUNTIME]   the host draws its overlay once: every registered panel") {
  // Stays null when the line names no runtime, and the panels are then called with a null pointer.
  host::effect_runtime* runtime = nullptr;
  if (WordCount(line) > 0) runtime = &Runtime(Word(line, 0));
  std::vector<Overlay> overlays;
  {
    std::lock_guard guard(State().lock);
    // Panels are drawn from a copy and with the lock released, so a callback that registers or
    // removes a panel cannot upset the loop. Such a change shows from the next frame: a panel
    // removed halfway through is still called in this one.
    overlays = State().overlays;
  }
  BeginOverlayFrame(line);
  for (const auto& overlay : overlays) {
    Emit("overlay \"" + overlay.title + "\" frame");
    overlay.callback(runtime);
  }
  EndOverlayFrame();
}

}  // namespace hostsim
