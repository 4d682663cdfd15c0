/*
 * Checks the planning that adds a block of constants, and optionally extra descriptors, to a
 * game's pipeline layout. ScanParams reads the existing parameters, RootCost and RebuiltRootCost
 * price them, and PlanInjection combines the scan with a Request into an Outcome and a new
 * parameter list. FindInjection and FindVulkanConstants go the other way and locate the additions
 * in a layout that already holds them. Direct3D 12 is bound by a budget of 64 root values, whereas
 * Vulkan is bound by how push constant ranges overlap. The layouts are built in memory, and plans
 * may point into them, so they must outlive the plan.
 */
#include "mods/layout_plan.hpp"

#include <gtest/gtest.h>

#include <string>

#include "host/type_helpers.hpp"
#include "tests/native/shader_mod/params.hpp"

namespace {

using namespace mods::layout_plan;
using host::descriptor_type;
using host::device_api;
using test_params::Layout;
using test_params::Range;
using Type = host::pipeline_layout_param_type;

// This game's request: 13 values at b13, space 50, on Direct3D 12.
Request GameRequest(device_api api = device_api::d3d12) {
  // The tests start from this request and change single fields, so a changed value here shifts the
  // expected numbers throughout, such as the cost of 13.
  Request r;
  r.api = api;
  r.injection_register = 13;
  r.injection_space = 50;
  r.injection_count = 13;
  r.constants_wanted = true;
  // With this off, a layout that already has push constants is refused in the default mode; the
  // refusal tests switch it.
  r.inject_beside_push_constants = true;
  // The mask joins the fragment stage, 0x10, and the compute stage, 0x20.
  r.vulkan_injection_stages = 0x30;
  return r;
}

TEST(RootCost, FollowsTheTablePerBackEnd) {
  struct Case {
    const char* name;
    Layout layout;
    std::uint32_t d3d12, d3d11, d3d10, vulkan;
  };
  const auto root_uav = Range(descriptor_type::buffer_unordered_access_view, 0, 0, 1);
  const auto srv = Range(descriptor_type::texture_shader_resource_view, 0, 0, 1);
  // On Direct3D 12 a table costs 1, each constant 1 and a root descriptor 2. A pushed descriptor
  // that cannot be a root descriptor, such as a texture or one at binding 1, is priced as a table.
  // Static samplers cost nothing, as they take no root parameter.
  Case cases[] = {
      {"table", Layout().Table({srv}), 1, 0, 0, 0},
      {"empty table", Layout().Table({Range(descriptor_type::sampler, 0, 0, 0)}), 0, 0, 0, 0},
      {"push constants", Layout().Constants(0, 0, 7), 7, 7, 7, 0},
      {"root descriptor", Layout().Push(root_uav), 2, 2, 0, 0},
      {"push descriptor at binding 1", Layout().Push(Range(descriptor_type::constant_buffer, 0, 0, 1, 1)), 1, 2, 0, 0},
      {"push texture", Layout().Push(srv), 1, 2, 0, 0},
      {"push of nothing", Layout().Push(Range(descriptor_type::constant_buffer, 0, 0, 0)), 0, 2, 0, 0},
      {"push with ranges", Layout().Table({srv, srv}, Type::push_descriptors_with_ranges), 0, 0, 0, 0},
      {"static sampler table", Layout().SamplerTable(Type::descriptor_table_with_static_samplers,
                                                     {Range(descriptor_type::sampler, 0, 0, 1)}, true),
       0, 1, 0, 0},
      {"sampler table without samplers", Layout().SamplerTable(Type::descriptor_table_with_static_samplers,
                                                               {Range(descriptor_type::sampler, 0, 0, 1)}, false),
       1, 1, 0, 0},
      {"static samplers pushed", Layout().SamplerTable(Type::push_descriptors_with_static_samplers,
                                                       {Range(descriptor_type::sampler, 0, 0, 1)}, true),
       0, 0, 0, 0},
      {"root descriptor pushed with samplers type", Layout().SamplerTable(Type::push_descriptors_with_static_samplers,
                                                                          {root_uav}, false),
       2, 2, 0, 0},
      {"two ranges pushed", Layout().SamplerTable(Type::push_descriptors_with_static_samplers, {srv, srv}, false), 1, 2,
       0, 0},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto& p = c.layout.Params().front();
    EXPECT_EQ(RootCost(device_api::d3d12, p), c.d3d12);
    EXPECT_EQ(RootCost(device_api::d3d11, p), c.d3d11);
    // Direct3D 9 shares the Direct3D 11 column, and OpenGL below shares the Direct3D 10 one.
    EXPECT_EQ(RootCost(device_api::d3d9, p), c.d3d11);
    EXPECT_EQ(RootCost(device_api::d3d10, p), c.d3d10);
    EXPECT_EQ(RootCost(device_api::opengl, p), c.d3d10);
    EXPECT_EQ(RootCost(device_api::vulkan, p), c.vulkan);
  }
}

TEST(Scan, NextFreeRegisterCountsConstantBuffersOfTheInjectionSpace) {
  struct Case {
    const char* name;
    Layout layout;
    std::uint64_t next_free;
  };
  // The result is the largest register plus count in the injection space, or 0 when nothing there
  // counts. Register 13 with one buffer gives 14. Push constants add their number of values, so 3
  // + 4 gives 7. Space 0 is ignored because the scan asks for space 50.
  Case cases[] = {
      {"none", Layout().Tables(3), 0},
      {"cbv range in space 50", Layout().Table({Range(descriptor_type::constant_buffer, 13, 50, 1)}), 14},
      {"cbv range in space 0", Layout().Table({Range(descriptor_type::constant_buffer, 13, 0, 1)}), 0},
      {"push constants in space 50", Layout().Constants(3, 50, 4), 7},
      {"inline cbv", Layout().Push(Range(descriptor_type::constant_buffer, 5, 50, 2)), 7},
      {"ranges of push descriptors with ranges are not looked at",
       Layout().Table({Range(descriptor_type::constant_buffer, 20, 50, 1)}, Type::push_descriptors_with_ranges), 0},
      {"largest wins", Layout().Table({Range(descriptor_type::constant_buffer, 2, 50, 1), Range(descriptor_type::constant_buffer, 8, 50, 2)}), 10},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fields are the back end, the injection space, the Vulkan stages and the mode; no stages
    // are needed here.
    EXPECT_EQ(ScanParams({device_api::d3d12, 50, 0, ScanMode::create}, c.layout.Params()).next_free_register,
              c.next_free);
  }
}

TEST(Scan, RegistersAndInsertionPointOnlyOnD3DAtCreationButEverywhereAtInit) {
  Layout layout;
  layout.Table({Range(descriptor_type::constant_buffer, 0, 0, 3)});
  // These samplers at index 1 are the insertion point the scan should report: new parameters go in
  // front of them.
  layout.SamplerTable(Type::push_descriptors_with_static_samplers, {Range(descriptor_type::sampler, 0, 0, 1)}, true);
  for (device_api api : {device_api::d3d9, device_api::d3d10, device_api::d3d11, device_api::d3d12,
                         device_api::opengl, device_api::vulkan}) {
    SCOPED_TRACE(host::DeviceApiName(api));
    // Direct3D 10 is left out on purpose of the comparison: at creation it behaves like OpenGL and
    // Vulkan and reports neither a register nor an insertion point.
    const bool d3d = api == device_api::d3d9 || api == device_api::d3d11 || api == device_api::d3d12;
    const Scan create = ScanParams({api, 0, 0, ScanMode::create}, layout.Params());
    EXPECT_EQ(create.next_free_register, d3d ? 3u : 0u);
    EXPECT_EQ(create.insertion_point, d3d ? 1 : -1);
    const Scan init = ScanParams({api, 0, 0, ScanMode::init}, layout.Params());
    // At init the back end makes no difference to these two fields: the buffers at registers 0 to
    // 2 make 3 the next free one everywhere.
    EXPECT_EQ(init.next_free_register, 3u);
    EXPECT_EQ(init.insertion_point, 1);
    // The table costs 1 and the static samplers 0 on Direct3D 12; on the other back ends both are
    // free.
    EXPECT_EQ(init.root_dwords, api == device_api::d3d12 ? 1u : 0u);
  }
}

TEST(Scan, VulkanPushConstantSpaceAndFullCover) {
  Layout layout;
  layout.Constants(0, 0, 4, 0x10).Constants(0, 0, 12, 0x30).Constants(0, 0, 14, 0x20);
  Scan s = ScanParams({device_api::vulkan, 0, 0x30, ScanMode::create}, layout.Params());
  // The ranges all start at 0, so the space ends with the longest, at 14. Full cover is index 1,
  // the one range with both 0x10 and 0x20, although the range after it is longer.
  EXPECT_EQ(s.vulkan_push_end, 14u);
  EXPECT_EQ(s.full_cover, 1);
  // Ranges one after another: the space ends after the last one's values.
  Layout placed;
  placed.Constants(0, 0, 16, 0x1).Constants(0, 0, 4, 0x10, 16).Constants(0, 0, 2, 0x20, 6);
  s = ScanParams({device_api::vulkan, 0, 0x30, ScanMode::create}, placed.Params());
  // The ends are 16, 16 + 4 = 20 and 6 + 2 = 8. The largest end counts, not that of the range
  // listed last.
  EXPECT_EQ(s.vulkan_push_end, 20u);
  Layout partial;
  partial.Constants(0, 0, 4, 0x10).Constants(0, 0, 8, 0x1);
  s = ScanParams({device_api::vulkan, 0, 0x30, ScanMode::create}, partial.Params());
  EXPECT_EQ(s.full_cover, -1);
  // 0x30 without the covered 0x10 leaves 0x20; the range for 0x1 has no wanted stage and covers
  // nothing.
  EXPECT_EQ(s.uncovered_stages, 0x20u);
}

TEST(PlanInjection, GameRootSignatures) {
  struct Case {
    const char* name;
    Layout layout;
    std::int64_t constants_index;
    std::size_t new_count;
  };
  // 5 tables, one sampler parameter and 14 tables make 20 parameters, the same number as in the
  // plain case, so the two differ just in where the block goes.
  Layout with_samplers;
  with_samplers.Tables(5);
  with_samplers.SamplerTable(Type::push_descriptors_with_static_samplers, {Range(descriptor_type::sampler, 0, 0, 1)}, true);
  with_samplers.Tables(14);
  Case cases[] = {
      {"20 parameters: at the end", Layout().Tables(20), 20, 21},
      {"static samplers at 5: before them", std::move(with_samplers), 5, 21},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Plan plan = PlanInjection(GameRequest(), c.layout.Params());
    ASSERT_EQ(plan.outcome, Outcome::extended);
    ASSERT_EQ(plan.params.size(), c.new_count);
    EXPECT_EQ(plan.constants_index, c.constants_index);
    const auto& p = plan.params[static_cast<std::size_t>(c.constants_index)];
    EXPECT_EQ(p.type, Type::push_constants);
    EXPECT_EQ(p.push_constants.dx_register_index, 13u);
    EXPECT_EQ(p.push_constants.dx_register_space, 50u);
    EXPECT_EQ(p.push_constants.count, 13u);
    EXPECT_EQ(p.push_constants.visibility, host::shader_stage::all);
    // The game's parameters keep their order around the insertion.
    for (std::size_t i = 0; i < c.layout.Params().size(); ++i) {
      // Parameters before the block keep their index and later ones move up by one. Anything that
      // refers to root indices of the old layout has to apply the same shift.
      const std::size_t to = static_cast<std::int64_t>(i) < c.constants_index ? i : i + 1;
      EXPECT_EQ(plan.params[to].type, c.layout.Params()[i].type);
    }
  }
}

TEST(PlanInjection, GameLogLine) {
  Layout layout;
  layout.Tables(20);
  const Plan plan = PlanInjection(GameRequest(), layout.Params());
  // The address is just a number to print, shown in decimal; nothing lies behind it. The root size
  // goes from 20 tables at 1 each to 20 + 13 = 33.
  EXPECT_EQ(DescribeExtension(GameRequest(), plan, reinterpret_cast<const void*>(1234)),
            "will insert cbuffer 13 at root_index 20 with slot count 13 creating new size of 21, root_dwords: 20 => 33, "
            "constant_injection_cost: 13, descriptor_injection_cost: 0, newParams: 1234 )");
}

TEST(PlanInjection, RootBudget) {
  struct Case {
    const char* name;
    std::uint32_t used;
    bool partial;
    Outcome outcome;
    std::uint32_t budget, count;
  };
  // The budget is what remains of 64: 60 used leaves 4, and 51 used leaves exactly 13. Used sizes
  // above 64 must give 0, not a wrapped number, hence the case with 70.
  const Case cases[] = {
      {"60 used: cut to 4", 60, true, Outcome::extended, 4, 4},
      {"60 used, no partial injection", 60, false, Outcome::oversized, 4, 4},
      {"51 used: fits exactly", 51, true, Outcome::extended, 13, 13},
      {"64 used", 64, true, Outcome::no_budget, 0, 0},
      {"70 used", 70, true, Outcome::no_budget, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Layout layout;
    // The tables cost 20, so the constants make up the rest: for 60 used there are 40 of them.
    // These 21 parameters put the block at index 21.
    layout.Tables(20).Constants(0, 0, c.used - 20);
    Request request = GameRequest();
    request.allow_partial_injection = c.partial;
    const Plan plan = PlanInjection(request, layout.Params());
    EXPECT_EQ(plan.outcome, c.outcome);
    EXPECT_EQ(plan.scan.root_dwords, c.used);
    EXPECT_EQ(plan.budget, c.budget);
    EXPECT_EQ(plan.constant_count, c.count);
    // The flag means that some but not all values fit. It is set even when a cut block was
    // accepted, and stays clear when nothing fits, as the outcome already says so.
    EXPECT_EQ(plan.oversized, c.budget < 13 && c.budget != 0);
    if (plan.outcome == Outcome::extended) {
      EXPECT_EQ(plan.params[21].push_constants.count, c.count);
    }
  }
}

// The host's rebuild fills each gap below a later root parameter with a
// root constant: the budget pays for it.
TEST(RebuiltRootCost, CountsFilledGaps) {
  const auto srv = Range(descriptor_type::texture_shader_resource_view, 0, 0, 1);
  const auto empty = Range(descriptor_type::texture_shader_resource_view, 0, 0, 0);
  const auto sampler = Range(descriptor_type::sampler, 0, 0, 1);
  struct Case {
    const char* name;
    Layout layout;
    std::uint32_t cost;
  };
  // A parameter that becomes no root parameter costs 1 if a real one follows it and nothing if it
  // is last. Static samplers before 3 constants cost 1 + 3 = 4, after them just 3. Constants with
  // a count of 0 still count as a real parameter, so the empty table before them is a gap that
  // costs 1.
  Case cases[] = {
      {"tables", Layout().Tables(3), 3},
      {"a trailing empty table is dropped", Layout().Tables(2).Table({empty}), 2},
      {"an empty table below a table", Layout().Table({empty}).Table({srv}), 2},
      {"static samplers below constants",
       Layout().SamplerTable(Type::push_descriptors_with_static_samplers, {sampler}, true).Constants(0, 0, 3), 4},
      {"constants before trailing static samplers",
       Layout().Constants(0, 0, 3).SamplerTable(Type::push_descriptors_with_static_samplers, {sampler}, true), 3},
      {"push descriptors with ranges are a table", Layout().Table({srv, srv}, Type::push_descriptors_with_ranges), 1},
      {"empty constants still make a root parameter", Layout().Table({empty}).Constants(0, 0, 0), 1},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RebuiltRootCost(c.layout.Params()), c.cost);
  }
}

TEST(PlanInjection, BudgetCountsTheRebuild) {
  const auto empty = Range(descriptor_type::texture_shader_resource_view, 0, 0, 0);
  const auto sampler = Range(descriptor_type::sampler, 0, 0, 1);
  // 60 values, then an empty table: the block after it makes it a gap.
  Layout gapped;
  // The game uses 20 + 40 = 60. The empty table is free while it is last, but the block behind it
  // at index 22 turns it into a gap costing 1, which leaves 64 - 61 = 3 values.
  gapped.Tables(20).Constants(0, 0, 40).Table({empty});
  Plan plan = PlanInjection(GameRequest(), gapped.Params());
  EXPECT_EQ(plan.outcome, Outcome::extended);
  EXPECT_EQ(plan.budget, 3u);
  EXPECT_EQ(plan.constants_index, 22);
  // 20 + 40 + 1 + 3 fills the limit exactly; a budget of 4 would have made a layout of 65.
  EXPECT_EQ(RebuiltRootCost(plan.params), 64u);
  // Static samplers last: the block goes before them and keeps all 4 values.
  Layout sampled;
  sampled.Tables(20).Constants(0, 0, 40).SamplerTable(Type::push_descriptors_with_static_samplers, {sampler}, true);
  plan = PlanInjection(GameRequest(), sampled.Params());
  EXPECT_EQ(plan.budget, 4u);
  // The block takes the samplers' old index 21 and pushes them to 22, where they are still last
  // and cost nothing.
  EXPECT_EQ(plan.constants_index, 21);
  EXPECT_EQ(plan.params[21].push_constants.binding, 0u);
  EXPECT_EQ(plan.params[22].type, Type::push_descriptors_with_static_samplers);
  EXPECT_EQ(RebuiltRootCost(plan.params), 64u);
}

TEST(PlanInjection, Refusals) {
  struct Case {
    const char* name;
    Layout layout;
    bool beside;
    bool constants;
    Outcome outcome;
  };
  // The block wants register 13, so buffers in its space may end at 13 but not beyond: 12 + 2 = 14
  // is refused and 12 + 1 = 13 passes. With no constants wanted and no device descriptors there is
  // no reason to build a new layout, hence unchanged.
  Case cases[] = {
      {"cbv in space 50 reaching 14", Layout().Tables(19).Table({Range(descriptor_type::constant_buffer, 12, 50, 2)}),
       true, true, Outcome::index_mismatch},
      {"cbv in space 50 ending at 13 is fine", Layout().Tables(19).Table({Range(descriptor_type::constant_buffer, 12, 50, 1)}),
       true, true, Outcome::extended},
      {"push constants without inject beside", Layout().Tables(19).Constants(0, 0, 2), false, true,
       Outcome::existing_push_constants},
      {"nothing to add", Layout().Tables(20), true, false, Outcome::unchanged},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Request request = GameRequest();
    request.inject_beside_push_constants = c.beside;
    request.constants_wanted = c.constants;
    EXPECT_EQ(PlanInjection(request, c.layout.Params()).outcome, c.outcome);
  }
}

TEST(PlanInjection, CloneSkipsChecksAndEndsWhenOversized) {
  Layout taken;
  // Both obstacles would stop the default mode: the buffers reach 13 + 2 = 15, past register 13,
  // and push constants exist while injecting beside them is off.
  taken.Tables(3).Table({Range(descriptor_type::constant_buffer, 13, 50, 2)}).Constants(0, 0, 1);
  Request request = GameRequest();
  request.mode = Mode::clone;
  request.inject_beside_push_constants = false;
  Plan plan = PlanInjection(request, taken.Params());
  EXPECT_EQ(plan.outcome, Outcome::extended);
  // The block keeps the requested register, and is not moved to the next free one, 15.
  EXPECT_EQ(plan.cbv_index, 13u);

  Layout full;
  // 64 - 60 leaves room for 4 values. The default mode would accept a cut block here, but a clone
  // ends as oversized.
  full.Constants(0, 0, 60);
  plan = PlanInjection(request, full.Params());
  EXPECT_EQ(plan.outcome, Outcome::oversized);
  EXPECT_EQ(plan.budget, 4u);

  // The default mode answers unchanged in this situation; a clone must still deliver a parameter
  // list.
  request.constants_wanted = false;
  plan = PlanInjection(request, full.Params());
  EXPECT_EQ(plan.outcome, Outcome::extended) << "a clone with nothing to add is a copy";
  EXPECT_EQ(plan.params.size(), 1u);

  // Other back ends take the whole block.
  request = GameRequest(device_api::vulkan);
  request.mode = Mode::clone;
  // Needed because the layout below already has push constants, which are refused on Vulkan
  // without this promise.
  request.vulkan_keeps_range_offsets = true;
  Layout big;
  // The same 60 values that left room for 4 on Direct3D 12 take nothing from the block here, as
  // the root limit does not apply to Vulkan.
  big.Constants(0, 0, 60, 0x1);
  plan = PlanInjection(request, big.Params());
  EXPECT_EQ(plan.outcome, Outcome::extended);
  EXPECT_EQ(plan.constant_count, 13u);
}

TEST(PlanInjection, VulkanConstants) {
  struct Case {
    const char* name;
    Layout layout;
    std::uint32_t alignment;
    bool extended_range;
    std::int64_t index;
    std::uint32_t offset, count, visibility;
  };
  // The block goes at the aligned end of the push-constant space: the range
  // that holds the pixel stage grows from its own first value to the
  // block's end, else a new range for the stages no range has starts there.
  Case cases[] = {
      {"no push constants: a new range", Layout().Tables(2), 4, false, 2, 0, 13, 0x30},
      {"full cover: the range grows", Layout().Tables(1).Constants(0, 0, 6, 0x31), 4, true, 1, 8, 21, 0x31},
      {"no alignment", Layout().Constants(0, 0, 6, 0x31), 0, true, 0, 6, 19, 0x31},
      {"a fragment range grows, not a new one for compute alone", Layout().Constants(0, 0, 6, 0x10), 4, true, 0, 8,
       21, 0x10},
      {"vertex 0-15, fragment 16-19: the fragment range grows past value 19",
       Layout().Constants(0, 0, 16, 0x1).Constants(0, 0, 4, 0x10, 16), 4, true, 1, 20, 17, 0x10},
      {"no range for the fragment stage: a new one for fragment and compute",
       Layout().Constants(0, 0, 6, 0x1), 4, false, 1, 8, 13, 0x30},
      {"a covering range after another grows from its own start",
       Layout().Constants(0, 0, 6, 0x1).Constants(0, 0, 1, 0x30, 6), 4, true, 1, 8, 15, 0x30},
  };
  // With alignment 4, six values end at 6 and the block starts at 8. A range from 0 then grows to
  // 8 + 13 = 21 values, and one that starts at 6 grows to 21 - 6 = 15. After vertex 0-15 and
  // fragment 16-19 the block starts at 20 and ends at 33, so the fragment range has 33 - 16 = 17.
  // An alignment of 0 means none, so the block starts right at 6.
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Request request = GameRequest(device_api::vulkan);
    request.vulkan_push_constant_alignment = c.alignment;
    request.vulkan_keeps_range_offsets = true;
    const Plan plan = PlanInjection(request, c.layout.Params());
    ASSERT_EQ(plan.outcome, Outcome::extended);
    EXPECT_EQ(plan.range_extended, c.extended_range);
    EXPECT_EQ(plan.constants_index, c.index);
    EXPECT_EQ(plan.vulkan_offset, c.offset);
    const auto& p = plan.params[static_cast<std::size_t>(c.index)].push_constants;
    EXPECT_EQ(p.count, c.count);
    // A grown range keeps its stages. One that holds just the fragment stage stays 0x10, so
    // compute does not see the block there.
    EXPECT_EQ(p.visibility, c.visibility);
    // The end is the range's start plus its count, so any gap made by the alignment lies inside a
    // grown range.
    EXPECT_EQ(RangeEnd(p), c.offset + 13) << "the range ends with the block";
    // A new range starts with the block itself, while a grown one keeps its old start, so the
    // check does not fit it.
    if (!c.extended_range) {
      EXPECT_EQ(p.binding, c.offset);
    }
    // The game's own ranges keep their place and size.
    for (std::size_t i = 0; i < c.layout.Params().size(); ++i) {
      const auto& own = c.layout.Params()[i];
      // Plan and game indices can be compared directly because a new range is added behind the
      // game's parameters and shifts none of them.
      if (own.type != Type::push_constants || static_cast<std::int64_t>(i) == c.index) continue;
      EXPECT_EQ(plan.params[i].push_constants.binding, own.push_constants.binding);
      EXPECT_EQ(plan.params[i].push_constants.count, own.push_constants.count);
    }
  }
}

// Layouts with push constants are rebuilt as described only by hosts that
// keep range offsets, and a range that holds the pixel stage can grow only
// when no other range's values follow its start.
TEST(PlanInjection, VulkanRefusals) {
  struct Case {
    const char* name;
    Layout layout;
    bool keeps_offsets;
    Outcome outcome;
  };
  Case cases[] = {
      {"push constants, hosts not declared", Layout().Tables(1).Constants(0, 0, 4, 0x1), false,
       Outcome::vulkan_offsets_unknown},
      {"no push constants, hosts not declared", Layout().Tables(1), false, Outcome::extended},
      {"fragment 0-3 before vertex 4-19", Layout().Constants(0, 0, 4, 0x10).Constants(0, 0, 16, 0x1, 4), true,
       Outcome::vulkan_stage_unreachable},
      {"fragment 4-7 inside vertex 0-19", Layout().Constants(0, 0, 20, 0x1).Constants(0, 0, 4, 0x10, 4), true,
       Outcome::vulkan_stage_unreachable},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Request request = GameRequest(device_api::vulkan);
    // Without push constants there are no offsets to lose, so that layout is extended even when
    // this is false.
    request.vulkan_keeps_range_offsets = c.keeps_offsets;
    // To reach a block behind value 19, fragment 0-3 would have to grow through vertex values
    // 4-19. In the other case the range starts at 4, inside vertex 0-19, and would run through the
    // rest of it. Both are refused instead of making the ranges overlap further.
    EXPECT_EQ(PlanInjection(request, c.layout.Params()).outcome, c.outcome);
  }
}

TEST(MergeVulkanSets, MergesAppendsAndAbandons) {
  const auto srv = descriptor_type::texture_shader_resource_view;
  const auto cbv = descriptor_type::constant_buffer;
  struct Case {
    const char* name;
    std::vector<host::descriptor_range> layout_set, device_set;
    bool ok;
    std::vector<std::uint32_t> bindings;  // of the merged set, empty: not merged
    std::uint32_t visibility_of_first;
  };
  // A device binding that no layout range holds is appended, and the set is sorted again by
  // binding. One that falls inside a range of the same type adds no range but widens its stages:
  // 0x10 and 0x20 give 0x30. A type mismatch still counts as success and leaves that set as it
  // was, whereas a device range with a count of 2 makes the whole merge fail.
  const Case cases[] = {
      {"appended and sorted", {Range(srv, 0, 0, 1, 3, 0x10)}, {Range(srv, 1, 0, 1, 1, 0x20)}, true, {1, 3}, 0x20},
      {"covered, same type: visibility grows", {Range(srv, 0, 0, 4, 0, 0x10)}, {Range(srv, 2, 0, 1, 2, 0x20)}, true,
       {0}, 0x30},
      {"unbounded covers everything after it", {Range(srv, 0, 0, 0xffffffff, 1, 0x10)}, {Range(srv, 9, 0, 1, 9, 0x20)},
       true, {1}, 0x30},
      {"covered, other type: the set keeps its ranges", {Range(srv, 0, 0, 4, 0, 0x10)}, {Range(cbv, 2, 0, 1, 2, 0x20)},
       true, {}, 0x10},
      {"count 2 fails", {Range(srv, 0, 0, 1, 0)}, {Range(srv, 1, 0, 2, 1)}, false, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Layout layout;
    // The constants at index 0 are not a descriptor set, so set 0 is the parameter at index 1.
    // Sets are counted by tables, not by parameter index.
    layout.Constants(0, 0, 4).Table(c.layout_set);
    Layout device;
    device.Table(c.device_set);
    std::vector<host::pipeline_layout_param> params = layout.Params();
    // One list per parameter holds the merged ranges. The tables point into it afterwards, so it
    // must live as long as the parameters and must not be resized.
    std::vector<RangeList> ranges(params.size());
    ASSERT_EQ(MergeVulkanSets(device.Params(), params, ranges), c.ok);
    if (!c.ok) continue;
    const auto& table = params[1].descriptor_table;
    if (c.bindings.empty()) {
      // An empty list marks a set that was not merged; its table still points to the layout's own
      // ranges.
      EXPECT_TRUE(ranges[1].empty());
      EXPECT_EQ(table.ranges, layout.Params()[1].descriptor_table.ranges);
      continue;
    }
    ASSERT_EQ(table.ranges, ranges[1].data());
    ASSERT_EQ(table.count, c.bindings.size());
    for (std::size_t i = 0; i < c.bindings.size(); ++i) EXPECT_EQ(table.ranges[i].binding, c.bindings[i]);
    EXPECT_EQ(table.ranges[0].visibility, c.visibility_of_first);
  }
}

TEST(PlanInjection, VulkanDescriptorSetsFromTheFirstMissingSet) {
  Layout device;
  device.Table({Range(descriptor_type::texture_shader_resource_view, 0, 0, 1, 0)})
      .Table({})
      .Table({Range(descriptor_type::constant_buffer, 0, 2, 1, 0)});
  std::vector<RangeList> device_ranges(device.ranges.begin(), device.ranges.end());
  Layout layout;
  // One set at index 0 and a range at index 1 that already covers both wanted stages, so the
  // constants grow it instead of adding a parameter.
  layout.Table({Range(descriptor_type::sampler, 0, 0, 1, 5)}).Constants(0, 0, 4, 0x30);
  Request request = GameRequest(device_api::vulkan);
  request.vulkan_keeps_range_offsets = true;
  request.device_ranges = device_ranges;
  request.device_params = device.Params();
  const Plan plan = PlanInjection(request, layout.Params());
  ASSERT_EQ(plan.outcome, Outcome::extended);
  EXPECT_TRUE(plan.range_extended);
  EXPECT_EQ(plan.first_missing_set, 1u);
  // The device has three sets and the layout one, so sets 1 and 2 are added: 2 + 2 = 4 parameters.
  // Set 1 has to be there although it is empty, or set 2 would be taken for set 1.
  EXPECT_EQ(plan.descriptor_params_added, 2u);
  ASSERT_EQ(plan.params.size(), 4u);
  // The device's binding 0 joins the layout's binding 5.
  EXPECT_EQ(plan.params[0].descriptor_table.count, 2u) << "set 0 merged";
  EXPECT_EQ(plan.params[2].descriptor_table.count, 0u) << "set 1 empty";
  // An added set borrows the device's range list instead of copying it, so the device layout must
  // outlive the plan.
  EXPECT_EQ(plan.params[3].descriptor_table.ranges, device.Params()[2].descriptor_table.ranges);
  // The count of 3 is the number of device sets, not the 2 that were added, and the binding offset
  // of 4 is the end of the game's constants.
  EXPECT_EQ(DescribeExtension(request, plan, nullptr),
            "will insert push constants  at root_index 1 with slot count 13, will insert vulkan descriptor sets from 1 "
            "count 3 creating new size of 4, vulkan_binding_offset: 4, descriptor_sets: 3, newParams: 0 )");
}

TEST(PlanInjection, D3D12DescriptorParameterAndItsCost) {
  Layout device;
  // A single buffer view at binding 0 can be a root descriptor, which costs 2 instead of the 1 of
  // a table.
  device.Push(Range(descriptor_type::buffer_unordered_access_view, 2, 0, 1));
  std::vector<RangeList> device_ranges{{device.Params()[0].push_descriptors}};
  Layout layout;
  layout.Tables(20);
  Request request = GameRequest();
  request.device_ranges = device_ranges;
  request.device_params = device.Params();
  const Plan plan = PlanInjection(request, layout.Params());
  ASSERT_EQ(plan.outcome, Outcome::extended);
  EXPECT_EQ(plan.descriptor_cost, 2u);
  // The descriptor parameter goes right behind the constants, which took index 20.
  EXPECT_EQ(plan.descriptor_index, 21u);
  EXPECT_EQ(plan.params[21].type, Type::push_descriptors);
  // 20 tables, 13 constants and the root descriptor's 2 make 35.
  EXPECT_EQ(DescribeExtension(request, plan, nullptr),
            "will insert cbuffer 13 at root_index 20 with slot count 13, will insert descriptor type "
            "buffer_unordered_access_view at root_index 21 mapped to register 2 space 0 count 1 creating new size of "
            "22, root_dwords: 20 => 35, constant_injection_cost: 13, descriptor_injection_cost: 2, newParams: 0 )");
  // Vulkan has no root cost; Direct3D 11 prices the same parameter at 2.
  EXPECT_EQ(DescriptorCost(device_api::vulkan, device.Params()[0]), 0u);
  EXPECT_EQ(DescriptorCost(device_api::d3d11, device.Params()[0]), 2u);
}

TEST(FindInjection, InExtendedLayouts) {
  Layout layout;
  // The constants at index 2 lie in space 0 and are a decoy: the search must pass them and take
  // index 3, in space 50. The pushed buffer at index 4 matches the device's own parameter.
  layout.Tables(2).Constants(0, 0, 2).Constants(13, 50, 4).Push(Range(descriptor_type::constant_buffer, 13, 50, 1));
  Layout device;
  device.Push(Range(descriptor_type::constant_buffer, 13, 50, 1));
  std::vector<RangeList> device_ranges{{device.Params()[0].push_descriptors}};
  Found f = FindInjection(device_api::d3d12, true, 50, device_ranges, device.Params(), layout.Params());
  EXPECT_EQ(f.injection_index, 3);
  EXPECT_EQ(f.cbv_index, 13);
  EXPECT_EQ(f.descriptor_index, 4);
  // The same layout still holds both, but with the flag off and no device ranges neither is looked
  // for, and both answers are -1.
  f = FindInjection(device_api::d3d12, false, 50, {}, {}, layout.Params());
  EXPECT_EQ(f.injection_index, -1);
  EXPECT_EQ(f.descriptor_index, -1);

  Layout vulkan;
  vulkan.Tables(1).Constants(0, 0, 4, 0x1).Constants(0, 0, 24, 0x30).Tables(1);
  f = FindInjection(device_api::vulkan, true, 0, {}, {}, vulkan.Params());
  EXPECT_EQ(f.vulkan_push_end, 24u);
  std::uint32_t offset = 0;
  // The match has to hold a wanted stage and end where the whole space ends, at 24. The vertex
  // range ends at 4 and drops out.
  EXPECT_EQ(FindVulkanConstants(vulkan.Params(), f.vulkan_push_end, 13, 0x30, &offset), 2);
  // The block is counted back from the end: 24 - 13 = 11.
  EXPECT_EQ(offset, 11u) << "the block sits at the end of a longer range";
  // A block of 25 values cannot fit into a range of 24.
  EXPECT_EQ(FindVulkanConstants(vulkan.Params(), f.vulkan_push_end, 25, 0x30, &offset), -1);
  // The range for stage 0x1 ends at 4, not at the end of the space, so it cannot hold the block.
  EXPECT_EQ(FindVulkanConstants(vulkan.Params(), f.vulkan_push_end, 13, 0x1, &offset), -1);

  // Ranges at their own offsets: the block's range is the one ending the space.
  Layout placed;
  placed.Constants(0, 0, 16, 0x1).Constants(0, 0, 4, 0x10, 16).Constants(0, 0, 13, 0x20, 20);
  f = FindInjection(device_api::vulkan, true, 0, {}, {}, placed.Params());
  EXPECT_EQ(f.vulkan_push_end, 33u);
  // The range has just 0x20 of the wanted 0x30, and sharing one stage is enough. The 0x10 range
  // ends at 20, short of 33.
  EXPECT_EQ(FindVulkanConstants(placed.Params(), f.vulkan_push_end, 13, 0x30, &offset), 2);
  EXPECT_EQ(offset, 20u) << "a range of the block alone: its binding";
  Layout grown;
  // This has the shape PlanInjection leaves after growing a range: it starts at 6, ends at 6 + 27
  // = 33 and holds the block in its last 13 values, from 20.
  grown.Constants(0, 0, 6, 0x1).Constants(0, 0, 27, 0x30, 6);
  f = FindInjection(device_api::vulkan, true, 0, {}, {}, grown.Params());
  EXPECT_EQ(FindVulkanConstants(grown.Params(), f.vulkan_push_end, 13, 0x30, &offset), 1);
  EXPECT_EQ(offset, 20u) << "a grown range: the block ends it";
}

}  // namespace
