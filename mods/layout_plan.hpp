// The arithmetic of extending a pipeline layout with the shader mod's
// injected constants and descriptor parameters: the root cost of each
// parameter, the scan for the next free constant-buffer register, the
// insertion point and the Vulkan push-constant space, the root budget, the
// Vulkan set merge, and the new parameter list. The shader mod's layout
// handlers are thin adapters around PlanInjection; everything here is pure,
// so it also builds natively.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/types.hpp"

namespace mods::layout_plan {

// A Direct3D 12 root signature holds at most 64 32-bit values.
constexpr std::uint32_t kRootBudget = 64;
constexpr std::uint32_t kUnbounded = 0xffffffff;

using RangeList = std::vector<host::descriptor_range>;

// ---- Root cost ------------------------------------------------------------------------

// The cost the creation-time scan counts for a parameter on this back end:
// Direct3D 12 by its root-signature cost; Direct3D 9 and 11 by their own
// table; Direct3D 10 and OpenGL push constants only; Vulkan nothing.
std::uint32_t RootCost(host::device_api api, const host::pipeline_layout_param& param);
// The cost of the device's descriptor parameter for the budget: Direct3D 12
// by its root cost (push descriptors with ranges as a root descriptor or
// table), Vulkan 0, every other back end 2.
std::uint32_t DescriptorCost(host::device_api api, const host::pipeline_layout_param& param);
// Descriptor types that Direct3D 12 can bind as a root descriptor.
bool IsRootDescriptorType(host::descriptor_type type);
// What the host's rebuild of this list as a Direct3D 12 root signature
// costs: each parameter's cost (push descriptors with ranges as a root
// descriptor or table), plus one value for each parameter that makes no root
// parameter (the static-sampler parameter, an empty table) below a later one,
// which the host fills with a root constant. Push constants always make one.
std::uint32_t RebuiltRootCost(std::span<const host::pipeline_layout_param> params);

// ---- Scan -----------------------------------------------------------------------------

// create: what layout creation looks at (registers and insertion point on
// Direct3D 9, 11 and 12; root cost per back end). init: what layout
// initialisation looks at (registers and insertion point everywhere; root
// cost on Direct3D 12 only).
enum class ScanMode : std::uint8_t { create, init };

struct ScanInputs {
  host::device_api api = host::device_api::d3d12;
  std::uint32_t injection_space = 0;
  std::uint32_t vulkan_injection_stages = 0;
  ScanMode mode = ScanMode::create;
};

struct Scan {
  // Maximum of register + count over the constant-buffer ranges and push
  // constants in the injection space; 0 when there is none. 64-bit: an
  // unbounded range reaches past every register.
  std::uint64_t next_free_register = 0;
  std::uint32_t root_dwords = 0;
  std::uint32_t push_constant_count = 0;  // push-constant parameters
  // First push-descriptors-with-static-samplers parameter whose first range
  // has static samplers: the additions go before it. -1: at the end.
  std::int64_t insertion_point = -1;
  std::uint32_t sets = 0;  // parameters that are not push constants (Vulkan sets)
  // Vulkan: the end of the push-constant space, the push-constant parameter
  // whose visibility covers every injection stage (-1 none), and the
  // injection stages no walked push-constant parameter includes.
  std::uint32_t vulkan_push_end = 0;
  std::int64_t full_cover = -1;
  std::uint32_t uncovered_stages = 0;
};

Scan ScanParams(const ScanInputs& inputs, std::span<const host::pipeline_layout_param> params);

// Vulkan: where the block can go among a layout's push-constant ranges so
// that the stage it serves sees it (the pixel stage when the injection
// stages have it, else all of them) and no two ranges share a stage. A range
// that already holds that stage grows to the block's end, which only the
// range no other range's values follow can do; otherwise a new range takes
// the injection stages no range holds.
struct VulkanPlacement {
  bool possible = true;
  std::int64_t extend = -1;      // the push-constant parameter that grows
  std::uint32_t new_stages = 0;  // else the new range's stages
  std::uint32_t target = 0;      // the stages the block must reach
};
VulkanPlacement PlaceVulkanBlock(std::span<const host::pipeline_layout_param> params, std::uint32_t injection_stages);

// Vulkan: the value after a push-constant range, whose binding is where it
// starts in the push-constant space (saturated: no range of a real layout
// comes near the top).
constexpr std::uint32_t RangeEnd(const host::constant_range& c) {
  return c.count > UINT32_MAX - c.binding ? UINT32_MAX : c.binding + c.count;
}

// ---- The new description ----------------------------------------------------------------

// create: the game's layout is being created (the filter and every check
// apply). clone: an injection clone of an existing layout (no register or
// push-constant checks, budget on Direct3D 12 only, an oversized block ends
// the clone, and a layout with nothing to add is copied as it is).
enum class Mode : std::uint8_t { create, clone };

struct Request {
  host::device_api api = host::device_api::d3d12;
  Mode mode = Mode::create;
  std::int32_t injection_register = -1;  // -1: the next free register
  std::uint32_t injection_space = 0;
  std::uint32_t injection_count = 0;  // 32-bit values of the injected block
  bool constants_wanted = false;
  bool inject_beside_push_constants = false;
  bool allow_partial_injection = true;
  std::uint32_t vulkan_push_constant_alignment = 4;
  std::uint32_t vulkan_injection_stages = 0;
  // Vulkan: the game mod targets hosts that keep range offsets (only those
  // build a changed layout with push constants as described).
  bool vulkan_keeps_range_offsets = false;
  // The device's descriptor-injection description: range lists and the
  // parameters that point into them (one per set on Vulkan, else at most one).
  std::span<const RangeList> device_ranges;
  std::span<const host::pipeline_layout_param> device_params;
};

enum class Outcome : std::uint8_t {
  extended,                 // params hold the new description
  unchanged,                // nothing to add: the game keeps its layout
  index_mismatch,           // a register at or above injection_register is taken
  existing_push_constants,  // and inject_beside_push_constants is off
  vulkan_conflict,          // a device range could not be merged into a set
  no_budget,                // the root signature has no value left
  oversized,                // the block does not fit and may not be cut (or a clone)
  vulkan_offsets_unknown,   // a Vulkan layout with push constants, on hosts that may not keep offsets
  vulkan_stage_unreachable, // no range for the block's stage can hold it
};

struct Plan {
  Outcome outcome = Outcome::unchanged;
  Scan scan;
  bool descriptor_injection = false;
  std::uint32_t cbv_index = 0;  // register of the injected constants (Direct3D)
  std::uint32_t descriptor_cost = 0;
  std::uint32_t budget = 0;
  std::uint32_t constant_count = 0;  // values the constants parameter holds
  bool constants_added = false;      // as a parameter of their own
  bool range_extended = false;       // Vulkan: an existing range grew instead
  bool oversized = false;            // the block was larger than the budget
  std::int64_t constants_index = -1;  // in the new list
  std::uint32_t vulkan_offset = 0;    // Vulkan: first value of the constants
  std::uint32_t descriptor_params_added = 0;
  std::uint32_t descriptor_index = 0;  // first placed descriptor parameter
  std::uint32_t first_missing_set = 0;  // Vulkan: the first device set placed
  // The new description. Parameters of merged Vulkan sets point into
  // ranges (one list per new parameter); move, never copy, a plan.
  std::vector<host::pipeline_layout_param> params;
  std::vector<RangeList> ranges;
};

Plan PlanInjection(const Request& request, std::span<const host::pipeline_layout_param> params);

// Merges the device's Vulkan descriptor tables into the layout's sets of the
// same index (the parameters of `params` that are not push constants). A
// merged set points at its list in `ranges` (indexed like params). False:
// a device range has a count or array size other than 1.
bool MergeVulkanSets(std::span<const host::pipeline_layout_param> device_tables, std::vector<host::pipeline_layout_param>& params,
                     std::vector<RangeList>& ranges);

// Total descriptor count of the device's range lists.
std::uint32_t TotalRangeCount(std::span<const RangeList> device_ranges);

// The text after "mods::shader::OnCreatePipelineLayout(" of the line that
// announces an extended layout, up to and including " )".
std::string DescribeExtension(const Request& request, const Plan& plan, const void* new_params);

// ---- Where the injection sits in a created layout -----------------------------------------

struct Found {
  std::int32_t injection_index = -1;
  std::int64_t cbv_index = -1;  // Direct3D 12: register of the injected constants
  std::int32_t descriptor_index = -1;
  std::uint32_t vulkan_push_end = 0;
};

// Looks for the injected parameters in an extended layout: on Direct3D 12
// the last push constants in the injection space; the device's descriptor
// parameter (Vulkan: counted in sets). Vulkan's constants are then found by
// FindVulkanConstants.
Found FindInjection(host::device_api api, bool constants_wanted, std::uint32_t injection_space,
                    std::span<const RangeList> device_ranges,
                    std::span<const host::pipeline_layout_param> device_params,
                    std::span<const host::pipeline_layout_param> params);

// Vulkan: the first push-constant parameter ending at the end of the
// push-constant space, holding at least injection_count values and sharing
// a stage with the injection stages; -1 when none. offset receives where the
// block starts in it.
std::int32_t FindVulkanConstants(std::span<const host::pipeline_layout_param> params, std::uint32_t push_end,
                                 std::uint32_t injection_count, std::uint32_t injection_stages,
                                 std::uint32_t* offset);

}  // namespace mods::layout_plan
