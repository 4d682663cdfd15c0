/*
 * Works out how a pipeline layout's parameter list has to change to carry an extra block of
 * constants and the device's own descriptors, and finds those additions again in a finished list.
 * PlanInjection drives the first half: it scans the game's parameters, refuses layouts it cannot
 * extend, builds the longer list, merges Vulkan sets, then sizes the block to the root budget that
 * is left. No state is kept between calls; results travel in the returned Plan, whose merged
 * parameters point into its own range lists. FindInjection and FindVulkanConstants work on a
 * parameter list alone and need no Plan.
 */
#include "mods/layout_plan.hpp"

#include <algorithm>

#include "host/type_helpers.hpp"

namespace mods::layout_plan {

namespace {

using host::descriptor_type;
using host::device_api;
using host::pipeline_layout_param;
using Type = host::pipeline_layout_param_type;

// ---- Root cost, as a table per parameter type ---------------------------------------------

bool FirstRangeHasStaticSamplers(const pipeline_layout_param& p) {
  // Looks at the first range alone. An empty table or a null range array gives false, so callers
  // need no check of their own.
  const auto& t = p.descriptor_table_with_static_samplers;
  return t.count != 0 && t.ranges != nullptr && t.ranges[0].static_samplers != nullptr;
}

// The first range speaks for the table here: no ranges, a null array or a first range with count 0
// all read as empty.
std::uint32_t FirstRangeCount(const pipeline_layout_param& p) {
  const auto& t = p.descriptor_table;
  return t.count != 0 && t.ranges != nullptr ? t.ranges[0].count : 0;
}

std::uint32_t FirstSamplerRangeCount(const pipeline_layout_param& p) {
  const auto& t = p.descriptor_table_with_static_samplers;
  return t.count != 0 && t.ranges != nullptr ? t.ranges[0].count : 0;
}

// Root descriptors have no table behind them, so the range must be exactly one descriptor at
// binding 0 of a type D3D12 can address directly.
bool IsRootDescriptor(const host::descriptor_range& r) {
  return r.count == 1 && r.binding == 0 && IsRootDescriptorType(r.type);
}

using CostFn = std::uint32_t (*)(const pipeline_layout_param&);

std::uint32_t Zero(const pipeline_layout_param&) { return 0; }
std::uint32_t One(const pipeline_layout_param&) { return 1; }
std::uint32_t Two(const pipeline_layout_param&) { return 2; }
// Each 32-bit constant takes one value of the root signature, so 12 constants cost 12.
std::uint32_t ConstantCount(const pipeline_layout_param& p) { return p.push_constants.count; }

// A descriptor table costs one value for its pointer unless it is empty.
std::uint32_t TableCost(const pipeline_layout_param& p) { return FirstRangeCount(p) != 0 ? 1 : 0; }

// A single descriptor that can be a root descriptor takes its 64-bit address.
std::uint32_t PushDescriptorCost(const pipeline_layout_param& p) {
  // One constant buffer at binding 0 costs 2. Four of them cannot be a root descriptor and cost 1,
  // the pointer of a table.
  const auto& r = p.push_descriptors;
  if (r.count == 0) return 0;
  return IsRootDescriptor(r) ? 2 : 1;
}

// Static samplers live outside the root signature: a table of nothing but
// static samplers costs nothing.
std::uint32_t SamplerTableCost(const pipeline_layout_param& p) {
  // Once the first range is non-empty, one range that is not purely static samplers is enough to
  // need a table pointer. Static samplers followed by three shader resource views cost 1; the
  // static samplers alone cost 0.
  if (FirstSamplerRangeCount(p) == 0) return 0;
  const auto& t = p.descriptor_table_with_static_samplers;
  for (std::uint32_t i = 0; i < t.count; ++i) {
    const auto& r = t.ranges[i];
    if (r.count != 0 && (r.type != descriptor_type::sampler || r.static_samplers == nullptr)) return 1;
  }
  return 0;
}

// Static samplers on the first range settle the cost at 0 before the other ranges are considered.
// Otherwise a lone root descriptor costs 2 and anything else one table pointer.
std::uint32_t SamplerPushCost(const pipeline_layout_param& p) {
  if (FirstRangeHasStaticSamplers(p) || FirstSamplerRangeCount(p) == 0) return 0;
  const auto& t = p.descriptor_table_with_static_samplers;
  return t.count == 1 && IsRootDescriptor(t.ranges[0]) ? 2 : 1;
}

std::uint32_t TwoUnlessStaticSamplers(const pipeline_layout_param& p) {
  return FirstRangeHasStaticSamplers(p) ? 0 : 2;
}

// One row per parameter type, one column per group of APIs that count alike. A new parameter type
// needs a row here, or it silently costs nothing.
struct CostRow {
  Type type;
  CostFn d3d12;
  CostFn d3d9_d3d11;
  CostFn d3d10_opengl;  // Vulkan counts nothing
};
constexpr CostRow kRootCost[] = {
    {Type::descriptor_table, TableCost, Zero, Zero},
    {Type::push_constants, ConstantCount, ConstantCount, ConstantCount},
    {Type::push_descriptors, PushDescriptorCost, Two, Zero},
    {Type::push_descriptors_with_ranges, Zero, Zero, Zero},  // the scan passes over it
    {Type::descriptor_table_with_static_samplers, SamplerTableCost, One, Zero},
    {Type::push_descriptors_with_static_samplers, SamplerPushCost, TwoUnlessStaticSamplers, Zero},
};

// Returns null for a type that has no row; both callers turn that into a cost of 0.
const CostRow* RowOf(Type type) {
  for (const CostRow& row : kRootCost) {
    if (row.type == type) return &row;
  }
  return nullptr;
}

// The D3D12 column without the API switch of RootCost, for callers that already know they are
// counting for D3D12.
std::uint32_t D3D12Cost(const pipeline_layout_param& p) {
  const CostRow* row = RowOf(p.type);
  return row != nullptr ? row->d3d12(p) : 0;
}

// d3d10 is not in this group. For it, a creation scan gathers no registers, and PlanInjection does
// not compare them with a requested one.
bool IsD3DFamily(device_api api) {
  return api == device_api::d3d9 || api == device_api::d3d11 || api == device_api::d3d12;
}

// Widened to 64 bits so that an unbounded count does not wrap: register 3 with count 0xFFFFFFFF
// ends far above any real register instead of at 2.
std::uint64_t End(std::uint64_t index, std::uint32_t count) { return index + count; }

// The register after the last constant buffer this parameter takes in the
// injection space, or 0. Ranges of push descriptors with ranges are not looked at.
std::uint64_t ConstantBufferEnd(const pipeline_layout_param& p, std::uint32_t space) {
  // A range of another type or register space yields 0, which leaves the running maximum
  // unchanged. Constant buffers from register 2 with count 3 yield 5.
  auto range_end = [space](const host::descriptor_range& r) -> std::uint64_t {
    return r.type == descriptor_type::constant_buffer && r.dx_register_space == space
               ? End(r.dx_register_index, r.count)
               : 0;
  };
  std::uint64_t end = 0;
  switch (p.type) {
    case Type::push_constants:
      if (p.push_constants.dx_register_space == space) {
        end = End(p.push_constants.dx_register_index, p.push_constants.count);
      }
      break;
    case Type::push_descriptors:
      end = range_end(p.push_descriptors);
      break;
    case Type::descriptor_table:
      for (std::uint32_t i = 0; p.descriptor_table.ranges != nullptr && i < p.descriptor_table.count; ++i) {
        end = std::max(end, range_end(p.descriptor_table.ranges[i]));
      }
      break;
    case Type::descriptor_table_with_static_samplers:
    case Type::push_descriptors_with_static_samplers: {
      const auto& t = p.descriptor_table_with_static_samplers;
      for (std::uint32_t i = 0; t.ranges != nullptr && i < t.count; ++i) end = std::max(end, range_end(t.ranges[i]));
      break;
    }
    default:
      break;
  }
  return end;
}

// Works for any alignment, not just powers of two, and 0 means no alignment. 20 aligned to 16
// gives 32, while 32 stays 32.
std::uint32_t AlignUp(std::uint32_t value, std::uint32_t alignment) {
  if (alignment == 0) return value;
  return (value + alignment - 1) / alignment * alignment;
}

// Does an existing range cover binding b? count 0xFFFFFFFF covers everything
// from its binding, count 0 nothing.
bool Covers(const host::descriptor_range& r, std::uint32_t b) {
  if (r.count == 0) return false;
  if (r.count == kUnbounded) return b >= r.binding;
  // An array takes one binding however many elements it has, hence the subtraction. Binding 2 with
  // count 3 and array_size 1 covers 2 to 4; binding 2 with count 4 and array_size 4 covers just 2.
  // Signed 64-bit arithmetic keeps large bindings from wrapping.
  const std::int64_t last = std::int64_t{r.binding} + r.count - r.array_size;
  return b >= r.binding && std::int64_t{b} <= last;
}

}  // namespace

// D3D12 root descriptors hold a bare GPU address, so textures and samplers do not qualify.
bool IsRootDescriptorType(host::descriptor_type type) {
  return type == descriptor_type::buffer_shader_resource_view || type == descriptor_type::buffer_unordered_access_view ||
         type == descriptor_type::constant_buffer || type == descriptor_type::acceleration_structure;
}

// What a parameter of the game's layout costs under the counting rule of the given API. Unknown
// parameter types and unknown APIs cost 0.
std::uint32_t RootCost(device_api api, const pipeline_layout_param& param) {
  const CostRow* row = RowOf(param.type);
  if (row == nullptr) return 0;
  switch (api) {
    case device_api::d3d12: return row->d3d12(param);
    case device_api::d3d9:
    case device_api::d3d11: return row->d3d9_d3d11(param);
    case device_api::d3d10:
    case device_api::opengl: return row->d3d10_opengl(param);
    case device_api::vulkan: return 0;
  }
  return 0;
}

// The cost of the parameter that is to be added, which is not always what RootCost gives for the
// same type. Outside D3D12 and Vulkan it is a flat 2.
std::uint32_t DescriptorCost(device_api api, const pipeline_layout_param& param) {
  if (api == device_api::vulkan) return 0;
  if (api != device_api::d3d12) return 2;
  // The cost table lists this type as 0 because the scan skips it, so an added one is priced here:
  // 2 for a single root descriptor, otherwise 1 for the table pointer. Its ranges are read through
  // descriptor_table.
  if (param.type == Type::push_descriptors_with_ranges) {
    const auto& t = param.descriptor_table;
    if (FirstRangeCount(param) == 0) return 0;
    return t.count == 1 && IsRootDescriptor(t.ranges[0]) ? 2 : 1;
  }
  return D3D12Cost(param);
}

// Prices a whole D3D12 list, charging one value for each free parameter that has a paying one
// after it. Costs of 2, 0, 0, 4 and 0 add up to 2 + (4 + 2) = 8; the last parameter adds nothing
// because nothing follows it.
std::uint32_t RebuiltRootCost(std::span<const pipeline_layout_param> params) {
  std::uint32_t cost = 0, gaps = 0;
  for (const pipeline_layout_param& p : params) {
    const bool constants = p.type == Type::push_constants;
    const std::uint32_t own = p.type == Type::push_descriptors_with_ranges ? DescriptorCost(device_api::d3d12, p)
                                                                            : D3D12Cost(p);
    // Push constants never count as a gap, even with count 0. An empty block therefore adds
    // nothing itself but still makes the gaps before it count, which PlanInjection relies on when
    // it prices a list with its own block emptied.
    if (own == 0 && !constants) {
      ++gaps;  // filled only when a root parameter follows
      continue;
    }
    cost += own + gaps;
    gaps = 0;
  }
  return cost;
}

// Decides whether the block gets a range of its own or has to grow one of the game's. Vulkan
// allows a shader stage in at most one push constant range of a layout, so a stage the game
// already uses cannot simply be named again.
VulkanPlacement PlaceVulkanBlock(std::span<const pipeline_layout_param> params, std::uint32_t injection_stages) {
  VulkanPlacement place;
  // The pixel stage is the one that must be reached if the injection includes it; without it, any
  // of the injection stages will do.
  place.target = (injection_stages & host::shader_stage::pixel) != 0 ? host::shader_stage::pixel : injection_stages;
  std::uint32_t held = 0;
  std::int64_t holder = -1;
  bool split = false;
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (params[i].type != Type::push_constants) continue;
    const std::uint32_t stages = params[i].push_constants.visibility;
    held |= stages;
    if ((stages & place.target) == 0) continue;
    // Two ranges that both name a target stage leave no single range to grow, so placement fails.
    if (holder >= 0) split = true;
    holder = static_cast<std::int64_t>(i);
  }
  if (holder < 0) {
    // Stages already held by a game range are dropped from the new one. With vertex and pixel
    // wanted and vertex held by the game, the new range names pixel alone. The target itself is
    // always left in, since no range held it.
    place.new_stages = injection_stages & ~held;
    return place;
  }
  // The range grows from its start to the block's end: no other range may
  // have values at or after its start, or the game's pushes there would have
  // to name its stages too.
  const host::constant_range& grown = params[static_cast<std::size_t>(holder)].push_constants;
  for (std::size_t i = 0; i < params.size() && !split; ++i) {
    if (params[i].type != Type::push_constants || static_cast<std::int64_t>(i) == holder) continue;
    // A range ending exactly where the grown one starts is fine. If the grown range starts at 16,
    // one ending at 16 passes and one ending at 20 makes the placement impossible.
    if (RangeEnd(params[i].push_constants) > grown.binding) split = true;
  }
  if (split) {
    place.possible = false;
    return place;
  }
  place.extend = holder;
  return place;
}

// One pass that collects what the planner needs to know about the game's list. The init mode
// gathers registers for every API but counts root cost for D3D12 alone; the other mode gathers
// registers for the D3D family and counts by each API's own rule.
Scan ScanParams(const ScanInputs& in, std::span<const pipeline_layout_param> params) {
  Scan scan;
  const bool everywhere = in.mode == ScanMode::init;
  const bool registers = everywhere || IsD3DFamily(in.api);
  const bool vulkan = in.api == device_api::vulkan;
  bool walking = true;  // Vulkan: no full cover met yet
  std::uint32_t walked = 0;
  for (std::size_t i = 0; i < params.size(); ++i) {
    const pipeline_layout_param& p = params[i];
    if (registers) {
      scan.next_free_register = std::max(scan.next_free_register, ConstantBufferEnd(p, in.injection_space));
      // The first such parameter wins. PlanInjection puts its additions in front of it; a negative
      // value means they go at the end.
      if (scan.insertion_point < 0 && p.type == Type::push_descriptors_with_static_samplers &&
          FirstRangeHasStaticSamplers(p)) {
        scan.insertion_point = static_cast<std::int64_t>(i);
      }
    }
    scan.root_dwords += everywhere ? (in.api == device_api::d3d12 ? D3D12Cost(p) : 0) : RootCost(in.api, p);
    if (p.type != Type::push_constants) {
      // Parameters other than push constants are counted as sets, because push constants take no
      // set number in Vulkan.
      ++scan.sets;
      continue;
    }
    ++scan.push_constant_count;
    if (!vulkan) continue;
    const auto& c = p.push_constants;
    scan.vulkan_push_end = std::max(scan.vulkan_push_end, RangeEnd(c));
    if (walking) {
      // Stops at the first range that names every injection stage. Until then the stages seen are
      // collected, so with pixel and compute wanted and just a pixel range present, compute ends
      // up in uncovered_stages.
      if ((c.visibility & in.vulkan_injection_stages) == in.vulkan_injection_stages) {
        scan.full_cover = static_cast<std::int64_t>(i);
        walking = false;
      } else {
        walked |= c.visibility;
      }
    }
  }
  if (vulkan && scan.full_cover < 0) scan.uncovered_stages = in.vulkan_injection_stages & ~walked;
  return scan;
}

std::uint32_t TotalRangeCount(std::span<const RangeList> device_ranges) {
  std::uint32_t total = 0;
  for (const RangeList& list : device_ranges) {
    for (const auto& r : list) total += r.count;
  }
  return total;
}

// Adds the device's bindings to the game's descriptor sets of the same number. The list in ranges
// must already be as long as params, since it is indexed by parameter position. On false, earlier
// sets may already have been rewritten, so the caller has to discard the result.
bool MergeVulkanSets(std::span<const pipeline_layout_param> device_tables, std::vector<pipeline_layout_param>& params,
                     std::vector<RangeList>& ranges) {
  std::size_t set = 0;
  for (std::size_t i = 0; i < params.size() && set < device_tables.size(); ++i) {
    pipeline_layout_param& layout_set = params[i];
    // Skipped without advancing set, which keeps the device tables lined up with set numbers
    // rather than parameter positions.
    if (layout_set.type == Type::push_constants) continue;
    const pipeline_layout_param& device_set = device_tables[set++];
    if (device_set.type != Type::descriptor_table || layout_set.type != Type::descriptor_table) continue;
    const auto& device_table = device_set.descriptor_table;
    if (device_table.count == 0 || device_table.ranges == nullptr) continue;
    RangeList merged;
    if (layout_set.descriptor_table.ranges != nullptr) {
      // Work happens on a copy, so abandoning the set midway leaves the game's ranges and their
      // visibility untouched.
      merged.assign(layout_set.descriptor_table.ranges,
                    layout_set.descriptor_table.ranges + layout_set.descriptor_table.count);
    }
    bool abandoned = false;
    for (std::uint32_t d = 0; d < device_table.count && !abandoned; ++d) {
      const host::descriptor_range& add = device_table.ranges[d];
      if (add.count != 1 || add.array_size != 1) return false;
      auto covering = std::find_if(merged.begin(), merged.end(),
                                   [&](const host::descriptor_range& r) { return Covers(r, add.binding); });
      if (covering == merged.end()) {
        merged.push_back(add);
      } else if (covering->type == add.type) {
        // The binding already exists with the right type, so it is shared. The device's stages are
        // added to the whole covering range, not just to the one binding.
        covering->visibility |= add.visibility;
      } else {
        abandoned = true;  // the set keeps its own ranges
      }
    }
    if (abandoned) continue;
    std::stable_sort(merged.begin(), merged.end(),
                     [](const auto& a, const auto& b) { return a.binding < b.binding; });
    // The list is stored before its address is taken, because the parameter keeps a raw pointer to
    // it. Changing this list or resizing ranges afterwards would leave that pointer dangling.
    ranges[i] = std::move(merged);
    layout_set.descriptor_table.count = static_cast<std::uint32_t>(ranges[i].size());
    layout_set.descriptor_table.ranges = ranges[i].data();
  }
  return true;
}

// The refusals come first and leave the parameter list unbuilt; later failures leave it partly
// filled, so it is complete only with Outcome::extended. Copied parameters still point at the
// range arrays of the request and of the game, which must outlive the use of the plan.
Plan PlanInjection(const Request& req, std::span<const pipeline_layout_param> params) {
  Plan plan;
  const bool clone = req.mode == Mode::clone;
  const bool vulkan = req.api == device_api::vulkan;
  plan.scan = ScanParams({req.api, req.injection_space, req.vulkan_injection_stages,
                          clone ? ScanMode::init : ScanMode::create},
                         params);
  const Scan& scan = plan.scan;
  plan.descriptor_injection = !req.device_params.empty();

  // The register: injection_register when given (creation refuses a layout
  // that already uses it or a later one), else the next free one.
  if (!clone && IsD3DFamily(req.api) && req.injection_register != -1 &&
      scan.next_free_register > static_cast<std::uint64_t>(req.injection_register)) {
    plan.outcome = Outcome::index_mismatch;
    return plan;
  }
  plan.cbv_index = req.injection_register != -1 ? static_cast<std::uint32_t>(req.injection_register)
                                                     : static_cast<std::uint32_t>(scan.next_free_register);

  // A Vulkan host before 2026-01-17 rebuilds the game's ranges from other
  // offsets than it handed over: only a layout without any is safe there.
  if (vulkan && scan.push_constant_count != 0 && !req.vulkan_keeps_range_offsets &&
      (req.constants_wanted || plan.descriptor_injection)) {
    plan.outcome = Outcome::vulkan_offsets_unknown;
    return plan;
  }
  VulkanPlacement place;
  if (vulkan && req.constants_wanted) {
    place = PlaceVulkanBlock(params, req.vulkan_injection_stages);
    if (!place.possible) {
      plan.outcome = Outcome::vulkan_stage_unreachable;
      return plan;
    }
  }
  plan.range_extended = vulkan && req.constants_wanted && place.extend >= 0;
  // Applies even when just descriptors are wanted. Growing a game range is exempt because it adds
  // no second block beside the existing one, and clones are not refused here.
  if (!clone && scan.push_constant_count != 0 && !req.inject_beside_push_constants && !plan.range_extended) {
    plan.outcome = Outcome::existing_push_constants;
    return plan;
  }

  plan.constants_added = req.constants_wanted && !plan.range_extended;
  if (plan.descriptor_injection) {
    if (vulkan) {
      // With four device sets and two in the layout, sets 2 and 3 are added as new parameters,
      // while sets 0 and 1 are merged into the game's own further down.
      plan.first_missing_set = scan.sets;
      plan.descriptor_params_added =
          req.device_params.size() > scan.sets ? static_cast<std::uint32_t>(req.device_params.size() - scan.sets) : 0;
    } else {
      plan.descriptor_params_added = 1;
    }
  }
  // Nothing to add, so the outcome keeps its initial value. A clone goes on regardless and gets a
  // full copy of the list.
  if (!clone && !plan.descriptor_injection && !plan.constants_added && !plan.range_extended) return plan;

  // Old parameters before the insertion point keep their indices; the
  // constants come first, then the descriptor parameters.
  const std::size_t old_count = params.size();
  // With five parameters, an insertion point of 3 and two additions, the constants land at 3, the
  // descriptors at 4, and the game's parameters 3 and 4 move to 5 and 6.
  const std::size_t at = scan.insertion_point >= 0 ? static_cast<std::size_t>(scan.insertion_point) : old_count;
  const std::size_t added = plan.descriptor_params_added + (plan.constants_added ? 1 : 0);
  plan.params.reserve(old_count + added);
  plan.params.insert(plan.params.end(), params.begin(), params.begin() + static_cast<std::ptrdiff_t>(at));
  plan.params.resize(at + added);
  plan.params.insert(plan.params.end(), params.begin() + static_cast<std::ptrdiff_t>(at), params.end());
  // Sized once and before the merge, which stores pointers into these lists.
  plan.ranges.resize(plan.params.size());
  plan.descriptor_index = static_cast<std::uint32_t>(at + (plan.constants_added ? 1 : 0));
  if (plan.constants_added) {
    plan.constants_index = static_cast<std::int64_t>(at);
  } else if (plan.range_extended) {
    const auto index = static_cast<std::size_t>(place.extend);
    // The range to grow was found in the old list, so its index shifts by the number of additions
    // if it sits at or after the insertion point.
    plan.constants_index = static_cast<std::int64_t>(index < at ? index : index + added);
  }

  if (plan.descriptor_injection) plan.descriptor_cost = DescriptorCost(req.api, req.device_params[0]);

  if (vulkan && plan.descriptor_injection && !MergeVulkanSets(req.device_params, plan.params, plan.ranges)) {
    plan.outcome = Outcome::vulkan_conflict;
    return plan;
  }

  if (plan.constants_added || plan.range_extended) {
    // A clone outside D3D12 is not held to the root budget; its budget is simply the requested
    // count.
    const bool budgeted = !clone || req.api == device_api::d3d12;
    std::int64_t used = std::int64_t{scan.root_dwords} + plan.descriptor_cost;
    if (req.api == device_api::d3d12) {
      // The host's rebuild also pays for gaps below the additions.
      std::vector<pipeline_layout_param> rebuilt = plan.params;
      // The block is priced as empty because its size is what is being worked out. Its position
      // still matters, since it makes free parameters in front of it count as gaps. This happens
      // on a copy, so plan.params is not affected.
      if (plan.constants_added) {
        rebuilt[static_cast<std::size_t>(plan.constants_index)].type = Type::push_constants;
        rebuilt[static_cast<std::size_t>(plan.constants_index)].push_constants = {};
      }
      for (std::uint32_t k = 0; k < plan.descriptor_params_added; ++k) {
        rebuilt[plan.descriptor_index + k] = req.device_params[0];
      }
      used = std::max<std::int64_t>(used, RebuiltRootCost(rebuilt));
    }
    // Signed, because a layout can already be over the budget; the next step clamps a negative
    // rest to 0.
    const std::int64_t left = std::int64_t{kRootBudget} - used;
    plan.budget = budgeted ? static_cast<std::uint32_t>(std::max<std::int64_t>(left, 0)) : req.injection_count;
    // A clone with no room left passes this point and is reported as oversized below if it wants
    // any constants.
    if (!clone && plan.budget == 0) {
      plan.outcome = Outcome::no_budget;
      return plan;
    }
    // With 10 values left and 16 requested, the block gets 10 and is marked oversized below.
    plan.constant_count = std::min(plan.budget, req.injection_count);
    if (vulkan) plan.vulkan_offset = AlignUp(scan.vulkan_push_end, req.vulkan_push_constant_alignment);
    auto& constants = plan.params[static_cast<std::size_t>(plan.constants_index)];
    // On Vulkan the block sits at vulkan_offset: an extended range reaches
    // from its own first value to the block's end, a new range holds the
    // block alone from there.
    if (plan.range_extended) {
      // The range keeps its start and its count is stretched. Starting at 4, with the block at 32
      // and 8 values long, the count becomes 36, which includes the game's values and any
      // alignment gap.
      constants.push_constants.count = plan.vulkan_offset + plan.constant_count - constants.push_constants.binding;
    } else {
      constants.type = Type::push_constants;
      constants.push_constants = {};
      constants.push_constants.binding = plan.vulkan_offset;
      constants.push_constants.dx_register_index = plan.cbv_index;
      constants.push_constants.dx_register_space = req.injection_space;
      constants.push_constants.count = plan.constant_count;
      constants.push_constants.visibility = vulkan ? place.new_stages : host::shader_stage::all;
    }
    if (req.injection_count > plan.budget) {
      plan.oversized = true;
      // Creation may carry on with the shortened block when partial injection is allowed; a clone
      // never does. The added descriptor parameters are not filled in yet at this return.
      if (clone || !req.allow_partial_injection) {
        plan.outcome = Outcome::oversized;
        return plan;
      }
    }
  }

  // Vulkan takes the device sets that the layout lacks, in order. Other APIs add one parameter,
  // the device's first.
  for (std::uint32_t k = 0; k < plan.descriptor_params_added; ++k) {
    plan.params[plan.descriptor_index + k] = req.device_params[vulkan ? plan.first_missing_set + k : 0];
  }
  plan.outcome = Outcome::extended;
  return plan;
}

std::string DescribeExtension(const Request& req, const Plan& plan, const void* new_params) {
  const bool vulkan = req.api == device_api::vulkan;
  const bool constants = plan.constants_added || plan.range_extended;
  const std::string new_size = std::to_string(plan.params.size());
  std::string s;
  if (constants) {
    s += IsD3DFamily(req.api) ? "will insert cbuffer " + std::to_string(plan.cbv_index) : "will insert push constants ";
    // The slot count written here is the requested one. After a partial injection the smaller,
    // actual count shows up in constant_injection_cost on D3D12.
    s += " at root_index " + std::to_string(plan.constants_index) + " with slot count " +
         std::to_string(req.injection_count);
  }
  bool size_written = false;
  if (plan.descriptor_injection) {
    if (constants) s += ", ";
    if (vulkan) {
      s += "will insert vulkan descriptor sets from " + std::to_string(plan.first_missing_set) + " count " +
           std::to_string(req.device_params.size()) + " creating new size of " + new_size;
      size_written = true;
    } else {
      const pipeline_layout_param& d = req.device_params[0];
      const bool inline_range = d.type == Type::push_descriptors;
      // Push descriptors carry their range inside the parameter, while the other types point to an
      // array that may be empty. Null then makes the text fall back to a sampler at register 0,
      // space 0.
      const host::descriptor_range* first =
          inline_range ? &d.push_descriptors
                       : (d.descriptor_table.count != 0 ? d.descriptor_table.ranges : nullptr);
      s += std::string("will insert descriptor type ") +
           host::DescriptorTypeName(first != nullptr ? first->type : descriptor_type::sampler) + " at root_index " +
           std::to_string(plan.descriptor_index) + " mapped to register " +
           std::to_string(first != nullptr ? first->dx_register_index : 0) + " space " +
           std::to_string(first != nullptr ? first->dx_register_space : 0) + " count " +
           std::to_string(TotalRangeCount(req.device_ranges));
    }
  }
  if (!size_written) s += " creating new size of " + new_size;
  if (req.api == device_api::d3d12) {
    // A plain sum of scan and additions. It leaves out the gap costs the budget may have been
    // reduced by, so it can read lower than what PlanInjection reckoned with.
    s += ", root_dwords: " + std::to_string(plan.scan.root_dwords) + " => " +
         std::to_string(plan.scan.root_dwords + plan.descriptor_cost + plan.constant_count) +
         ", constant_injection_cost: " + std::to_string(plan.constant_count) +
         ", descriptor_injection_cost: " + std::to_string(plan.descriptor_cost);
  }
  if (vulkan && (constants || plan.descriptor_injection)) {
    s += ", vulkan_binding_offset: " + std::to_string(plan.vulkan_offset);
    if (plan.descriptor_injection) s += ", descriptor_sets: " + std::to_string(req.device_params.size());
  }
  // The pointer is printed as a number and never followed.
  s += ", newParams: " + std::to_string(reinterpret_cast<std::uintptr_t>(new_params)) + " )";
  return s;
}

// Recognises the additions by their contents. If several parameters match, the last one wins.
Found FindInjection(device_api api, bool constants_wanted, std::uint32_t injection_space,
                    std::span<const RangeList> device_ranges, std::span<const pipeline_layout_param> device_params,
                    std::span<const pipeline_layout_param> params) {
  Found found;
  const bool vulkan = api == device_api::vulkan;
  const bool descriptors = !device_params.empty();
  const pipeline_layout_param* device_param = descriptors ? &device_params[0] : nullptr;
  // Visibility is left out of the comparison, so ranges that differ only in their stages count as
  // the same.
  auto same_range = [](const host::descriptor_range& a, const host::descriptor_range& b) {
    return a.binding == b.binding && a.dx_register_index == b.dx_register_index &&
           a.dx_register_space == b.dx_register_space && a.count == b.count && a.type == b.type;
  };
  std::int32_t sets_before = 0;
  for (std::size_t i = 0; i < params.size(); ++i) {
    const pipeline_layout_param& p = params[i];
    const auto index = static_cast<std::int32_t>(i);
    // Vulkan results are set numbers, other APIs use parameter positions. The value is read before
    // the counter moves on, so for a set, push constants and another set, the last one gets 1 on
    // Vulkan and 2 elsewhere.
    const std::int32_t descriptor_index = vulkan ? sets_before : index;
    if (p.type != Type::push_constants) ++sets_before;
    switch (p.type) {
      case Type::push_constants:
        if (vulkan) {
          // On Vulkan the pass just records the highest range end, the kind of value
          // FindVulkanConstants takes as push_end.
          found.vulkan_push_end = std::max(found.vulkan_push_end, RangeEnd(p.push_constants));
        } else if (api == device_api::d3d12 && constants_wanted &&
                   p.push_constants.dx_register_space == injection_space) {
          found.injection_index = index;
          found.cbv_index = p.push_constants.dx_register_index;
        }
        break;
      case Type::push_descriptors:
        if (device_param != nullptr && device_param->type == Type::push_descriptors) {
          const auto& a = p.push_descriptors;
          const auto& b = device_param->push_descriptors;
          if (a.type == b.type && a.dx_register_index == b.dx_register_index &&
              a.dx_register_space == b.dx_register_space && a.count == b.count) {
            found.descriptor_index = descriptor_index;
          }
        }
        break;
      case Type::push_descriptors_with_ranges:
        // This comparison is made only when the device has a single list of at least two ranges,
        // and the order of the ranges has to agree as well.
        if (descriptors && device_ranges.size() == 1 && device_ranges[0].size() > 1 &&
            p.descriptor_table.count == device_ranges[0].size() && p.descriptor_table.ranges != nullptr) {
          bool all = true;
          for (std::size_t r = 0; r < device_ranges[0].size() && all; ++r) {
            all = same_range(p.descriptor_table.ranges[r], device_ranges[0][r]);
          }
          if (all) found.descriptor_index = descriptor_index;
        }
        break;
      default:
        break;
    }
  }
  return found;
}

// Finds the first range that ends at push_end, is long enough for the block and names at least one
// injection stage. One shared stage suffices because a new range may have been given just part of
// them. On -1 the offset is left unwritten.
std::int32_t FindVulkanConstants(std::span<const pipeline_layout_param> params, std::uint32_t push_end,
                                 std::uint32_t injection_count, std::uint32_t injection_stages,
                                 std::uint32_t* offset) {
  for (std::size_t i = 0; i < params.size(); ++i) {
    const pipeline_layout_param& p = params[i];
    if (p.type != Type::push_constants) continue;
    const auto& c = p.push_constants;
    if (RangeEnd(c) != push_end || c.count < injection_count || (c.visibility & injection_stages) == 0) continue;
    // The block ends the range.
    if (offset != nullptr) *offset = c.count > injection_count ? RangeEnd(c) - injection_count : c.binding;
    return static_cast<std::int32_t>(i);
  }
  return -1;
}

}  // namespace mods::layout_plan
