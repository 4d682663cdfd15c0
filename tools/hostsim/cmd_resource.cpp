// Scenario commands that play the game's resources and presentation: resources
// and views (created and destroyed), uploads into textures, render-target
// binds and render passes, swap chains destroyed or resized, effect runtimes
// initialised again or destroyed. Each raises the host events the real host
// would, in the same order. 'probe' asks an add-on that exports HostsimProbe
// what it sees (test add-ons use it to report shared records).
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tools/hostsim/named.hpp"
#include "tools/hostsim/scenario.hpp"
#include "tools/hostsim/sim.hpp"
#include "tools/hostsim/sim_objects.hpp"

namespace hostsim {
namespace {

// The fallback is text as a scenario would write it and goes through the same Number parse; the
// cast keeps the low 32 bits of the result.
std::uint32_t U32(const Line& line, const std::string& key, const char* fallback) {
  return static_cast<std::uint32_t>(Number(OptionOr(line, key, fallback)));
}

// A handle word: a scenario name, a number, or 0 / - for none.
std::uint64_t HandleWord(const std::string& word) {
  if (word == "0" || word == "-") return 0;
  // A failed lookup arrives as std::runtime_error and leaves as ScenarioError with the same text,
  // the type the commands here throw for a bad line.
  try {
    return LookupHandle(word);
  } catch (const std::runtime_error& e) {
    throw ScenarioError(e.what());
  }
}

// A new name's handle: handle=H reuses a number or another object's handle.
std::uint64_t NewNamed(const Line& line, const std::string& name) {
  // Checked before a handle is made or a name recorded, so a duplicate changes nothing. The
  // destroy commands leave names in place: to model a handle that comes back after a destroy, use
  // a new name with handle=OLDNAME.
  if (State().handles.count(name) != 0) throw ScenarioError("the name '" + name + "' is taken");
  const auto given = Option(line, "handle");
  // With handle=tex1 the new name shares tex1's number, so two names lead to one handle. handle=0
  // and handle=- both give handle 0, through HandleWord.
  const std::uint64_t handle = given ? HandleWord(*given) : NewHandle();
  NameHandle(name, handle);
  return handle;
}

host::resource_type ResourceType(const std::string& word) {
  static const std::map<std::string, host::resource_type> types = {
      {"buffer", host::resource_type::buffer},   {"1d", host::resource_type::texture_1d},
      {"2d", host::resource_type::texture_2d},   {"3d", host::resource_type::texture_3d},
      {"surface", host::resource_type::surface},
  };
  const auto it = types.find(word);
  if (it == types.end()) throw ScenarioError("unknown resource type '" + word + "' (buffer 1d 2d 3d surface)");
  return it->second;
}

// View usage as the host numbers it.
std::uint32_t Usage(const std::string& word) {
  static const std::map<std::string, std::uint32_t> usages = {
      {"rtv", 0x4}, {"dsv", 0x30}, {"srv", 0xc0}, {"uav", 0x8},
  };
  // A word outside the table is parsed as a number, which is also how the view command's default
  // "0" gets through. Combined usages have no word and must be summed: srv with uav is 0xc0 + 0x8
  // = 200.
  const auto it = usages.find(word);
  return it != usages.end() ? it->second : static_cast<std::uint32_t>(Number(word));
}

// Pixel data the game hands over: bytes=N bytes, each data=BYTE or, with
// data=ramp, its index modulo 256. A zeroed tail follows, so that a reader
// that overruns the data sees zeros (and a different CRC-32), not a fault.
struct Upload {
  // Owns the storage that data.data points into, so the Upload has to outlive the event that hands
  // the pointer over.
  std::vector<std::uint8_t> bytes;
  host::subresource_data data;
  // The length the scenario asked for, without the zeroed tail; bytes.size() is 4096 larger.
  std::size_t size = 0;
};

// Returns null when the line has no data=. The resource command takes that as a creation without
// initial data, while upload rejects it.
std::unique_ptr<Upload> UploadData(const Line& line) {
  const auto pattern = Option(line, "data");
  if (!pattern) return nullptr;
  auto upload = std::make_unique<Upload>();
  upload->size = static_cast<std::size_t>(Number(OptionOr(line, "bytes", "0")));
  if (upload->size == 0) throw ScenarioError("data= needs bytes=N");
  // With bytes=16 the vector holds 4112 bytes: indexes 0 to 15 get the pattern below and the rest
  // stay zero.
  upload->bytes.assign(upload->size + 4096, 0);
  const bool ramp = *pattern == "ramp";
  // "ramp" is not a number, so it must not reach Number. A numeric pattern keeps its low byte:
  // data=256 fills with 0.
  const auto fill = ramp ? 0 : static_cast<std::uint8_t>(Number(*pattern));
  // The cast wraps the ramp: index 255 gives 255, index 256 gives 0 and index 300 gives 44.
  for (std::size_t i = 0; i < upload->size; ++i) upload->bytes[i] = ramp ? static_cast<std::uint8_t>(i) : fill;
  // Taken only after the assign above, which allocates the storage; resizing bytes later would
  // leave this pointer dangling.
  upload->data.data = upload->bytes.data();
  // A pitch that is not given is sent as 0; it is not worked out from bytes= or from the texture's
  // size.
  upload->data.row_pitch = U32(line, "pitch", "0");
  upload->data.slice_pitch = U32(line, "slice", "0");
  return upload;
}

// The CRC covers the size bytes only, not the tail, so an add-on that hashes exactly the data it
// was given gets the same value.
std::string UploadText(const Upload* upload) {
  if (upload == nullptr) return "no data";
  return "pitch=" + std::to_string(upload->data.row_pitch) + " slice=" + std::to_string(upload->data.slice_pitch) +
         " bytes=" + std::to_string(upload->size) + " crc=" + Hex8(Crc32(upload->bytes.data(), upload->size));
}

// Takes the words from index from to the end of the line. A 0 or - becomes a view with handle 0
// and keeps its place, so later views stay in their slots.
std::vector<host::resource_view> ViewWords(const Line& line, std::size_t from) {
  std::vector<host::resource_view> views;
  for (std::size_t i = from; i < WordCount(line); ++i) views.push_back({HandleWord(Word(line, i))});
  return views;
}

// Each name brings its own leading space, so an empty list adds nothing to the log line.
std::string ViewsText(const std::vector<host::resource_view>& views) {
  std::string s;
  for (const auto& v : views) s += " " + HandleName(v.handle);
  return s;
}

// Back buffers as the swap chain command makes them, named NAME.bufferI.
void MakeBackBuffers(const Line& line, SimSwapChain& chain, bool reuse) {
  SimDevice& device = *chain.owner;
  // Without buffers= the chain keeps its present count, which has to be read before back_buffers
  // is cleared below. After destroy-swapchain that count is 0, so a resize then needs buffers=N to
  // get any.
  const auto count = Number(OptionOr(line, "buffers", std::to_string(chain.back_buffers.size())));
  // A copy, because reuse still needs the old handles once the chain's own list is cleared.
  std::vector<host::resource> old = chain.back_buffers;
  chain.back_buffers.clear();
  for (std::uint64_t i = 0; i < count; ++i) {
    host::resource_desc desc;
    desc.type = host::resource_type::texture_2d;
    // Size and format come from this line or from the fixed defaults, not from the old buffers: a
    // resize that gives only buffers=3 makes them 1920 by 1080.
    desc.texture.width = U32(line, "width", "1920");
    desc.texture.height = U32(line, "height", "1080");
    desc.texture.depth_or_layers = 1;
    desc.texture.levels = 1;
    desc.texture.format = U32(line, "format", "24");
    desc.texture.samples = 1;
    desc.heap = host::memory_heap::gpu_only;
    desc.usage = host::resource_usage::present;
    // With reuse, two old buffers and buffers=3, indexes 0 and 1 keep their handles and index 2
    // gets a new one. Without reuse all three are new.
    const std::uint64_t handle = reuse && i < old.size() ? old[i].handle : NewHandle();
    // Named directly and not through NewNamed, which would refuse NAME.buffer0 on a resize because
    // the name exists from the earlier buffers.
    NameHandle(chain.name + ".buffer" + std::to_string(i), handle);
    device.resources[handle] = {desc, {}};
    chain.back_buffers.push_back({handle});
  }
}

}  // namespace

HOSTSIM_COMMAND("resource", "resource NAME DEVICE TYPE [width=W height=H layers=N levels=N format=F samples=N] "
                            "[size=N] [flags=cube|N] [usage=N] [state=N] [data=BYTE|ramp bytes=N pitch=N slice=N] "
                            "[handle=H]   create a resource (init_resource); TYPE buffer 1d 2d 3d surface") {
  const std::string name = Word(line, 0);
  SimDevice& device = Device(Word(line, 1));
  host::resource_desc desc;
  desc.type = ResourceType(Word(line, 2));
  // Only the half of the description that fits the type is filled. A surface goes the texture way,
  // and size= is read for buffers alone.
  if (desc.type == host::resource_type::buffer) {
    desc.buffer.size = Number(OptionOr(line, "size", "256"));
    desc.buffer.stride = 0;
  } else {
    desc.texture.width = U32(line, "width", "64");
    desc.texture.height = U32(line, "height", "64");
    // One field serves both meanings, so for a 3d texture layers= gives the depth. Layers, levels
    // and samples are cut to 16 bits.
    desc.texture.depth_or_layers = static_cast<std::uint16_t>(U32(line, "layers", "1"));
    desc.texture.levels = static_cast<std::uint16_t>(U32(line, "levels", "1"));
    desc.texture.format = U32(line, "format", "28");
    desc.texture.samples = static_cast<std::uint16_t>(U32(line, "samples", "1"));
  }
  desc.heap = host::memory_heap::gpu_only;
  desc.usage = U32(line, "usage", "0");
  const std::string flags = OptionOr(line, "flags", "0");
  desc.flags = flags == "cube" ? host::resource_flags::cube_compatible : static_cast<std::uint32_t>(Number(flags));
  const std::uint32_t state = U32(line, "state", "0");
  // Everything on the line that can fail to parse is read before NewNamed, so a bad number does
  // not leave a name behind that blocks a corrected line.
  const auto upload = UploadData(line);
  const std::uint64_t handle = NewNamed(line, name);
  // Stored before init_resource is raised, while destroy-resource erases only after its event. The
  // device therefore lists the handle during both events.
  device.resources[handle] = {desc, {}};
  Emit("game resource " + name + "=" + Hex(handle) + " on " + device.name + ": " + Word(line, 2) + " state=" +
       Hex(state) + " " + UploadText(upload.get()));
  // The casts give Raise the host's interface and const types in place of the simulator's own. The
  // initial data is freed when the command returns, so a handler that wants it later has to copy
  // it.
  Raise<host::event::init_resource>(static_cast<host::device*>(&device), static_cast<const host::resource_desc&>(desc),
                                    upload ? static_cast<const host::subresource_data*>(&upload->data) : nullptr, state,
                                    host::resource{handle});
}

HOSTSIM_COMMAND("destroy-resource", "destroy-resource NAME DEVICE   (destroy_resource); the name stays usable") {
  const std::uint64_t handle = HandleWord(Word(line, 0));
  SimDevice& device = Device(Word(line, 1));
  Emit("game destroy resource " + Word(line, 0) + " on " + device.name);
  // The event comes before the erase, so handlers still find the resource on the device. Erasing
  // an absent handle does nothing, so a second destroy of the same name raises the event again.
  // Views made on the resource stay in device.views until they are destroyed themselves.
  Raise<host::event::destroy_resource>(static_cast<host::device*>(&device), host::resource{handle});
  device.resources.erase(handle);
}

HOSTSIM_COMMAND("view", "view NAME DEVICE RESOURCE|0 [usage=rtv|dsv|srv|uav|N] [type=N] [format=F] [first_level=N "
                        "levels=N first_layer=N layers=N | offset=N size=N] [handle=H]   create a resource view "
                        "(init_resource_view); every field defaults to 0") {
  const std::string name = Word(line, 0);
  SimDevice& device = Device(Word(line, 1));
  // A resource of 0 is accepted and gives a view of no resource.
  const host::resource resource{HandleWord(Word(line, 2))};
  // Usage is not part of the view description: it travels as its own event argument and is not
  // kept in device.views.
  const std::uint32_t usage = Usage(OptionOr(line, "usage", "0"));
  host::resource_view_desc desc;
  desc.type = static_cast<host::resource_view_type>(U32(line, "type", "0"));
  desc.format = U32(line, "format", "0");
  // Either word selects the buffer range, and the level and layer words are then not read. With
  // size=256 alone the range is offset 0, size 256.
  if (Option(line, "offset") || Option(line, "size")) {
    desc.buffer.offset = Number(OptionOr(line, "offset", "0"));
    desc.buffer.size = Number(OptionOr(line, "size", "0"));
  } else {
    desc.texture.first_level = U32(line, "first_level", "0");
    desc.texture.level_count = U32(line, "levels", "0");
    desc.texture.first_layer = U32(line, "first_layer", "0");
    desc.texture.layer_count = U32(line, "layers", "0");
  }
  const std::uint64_t handle = NewNamed(line, name);
  device.views[handle] = {resource, desc};
  Emit("game view " + name + "=" + Hex(handle) + " on " + HandleName(resource.handle) + " usage=" + Hex(usage));
  Raise<host::event::init_resource_view>(static_cast<host::device*>(&device), resource, usage,
                                         static_cast<const host::resource_view_desc&>(desc),
                                         host::resource_view{handle});
}

HOSTSIM_COMMAND("destroy-view", "destroy-view NAME DEVICE   (destroy_resource_view); the name stays usable") {
  const std::uint64_t handle = HandleWord(Word(line, 0));
  SimDevice& device = Device(Word(line, 1));
  Emit("game destroy view " + Word(line, 0) + " on " + device.name);
  // As with resources, the view is erased only after its event has been handled.
  Raise<host::event::destroy_resource_view>(static_cast<host::device*>(&device), host::resource_view{handle});
  device.views.erase(handle);
}

HOSTSIM_COMMAND("upload", "upload DEVICE RESOURCE data=BYTE|ramp bytes=N [pitch=N] [slice=N] [sub=N] "
                          "[box=L,T,F,R,B,K]   the game updates a texture region (update_texture_region)") {
  SimDevice& device = Device(Word(line, 0));
  const host::resource resource{HandleWord(Word(line, 1))};
  const auto upload = UploadData(line);
  if (!upload) throw ScenarioError("upload needs data=BYTE|ramp bytes=N");
  const std::uint32_t subresource = U32(line, "sub", "0");
  host::subresource_box box;
  const auto box_text = Option(line, "box");
  if (box_text) {
    // In the order the box= numbers are written, so the loop can fill the fields by index.
    std::uint32_t* fields[] = {&box.left, &box.top, &box.front, &box.right, &box.bottom, &box.back};
    std::size_t start = 0;
    for (std::size_t i = 0; i < 6; ++i) {
      const auto comma = box_text->find(',', start);
      // The comma must be missing at the sixth number and only there. 0,0,0,4,4 fails at i = 4,
      // where no comma follows; a seventh number fails at i = 5, where one still does.
      if ((comma == std::string::npos) != (i == 5)) throw ScenarioError("box= takes six numbers L,T,F,R,B,K");
      *fields[i] = static_cast<std::uint32_t>(Number(box_text->substr(start, comma - start)));
      // At the sixth number comma is npos: substr cuts the oversized count to the end of the text,
      // and start wraps to 0 just as the loop ends.
      start = comma + 1;
    }
  }
  Emit("game upload " + HandleName(resource.handle) + " on " + device.name + " sub=" + std::to_string(subresource) +
       (box_text ? " box=" + *box_text : std::string(" whole")) + " " + UploadText(upload.get()));
  // A true result means a handler asked for the upload to be skipped. The simulator stores no
  // texture contents, so the answer only adds a log line. A null box stands for the whole
  // subresource.
  const bool skipped = Raise<host::event::update_texture_region>(
      static_cast<host::device*>(&device), static_cast<const host::subresource_data&>(upload->data), resource,
      subresource, box_text ? static_cast<const host::subresource_box*>(&box) : nullptr);
  if (skipped) Emit("host skipped the upload into " + HandleName(resource.handle));
}

HOSTSIM_COMMAND("bind-targets", "bind-targets CMD [RTV...] [dsv=VIEW]   the game binds render targets and a "
                                "depth-stencil view (bind_render_targets_and_depth_stencil); no RTV: depth only") {
  SimCommandList& cmd = CommandList(Word(line, 0));
  const auto rtvs = ViewWords(line, 1);
  // Without dsv= a view with handle 0 is passed. The event takes the view by value, so there is no
  // separate way to say that none was given.
  const host::resource_view dsv{HandleWord(OptionOr(line, "dsv", "0"))};
  Emit("game " + cmd.name + ".bind_render_targets_and_depth_stencil" + ViewsText(rtvs) + " dsv=" +
       HandleName(dsv.handle));
  Raise<host::event::bind_render_targets_and_depth_stencil>(static_cast<host::command_list*>(&cmd),
                                                            static_cast<std::uint32_t>(rtvs.size()),
                                                            rtvs.empty() ? nullptr : rtvs.data(), dsv);
}

HOSTSIM_COMMAND("begin-pass", "begin-pass CMD [RTV...] [dsv=VIEW]   the game begins a render pass "
                              "(begin_render_pass); without dsv= the pass has no depth-stencil") {
  SimCommandList& cmd = CommandList(Word(line, 0));
  const auto views = ViewWords(line, 1);
  // Value-initialised, so every field but the view keeps the host type's default.
  std::vector<host::render_pass_render_target_desc> rts(views.size());
  for (std::size_t i = 0; i < views.size(); ++i) rts[i].view = views[i];
  host::render_pass_depth_stencil_desc ds;
  const auto dsv = Option(line, "dsv");
  // Here dsv=0 and no dsv= differ: the first passes a description whose view is 0, the second a
  // null pointer.
  if (dsv) ds.view = {HandleWord(*dsv)};
  Emit("game " + cmd.name + ".begin_render_pass" + ViewsText(views) + " dsv=" +
       (dsv ? HandleName(ds.view.handle) : std::string("none")));
  Raise<host::event::begin_render_pass>(static_cast<host::command_list*>(&cmd), static_cast<std::uint32_t>(rts.size()),
                                        rts.empty() ? nullptr : static_cast<const host::render_pass_render_target_desc*>(rts.data()),
                                        dsv ? static_cast<const host::render_pass_depth_stencil_desc*>(&ds) : nullptr);
}

HOSTSIM_COMMAND("end-pass", "end-pass CMD   (end_render_pass)") {
  SimCommandList& cmd = CommandList(Word(line, 0));
  Emit("game " + cmd.name + ".end_render_pass");
  Raise<host::event::end_render_pass>(static_cast<host::command_list*>(&cmd));
}

HOSTSIM_COMMAND("destroy-swapchain", "destroy-swapchain NAME   (destroy_swapchain); its back buffers go with it") {
  SimSwapChain& chain = SwapChain(Word(line, 0));
  Emit("game destroy swap chain " + chain.name);
  // Raised while the back buffers are still on the chain and in the device. The last argument
  // tells a real destroy (false) from the first half of a resize (true).
  Raise<host::event::destroy_swapchain>(static_cast<host::swap_chain*>(&chain), false);
  for (const auto& buffer : chain.back_buffers) chain.owner->resources.erase(buffer.handle);
  // Runtimes on it keep a pointer: the object stays, without back buffers.
  chain.back_buffers.clear();
}

HOSTSIM_COMMAND("resize-swapchain", "resize-swapchain NAME [buffers=N] [width=W height=H format=F] [reuse=1]   "
                                    "new back buffers (destroy_swapchain, then init_swapchain); reuse=1 keeps the "
                                    "old buffers' handles") {
  SimSwapChain& chain = SwapChain(Word(line, 0));
  Emit("game resize swap chain " + chain.name);
  Raise<host::event::destroy_swapchain>(static_cast<host::swap_chain*>(&chain), true);
  // Has to come before MakeBackBuffers: with reuse=1 the same handles are entered again there, and
  // erasing afterwards would remove the new entries.
  for (const auto& buffer : chain.back_buffers) chain.owner->resources.erase(buffer.handle);
  MakeBackBuffers(line, chain, OptionOr(line, "reuse", "0") == "1");
  // The count may have shrunk: an index of 2 left from three buffers would lie past the end of
  // two.
  chain.current = 0;
  Emit("game swap chain " + chain.name + " has " + std::to_string(chain.back_buffers.size()) + " back buffers");
  Raise<host::event::init_swapchain>(static_cast<host::swap_chain*>(&chain), true);
}

HOSTSIM_COMMAND("reinit-runtime", "reinit-runtime NAME   the same effect runtime is initialised again "
                                  "(init_effect_runtime)") {
  SimEffectRuntime& runtime = Runtime(Word(line, 0));
  Emit("game effect runtime " + runtime.name + " initialised again");
  // Raised for the same object with no destroy event before it, so an add-on sees one pointer
  // initialised twice.
  Raise<host::event::init_effect_runtime>(static_cast<host::effect_runtime*>(&runtime));
}

HOSTSIM_COMMAND("destroy-runtime", "destroy-runtime NAME   (destroy_effect_runtime)") {
  SimEffectRuntime& runtime = Runtime(Word(line, 0));
  Emit("game destroy effect runtime " + runtime.name);
  // Handlers get the runtime while it is still registered. The erase below drops the map's hold on
  // it, so the reference must not be used after that.
  Raise<host::event::destroy_effect_runtime>(static_cast<host::effect_runtime*>(&runtime));
  State().runtimes.erase(runtime.name);
}

HOSTSIM_COMMAND("probe", "probe ADDON WHAT [NAME] [ARG]   call the add-on's exported HostsimProbe(what, object, "
                         "handle, arg): NAME is a device, command list, swap chain or effect runtime (the object) "
                         "or a handle") {
  const std::string addon = Word(line, 0);
  // Points into State().addons, so it holds only while that list is unchanged; it is used at once.
  const os::Module* module = nullptr;
  for (const auto& a : State().addons) {
    if (a.name == addon && a.loaded()) module = &a.module;
  }
  if (module == nullptr) throw ScenarioError("add-on '" + addon + "' is not loaded");
  using ProbeFn = void (*)(const char* what, void* object, std::uint64_t handle, const char* arg);
  // The export carries no type, so nothing checks the signature: an add-on has to declare
  // HostsimProbe with exactly these parameters.
  const auto probe = reinterpret_cast<ProbeFn>(os::Symbol(*module, "HostsimProbe"));
  if (probe == nullptr) throw ScenarioError("add-on '" + addon + "' exports no HostsimProbe");
  void* object = nullptr;
  std::uint64_t handle = 0;
  if (WordCount(line) > 2) {
    const std::string& name = Word(line, 2);
    auto& s = State();
    // The first match wins, in the order device, command list, swap chain, runtime; any other word
    // must be a handle. So at most one of object and handle is set. The count calls keep
    // operator[] from adding empty entries. Each cast goes to the host interface before void*,
    // because the add-on casts back to that type and a base pointer may differ from the derived
    // one.
    if (s.devices.count(name)) object = static_cast<host::device*>(s.devices[name].get());
    else if (s.command_lists.count(name)) object = static_cast<host::command_list*>(s.command_lists[name].get());
    else if (s.swap_chains.count(name)) object = static_cast<host::swap_chain*>(s.swap_chains[name].get());
    else if (s.runtimes.count(name)) object = static_cast<host::effect_runtime*>(s.runtimes[name].get());
    else handle = HandleWord(name);
  }
  // A missing ARG arrives as an empty string, not null. The text lives only for the call, so a
  // probe that keeps it must copy it.
  const std::string arg = WordCount(line) > 3 ? Word(line, 3) : std::string();
  probe(Word(line, 1).c_str(), object, handle, arg.c_str());
}

}  // namespace hostsim
