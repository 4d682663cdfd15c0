// Pipeline-layout injection: the game's layouts are extended with the
// injected block (and the descriptors custom shaders read) while the game
// creates them, and where the additions sit is recorded in the layout
// registry when the layout exists. The arithmetic is in
// mods/layout_plan.hpp; this file adapts it to the host.
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mods/descriptor_plan.hpp"
#include "mods/device_data.hpp"
#include "mods/fixed_slots.hpp"
#include "mods/layout_injection.hpp"
#include "mods/layout_plan.hpp"
#include "mods/shader_mod.hpp"
#include "utils/log.hpp"
#include "utils/pipeline_layout/pipeline_layout.hpp"
#include "utils/thread_storage.hpp"

namespace mods::shader {

namespace {

namespace lp = mods::layout_plan;
namespace dp = mods::descriptor_plan;
using host::device_api;
using utils::log_text::Handle;
using utils::log_text::Join;
using utils::log_text::Line;
using utils::log_text::SpacedLine;
using Type = host::pipeline_layout_param_type;

constexpr char kCreate[] = "mods::shader::OnCreatePipelineLayout";
constexpr char kInit[] = "mods::shader::OnInitPipelineLayout";

// A description the host builds a layout from: it must stay alive while the
// layout lives.
struct LayoutArrays {
  std::vector<host::pipeline_layout_param> params;
  std::vector<lp::RangeList> ranges;  // lists merged Vulkan sets point into
};

// The thread's pending descriptions (pushed at creation, taken at init, in
// step) and the descriptions of its layouts that are alive.
struct ThreadLayouts {
  std::vector<std::unique_ptr<LayoutArrays>> pending;
  std::unordered_map<std::uint64_t, std::unique_ptr<LayoutArrays>> kept;

  // When the thread ends (or the module unloads) its layouts may live on and
  // keep pointing at their descriptions: those are left allocated.
  ~ThreadLayouts() {
    for (auto& arrays : pending) static_cast<void>(arrays.release());
    for (auto& [layout, arrays] : kept) static_cast<void>(arrays.release());
  }
};

utils::ThreadStorage<ThreadLayouts> g_thread_layouts;

bool IsD3DFamily(device_api api) {
  return api == device_api::d3d9 || api == device_api::d3d11 || api == device_api::d3d12;
}

bool ConstantsWanted(device_api api) {
  return injection_count != 0 && !(d3d12_buffer_injection && api == device_api::d3d12);
}

lp::Request RequestFor(device_api api, const ShaderModDeviceData& data, lp::Mode mode) {
  lp::Request r;
  r.api = api;
  r.mode = mode;
  r.injection_register = data.injection_register;
  r.injection_space = data.injection_space;
  r.injection_count = injection_count;
  r.constants_wanted = ConstantsWanted(api);
  r.inject_beside_push_constants = inject_beside_push_constants;
  r.allow_partial_injection = allow_partial_injection;
  r.vulkan_push_constant_alignment = vulkan_push_constant_alignment;
  r.vulkan_injection_stages = vulkan_injection_stages;
  r.vulkan_keeps_range_offsets = vulkan_host_keeps_range_offsets;
  r.device_ranges = data.descriptors.ranges;
  r.device_params = data.descriptors.params;
  return r;
}

std::unique_ptr<LayoutArrays> ArraysOf(lp::Plan& plan) {
  auto arrays = std::make_unique<LayoutArrays>();
  // Moving keeps every inner list where it is, so merged sets keep pointing
  // at their ranges.
  arrays->params = std::move(plan.params);
  arrays->ranges = std::move(plan.ranges);
  return arrays;
}

// A layout the mod creates itself is never destroyed by it, so its
// description stays allocated for as long as the process runs.
host::pipeline_layout CreateOwnLayout(host::device* device, std::unique_ptr<LayoutArrays> arrays, bool* ok) {
  host::pipeline_layout created = {};
  *ok = device->create_pipeline_layout(static_cast<std::uint32_t>(arrays->params.size()), arrays->params.data(),
                                       &created);
  static_cast<void>(arrays.release());
  return created;
}

std::unique_ptr<LayoutArrays> OneConstantsParam(std::uint32_t reg, std::uint32_t count, std::uint32_t binding) {
  auto arrays = std::make_unique<LayoutArrays>();
  host::pipeline_layout_param p;
  p.type = Type::push_constants;
  p.push_constants = {};
  p.push_constants.binding = binding;
  p.push_constants.dx_register_index = reg;
  p.push_constants.count = count;
  p.push_constants.visibility = host::shader_stage::all;
  arrays->params.push_back(p);
  return arrays;
}

// The line's text after the opening, up to its closing " )".
std::string OversizedText(const lp::Plan& plan) {
  return Join("shader injection oversized: ", injection_count, "/", plan.budget, ", root_dwords: ",
              plan.scan.root_dwords, ", descriptor_injection_cost: ", plan.descriptor_cost);
}

// Why a Vulkan layout with push constants is left as it is; empty for the
// other outcomes.
std::string VulkanRefusal(const lp::Plan& plan) {
  if (plan.outcome == lp::Outcome::vulkan_offsets_unknown) {
    return Join("Vulkan layout left unchanged: it has ", plan.scan.push_constant_count,
                " push-constant ranges, and hosts before 2026-01-17 rebuild ranges at other offsets and sizes than "
                "they hand over (set vulkan_host_keeps_range_offsets for hosts that keep them)");
  }
  if (plan.outcome == lp::Outcome::vulkan_stage_unreachable) {
    const lp::VulkanPlacement place = lp::PlaceVulkanBlock({}, vulkan_injection_stages);
    return Join("Vulkan layout left unchanged: the push-constant range for stages ", utils::log_text::Hash(place.target),
                " cannot grow past the game's later ranges, and a second range may not share its stages");
  }
  return {};
}

// What OnInitPipelineLayout records for a layout.
using Facts = utils::pipeline_layout::InjectionFacts;

// The parameter's values from the block's first one on (on Vulkan both
// count from the start of the push-constant space; elsewhere the range and
// the block start at 0).
std::uint32_t HeldValues(const host::pipeline_layout_param& p, std::uint32_t injection_offset) {
  const std::uint32_t end = lp::RangeEnd(p.push_constants);
  return end > injection_offset ? end - injection_offset : 0;
}

// Direct3D 12 and Vulkan, the game's path: the layout was extended at
// creation on this thread. False: nothing is recorded.
bool GamePath(device_api api, const ShaderModDeviceData& data, std::span<const host::pipeline_layout_param> params,
              host::pipeline_layout layout, Facts& facts) {
  ThreadLayouts* thread = g_thread_layouts.Get();
  if (thread == nullptr || thread->pending.empty()) {
    utils::log::Warning(Line(kInit, "Params not created for: ", Handle(layout.handle)));
    return false;
  }
  const bool constants = ConstantsWanted(api);
  const lp::Found found = lp::FindInjection(api, constants, data.injection_space, data.descriptors.ranges,
                                            data.descriptors.params, params);
  facts.injection_index = found.injection_index;
  facts.descriptor_index = found.descriptor_index;
  if (found.injection_index >= 0) facts.cbv_index = found.cbv_index;
  thread->kept[layout.handle] = std::move(thread->pending.back());
  thread->pending.pop_back();
  if (!constants) return true;
  if (api == device_api::vulkan) {
    facts.injection_index = lp::FindVulkanConstants(params, found.vulkan_push_end, injection_count,
                                                    vulkan_injection_stages, &facts.injection_offset);
  }
  if (facts.injection_index < 0) {
    utils::log::Warning(SpacedLine(kInit, "Injection index not found for ", Handle(layout.handle)));
    return false;
  }
  facts.injected_count = HeldValues(params[static_cast<std::size_t>(facts.injection_index)], facts.injection_offset);
  return true;
}

// Direct3D 12 and Vulkan with clone_layouts: the game's layout stays as it
// is and an injection clone is made. False: nothing is recorded.
bool ClonePath(host::device* device, device_api api, const ShaderModDeviceData& data,
               std::span<const host::pipeline_layout_param> params, host::pipeline_layout layout, Facts& facts) {
  const lp::Request request = RequestFor(api, data, lp::Mode::clone);
  lp::Plan plan = lp::PlanInjection(request, params);
  if (plan.outcome == lp::Outcome::oversized) {
    utils::log::Warning(SpacedLine(kInit, Handle(layout.handle), OversizedText(plan)));
    return false;
  }
  if (plan.outcome == lp::Outcome::vulkan_conflict) {
    utils::log::Error(Line(kInit, "Vulkan descriptor binding conflict"));
    return false;
  }
  if (const std::string why = VulkanRefusal(plan); !why.empty()) {
    utils::log::Warning(Line(kInit, Handle(layout.handle), " ", why));
    return false;
  }
  const bool constants = plan.constants_added || plan.range_extended;
  const bool descriptors = plan.descriptor_injection;
  if (constants) {
    facts.injection_index = static_cast<std::int32_t>(plan.constants_index);
    facts.cbv_index = plan.cbv_index;
    facts.injection_offset = api == device_api::vulkan ? plan.vulkan_offset : 0;
    facts.injected_count = plan.constant_count;
  }
  if (descriptors) {
    facts.descriptor_index =
        static_cast<std::int32_t>(api == device_api::vulkan ? plan.scan.sets : plan.descriptor_index);
  }
  utils::log::Debug(Line(kInit, "Cloning D3D12/Vulkan Layout ", Handle(layout.handle)));
  bool ok = false;
  const host::pipeline_layout clone = CreateOwnLayout(device, ArraysOf(plan), &ok);
  facts.injection_layout = clone;
  std::string added;
  if (constants) {
    added = Join(", b", plan.cbv_index, ",space", data.injection_space, ", param_index: ", facts.injection_index,
                 ", slots : ", injection_count);
  }
  if (descriptors) {
    added += Join(", descriptor_index: ", facts.descriptor_index);
    if (api == device_api::vulkan) {
      added += Join(", descriptor_sets: ", data.descriptors.params.size());
    } else {
      const host::pipeline_layout_param& d = data.descriptors.params.front();
      const host::descriptor_range& first =
          d.type == Type::push_descriptors ? d.push_descriptors : data.descriptors.ranges.front().front();
      added += Join(", descriptor_register: ", first.dx_register_index, ", descriptor_space: ",
                    first.dx_register_space, ", descriptor_count: ", lp::TotalRangeCount(data.descriptors.ranges));
    }
  }
  const std::string line = Line(kInit, "Cloning D3D12/Vulkan Layout ", Handle(layout.handle), " => ",
                                Handle(clone.handle), added, ": ", ok ? "OK" : "FAILED");
  if (ok) {
    utils::log::Info(line);
  } else {
    utils::log::Error(line);
  }
  return true;
}

// Direct3D 9: a layout of its own for the block. The host writes whole
// float registers (first / 4, count / 4 of them) and ignores the register
// of a layout, so the block goes as whole registers, padded to a multiple
// of 4 values, in the last pixel-shader float registers of the host's own
// layout, the ones a game's shaders are least likely to use.
void D3D9Path(host::device* device, std::span<const host::pipeline_layout_param> params,
              host::pipeline_layout layout, Facts& facts) {
  const std::uint32_t padded = mods::fixed_slots::D3D9RegisterValues(injection_count);
  const std::uint32_t reg = mods::fixed_slots::D3D9InjectionRegister(params, padded);
  // Where the game's own pushes into those registers arrive, to put them back after the block.
  if (ShaderModDeviceData* data = DeviceData(device)) {
    data->d3d9_host_layout = layout;
    data->d3d9_pixel_param = mods::fixed_slots::D3D9PixelFloatParam(params);
    data->d3d9_block_register = reg;
    data->d3d9_block_registers = padded / 4;
  }
  bool ok = false;
  const host::pipeline_layout own = CreateOwnLayout(device, OneConstantsParam(reg, padded, 0), &ok);
  utils::log::Info(SpacedLine(kInit, "Creating D3D9 Injection Layout ", Handle(own.handle), ": ", ok ? "1" : "0"));
  facts.injection_layout = own;
  facts.injection_index = 0;
  facts.injection_offset = reg * 4;
  facts.cbv_index = reg;
}

// Direct3D 10, 11 and OpenGL: a layout of its own holding one constant
// buffer (OpenGL: one uniform buffer, at the parameter's binding).
void BufferSlotPath(host::device* device, const ShaderModDeviceData& data, device_api api,
                    std::span<const host::pipeline_layout_param> params, host::pipeline_layout layout, Facts& facts) {
  if (api == device_api::opengl) {
    // The host's layout holds every uniform-buffer binding of the driver:
    // the block takes the last one, which games are least likely to use.
    facts.cbv_index = mods::fixed_slots::GlInjectionBinding(params);
  }
  if (data.injection_register != -1 && data.injection_register != facts.cbv_index) {
    utils::log::Warning(
        SpacedLine(kInit, "Forcing cbuffer index ", Handle(layout.handle), ": ", data.injection_register));
    facts.cbv_index = data.injection_register;
  }
  if (api != device_api::opengl && facts.cbv_index >= 14) {
    // The highest constant-buffer slot is 13; the host ignores pushes past it.
    facts.cbv_index = 13;
    utils::log::Warning(SpacedLine(kInit, "Using last slot for buffer injection ", Handle(layout.handle), ": 13"));
  }
  const auto reg = static_cast<std::uint32_t>(facts.cbv_index);
  bool ok = false;
  const host::pipeline_layout own =
      CreateOwnLayout(device, OneConstantsParam(reg, 1, api == device_api::opengl ? reg : 0), &ok);
  utils::log::Info(SpacedLine(kInit, "Creating D3D11 Layout ", Handle(own.handle), ": ", ok ? "1" : "0"));
  facts.injection_layout = own;
  facts.injection_index = 0;
}

// Descriptions pushed at creation on the back ends with layouts of their
// own for the block: kept until the game's layout is destroyed.
void KeepPending(host::pipeline_layout layout) {
  ThreadLayouts* thread = g_thread_layouts.Get();
  if (thread == nullptr || thread->pending.empty()) return;
  thread->kept[layout.handle] = std::move(thread->pending.back());
  thread->pending.pop_back();
}

void Record(host::device* device, device_api api, const ShaderModDeviceData& data,
            std::span<const host::pipeline_layout_param> params, host::pipeline_layout layout, const Facts& facts) {
  const bool descriptors = !data.descriptors.params.empty();
  std::vector<dp::Location> locations;
  if (descriptors) locations = dp::Locations(api, data.descriptors, facts.descriptor_index);
  // The registry's own handler may not have run yet for this layout.
  utils::pipeline_layout::RecordAndUpdatePipelineLayoutData(
      device, layout, static_cast<std::uint32_t>(params.size()), params.data(),
      [&](utils::pipeline_layout::PipelineLayoutData& record) {
        // The record's own handle stays its key.
        utils::pipeline_layout::StoreFacts(facts, record);
        if (!descriptors) return;
        record.view_locations.clear();
        for (const dp::Location& l : locations) {
          record.view_locations.try_emplace({l.type, l.dx_register_index, l.dx_register_space},
                                            utils::pipeline_layout::ViewLocation{l.param_index, l.binding_offset});
        }
      });
  const std::string offset = api == device_api::vulkan ? Join(", injection offset: ", facts.injection_offset) : "";
  const std::string cbv = IsD3DFamily(api) ? Join(", cbvIndex:", facts.cbv_index) : "";
  utils::log::Info(SpacedLine(kInit, Handle(layout.handle), ", injection index: ", facts.injection_index,
                              ", descriptor injection index: ", facts.descriptor_index,
                              ", descriptor injection count: ",
                              descriptors ? lp::TotalRangeCount(data.descriptors.ranges) : 0,
                              ", injection layout: ", Handle(facts.injection_layout.handle), offset, cbv));
}

}  // namespace

void OpenLayoutStorage() { g_thread_layouts.Open(); }
void CloseLayoutStorage() { g_thread_layouts.Close(); }

bool OnCreatePipelineLayout(host::device* device, std::uint32_t& param_count, host::pipeline_layout_param*& params) {
  if (param_count == 0) {
    utils::log::Debug(Line(kCreate, "Skipping empty pipeline layout creation"));
    return false;
  }
  if (param_count == 0xffffffff || params == nullptr) {
    utils::log::Debug(Line(kCreate, "Wrong param count: ", param_count));
    return false;
  }
  try {
    const std::span<const host::pipeline_layout_param> list(params, param_count);
    if (layout_filter && !layout_filter(device, list)) return false;
    const ShaderModDeviceData* data = DeviceData(device);
    if (data == nullptr) {
      utils::log::Error(Line(kCreate, "Device data not found on ", Handle(reinterpret_cast<std::uintptr_t>(device))));
      return false;
    }
    ThreadLayouts* thread = g_thread_layouts.Get();
    if (thread == nullptr) return false;
    const device_api api = device->get_api();
    const lp::Request request = RequestFor(api, *data, lp::Mode::create);
    lp::Plan plan = lp::PlanInjection(request, list);
    switch (plan.outcome) {
      case lp::Outcome::index_mismatch:
        utils::log::Debug(Line(kCreate, "Pipeline layout index mismatch, actual: ", plan.scan.next_free_register,
                               ", expected: ", data->injection_register));
        return false;
      case lp::Outcome::existing_push_constants:
        utils::log::Warning(Line(kCreate, "Pipeline layout already has push constants: ",
                                 plan.scan.push_constant_count,
                                 IsD3DFamily(api) ? Join(" with cbv_index: ", plan.cbv_index) : ""));
        return false;
      case lp::Outcome::vulkan_conflict:
        utils::log::Error(Line(kCreate, "Vulkan descriptor binding conflict"));
        return false;
      case lp::Outcome::vulkan_offsets_unknown:
      case lp::Outcome::vulkan_stage_unreachable:
        utils::log::Warning(Line(kCreate, VulkanRefusal(plan)));
        return false;
      case lp::Outcome::no_budget:
        utils::log::Warning(Line(kCreate, "no dword budget left for constant injection, root_dwords: ",
                                 plan.scan.root_dwords, ", descriptor_injection_cost: ", plan.descriptor_cost));
        return false;
      case lp::Outcome::unchanged:
        return false;
      case lp::Outcome::oversized:
      case lp::Outcome::extended:
        break;
    }
    if (plan.oversized) utils::log::Warning(SpacedLine(kCreate, OversizedText(plan)));
    if (plan.outcome != lp::Outcome::extended) return false;
    // Moving the plan's list onto the stack keeps its address. The host's
    // count and array are written last, after everything that can throw.
    const std::string line = Join(kCreate, "(", lp::DescribeExtension(request, plan, plan.params.data()));
    thread->pending.push_back(ArraysOf(plan));
    LayoutArrays& pushed = *thread->pending.back();
    // Nothing may throw past the push: with the arrays pending, the answer
    // must be true (the layout's init takes them as this layout's).
    host::LogMessageRaw(host::log_level::info, line.c_str());
    params = pushed.params.data();
    param_count = static_cast<std::uint32_t>(pushed.params.size());
    return true;
  } catch (const std::bad_alloc&) {
    utils::log::Error(Line(kCreate, "out of memory"));
    return false;
  } catch (...) {
    // The game mod's filter threw: the game keeps its layout.
    utils::log::Error(Line(kCreate, "layout filter failed"));
    return false;
  }
}

void OnInitPipelineLayout(host::device* device, std::uint32_t param_count, const host::pipeline_layout_param* params,
                          host::pipeline_layout layout) {
  try {
    const std::span<const host::pipeline_layout_param> list =
        param_count == 0xffffffff || params == nullptr ? std::span<const host::pipeline_layout_param>()
                                                       : std::span(params, param_count);
    if (layout_init_filter && !layout_init_filter(device, layout, list)) return;
    const ShaderModDeviceData* data = DeviceData(device);
    if (data == nullptr) return;
    const device_api api = device->get_api();
    const lp::Scan scan = lp::ScanParams({api, data->injection_space, vulkan_injection_stages, lp::ScanMode::init}, list);
    const bool constants = ConstantsWanted(api);
    Facts facts;
    facts.injection_layout = layout;
    facts.cbv_index = static_cast<std::int64_t>(scan.next_free_register);
    switch (api) {
      case device_api::d3d9:
        KeepPending(layout);
        if (constants) D3D9Path(device, list, layout, facts);
        break;
      case device_api::d3d10:
      case device_api::d3d11:
      case device_api::opengl:
        KeepPending(layout);
        if (constants) BufferSlotPath(device, *data, api, list, layout, facts);
        break;
      case device_api::d3d12:
      case device_api::vulkan:
        if (!(data->clone_layouts ? ClonePath(device, api, *data, list, layout, facts)
                                  : GamePath(api, *data, list, layout, facts))) {
          return;
        }
        break;
    }
    Record(device, api, *data, list, layout, facts);
  } catch (const std::bad_alloc&) {
    utils::log::Error(Line(kInit, "out of memory"));
  } catch (...) {
    utils::log::Error(Line(kInit, "layout filter failed"));
  }
}

void OnDestroyPipelineLayout(host::device* /*device*/, host::pipeline_layout layout) {
  ThreadLayouts* thread = g_thread_layouts.Get();
  if (thread == nullptr || thread->kept.erase(layout.handle) == 0) return;
  utils::log::Info(Line("mods::shader::OnDestroyPipelineLayout", Handle(layout.handle)));
}

}  // namespace mods::shader
