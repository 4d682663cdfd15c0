// The layout the host makes itself on the back ends that have none
// (Direct3D 9, 10, 11, OpenGL): once per device, right after init_device,
// for the API's fixed slots. The game's shaders and state objects all reach
// add-ons on it, and it goes just before destroy_device.
#include <map>
#include <mutex>

#include "tools/hostsim/fixed_backends.hpp"
#include "tools/hostsim/scenario.hpp"
#include "tools/hostsim/sim.hpp"
#include "tools/hostsim/sim_objects.hpp"

namespace hostsim {
namespace {

using Type = host::pipeline_layout_param_type;
using host::descriptor_type;
namespace ss = host::shader_stage;

// The driver the simulator plays on OpenGL (a 4.3 context): the limits the
// host queries for its layout.
constexpr std::uint32_t kGlTextureUnits = 32;    // GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS
// The limits in this group become the slot counts of the OpenGL layout in HostParams, so changing
// one changes the layout that add-ons are shown and its transcript text.
constexpr std::uint32_t kGlStorageBuffers = 16;  // GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS
constexpr std::uint32_t kGlUniformBuffers = 36;  // GL_MAX_UNIFORM_BUFFER_BINDINGS
constexpr std::uint32_t kGlImageUnits = 8;       // GL_MAX_IMAGE_UNITS
constexpr std::uint32_t kGlUniformLocations = 1024;  // GL_MAX_UNIFORM_LOCATIONS

// Guards g_layouts only; a device's own layouts map has device.lock. The functions here take the
// two one after the other, never nested, so no lock order has to be kept between them.
std::mutex g_lock;
// Keyed by the device's address. DestroyHostLayout has to erase the entry before the device goes,
// or a later device at the same address would be given the old handle.
std::map<const SimDevice*, std::uint64_t> g_layouts;  // the device's own layout

host::pipeline_layout_param Slots(descriptor_type type, std::uint32_t count, std::uint32_t visibility) {
  host::pipeline_layout_param p;
  p.type = Type::push_descriptors;
  // Clears the whole range first, so that the members not set below hold defined values when the
  // parameter is printed or handed to an add-on.
  p.push_descriptors = {};
  p.push_descriptors.count = count;
  p.push_descriptors.visibility = visibility;
  p.push_descriptors.type = type;
  return p;
}

// The count is in single values, not registers: a Direct3D 9 float register holds four, so the
// default of 256 vertex registers arrives here as 1024.
host::pipeline_layout_param Constants(std::uint32_t count, std::uint32_t visibility) {
  host::pipeline_layout_param p;
  p.type = Type::push_constants;
  p.push_constants = {};
  p.push_constants.binding = 0xffffffffu;
  p.push_constants.count = count;
  p.push_constants.visibility = visibility;
  return p;
}

// An option on the device line wins over the fallback: with textures=16 the Direct3D 9 pixel
// samplers number 16, without it 8.
std::uint32_t Limit(const Line& line, const char* key, std::uint32_t fallback) {
  const auto given = Option(line, key);
  return given ? static_cast<std::uint32_t>(Number(*given)) : fallback;
}

// Unordered-access views by Direct3D 11 feature level.
std::uint32_t D3D11Uavs(const std::string& level) {
  if (level == "11_1" || level == "12_0" || level == "12_1") return 64;
  if (level == "11_0") return 8;
  if (level == "10_0" || level == "10_1") return 1;
  if (level == "9_1" || level == "9_2" || level == "9_3") return 0;
  // Throws instead of answering 0, because 0 is a real answer for the 9_x levels and a mistyped
  // level would pass for one of them.
  throw ScenarioError("unknown feature level '" + level + "' (9_1 ... 12_1)");
}

// The position in the returned vector is the parameter index that pushes and binds name later, so
// reordering entries renumbers them for add-ons.
std::vector<host::pipeline_layout_param> HostParams(host::device_api api, const Line& line) {
  switch (api) {
    case host::device_api::d3d10:
    case host::device_api::d3d11: {
      std::vector<host::pipeline_layout_param> params = {
          Slots(descriptor_type::sampler, 16, ss::all),
          Slots(descriptor_type::shader_resource_view, 128, ss::all),
          Slots(descriptor_type::constant_buffer, 14, ss::all),
      };
      // Direct3D 10 stops at three parameters. Direct3D 11 has the fourth at each level, even
      // where its count is 0 (9_1 to 9_3), so the number of parameters does not depend on the
      // level.
      if (api == host::device_api::d3d11) {
        params.push_back(Slots(descriptor_type::unordered_access_view, D3D11Uavs(OptionOr(line, "level", "11_1")),
                               ss::pixel | ss::compute));
      }
      return params;
    }
    case host::device_api::d3d9:
      return {
          Slots(descriptor_type::sampler_with_resource_view, 4, ss::vertex),
          Slots(descriptor_type::sampler_with_resource_view, Limit(line, "textures", 8), ss::pixel),
          Constants(Limit(line, "vs_constants", 256) * 4, ss::vertex),
          Constants(64, ss::vertex),
          Constants(16, ss::vertex),
          Constants(896, ss::pixel),
          Constants(64, ss::pixel),
          Constants(16, ss::pixel),
      };
    case host::device_api::opengl:
      // Each of the three constant ranges holds 1024 * 4 = 4096 values, since a uniform location
      // can take up to a four-component vector.
      return {
          Slots(descriptor_type::sampler_with_resource_view, kGlTextureUnits, ss::all),
          Slots(descriptor_type::shader_storage_buffer, kGlStorageBuffers, ss::all),
          Slots(descriptor_type::constant_buffer, kGlUniformBuffers, ss::all),
          Slots(descriptor_type::unordered_access_view, kGlImageUnits, ss::all),
          Constants(kGlUniformLocations * 4, ss::all),
          Constants(kGlUniformLocations * 4, ss::all),
          Constants(kGlUniformLocations * 4, ss::all),
      };
    default:
      return {};
  }
}

}  // namespace

// Has to agree with the cases of HostParams: an API named only here would get a layout without
// parameters, and one named only there would get none.
bool HasHostLayout(host::device_api api) {
  return api == host::device_api::d3d9 || api == host::device_api::d3d10 || api == host::device_api::d3d11 ||
         api == host::device_api::opengl;
}

void CreateHostLayout(SimDevice& device, const Line& line) {
  if (!HasHostLayout(device.api)) return;
  const std::vector<host::pipeline_layout_param> params = HostParams(device.api, line);
  const std::uint64_t handle = NewHandle();
  const std::string name = device.name + ".layout";
  NameHandle(name, handle);
  const auto count = static_cast<std::uint32_t>(params.size());
  const std::string text = ParamsText(count, params.data());
  {
    // The layout is entered in both maps before the event is raised, so an add-on's callback can
    // already look it up. Both locks are released by then, which lets a callback that creates a
    // layout take device.lock itself.
    std::lock_guard guard(device.lock);
    device.layouts[handle] = {params, text};
  }
  {
    std::lock_guard guard(g_lock);
    g_layouts[&device] = handle;
  }
  Emit("host created its own layout " + name + "=" + Hex(handle) + ": " + text);
  Raise<host::event::init_pipeline_layout>(static_cast<host::device*>(&device), count, params.data(),
                                           host::pipeline_layout{handle});
}

// Runs in the reverse order of creation: add-ons hear of the destruction while the handle still
// resolves, and only then do the two maps drop it. A device without a layout of its own returns
// early, with no event.
void DestroyHostLayout(SimDevice& device) {
  const host::pipeline_layout layout = HostLayout(device);
  if (!layout) return;
  Emit("host destroys its own layout " + HandleName(layout.handle));
  Raise<host::event::destroy_pipeline_layout>(static_cast<host::device*>(&device), layout);
  {
    std::lock_guard guard(device.lock);
    device.layouts.erase(layout.handle);
  }
  std::lock_guard guard(g_lock);
  g_layouts.erase(&device);
}

host::pipeline_layout HostLayout(const SimDevice& device) {
  std::lock_guard guard(g_lock);
  const auto it = g_layouts.find(&device);
  // A device without an entry yields handle 0, which DestroyHostLayout takes as nothing to
  // destroy.
  return {it != g_layouts.end() ? it->second : 0};
}

host::pipeline_layout GamePipelineLayout(const SimDevice& device, const std::string& written) {
  const host::pipeline_layout own = HostLayout(device);
  // For a device named dev, only "-" and "dev.layout" pass. The layout of another device is
  // refused even if it has the same parameters.
  if (written != "-" && written != device.name + ".layout") {
    throw ScenarioError("on this back end the host creates every pipeline on its own layout (write '-' or " +
                        device.name + ".layout)");
  }
  return own;
}

namespace {

// What the host keeps of an add-on's parameters, written over them; false
// (with why) when it fails the call.
bool KeepAddonLayout(const SimDevice& device, std::vector<host::pipeline_layout_param>& params, std::string* why) {
  // Direct3D 9 is in neither group, so its parameters are kept exactly as the add-on gave them.
  const bool d3d = device.api == host::device_api::d3d10 || device.api == host::device_api::d3d11;
  if (!d3d && device.api != host::device_api::opengl) return true;
  for (auto& p : params) {
    if (p.type != Type::push_constants) continue;
    // Copied before the range is cleared below, as the binding and register are read back from it.
    // A range with binding 2, register 3 and 16 values keeps 2 and 3 on Direct3D 11, but only 2 on
    // OpenGL.
    const host::constant_range given = p.push_constants;
    if (d3d && given.dx_register_space != 0) {
      *why = "register space " + std::to_string(given.dx_register_space) + " (Direct3D 10 and 11 have space 0 only)";
      return false;
    }
    // Only the binding, and on Direct3D the register, are kept.
    p.push_constants = {};
    p.push_constants.binding = given.binding;
    if (d3d) p.push_constants.dx_register_index = given.dx_register_index;
  }
  return true;
}

}  // namespace

bool CreateAddonLayout(SimDevice& device, std::uint32_t count, const host::pipeline_layout_param* params,
                       host::pipeline_layout* out) {
  std::lock_guard guard(device.lock);
  const std::string text = ParamsText(count, params);
  // A count of 0xffffffff or a null array gives an empty vector, so nothing is read through
  // params. The rewriting then works on this copy and leaves the add-on's array as it was.
  std::vector<host::pipeline_layout_param> kept(params, params + (count == 0xffffffffu || params == nullptr ? 0 : count));
  std::string refused;
  if (!KeepAddonLayout(device, kept, &refused)) {
    if (out != nullptr) *out = {};
    Emit("call " + device.name + ".create_pipeline_layout " + text + " -> failed: " + refused);
    return false;
  }
  const std::uint64_t handle = NewHandle();
  // Has to be made before the next line moves the vector away. It is also compared with the text
  // of the request, so the transcript mentions what the host keeps only where the two differ.
  const std::string kept_text = ParamsText(static_cast<std::uint32_t>(kept.size()), kept.data());
  device.layouts[handle] = {std::move(kept), kept_text};
  if (out != nullptr) *out = {handle};
  Emit("call " + device.name + ".create_pipeline_layout " + text + " -> " + HandleName(handle) +
       (kept_text != text ? " (the host keeps " + kept_text + ")" : ""));
  return true;
}

}  // namespace hostsim
