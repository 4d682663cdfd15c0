// Pipeline-layout descriptions as a game may hand them to the host: random
// parameter lists of every type (and unknown ones), range and descriptor
// counts of 0 and 0xFFFFFFFF, null range pointers with a count of 0, root
// signatures past 64 values, on every back end, with and without the views of
// custom shaders. They go through the injection arithmetic of layout creation
// and initialisation and through the registry's deep copy.
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <vector>

#include "fuzz_input.hpp"
#include "host/types.hpp"
#include "mods/descriptor_plan.hpp"
#include "mods/layout_plan.hpp"
#include "utils/pipeline_layout/layout_description.hpp"

namespace {

namespace lp = mods::layout_plan;
namespace dp = mods::descriptor_plan;
namespace ld = utils::layout_description;
using host::pipeline_layout_param;
using Type = host::pipeline_layout_param_type;

// The entry point picks from this with a byte modulo 6, so the modulus has to follow the array's
// length.
constexpr host::device_api kApis[] = {host::device_api::d3d9,  host::device_api::d3d10, host::device_api::d3d11,
                                      host::device_api::d3d12, host::device_api::opengl, host::device_api::vulkan};

// What the parameters point at; lives as long as the case.
struct Storage {
  // Parameters hold raw pointers to the inner vectors' elements. A deque leaves its existing
  // elements in place on emplace_back, so what earlier parameters point at stays put while later
  // ones are built.
  std::deque<std::vector<host::descriptor_range>> ranges;
  std::deque<std::vector<host::descriptor_range_with_static_samplers>> sampler_ranges;
  // Sized once when created and never grown afterwards, because the ranges above keep pointers to
  // the first element.
  std::deque<std::vector<host::sampler_desc>> samplers;
};

// The reads run in a fixed order, one field after another. Reordering them changes what a saved
// fuzz input means.
host::descriptor_range Range(fuzz::Input& in) {
  host::descriptor_range r;
  r.binding = in.Count();
  r.dx_register_index = in.Count();
  r.dx_register_space = in.Count();
  r.count = in.Count();
  r.visibility = in.U32();
  r.array_size = in.Count();
  r.type = static_cast<host::descriptor_type>(in.Byte() % 12);
  return r;
}

// The returned parameter may point into storage, so storage has to outlive it and whatever is
// planned from it.
pipeline_layout_param Param(fuzz::Input& in, Storage& storage) {
  pipeline_layout_param p;
  p.type = static_cast<Type>(in.Byte() % 8);  // 6 and 7 are no type the host knows
  // Read ahead of the switch, so it uses up a byte even for types that have no list of ranges.
  const std::uint32_t range_count = in.Byte() % 5;
  switch (p.type) {
    case Type::push_constants:
    default:
      p.push_constants.binding = in.Count();
      p.push_constants.dx_register_index = in.Count();
      // Half of all requests use injection space 50 too, so parameters already sitting in that
      // space come up often instead of by rare chance.
      p.push_constants.dx_register_space = in.Bool() ? 50 : in.Count();
      // The small form gives 0 to 69, which falls on both sides of the 64-value limit.
      p.push_constants.count = in.Bool() ? in.Byte() % 70 : in.Count();
      p.push_constants.visibility = in.U32();
      break;
    case Type::push_descriptors:
      p.push_descriptors = Range(in);
      break;
    case Type::descriptor_table:
    case Type::push_descriptors_with_ranges: {
      auto& list = storage.ranges.emplace_back();
      for (std::uint32_t i = 0; i < range_count; ++i) list.push_back(Range(in));
      p.descriptor_table.count = range_count;
      // The pointer is taken after the loop, as push_back may move the elements. With no ranges it
      // is either null or an empty vector's data(); with ranges it is never null.
      p.descriptor_table.ranges = range_count != 0 || in.Bool() ? list.data() : nullptr;
      break;
    }
    case Type::descriptor_table_with_static_samplers:
    case Type::push_descriptors_with_static_samplers: {
      auto& list = storage.sampler_ranges.emplace_back();
      for (std::uint32_t i = 0; i < range_count; ++i) {
        host::descriptor_range_with_static_samplers r;
        // Assigns the shared base fields alone; the sampler pointer is left to the branches below.
        static_cast<host::descriptor_range&>(r) = Range(in);
        // Samplers for as many descriptors as the range counts, or none.
        if (in.Bool() && r.count != 0 && r.count <= 64) {
          // One sampler per descriptor, since a copy has to read r.count of them from the pointer.
          // The limit of 64 keeps the allocation small.
          auto& samplers = storage.samplers.emplace_back(r.count);
          for (auto& s : samplers) s.filter = static_cast<host::filter_mode>(in.U32());
          r.static_samplers = samplers.data();
        } else if (r.count == 0xffffffff && in.Bool()) {
          // An unbounded range with samplers: nothing can say how many.
          r.static_samplers = storage.samplers.emplace_back(1).data();
        }
        list.push_back(r);
      }
      p.descriptor_table_with_static_samplers.count = range_count;
      p.descriptor_table_with_static_samplers.ranges = range_count != 0 || in.Bool() ? list.data() : nullptr;
      break;
    }
  }
  return p;
}

// The registry's copy must own everything it points at and keep the values.
void CheckCopy(std::span<const pipeline_layout_param> params) {
  const auto copy = ld::Copy<std::allocator>(static_cast<std::uint32_t>(params.size()), params.data());
  FUZZ_CHECK(copy.params.size() == params.size());
  // Both lists run parallel to params, one slot per parameter, including parameters that have no
  // ranges at all.
  FUZZ_CHECK(copy.table_ranges.size() == params.size() && copy.static_samplers.size() == params.size());
  for (std::size_t i = 0; i < params.size(); ++i) {
    const pipeline_layout_param& given = params[i];
    const pipeline_layout_param& kept = copy.params[i];
    FUZZ_CHECK(kept.type == given.type);
    switch (given.type) {
      case Type::descriptor_table:
      case Type::push_descriptors_with_ranges:
        FUZZ_CHECK(kept.descriptor_table.count == given.descriptor_table.count);
        // The kept pointer must be the copy's own array in the same slot. For a count of 0 it must
        // be null, even when the game passed a pointer.
        FUZZ_CHECK(kept.descriptor_table.ranges == (given.descriptor_table.count != 0 ? copy.table_ranges[i].data()
                                                                                      : nullptr));
        for (std::uint32_t r = 0; r < kept.descriptor_table.count; ++r) {
          FUZZ_CHECK(kept.descriptor_table.ranges[r].count == given.descriptor_table.ranges[r].count);
        }
        break;
      case Type::descriptor_table_with_static_samplers:
      case Type::push_descriptors_with_static_samplers: {
        const auto& t = kept.descriptor_table_with_static_samplers;
        FUZZ_CHECK(t.count == given.descriptor_table_with_static_samplers.count);
        for (std::uint32_t r = 0; r < t.count; ++r) {
          const auto* samplers = t.ranges[r].static_samplers;
          // A null here is accepted even if the game gave samplers, since an unbounded range has
          // no length to copy.
          if (samplers == nullptr) continue;
          const auto& own = copy.static_samplers[i];
          // The whole run of samplers has to lie inside this parameter's own list. A range
          // counting 0xFFFFFFFF can't pass with its pointer kept, so the copy has to drop it.
          FUZZ_CHECK(samplers >= own.data() && samplers + t.ranges[r].count <= own.data() + own.size());
          FUZZ_CHECK(samplers[0].filter == given.descriptor_table_with_static_samplers.ranges[r].static_samplers[0].filter);
        }
        break;
      }
      default:
        break;
    }
  }
  // The host's "wrong count" comes with or without an array: nothing is read.
  FUZZ_CHECK(ld::Copy<std::allocator>(0xffffffff, params.data()).params.empty());
  FUZZ_CHECK(ld::Copy<std::allocator>(7, nullptr).params.empty());
}

// small_counts is false once any push-constant parameter of the game counts more than 64 values;
// the budget check is then skipped.
void CheckPlan(const lp::Request& request, std::span<const pipeline_layout_param> params, bool small_counts) {
  lp::Plan plan = lp::PlanInjection(request, params);
  if (plan.outcome != lp::Outcome::extended) return;
  // An extended range adds no parameter of its own, so it is not part of this sum.
  const std::size_t added = plan.descriptor_params_added + (plan.constants_added ? 1 : 0);
  FUZZ_CHECK(plan.params.size() == params.size() + added);
  // Fewer constants than requested are accepted, more are not.
  FUZZ_CHECK(plan.constant_count <= request.injection_count);
  if (plan.constants_added) {
    // The sign is tested before the cast, as a negative index would turn into a huge unsigned one.
    FUZZ_CHECK(plan.constants_index >= 0 && static_cast<std::size_t>(plan.constants_index) < plan.params.size());
    FUZZ_CHECK(plan.params[static_cast<std::size_t>(plan.constants_index)].type == Type::push_constants);
  }
  // A Direct3D 12 root signature the game could create stays within 64 values.
  if (request.api == host::device_api::d3d12 && request.mode == lp::Mode::create && small_counts &&
      plan.scan.root_dwords <= lp::kRootBudget && (plan.constants_added || plan.range_extended)) {
    // With a budget of 64, 50 values in use, 13 constants and a descriptor cost of 1 make exactly
    // 64 and pass; a cost of 2 fails.
    FUZZ_CHECK(plan.scan.root_dwords + plan.descriptor_cost + plan.constant_count <= lp::kRootBudget);
  }
  (void)lp::DescribeExtension(request, plan, plan.params.data());
  // Searches the extended list, as initialisation would see it after creation.
  const lp::Found found = lp::FindInjection(request.api, request.constants_wanted, request.injection_space,
                                            request.device_ranges, request.device_params, plan.params);
  std::uint32_t offset = 0;
  (void)lp::FindVulkanConstants(plan.params, found.vulkan_push_end, request.injection_count,
                                request.vulkan_injection_stages, &offset);
  CheckCopy(plan.params);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  Storage storage;
  const host::device_api api = kApis[in.Byte() % 6];

  // The views of the custom shaders, as a game mod configures them.
  std::vector<dp::BindingKey> bindings(in.Byte() % 4);
  // Small moduli make equal and neighbouring bindings common. The braces evaluate left to right,
  // so the three bytes are read in a fixed order.
  for (auto& b : bindings) b = {in.Byte() % 12u, in.Byte() % 16u, in.Byte() % 4u};
  dp::Description device;
  (void)dp::Build(api, bindings, device);

  // Up to 79 parameters, so a root signature can pass 64 values even if each one costs a single
  // value.
  const std::size_t count = in.Byte() % 80;
  std::vector<pipeline_layout_param> params;
  params.reserve(count);
  bool small_counts = true;
  for (std::size_t i = 0; i < count; ++i) {
    params.push_back(Param(in, storage));
    if (params.back().type == Type::push_constants && params.back().push_constants.count > 64) small_counts = false;
  }

  for (const lp::ScanMode mode : {lp::ScanMode::create, lp::ScanMode::init}) {
    (void)lp::ScanParams({api, 50, in.U32(), mode}, params);
  }
  for (const auto& p : params) (void)lp::RootCost(api, p);

  lp::Request request;
  request.api = api;
  request.injection_register = in.Bool() ? -1 : static_cast<std::int32_t>(in.Byte() % 20);
  request.injection_space = in.Bool() ? 50 : in.Byte();
  request.injection_count = in.Bool() ? 13 : in.Byte() % 80;
  request.constants_wanted = in.Bool();
  request.inject_beside_push_constants = in.Bool();
  request.allow_partial_injection = in.Bool();
  // Covers 0 to 8; the zero matters to any arithmetic that rounds to the alignment.
  request.vulkan_push_constant_alignment = in.Byte() % 9;
  request.vulkan_injection_stages = in.Bool() ? 0x30 : in.U32();
  request.device_ranges = device.ranges;
  request.device_params = device.params;
  // Both modes plan from the same request and parameters, though the budget is checked for create
  // alone.
  for (const lp::Mode mode : {lp::Mode::create, lp::Mode::clone}) {
    request.mode = mode;
    CheckPlan(request, params, small_counts);
  }
  // CheckPlan returns before its own copy check unless the layout was extended, so the game's list
  // is checked here in any case.
  CheckCopy(params);
  return 0;
}
